#pragma once

#include "model/photos/PhotoStores.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

// Where automatic pictures come from: the address book, the avatar service and the organisation's
// brand icon, each kept on disk under the cache folder so the network is asked rarely. Each cache
// runs on a thread of its own; their answers come back on the caller's thread.
namespace corvella::app {

class ContactPhotos;
class PhotoFetch;
class Pictures;

// The time as the caches read it; safe from any thread.
using PhotoClock = std::function<QDateTime()>;

class BrandIconsWorker;

// An organisation's touch icon or favicon per brand domain, in "<folder>/<domain>.png"; a miss is
// the empty "<domain>.none", honoured for seven days. At most four domains are fetched at once; the
// others wait in order. Callers asking for a domain whose fetch runs share it.
class BrandIcons {
public:
    // `timeoutMs` limits each request as a whole (tests shorten it).
    BrandIcons(QString folder, PhotoFetch* fetch, const Pictures* pictures, PhotoClock now = {},
               int timeoutMs = 8000);
    ~BrandIcons();
    // `done` runs on the context's thread with the PNG, or nothing.
    void icon(const QString& domain, QObject* context, PhotoReply done);

    static constexpr qint64 largestBody = 524287;
    static constexpr qint64 missSeconds = 604800;

private:
    std::unique_ptr<QThread> thread_;
    BrandIconsWorker* worker_ = nullptr;
};

class GravatarWorker;

// The avatar service's picture of an address, asked with the SHA-256 of the address only, kept as
// "<folder>/<hash>.png" (at most 256 pixels, fresh for 7 days) or the miss "<hash>.none" (1 day); a
// failed request bars its key for 300 s.
class GravatarPhotos {
public:
    // Without an https base address the source is off and nothing is ever asked.
    // Each exchange (the request and every redirect hop) gets `exchangeMs`, the whole chain `wholeMs`
    // (tests shorten them).
    GravatarPhotos(QString folder, QString baseAddress, QString serviceDomain, PhotoFetch* fetch,
                   const Pictures* pictures, PhotoClock now = {}, int exchangeMs = 8000, int wholeMs = 12000);
    ~GravatarPhotos();
    void imageData(const QString& address, QObject* context, PhotoReply done);

    static constexpr qint64 largestBody = 524288;

private:
    std::unique_ptr<QThread> thread_;
    GravatarWorker* worker_ = nullptr;
};

// Runs `work` on the one contacts worker thread, in the order handed over, then `done` with its
// answer on the context's thread.
void onContactPhotoQueue(QObject* context, std::function<std::optional<QByteArray>()> work, PhotoReply done);
// The address book's photo of a key (then the own card when `ownCard`), as a checked PNG; nothing
// when access is refused or was never given.
void contactPhotoData(ContactPhotos* contacts, const Pictures* pictures, const QString& key, bool ownCard,
                      QObject* context, PhotoReply done);

// The resolution chain of both stores: address book, avatar service, brand icon, each when the
// options allow it; the first picture wins, data that is no picture goes on to the next source.
class PhotoSources : public QObject {
public:
    struct Layers {
        ContactPhotos* contacts = nullptr;
        PhotoFetch* fetch = nullptr;
        const Pictures* pictures = nullptr;
        QString cacheFolder;
        QString gravatarBase;
        QString gravatarDomain;
        PhotoClock now;
    };
    explicit PhotoSources(Layers layers, QObject* parent = nullptr);
    ~PhotoSources() override;
    void resolve(const QString& key, const PhotoOptions& options, std::shared_ptr<PhotoTask> task,
                 PhotoReply done);
    PhotoResolve resolver();

private:
    Layers layers_;
    std::unique_ptr<BrandIcons> brands_;
    std::unique_ptr<GravatarPhotos> gravatar_;
};

} // namespace corvella::app
