#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// The user's address book, for photos of people and of the user's own card. There is no system
// address book on this desktop: the default layer answers "denied", and the photo chains go on to
// their next source without asking anybody. The look-ups block, so they run on the contacts worker
// (onContactPhotoQueue), never on the main thread.
namespace corvella::app {

class ContactPhotos {
public:
    enum class Access { authorized, limited, notDetermined, restricted, denied };
    virtual ~ContactPhotos() = default;
    virtual Access authorization() const = 0;
    // Asks the user once; `done` runs on the context's thread with the answer.
    virtual void requestAccess(QObject* context, std::function<void(bool granted)> done) = 0;
    // Blocking: the thumbnail of the first contact with this address that has one.
    virtual std::optional<QByteArray> thumbnail(const QString& address) = 0;
    // Blocking: the thumbnail of the user's own card.
    virtual std::optional<QByteArray> ownCardThumbnail() = 0;
};

class NoContactPhotos : public ContactPhotos {
public:
    Access authorization() const override { return Access::denied; }
    void requestAccess(QObject* context, std::function<void(bool)> done) override {
        QMetaObject::invokeMethod(
            context, [done] { done(false); }, Qt::QueuedConnection);
    }
    std::optional<QByteArray> thumbnail(const QString&) override { return std::nullopt; }
    std::optional<QByteArray> ownCardThumbnail() override { return std::nullopt; }
};

} // namespace corvella::app
