/*
 * Registers the notification categories and schedules a turn reminder by reusing a delivered
 * notification; the shared "your-turn" identifier gives the reminder the two actions registered
 * here.
 */
#include "model/turns/TurnNotifications.h"

namespace corvella::app {

void registerNotificationCategories(Notifications* notifications, const QString& copyTitle) {
    if (!notifications)
        return;
    notifications->setCategories(
        {NotificationCategory{QStringLiteral("signin-code"),
                              {NotificationAction{QStringLiteral("copy"), copyTitle}}},
         NotificationCategory{
             QStringLiteral("your-turn"),
             {NotificationAction{QStringLiteral("open-conversation"), QStringLiteral("Abrir conversa")},
              NotificationAction{QStringLiteral("remind-turn"), QStringLiteral("Lembrar em 15 minutos")}}}});
}

bool scheduleTurnReminder(Notifications* notifications, const NotificationRequest& delivered) {
    const QVariant conversation = delivered.userInfo.value(QStringLiteral("conversation"));
    // The type is tested, not just converted: a missing key gives an invalid variant and ends here
    // too, before an identifier without a conversation could be built.
    if (!notifications || conversation.typeId() != QMetaType::QString)
        return false;
    // Everything but the title stays as delivered, the category (and so the two actions) included.
    NotificationRequest request = delivered;
    request.identifier = QStringLiteral("your-turn.reminder.") + conversation.toString();
    request.title = QStringLiteral("Lembrete · Sua vez");
    request.category = QStringLiteral("your-turn");
    // A date carried over from the delivered request is cleared, so that the delay alone sets the
    // time.
    request.at.reset();
    request.afterSeconds = turnReminderSeconds;
    notifications->add(request);
    return true;
}

} // namespace corvella::app
