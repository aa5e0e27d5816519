#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QUrl>
#include <optional>

// The documents that mail views hand to the web engine, by key. A view's page is never given as a
// string (the engine's string loading stops near 2 MB); it is served from here through the mail
// scheme, at corvella-mail://message/<key>, where an unknown key fails. The request filter reads
// from here whether the page that asks for an image allows remote images.
//
// One process-wide registry. The engine may ask from its own threads, so every access locks.
namespace corvella::app {

inline constexpr const char* mailScheme = "corvella-mail";
inline constexpr const char* mailHost = "message";

struct MailDocument {
    QByteArray html; // UTF-8
    bool allowImages = false;
};

class MailDocuments {
public:
    static MailDocuments& shared();

    // Stores a document under a new key and answers its address.
    QUrl add(MailDocument document);
    void remove(const QUrl& url);

    // The key in a document's address; nothing for any other address (another scheme or host, a
    // query, a fragment or an empty key).
    static std::optional<QString> keyOf(const QUrl& url);
    std::optional<MailDocument> find(const QUrl& url) const;
    // Whether the document at `url` exists and allows remote images.
    bool allowsImages(const QUrl& url) const;
    std::size_t size() const;

private:
    mutable QMutex mutex_;
    QHash<QString, MailDocument> documents_;
};

} // namespace corvella::app
