/*
 * Finds a picture for an address by asking the address book, then the avatar service, then the
 * brand icon of the domain, and stops at the first one that answers. PhotoSources::resolve()
 * builds that chain from callbacks. The two network sources each own a worker object on its own
 * thread; their public methods only post a job there, and the reply is posted back to the thread
 * of the caller's context. Each worker keeps its maps on its own thread without locks, joins
 * requests for the same key into one lookup, and stores pictures and misses as files. Address book
 * reads go through a separate one-thread pool.
 */
#include "model/photos/PhotoSources.h"

#include "platform/ContactPhotos.h"
#include "platform/PhotoFetch.h"
#include "platform/Pictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSaveFile>
#include <QThread>
#include <QThreadPool>
#include <deque>

namespace corvella::app {

namespace {

// One caller waiting for a lookup. The guarded pointer lets the reply be dropped when the context
// has been destroyed.
struct Waiter {
    QPointer<QObject> context;
    PhotoReply done;
};

// Replies are queued on each context's own thread, so done does not run inside the worker's code.
void deliver(const std::vector<Waiter>& waiters, const std::optional<QByteArray>& png) {
    for (const Waiter& w : waiters) {
        if (!w.context)
            continue;
        QMetaObject::invokeMethod(
            w.context.data(), [done = w.done, png] { done(png); }, Qt::QueuedConnection);
    }
}

// An empty clock means the system time in UTC; a given one decides every freshness and retry test.
QDateTime nowFrom(const PhotoClock& clock) {
    return clock ? clock() : QDateTime::currentDateTimeUtc();
}

// Nullopt means the file could not be opened; an empty file gives an empty array. The assertion
// keeps disk reads off the main thread.
std::optional<QByteArray> readFile(const QString& path) {
    Q_ASSERT(!onMainThread());
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

// QSaveFile writes aside and replaces the target on commit, so a half-written picture does not
// take the place of an old one. Failure is silent and costs no more than a later lookup. Empty
// bytes still commit a file, which is how the ".none" markers are made. The folder must exist
// already.
void writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size())
        f.commit();
}

// Fresh while its modification date is less than `maxAge` seconds before now; unreadable counts as
// absent.
bool isFresh(const QString& path, qint64 maxAge, const QDateTime& now) {
    // Only the modification date counts, so rewriting a file renews it. A date ahead of now gives
    // a negative age and counts as fresh.
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    const QDateTime at = info.lastModified();
    return at.isValid() && at.secsTo(now) < maxAge;
}

// The worker must have no parent, or moveToThread() would refuse it. From here on the thread's end
// deletes the worker, so the caller's raw pointer is good only until the thread has finished.
template <class Worker> std::unique_ptr<QThread> startThread(Worker* worker, const char* name) {
    auto thread = std::make_unique<QThread>();
    thread->setObjectName(QString::fromLatin1(name));
    worker->moveToThread(thread.get());
    QObject::connect(thread.get(), &QThread::finished, worker, &QObject::deleteLater);
    thread->start();
    return thread;
}

} // namespace

// ---- brand icons ----

class BrandIconsWorker : public QObject {
public:
    // The fetcher and the picture decoder are borrowed and must outlive the worker.
    BrandIconsWorker(QString folder, PhotoFetch* fetch, const Pictures* pictures, PhotoClock now,
                     int timeoutMs)
        : folder_(std::move(folder)), fetch_(fetch), pictures_(pictures), now_(std::move(now)),
          timeoutMs_(timeoutMs) {}

    // Runs on the worker thread. The first request for a domain starts the lookup, and later ones
    // join its waiters until finish() answers them all.
    void icon(const QString& domain, Waiter waiter) {
        Q_ASSERT(!onMainThread());
        auto running = running_.find(domain);
        if (running != running_.end()) {
            running->push_back(std::move(waiter));
            return;
        }
        // The entry must exist before any path reaches finish(), which takes the waiters from it.
        running_[domain].push_back(std::move(waiter));
        // The disk answers at once; only the network waits its turn.
        if (auto png = readFile(path(domain, ".png")))
            if (auto picture = pictures_->fromData(*png, 0)) {
                // A stored icon has no age limit. One that no longer decodes falls through and is
                // looked up again.
                finish(domain, picture->png);
                return;
            }
        // The marker of an earlier miss holds back new requests until missSeconds have passed.
        if (isFresh(path(domain, ".none"), BrandIcons::missSeconds, nowFrom(now_))) {
            finish(domain, std::nullopt);
            return;
        }
        waiting_.push_back(domain);
        startWaiting();
    }

private:
    QString path(const QString& domain, const char* suffix) const {
        return folder_ + u'/' + domain + QString::fromLatin1(suffix);
    }

    // Lets at most four domains use the network at once; the others wait in order of arrival. The
    // count is raised before tryAddress(), which can finish without a request when no URL is valid
    // and then calls back into this method through endSequence().
    void startWaiting() {
        while (inFlight_ < 4 && !waiting_.empty()) {
            const QString domain = waiting_.front();
            waiting_.pop_front();
            ++inFlight_;
            QDir().mkpath(folder_);
            tryAddress(domain, 0);
        }
    }

    void tryAddress(const QString& domain, int index) {
        static const char* const hosts[] = {"", "www.", ""};
        static const char* const paths[] = {"/apple-touch-icon.png", "/apple-touch-icon.png", "/favicon.ico"};
        if (index >= 3) {
            writeFile(path(domain, ".none"), {});
            endSequence(domain, std::nullopt);
            return;
        }
        const QUrl url(QStringLiteral("https://") + QString::fromLatin1(hosts[index]) + domain +
                       QString::fromLatin1(paths[index]));
        if (!url.isValid() || url.host().isEmpty()) {
            tryAddress(domain, index + 1);
            return;
        }
        PhotoRequest request;
        request.url = url;
        request.largestBody = BrandIcons::largestBody;
        request.timeoutMs = timeoutMs_;
        fetch_->get(request, this, [this, domain, index](PhotoAnswer answer) {
            // An error, another status, a body that is too large, data that does not decode or a
            // picture narrower than 32 all lead to the next address.
            if (answer.outcome == PhotoAnswer::Outcome::answered && answer.status == 200 &&
                answer.body.size() <= BrandIcons::largestBody) {
                const auto picture = pictures_->fromData(answer.body, 0);
                if (picture && picture->width >= 32) {
                    // An expired ".none" may stay beside the new file, because icon() looks at the
                    // ".png" first.
                    writeFile(path(domain, ".png"), picture->png);
                    endSequence(domain, picture->png);
                    return;
                }
            }
            tryAddress(domain, index + 1);
        });
    }

    // Only for domains that took a slot in startWaiting(). Answers from disk call finish()
    // directly, as lowering the count for them would let more than four run.
    void endSequence(const QString& domain, std::optional<QByteArray> png) {
        --inFlight_;
        finish(domain, std::move(png));
        startWaiting();
    }

    // take() removes the entry as it hands over the waiters, so the next request for the domain
    // starts a new lookup and nobody is answered twice.
    void finish(const QString& domain, const std::optional<QByteArray>& png) {
        const std::vector<Waiter> waiters = running_.take(domain);
        deliver(waiters, png);
    }

    QString folder_;
    PhotoFetch* fetch_;
    const Pictures* pictures_;
    PhotoClock now_;
    int timeoutMs_;
    // Waiters by domain, from the first request until the answer, including domains still in
    // waiting_.
    QHash<QString, std::vector<Waiter>> running_;
    std::deque<QString> waiting_;
    int inFlight_ = 0;
};

BrandIcons::BrandIcons(QString folder, PhotoFetch* fetch, const Pictures* pictures, PhotoClock now,
                       int timeoutMs)
    : worker_(new BrandIconsWorker(std::move(folder), fetch, pictures, std::move(now), timeoutMs)) {
    thread_ = startThread(worker_, "corvella-brand-icons");
}

// Blocks until the worker's current job returns; the worker is deleted as its thread ends.
// Requests still unanswered then get no reply.
BrandIcons::~BrandIcons() {
    thread_->quit();
    thread_->wait();
}

// Returns at once. The closure is mutable so that the waiter can be moved on into the worker.
void BrandIcons::icon(const QString& domain, QObject* context, PhotoReply done) {
    QMetaObject::invokeMethod(
        worker_,
        [w = worker_, domain, waiter = Waiter{context, std::move(done)}]() mutable {
            w->icon(domain, std::move(waiter));
        },
        Qt::QueuedConnection);
}

// ---- the avatar service ----

class GravatarWorker : public QObject {
public:
    GravatarWorker(QString folder, QString base, QString domain, PhotoFetch* fetch, const Pictures* pictures,
                   PhotoClock now, int exchangeMs, int wholeMs)
        : folder_(std::move(folder)), base_(std::move(base)), domain_(std::move(domain)), fetch_(fetch),
          pictures_(pictures), now_(std::move(now)), exchangeMs_(exchangeMs), wholeMs_(wholeMs) {}

    // An address that gives no URL is answered with nothing, without touching the disk or the
    // network.
    void imageData(const QString& address, Waiter waiter) {
        Q_ASSERT(!onMainThread());
        const auto url = avatarUrl(address, base_);
        if (!url) {
            deliver({std::move(waiter)}, std::nullopt);
            return;
        }
        // path() leaves out the query, so the last section is the 64-digit hash. It serves as map
        // key and file name, which keeps the address itself out of the cache folder.
        const QString key = url->path().section(u'/', -1);
        auto running = running_.find(key);
        if (running != running_.end()) {
            running->push_back(std::move(waiter));
            return;
        }
        running_[key].push_back(std::move(waiter));
        load(*url, key);
    }

private:
    QString path(const QString& key, const char* suffix) const {
        return folder_ + u'/' + key + QString::fromLatin1(suffix);
    }

    void load(const QUrl& url, const QString& key) {
        // A stored picture of any age is kept as the fallback for a failed request. With one eight
        // days old, the service is asked again, and if it does not answer the old picture is still
        // shown.
        std::optional<QByteArray> fallback;
        if (auto bytes = readFile(path(key, ".png")); bytes && bytes->size() <= GravatarPhotos::largestBody)
            if (auto picture = pictures_->fromData(*bytes, 256))
                fallback = picture->png;
        const QDateTime now = nowFrom(now_);
        // A picture is good for 604800 seconds, seven days; a recorded miss below for 86400, one
        // day.
        if (fallback && isFresh(path(key, ".png"), 604800, now))
            return finish(key, fallback);
        if (isFresh(path(key, ".none"), 86400, now))
            return finish(key, std::nullopt);
        // After a failure the service is left alone for 300 seconds, and callers get the fallback,
        // which may be nothing.
        if (const auto bar = retry_.constFind(key); bar != retry_.constEnd() && now < *bar)
            return finish(key, fallback);
        PhotoRequest request;
        request.url = url;
        request.headers = {{"Accept", "image/*"}};
        request.largestBody = GravatarPhotos::largestBody;
        // wholeMs_ bounds the request as a whole and exchangeMs_ each hop of it.
        request.timeoutMs = wholeMs_;
        request.hopTimeoutMs = exchangeMs_;
        request.allowRedirect = [domain = domain_](const QUrl& to) {
            return isAllowedAvatarRedirect(to, domain);
        };
        fetch_->get(request, this, [this, key, fallback](PhotoAnswer answer) {
            // Shared end of every failure that says nothing definite about the address: no answer,
            // a 200 without a usable picture, or a status other than 200 and 404. The clock is
            // read again because the exchange took time.
            const auto bar = [&] {
                retry_.insert(key, nowFrom(now_).addSecs(300));
                finish(key, fallback);
            };
            if (answer.outcome != PhotoAnswer::Outcome::answered)
                return bar();
            if (answer.status == 200) {
                const auto picture =
                    answer.body.isEmpty() ? std::nullopt : pictures_->fromData(answer.body, 256);
                if (!picture)
                    return bar();
                QDir().mkpath(folder_);
                // The decoder's PNG is stored, not the body received. Removing the opposite marker
                // here and under 404 keeps a picture and a miss from standing side by side.
                writeFile(path(key, ".png"), picture->png);
                QFile::remove(path(key, ".none"));
                return finish(key, picture->png);
            }
            // A 404 is a definite no, so the old picture is deleted and not used as fallback.
            if (answer.status == 404) {
                QDir().mkpath(folder_);
                writeFile(path(key, ".none"), {});
                QFile::remove(path(key, ".png"));
                return finish(key, std::nullopt);
            }
            bar();
        });
    }

    void finish(const QString& key, const std::optional<QByteArray>& png) {
        deliver(running_.take(key), png);
    }

    QString folder_, base_, domain_;
    PhotoFetch* fetch_;
    const Pictures* pictures_;
    PhotoClock now_;
    int exchangeMs_;
    int wholeMs_;
    QHash<QString, std::vector<Waiter>> running_;
    // Earliest time of the next request by key. It lives in memory only, so a restart may ask
    // again at once.
    QHash<QString, QDateTime> retry_;
};

GravatarPhotos::GravatarPhotos(QString folder, QString baseAddress, QString serviceDomain, PhotoFetch* fetch,
                               const Pictures* pictures, PhotoClock now, int exchangeMs, int wholeMs)
    : worker_(new GravatarWorker(std::move(folder), std::move(baseAddress), std::move(serviceDomain), fetch,
                                 pictures, std::move(now), exchangeMs, wholeMs)) {
    thread_ = startThread(worker_, "corvella-gravatar");
}

GravatarPhotos::~GravatarPhotos() {
    thread_->quit();
    thread_->wait();
}

void GravatarPhotos::imageData(const QString& address, QObject* context, PhotoReply done) {
    QMetaObject::invokeMethod(
        worker_,
        [w = worker_, address, waiter = Waiter{context, std::move(done)}]() mutable {
            w->imageData(address, std::move(waiter));
        },
        Qt::QueuedConnection);
}

// ---- the address book ----

void onContactPhotoQueue(QObject* context, std::function<std::optional<QByteArray>()> work, PhotoReply done) {
    // One thread makes the address book reads run one at a time, in the order they were queued.
    // The pool is created on first use and not deleted.
    static QThreadPool* queue = [] {
        auto* pool = new QThreadPool();
        pool->setMaxThreadCount(1);
        pool->setObjectName(QStringLiteral("com.corvella.contact-photos"));
        return pool;
    }();
    QPointer<QObject> target = context;
    queue->start([target, work = std::move(work), done = std::move(done)] {
        std::optional<QByteArray> answer = work();
        // The work has run even if the context is gone; only the reply is skipped.
        if (target)
            QMetaObject::invokeMethod(
                target.data(), [done, answer] { done(answer); }, Qt::QueuedConnection);
    });
}

void contactPhotoData(ContactPhotos* contacts, const Pictures* pictures, const QString& key, bool ownCard,
                      QObject* context, PhotoReply done) {
    // Captures by value because it may run long after this call, once the user has answered the
    // access request. The contacts and pictures objects must live until then.
    auto read = [contacts, pictures, key, ownCard, context, done] {
        onContactPhotoQueue(
            context,
            [contacts, pictures, key, ownCard]() -> std::optional<QByteArray> {
                std::optional<QByteArray> data = contacts->thumbnail(key);
                // The own card is tried only when the key has no thumbnail, not when a thumbnail
                // fails to decode.
                if (!data && ownCard)
                    data = contacts->ownCardThumbnail();
                if (!data)
                    return std::nullopt;
                const auto picture = pictures->fromData(*data, 256);
                return picture ? std::optional<QByteArray>(picture->png) : std::nullopt;
            },
            done);
    };
    if (!contacts) {
        // Queued even though the answer is known, so done does not run before this function
        // returns.
        QMetaObject::invokeMethod(
            context, [done] { done(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    switch (contacts->authorization()) {
    case ContactPhotos::Access::authorized:
    case ContactPhotos::Access::limited:
        read();
        return;
    case ContactPhotos::Access::notDetermined:
        contacts->requestAccess(context, [read, done](bool granted) {
            if (granted)
                read();
            else
                done(std::nullopt);
        });
        return;
    case ContactPhotos::Access::restricted:
    case ContactPhotos::Access::denied:
        break;
    }
    QMetaObject::invokeMethod(
        context, [done] { done(std::nullopt); }, Qt::QueuedConnection);
}

// ---- the chain ----

PhotoSources::PhotoSources(Layers layers, QObject* parent) : QObject(parent), layers_(std::move(layers)) {
    if (!layers_.pictures)
        layers_.pictures = &ImagePictures::shared();
    // Without a fetcher or a cache folder both network sources stay null, and resolve() passes
    // over them.
    if (layers_.fetch && !layers_.cacheFolder.isEmpty()) {
        brands_ = std::make_unique<BrandIcons>(layers_.cacheFolder + QStringLiteral("/brand-icons"),
                                               layers_.fetch, layers_.pictures, layers_.now);
        gravatar_ = std::make_unique<GravatarPhotos>(layers_.cacheFolder + QStringLiteral("/gravatar"),
                                                     layers_.gravatarBase, layers_.gravatarDomain,
                                                     layers_.fetch, layers_.pictures, layers_.now);
    }
}

// Destroying the two network sources waits for their threads to end.
PhotoSources::~PhotoSources() = default;

PhotoResolve PhotoSources::resolver() {
    // The returned function may outlive this object; it then answers with nothing, directly.
    QPointer<PhotoSources> self = this;
    return [self](const QString& key, const PhotoOptions& options, std::shared_ptr<PhotoTask> task,
                  PhotoReply done) {
        if (!self) {
            done(std::nullopt);
            return;
        }
        self->resolve(key, options, std::move(task), std::move(done));
    };
}

void PhotoSources::resolve(const QString& key, const PhotoOptions& options, std::shared_ptr<PhotoTask> task,
                           PhotoReply done) {
    // The steps are written last to first, since each one captures the next by value. The task
    // must not be null; its cancelled flag is read again before each step, so a cancelled task
    // starts no further lookup.
    QPointer<PhotoSources> self = this;
    auto brand = [self, key, options, task, done] {
        if (!self || task->cancelled)
            return done(std::nullopt);
        const auto domain = options.brands ? brandDomain(key) : std::nullopt;
        if (!domain || !self->brands_)
            return done(std::nullopt);
        // With self as the context, the reply is dropped if this object is destroyed while the
        // lookup runs.
        self->brands_->icon(*domain, self, done);
    };
    auto gravatar = [self, key, options, task, done, brand] {
        if (!self || task->cancelled)
            return done(std::nullopt);
        if (!options.gravatar || !self->gravatar_)
            return brand();
        self->gravatar_->imageData(key, self, [task, done, brand](std::optional<QByteArray> png) {
            // A picture that arrives after cancellation also goes to brand(), which sees the flag
            // and answers with nothing. The contacts callback below relies on gravatar() in the
            // same way.
            if (png && !task->cancelled)
                return done(png);
            brand();
        });
    };
    if (task->cancelled)
        return done(std::nullopt);
    if (!options.contacts || !layers_.contacts)
        return gravatar();
    contactPhotoData(layers_.contacts, layers_.pictures, key, options.ownCard, this,
                     [task, done, gravatar](std::optional<QByteArray> png) {
                         if (png && !task->cancelled)
                             return done(png);
                         gravatar();
                     });
}

} // namespace corvella::app
