#pragma once

#include "model/photos/PhotoRules.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

// The application's pictures of people and accounts. A read answers at once from memory and, when
// the entry is missing or older than 300 s, starts one background resolution per address key; the
// result (a checked PNG, or a recorded miss) is stored and `changed` tells the views to read again.
// A change of the photo options empties the automatic pictures, and results of resolutions started
// before it are dropped. Everything here lives on the main thread; the waits happen elsewhere.
namespace corvella::app {

class Clock;
class Pictures;
class UserDefaults;

// A running resolution; the store sets `cancelled` when it abandons it, and the chain stops between
// sources.
struct PhotoTask {
    bool cancelled = false;
};
using PhotoReply = std::function<void(std::optional<QByteArray>)>;
// Resolves an address key under the options; `done` is called once, on the main thread.
using PhotoResolve = std::function<void(const QString& key, const PhotoOptions& options,
                                        std::shared_ptr<PhotoTask> task, PhotoReply done)>;

// The pictures QML shows, by number: the image provider reads them from any thread.
class PhotoImages {
public:
    static PhotoImages& shared();
    quint64 add(QByteArray png);
    void remove(quint64 id);
    std::optional<QByteArray> find(quint64 id) const;
    static QString source(quint64 id) { return QStringLiteral("image://corvella-photos/%1").arg(id); }

private:
    mutable QMutex mutex_;
    QHash<quint64, QByteArray> images_;
    quint64 next_ = 1;
};

// The automatic part that both stores share: entries per address key, fresh for 300 s, one task per
// key, a generation that drops late results.
class AutomaticPhotos {
public:
    struct Entry {
        std::optional<QByteArray> png;
        quint64 id = 0; // in PhotoImages, 0 without a picture
    };
    ~AutomaticPhotos();

    // Answers the current entry (or nothing) and starts a resolution when the entry is missing or
    // stale. `stored` runs after a result is kept.
    const Entry* read(const QString& key, const PhotoOptions& options, const QDateTime& now,
                      const PhotoResolve& resolve, std::function<QDateTime()> clock,
                      std::function<void()> stored);
    // Forgets every entry and abandons every running resolution.
    void reset();
    // Resets when the options differ from the last ones (or there were none); answers whether it did.
    bool adopt(const PhotoOptions& options);

    qint64 generation() const { return generation_; }
    const std::optional<PhotoOptions>& options() const { return options_; }
    bool isLoading(const QString& key) const { return loading_.contains(key); }

private:
    QHash<QString, Entry> images_;
    QHash<QString, QDateTime> updated_;
    QHash<QString, std::shared_ptr<PhotoTask>> loading_;
    qint64 generation_ = 0;
    std::optional<PhotoOptions> options_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The pictures of the people who write to the user: contacts, the avatar service, brand icons.
class SenderPhotos : public QObject {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY changed)
public:
    explicit SenderPhotos(QObject* parent = nullptr);

    void setDefaults(UserDefaults* defaults);
    void setClock(Clock* clock);
    void setResolve(PhotoResolve resolve) { resolve_ = std::move(resolve); }

    // The PNG for an address, or nothing (no key, a recorded miss, or not resolved yet).
    std::optional<QByteArray> image(const QString& address);
    // The same as an image address for QML ("image://corvella-photos/N"), or "".
    Q_INVOKABLE QString source(const QString& address);
    void reset();
    int revision() const { return revision_; }
    const AutomaticPhotos& automatic() const { return automatic_; }

signals:
    void changed();

private:
    const AutomaticPhotos::Entry* lookup(const QString& address);
    QDateTime now() const;
    void bump();
    void bumpSoon();
    bool bumpPending_ = false;
    QPointer<UserDefaults> defaults_;
    QPointer<Clock> clock_;
    PhotoOptions current_;
    PhotoResolve resolve_;
    AutomaticPhotos automatic_;
    int revision_ = 0;
};

// The pictures of the user's own accounts: a chosen photo in the account's file, else the automatic
// photo of its address.
class AccountPhotos : public QObject {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    // "accounts.avatars.provider" (default true): account avatars show the provider's mark.
    Q_PROPERTY(bool useProviderAvatars READ useProviderAvatars NOTIFY changed)
public:
    explicit AccountPhotos(QObject* parent = nullptr);

    void setDirectory(QString directory) { directory_ = std::move(directory); }
    const QString& folder() const { return directory_; }
    void setDefaults(UserDefaults* defaults);
    void setClock(Clock* clock);
    void setResolve(PhotoResolve resolve) { resolve_ = std::move(resolve); }
    void setPictures(const Pictures* pictures) { pictures_ = pictures; }

    std::optional<QByteArray> image(const QString& accountId, const QString& address);
    Q_INVOKABLE QString source(const QString& accountId, const QString& address);
    Q_INVOKABLE bool hasChosenPhoto(const QString& accountId) const;
    // The file of the account's chosen photo.
    QString fileFor(const QString& accountId) const;

    // Stores a 256-pixel PNG of the picked file; fails on a file over 20 MiB, one that is no picture,
    // or one that cannot be written.
    std::expected<void, QString> saveChosenPhoto(const QString& path, const QString& accountId);
    std::expected<void, QString> removeChosenPhoto(const QString& accountId);
    // The actions' two commands; a failure comes back as the alert's texts in `failure`.
    Q_INVOKABLE bool choosePhoto(const QString& accountId, const QUrl& file);
    Q_INVOKABLE bool useAutomaticPhoto(const QString& accountId);
    Q_INVOKABLE void resetAutomatic();

    int revision() const { return revision_; }
    bool useProviderAvatars() const;
    const AutomaticPhotos& automatic() const { return automatic_; }

    static constexpr qint64 largestChosenFile = 20971520;
    static QString failureTitle() { return QStringLiteral("Não foi possível alterar a foto"); }
    static QString chooseFailureText() {
        return QStringLiteral("Escolha uma imagem válida de até 20 MB. Confira também se há espaço "
                              "disponível neste computador.");
    }
    static QString removeFailureText() {
        return QStringLiteral("Não foi possível remover a foto escolhida. Tente novamente.");
    }

signals:
    void changed();
    // An alert to show: its message and its informative text.
    void failed(const QString& title, const QString& text);

private:
    QDateTime now() const;
    void bump();
    void bumpSoon();
    bool bumpPending_ = false;
    void keepSaved(const QString& accountId, std::optional<QByteArray> png);
    struct Saved {
        std::optional<QByteArray> png;
        quint64 id = 0;
    };
    QString directory_;
    QPointer<UserDefaults> defaults_;
    QPointer<Clock> clock_;
    const Pictures* pictures_ = nullptr;
    PhotoResolve resolve_;
    QHash<QString, Saved> saved_;
    AutomaticPhotos automatic_;
    int revision_ = 0;
};

} // namespace corvella::app
