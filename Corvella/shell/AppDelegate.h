#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

// The program's link to the desktop: the launch steps, the keep-running rule when the last window
// closes, the reopen rule when Corvella is started again, and the answers to clicks on notifications
// (open a conversation, copy a sign-in code, remind of a turn in 15 minutes). Main thread.
namespace corvella::app {

class AppModel;
class Notifications;
class UserDefaults;
struct NotificationRequest;

class AppDelegate : public QObject {
    Q_OBJECT
public:
    AppDelegate(AppModel& model, Notifications* notifications, UserDefaults* defaults,
                QObject* parent = nullptr);

    // Registers the notification categories, notes a login-item launch and starts the model.
    void launch(bool asLoginItem);
    // Asked when the last window has closed: true when the application should quit.
    bool lastWindowClosed();
    // Corvella was started again.
    void reopen();
    // A click on a notification ("default") or one of its actions.
    void respond(const QString& identifier, const QString& action, const QVariantMap& userInfo);

    // "a" and "t" of a sign-in code notice, joined by ":"; none unless every value is text.
    static std::optional<QString> conversationID(const QString& notice);
    static bool launchedAsLoginItem(const QStringList& arguments);
    static bool keepRunningEnabled(const UserDefaults* defaults);

private:
    // Runs `then` once the model's start-up has ended (at once when it has).
    void afterStartup(std::function<void()> then);

    QPointer<AppModel> model_;
    Notifications* notifications_;
    UserDefaults* defaults_;
    bool told_ = false;
};

} // namespace corvella::app
