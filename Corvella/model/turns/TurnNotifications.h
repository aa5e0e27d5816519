#pragma once

#include "platform/Notifications.h"

#include <QString>

// The notification categories of turns and sign-in codes, and the reminder of a turn 15 minutes
// later. The application delegate and the turn alerts post through these.
namespace corvella::app {

inline constexpr int turnReminderSeconds = 900;

// The whole set of categories, with the given title on the "copy" action.
void registerNotificationCategories(Notifications* notifications, const QString& copyTitle);
// Posts the "your-turn" content again in 900 s, titled "Lembrete · Sua vez", under
// "your-turn.reminder.<conversation>"; a newer reminder for the conversation replaces the pending
// one. False when nothing was scheduled.
bool scheduleTurnReminder(Notifications* notifications, const NotificationRequest& delivered);

} // namespace corvella::app
