#pragma once

#include <QHash>
#include <QString>

// Which calendar event was made from which mail invitation: calendar item id → invitation UID, in
// the settings under "agenda.calendarInviteLinks". Entries are only added or replaced. The
// settings' change signal for that key is how the agenda hears of a new link.
namespace corvella::app {

class UserDefaults;

inline const QString agendaLinksKey = QStringLiteral("agenda.calendarInviteLinks");

// The table; empty when missing or when any value is not text.
QHash<QString, QString> agendaLinks(const UserDefaults* defaults);
// Records a link; nothing when either side is empty.
void linkAgendaEvent(UserDefaults* defaults, const QString& itemId, const QString& inviteUID);

} // namespace corvella::app
