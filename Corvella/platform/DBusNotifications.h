#pragma once

#include "platform/Clock.h"
#include "platform/Notifications.h"

#include <QHash>
#include <QTimer>
#include <atomic>
#include <mutex>

// Notifications through org.freedesktop.Notifications on the session bus. Text from mail never
// carries markup into a notification: when the server announces "body-markup", the body is escaped.
namespace corvella::app {

class DBusNotifications : public Notifications {
    Q_OBJECT
public:
    DBusNotifications(Clock* clock, QObject* parent = nullptr);

    void setCategories(const QList<NotificationCategory>& categories) override;
    void add(const NotificationRequest& request) override;
    QList<NotificationRequest> pending() const override;
    void removePending(const QStringList& identifiers) override;
    std::optional<NotificationRequest> delivered(const QString& identifier) const override;
    bool postNow(const QString& title, const QString& body) override;

    // The time a blocking call waits for the server.
    static constexpr int callTimeoutMs = 3000;

private slots:
    void onActionInvoked(uint id, const QString& action);
    void onClosed(uint id, uint reason);

private:
    struct Kept {
        NotificationRequest request;
        QDateTime due;
    };
    void show(const NotificationRequest& request);
    void fireDue();
    void arm();
    QString bodyOf(const QString& subtitle, const QString& body);
    bool serverTakesMarkup();

    Clock* clock_;
    QTimer timer_;
    QList<Kept> kept_;
    QHash<QString, NotificationCategory> categories_;
    QHash<uint, NotificationRequest> shown_; // server id -> request
    QHash<QString, uint> shownIds_;          // identifier -> server id
    std::mutex capabilityMutex_;
    std::optional<bool> markup_;
};

} // namespace corvella::app
