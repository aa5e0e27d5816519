/*
 * Answers picture reads from memory and fills the gaps in the background. A read adopts the
 * current options, turns the address into a key and asks AutomaticPhotos, which hands back what it
 * has and may start a resolution. When the result arrives it is stored, and a queued bump raises
 * the revision and emits `changed`, so that views read again. AccountPhotos takes this path only
 * when the account has no chosen photo. The PNG bytes shown by QML sit in the process-wide
 * PhotoImages under a number, so an entry that is replaced or dropped must give its number back
 * there.
 */
#include "model/photos/PhotoStores.h"

#include "platform/Clock.h"
#include "platform/Pictures.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

namespace corvella::app {

namespace {
// Counts for recorded misses too: an address without a picture is resolved again after five
// minutes, not on every read.
constexpr qint64 freshSeconds = 300;
constexpr int largestPhotoSide = 256;
} // namespace

// ---- PhotoImages ----

PhotoImages& PhotoImages::shared() {
    static PhotoImages images;
    return images;
}

// Numbers start at 1, which leaves 0 to mean "no picture", and are not handed out twice, so an old
// image address finds nothing rather than someone else's picture.
quint64 PhotoImages::add(QByteArray png) {
    QMutexLocker lock(&mutex_);
    const quint64 id = next_++;
    images_.insert(id, std::move(png));
    return id;
}

void PhotoImages::remove(quint64 id) {
    if (id == 0)
        return;
    QMutexLocker lock(&mutex_);
    images_.remove(id);
}

// Answers a copy made under the lock, so the bytes stay valid for the reader's thread even if the
// main thread removes the number right afterwards.
std::optional<QByteArray> PhotoImages::find(quint64 id) const {
    QMutexLocker lock(&mutex_);
    const auto it = images_.constFind(id);
    if (it == images_.constEnd())
        return std::nullopt;
    return *it;
}

// ---- AutomaticPhotos ----

AutomaticPhotos::~AutomaticPhotos() {
    *alive_ = false;
    // PhotoImages does not know who owns a number; without this the bytes would stay in memory
    // until the process ends.
    for (const Entry& e : std::as_const(images_))
        PhotoImages::shared().remove(e.id);
}

// The first call resets as well, since no options are held yet. A plain reset() keeps `options_`,
// so the next adopt() with equal options leaves the entries alone.
bool AutomaticPhotos::adopt(const PhotoOptions& options) {
    if (options_ && *options_ == options)
        return false;
    reset();
    options_ = options;
    return true;
}

// Running resolutions are not waited for: the flag lets a chain stop early, and the raised
// generation makes a reply that still comes harmless. `images_` and `updated_` are emptied
// together because an entry without its time would count as stale.
void AutomaticPhotos::reset() {
    ++generation_;
    for (const auto& task : std::as_const(loading_))
        task->cancelled = true;
    for (const Entry& e : std::as_const(images_))
        PhotoImages::shared().remove(e.id);
    images_.clear();
    loading_.clear();
    updated_.clear();
}

const AutomaticPhotos::Entry* AutomaticPhotos::read(const QString& key, const PhotoOptions& options,
                                                    const QDateTime& now, const PhotoResolve& resolve,
                                                    std::function<QDateTime()> clock,
                                                    std::function<void()> stored) {
    const auto entry = images_.constFind(key);
    if (entry != images_.constEnd()) {
        const auto at = updated_.constFind(key);
        // An entry stamped 12:00:00 is still fresh at 12:04:59 (299 s) and stale at 12:05:00 (300
        // s). A stale one is not dropped: it is still answered below while its replacement is
        // resolved.
        if (at != updated_.constEnd() && at->secsTo(now) < freshSeconds)
            return &*entry;
    }
    if (!loading_.contains(key) && resolve) {
        auto task = std::make_shared<PhotoTask>();
        // Registered before resolve() is called, because the reply may run inside that call;
        // inserted afterwards, the key would stay marked as loading and block later resolutions.
        loading_.insert(key, task);
        const qint64 generation = generation_;
        std::weak_ptr<bool> alive = alive_;
        resolve(key, options, task,
                [this, alive, key, task, generation, clock = std::move(clock),
                 stored = std::move(stored)](std::optional<QByteArray> png) {
                    const auto living = alive.lock();
                    // The living check comes first, as the members may be gone by then. A dropped
                    // reply leaves `loading_` untouched, since after a reset the key there may
                    // belong to a newer task.
                    if (!living || !*living || task->cancelled || generation != generation_)
                        return;
                    Entry& e = images_[key];
                    PhotoImages::shared().remove(e.id);
                    e.png = std::move(png);
                    e.id = e.png ? PhotoImages::shared().add(*e.png) : 0;
                    // Freshness counts from the arrival of the result, not from the read that
                    // asked for it, so a slow resolution does not use up part of the 300 s.
                    updated_.insert(key, clock());
                    loading_.remove(key);
                    stored();
                });
    }
    // Looked up again because a reply that ran inside resolve() may have added the entry or moved
    // the table. The pointer holds only until `images_` next changes, so callers use it at once.
    const auto current = images_.constFind(key);
    return current == images_.constEnd() ? nullptr : &*current;
}

// ---- SenderPhotos ----

SenderPhotos::SenderPhotos(QObject* parent) : QObject(parent) {
    current_ = PhotoOptions::senders(nullptr);
}

void SenderPhotos::setDefaults(UserDefaults* defaults) {
    if (defaults_)
        disconnect(defaults_, nullptr, this, nullptr);
    defaults_ = defaults;
    current_ = PhotoOptions::senders(defaults);
    // The options are read again whenever a preference changes, so a read only compares them.
    if (defaults)
        connect(defaults, &UserDefaults::changed, this, [this] {
            current_ = PhotoOptions::senders(defaults_);
            // Without adopted options no address has been looked up yet, so there is nothing to
            // refresh. Otherwise the bump makes views read, and that read's adopt() drops the
            // pictures of the old options.
            if (automatic_.options() && *automatic_.options() != current_)
                bump();
        });
}

void SenderPhotos::setClock(Clock* clock) {
    clock_ = clock;
}

QDateTime SenderPhotos::now() const {
    return clock_ ? clock_->now() : QDateTime::currentDateTimeUtc();
}

// A result may be stored while a view is still reading (a chain that ends without waiting): the
// views hear of it on the next turn of the event loop, once for all the results stored until then.
void SenderPhotos::bumpSoon() {
    if (bumpPending_)
        return;
    bumpPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the signal: a view that reads during `changed` may cause another
            // result to be stored, and that one needs a bump of its own.
            bumpPending_ = false;
            bump();
        },
        Qt::QueuedConnection);
}

void SenderPhotos::bump() {
    ++revision_;
    Q_EMIT changed();
}

const AutomaticPhotos::Entry* SenderPhotos::lookup(const QString& address) {
    // Comes before the read so that a picture found under earlier options, for example from a
    // source now switched off, is not answered once more.
    automatic_.adopt(current_);
    const auto key = normalizedPhotoAddress(address);
    if (!key)
        return nullptr;
    QPointer<SenderPhotos> self = this;
    return automatic_.read(
        *key, current_, now(), resolve_,
        [self] { return self ? self->now() : QDateTime::currentDateTimeUtc(); },
        [self] {
            if (self)
                self->bumpSoon();
        });
}

std::optional<QByteArray> SenderPhotos::image(const QString& address) {
    const AutomaticPhotos::Entry* e = lookup(address);
    return e ? e->png : std::nullopt;
}

QString SenderPhotos::source(const QString& address) {
    const AutomaticPhotos::Entry* e = lookup(address);
    return e && e->id ? PhotoImages::source(e->id) : QString();
}

void SenderPhotos::reset() {
    automatic_.reset();
    bump();
}

// ---- AccountPhotos ----

AccountPhotos::AccountPhotos(QObject* parent) : QObject(parent) {}

void AccountPhotos::setDefaults(UserDefaults* defaults) {
    if (defaults_)
        disconnect(defaults_, nullptr, this, nullptr);
    defaults_ = defaults;
    // Views read again after a photo preference changed; the read then finds the new options.
    if (defaults)
        connect(defaults, &UserDefaults::changed, this, [this](const QString& key) {
            if (key.startsWith(QLatin1String("photos.")) || key == QLatin1String(photoKeys::avatarsProvider))
                bump();
        });
}

bool AccountPhotos::useProviderAvatars() const {
    return defaults_ ? defaults_->flag(QString::fromLatin1(photoKeys::avatarsProvider), true) : true;
}

void AccountPhotos::setClock(Clock* clock) {
    clock_ = clock;
}

QDateTime AccountPhotos::now() const {
    return clock_ ? clock_->now() : QDateTime::currentDateTimeUtc();
}

// A result may be stored while a view is still reading (a chain that ends without waiting): the
// views hear of it on the next turn of the event loop, once for all the results stored until then.
void AccountPhotos::bumpSoon() {
    if (bumpPending_)
        return;
    bumpPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            bumpPending_ = false;
            bump();
        },
        Qt::QueuedConnection);
}

void AccountPhotos::bump() {
    ++revision_;
    Q_EMIT changed();
}

QString AccountPhotos::fileFor(const QString& accountId) const {
    return directory_ + u'/' + sha256Hex(accountId.toUtf8()) + QStringLiteral(".png");
}

// A replaced photo gets a new number and with it a new image address; under the old address QML
// could go on showing its cached picture. For an account seen for the first time the old number is
// 0 and remove() does nothing.
void AccountPhotos::keepSaved(const QString& accountId, std::optional<QByteArray> png) {
    Saved& s = saved_[accountId];
    PhotoImages::shared().remove(s.id);
    s.png = std::move(png);
    s.id = s.png ? PhotoImages::shared().add(*s.png) : 0;
}

std::optional<QByteArray> AccountPhotos::image(const QString& accountId, const QString& address) {
    const QString url = source(accountId, address);
    if (url.isEmpty())
        return std::nullopt;
    return PhotoImages::shared().find(url.section(u'/', -1).toULongLong());
}

QString AccountPhotos::source(const QString& accountId, const QString& address) {
    auto found = saved_.constFind(accountId);
    if (found == saved_.constEnd()) {
        // Looked at once per account and process; a file that is no picture counts as none.
        std::optional<QByteArray> png;
        const Pictures* pictures = pictures_ ? pictures_ : &ImagePictures::shared();
        // An empty folder is ruled out first, as fileFor() would then name a file at the root of
        // the file system.
        if (!directory_.isEmpty() && QFileInfo::exists(fileFor(accountId)))
            if (auto p = pictures->fromFile(fileFor(accountId), largestPhotoSide))
                png = p->png;
        keepSaved(accountId, std::move(png));
        // keepSaved() has inserted into `saved_`, which makes the earlier iterator useless. A miss
        // is kept too, with number 0, and leads on to the automatic photo.
        found = saved_.constFind(accountId);
    }
    if (found->id)
        return PhotoImages::source(found->id);
    automatic_.adopt(PhotoOptions::accounts(defaults_));
    const auto key = normalizedPhotoAddress(address);
    if (!key)
        return {};
    QPointer<AccountPhotos> self = this;
    const AutomaticPhotos::Entry* e = automatic_.read(
        *key, *automatic_.options(), now(), resolve_,
        [self] { return self ? self->now() : QDateTime::currentDateTimeUtc(); },
        [self] {
            if (self)
                self->bumpSoon();
        });
    return e && e->id ? PhotoImages::source(e->id) : QString();
}

bool AccountPhotos::hasChosenPhoto(const QString& accountId) const {
    // Falls back to the file's existence for an account that source() has not read yet, without
    // decoding the picture or filling `saved_`.
    const auto found = saved_.constFind(accountId);
    if (found != saved_.constEnd() && found->png)
        return true;
    return !directory_.isEmpty() && QFileInfo::exists(fileFor(accountId));
}

std::expected<void, QString> AccountPhotos::saveChosenPhoto(const QString& path, const QString& accountId) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return std::unexpected(QStringLiteral("not a file"));
    // Checked before decoding, so an oversized file is not loaded at all; one of exactly 20971520
    // bytes still passes.
    if (info.size() > largestChosenFile)
        return std::unexpected(QStringLiteral("too large"));
    const Pictures* pictures = pictures_ ? pictures_ : &ImagePictures::shared();
    const auto picture = pictures->fromFile(path, largestPhotoSide);
    if (!picture)
        return std::unexpected(QStringLiteral("not a picture"));
    if (directory_.isEmpty() || !QDir().mkpath(directory_))
        return std::unexpected(QStringLiteral("no folder"));
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the previous photo in place. Memory is updated after that, to match what is on
    // disk.
    QSaveFile file(fileFor(accountId));
    if (!file.open(QIODevice::WriteOnly) || file.write(picture->png) != picture->png.size() || !file.commit())
        return std::unexpected(file.errorString());
    keepSaved(accountId, picture->png);
    bump();
    return {};
}

std::expected<void, QString> AccountPhotos::removeChosenPhoto(const QString& accountId) {
    const QString file = fileFor(accountId);
    // A file that is already gone counts as removed. The empty entry kept next spares source()
    // another look at the disk and lets the automatic photo show.
    if (QFileInfo::exists(file) && !QFile::remove(file))
        return std::unexpected(QStringLiteral("cannot delete"));
    keepSaved(accountId, std::nullopt);
    bump();
    return {};
}

bool AccountPhotos::choosePhoto(const QString& accountId, const QUrl& file) {
    if (!file.isLocalFile() || !saveChosenPhoto(file.toLocalFile(), accountId)) {
        Q_EMIT failed(failureTitle(), chooseFailureText());
        return false;
    }
    return true;
}

bool AccountPhotos::useAutomaticPhoto(const QString& accountId) {
    if (!removeChosenPhoto(accountId)) {
        Q_EMIT failed(failureTitle(), removeFailureText());
        return false;
    }
    return true;
}

// Chosen photos in `saved_` stay; the bump makes views read again, which starts new resolutions.
void AccountPhotos::resetAutomatic() {
    automatic_.reset();
    bump();
}

} // namespace corvella::app
