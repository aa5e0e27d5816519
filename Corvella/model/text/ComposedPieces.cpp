/*
 * Splits a composed body into text runs and picture references by scanning it once with a single
 * pattern. composedPictureIds reads its ids from those pieces, while showsComposedPictures is a
 * plain substring test that never runs the pattern.
 */
#include "model/text/ComposedPieces.h"

#include <QRegularExpression>

namespace corvella::app {

std::vector<ComposedPiece> composedPieces(const QString& body) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(!\[[^\]\n]*\]\(cid:(corvella-image-[0-9a-fA-F-]{36}\.png)\))"));
    std::vector<ComposedPiece> pieces;
    int cursor = 0;
    auto it = pattern.globalMatch(body);
    while (it.hasNext()) {
        const auto match = it.next();
        const int start = int(match.capturedStart());
        // Text is added only when the gap is not empty, so two adjacent pictures have nothing
        // between them.
        if (cursor < start)
            pieces.push_back({cursor, body.mid(cursor, start - cursor), std::nullopt});
        // The offset doubles as the id. For "ab" and then a picture, the pieces start at 0 and 2.
        pieces.push_back({start, QString(), match.captured(1)});
        cursor = int(match.capturedEnd());
    }
    if (cursor < body.size())
        pieces.push_back({cursor, body.mid(cursor), std::nullopt});
    return pieces;
}

std::vector<QString> composedPictureIds(const QString& body) {
    std::vector<QString> ids;
    for (const auto& piece : composedPieces(body))
        if (piece.cid)
            ids.push_back(*piece.cid);
    return ids;
}

bool showsComposedPictures(const QString& body, bool outgoing) {
    return outgoing && body.contains(QLatin1String("![")) &&
           body.contains(QLatin1String("(cid:corvella-image-"));
}

} // namespace corvella::app
