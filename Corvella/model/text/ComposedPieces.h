#pragma once

#include <QString>
#include <optional>
#include <vector>

// A composed body split at its picture references ("![alt](cid:corvella-image-….png)"): runs of
// text and pictures in text order. Positions are UTF-16 offsets into the body; no piece is empty.
namespace corvella::app {

struct ComposedPiece {
    int id = 0; // where the piece starts in the body
    QString text;
    std::optional<QString> cid;
    bool operator==(const ComposedPiece&) const = default;
};

std::vector<ComposedPiece> composedPieces(const QString& body);
// The content ids of the pictures, in text order, repeats included.
std::vector<QString> composedPictureIds(const QString& body);
// Whether a message card shows the body as composed text with its pictures: only an outgoing copy
// whose body holds both "![" and "(cid:corvella-image-".
bool showsComposedPictures(const QString& body, bool outgoing);

} // namespace corvella::app
