#pragma once

#include "agenda/AgendaRecurrence.h"
#include "model/mail/Conversation.h"
#include "model/session/MailInvite.h"
#include "model/session/TaskRecords.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <optional>
#include <variant>
#include <vector>

// What one day of the agenda holds: the tasks that fall on it (their due day or a projected
// repetition), the calendar invitations found in mail (the latest version of each), and the events
// of the user's calendars, merged into one ordered list. Everything is computed afresh from its
// inputs; nothing is kept.
namespace corvella::app {

// One occurrence of a calendar event.
struct AgendaEvent {
    QString id;         // item id, ":", the start in seconds ("1741510800.0"): one per occurrence
    QString externalID; // the event's UID
    std::optional<QString> linkedInviteID;
    QString title;
    QDateTime start;
    QDateTime end;
    bool allDay = false;
    std::optional<QString> location;
    QString calendar; // the calendar's title
    bool operator==(const AgendaEvent&) const = default;
};

struct AgendaTask {
    MailTask task;
    AgendaRecurrence::Occurrence occurrence;
    QString id() const { return task.id; }
};

// An invitation with where it was found.
struct AgendaInvite {
    QString conversationId;
    QString accountId;
    QString messageId;
    QDateTime messageDate;
    MailInvite invite;
    QString id() const { return accountId + u':' + messageId; }
};

struct AgendaEntry {
    std::variant<AgendaTask, AgendaInvite, AgendaEvent> value;

    const AgendaTask* task() const { return std::get_if<AgendaTask>(&value); }
    const AgendaInvite* invite() const { return std::get_if<AgendaInvite>(&value); }
    const AgendaEvent* event() const { return std::get_if<AgendaEvent>(&value); }
    // "task:…", "invite:…" or "event:…".
    QString id() const;
    bool allDay() const;
    QDateTime start() const;
    // An invitation whose method is exactly "CANCEL".
    bool cancelled() const;
    bool projected() const;
};

// One calendar day in a zone: from its first instant to the next day's.
struct AgendaDay {
    QDateTime start;
    QDateTime end;
    bool contains(const QDateTime& t) const { return t >= start && t < end; }
};
AgendaDay agendaDay(const QDateTime& date, const QTimeZone& zone = QTimeZone::systemTimeZone());

// The task's dates as the occurrence search reads them.
AgendaRecurrence::TaskDates taskDatesOf(const MailTask& task);

// An invitation's start: the day at local midnight when all-day, else an ISO-8601 date-time with
// its zone; none when it does not read. The end is read the same way.
std::optional<QDateTime> inviteStart(const MailInvite& invite);
std::optional<QDateTime> inviteEnd(const MailInvite& invite);

// The tasks falling on the day, in the store's order.
std::vector<AgendaTask> dayTasks(const std::vector<MailTask>& tasks, const AgendaDay& day);
// The invitations meeting the day: outside the trash, a request, publication or cancellation whose
// start reads, the latest version per account, uid (and start, for a series), by start.
std::vector<AgendaInvite> dayInvites(const std::vector<Conversation>& conversations, const AgendaDay& day);
// Whether a calendar event stands for an invitation: same uid (or linked to it), starts less than
// 60 s apart.
bool eventStandsFor(const AgendaEvent& event, const AgendaInvite& invite);
// The day's invitations without those an event stands for (a cancellation always shows).
std::vector<AgendaInvite> visibleInvites(const std::vector<AgendaInvite>& invites,
                                         const std::vector<AgendaEvent>& events);
// Tasks, shown invitations and events, all-day first, each group by start; ties keep that order.
std::vector<AgendaEntry> agendaEntries(const std::vector<AgendaTask>& tasks,
                                       const std::vector<AgendaInvite>& invites,
                                       const std::vector<AgendaEvent>& events);
// The day's invitations (cancellations too) an event stands for, by start: its sheet's way back to mail.
std::vector<AgendaInvite> eventInvites(const std::vector<AgendaInvite>& invites, const AgendaEvent& event);

// The two orders: "a comes before b".
bool inviteBefore(const AgendaInvite& a, const AgendaInvite& b);
bool entryBefore(const AgendaEntry& a, const AgendaEntry& b);

} // namespace corvella::app
