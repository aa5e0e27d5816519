#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariantMap>
#include <optional>

// System notifications. Requests are shown at once or kept by the application and shown after an
// interval or at a date (wall-clock, checked again after a resume; not kept across restarts). A
// request replaces a pending or shown one with the same identifier. Actions come back as
// actionInvoked; a click on the notification itself is the action "default".
namespace corvella::app {

struct NotificationAction {
    QString identifier;
    QString title;
    bool operator==(const NotificationAction&) const = default;
};

struct NotificationCategory {
    QString identifier;
    QList<NotificationAction> actions;
};

struct NotificationRequest {
    QString identifier;
    QString title;
    QString subtitle; // shown as the first line of the body
    QString body;
    QString category;
    // Left empty: a desktop notification server has no threads to group requests in.
    QString threadIdentifier;
    QVariantMap userInfo;
    std::optional<qint64> afterSeconds; // shown this long after it was added
    std::optional<QDateTime> at;        // shown at this time
};

class Notifications : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void setCategories(const QList<NotificationCategory>& categories) = 0;
    virtual void add(const NotificationRequest& request) = 0;
    // The requests kept for later, not yet shown.
    virtual QList<NotificationRequest> pending() const = 0;
    virtual void removePending(const QStringList& identifiers) = 0;
    // The content of a shown notification that is still on screen (its actions can still be invoked).
    virtual std::optional<NotificationRequest> delivered(const QString& identifier) const = 0;
    // Shows a plain notification at once and answers whether the server took it. Callable from any
    // thread; blocks the caller for at most a few seconds.
    virtual bool postNow(const QString& title, const QString& body) = 0;

signals:
    void actionInvoked(const QString& identifier, const QString& action, const QVariantMap& userInfo);
};

} // namespace corvella::app
