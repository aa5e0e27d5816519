/*
 * Picks the tasks, invitations and events that touch one day and merges them into one ordered
 * list. dayInvites() first reduces the messages to the current version of each invitation, then
 * visibleInvites() drops those an event already stands for, and agendaEntries() sorts what is left
 * with the tasks and events. eventStandsFor() is the one matching rule, shared by the hiding and
 * by eventInvites(), which finds the dropped invitations again.
 */
#include "agenda/AgendaEntries.h"

#include "model/session/EngineDates.h"

#include <QHash>
#include <algorithm>

namespace corvella::app {

namespace {

bool entryInTrash(const Conversation& c) {
    // A known folder decides alone; the hidden mark counts only without one.
    if (c.folder)
        return c.folder->kind == ConversationFolder::Kind::trash;
    return c.hidden && *c.hidden == ConversationHidden::trash;
}

bool listedMethod(const QString& method) {
    return method == u"REQUEST" || method == u"PUBLISH" || method == u"CANCEL";
}

// Messages with the same key are versions of one invitation. Without a uid the message id keeps
// them apart. The start is part of the key only for a recurring one, so its occurrences stay
// separate, while a single meeting moved from 10:00 to 11:00 keeps its key and replaces the
// earlier version.
QString inviteKey(const QString& accountId, const ConversationMessage& message, const MailInvite& invite) {
    return accountId + u'|' + (invite.uid.isEmpty() ? message.id : invite.uid) + u'|' +
           (invite.recurring ? invite.start : QString());
}

} // namespace

AgendaDay agendaDay(const QDateTime& date, const QTimeZone& zone) {
    const QDate day = date.toTimeZone(zone).date();
    // The end is the next day's own start, not 24 hours on, so days of 23 or 25 hours at a clock
    // change come out whole.
    return {day.startOfDay(zone), day.addDays(1).startOfDay(zone)};
}

AgendaRecurrence::TaskDates taskDatesOf(const MailTask& task) {
    AgendaRecurrence::TaskDates d;
    d.open = task.state == TaskState::open;
    d.dueDate = task.dueDate;
    d.dueTime = task.dueTime;
    d.timeZone = task.timeZone;
    d.occurrences = int(task.occurrences);
    if (task.recurrence) {
        const Repeat& r = *task.recurrence;
        AgendaRecurrence::Rule rule;
        rule.frequency = AgendaRecurrence::Frequency(int(r.frequency));
        // Clamping comes before the narrowing to int: 4294967297 would otherwise wrap to 1, but
        // becomes 1000000.
        rule.interval = int(std::clamp<qint64>(r.interval, -1, 1'000'000));
        for (qint64 w : r.weekdays)
            rule.weekdays.append(int(std::clamp<qint64>(w, -1, 7)));
        if (r.monthDay)
            rule.monthDay = int(std::clamp<qint64>(*r.monthDay, -1, 1000));
        rule.until = r.until;
        if (r.count)
            rule.count = int(std::clamp<qint64>(*r.count, 0, 1'000'000'000));
        d.recurrence = rule;
    }
    return d;
}

std::optional<QDateTime> inviteStart(const MailInvite& invite) {
    return invite.allDay ? parseDayDate(invite.start) : parseIsoDateTime(invite.start);
}

std::optional<QDateTime> inviteEnd(const MailInvite& invite) {
    return invite.endDate();
}

QString AgendaEntry::id() const {
    if (const auto* t = task())
        return QStringLiteral("task:") + t->id();
    if (const auto* i = invite())
        return QStringLiteral("invite:") + i->id();
    // An entry that is neither task nor invitation must hold an event; this branch and those in
    // allDay() and start() rely on it.
    return QStringLiteral("event:") + event()->id;
}

bool AgendaEntry::allDay() const {
    if (const auto* t = task())
        return !t->task.dueTime.has_value();
    if (const auto* i = invite())
        return i->invite.allDay;
    return event()->allDay;
}

QDateTime AgendaEntry::start() const {
    if (const auto* t = task())
        return t->occurrence.instant;
    if (const auto* i = invite())
        return inviteStart(i->invite).value_or(distantFuture());
    return event()->start;
}

bool AgendaEntry::cancelled() const {
    const auto* i = invite();
    return i && i->invite.method == u"CANCEL";
}

bool AgendaEntry::projected() const {
    const auto* t = task();
    return t && t->occurrence.projected;
}

std::vector<AgendaTask> dayTasks(const std::vector<MailTask>& tasks, const AgendaDay& day) {
    std::vector<AgendaTask> out;
    for (const MailTask& task : tasks) {
        if (auto occurrence = AgendaRecurrence::occurrence(taskDatesOf(task), day.start, day.end))
            out.push_back({task, *occurrence});
    }
    return out;
}

bool inviteBefore(const AgendaInvite& a, const AgendaInvite& b) {
    return inviteStart(a.invite).value_or(distantFuture()) < inviteStart(b.invite).value_or(distantFuture());
}

std::vector<AgendaInvite> dayInvites(const std::vector<Conversation>& conversations, const AgendaDay& day) {
    // Kept in the order first met, so that equal starts fall by the order of the messages.
    std::vector<AgendaInvite> kept;
    // Holds positions, not pointers, since kept may move its elements as it grows.
    QHash<QString, qsizetype> byKey;
    for (const Conversation& c : conversations) {
        if (entryInTrash(c))
            continue;
        for (const ConversationMessage& m : c.messages) {
            if (!m.invite)
                continue;
            const MailInvite& invite = *m.invite;
            if (!listedMethod(invite.method) || !inviteStart(invite))
                continue;
            AgendaInvite found{c.id, c.accountId, m.id, m.date, invite};
            const QString key = inviteKey(c.accountId, m, invite);
            const auto at = byKey.constFind(key);
            if (at == byKey.cend()) {
                byKey.insert(key, qsizetype(kept.size()));
                kept.push_back(std::move(found));
                continue;
            }
            AgendaInvite& old = kept[size_t(*at)];
            // Sequence 2 sent on Monday beats sequence 1 sent on Tuesday; with equal sequences the
            // later message wins, and on equal dates the one met last.
            if (invite.sequence > old.invite.sequence ||
                (invite.sequence == old.invite.sequence && m.date >= old.messageDate))
                old = std::move(found);
        }
    }
    std::vector<AgendaInvite> out;
    for (AgendaInvite& i : kept) {
        // The start was readable when the invitation was kept, so it is read without a test. The
        // day is checked only now, on the winning version: a meeting moved from the 10th to the
        // 12th no longer shows on the 10th.
        const QDateTime start = *inviteStart(i.invite);
        QDateTime end;
        if (const auto e = inviteEnd(i.invite))
            end = *e;
        else
            end = i.invite.allDay ? start.addDays(1) : start.addSecs(1);
        // At least one second is assumed, so an invitation that starts and ends at 00:00 still
        // falls on its day.
        if (start < day.end && std::max(end, start.addSecs(1)) > day.start)
            out.push_back(std::move(i));
    }
    std::stable_sort(out.begin(), out.end(), inviteBefore);
    return out;
}

bool eventStandsFor(const AgendaEvent& event, const AgendaInvite& invite) {
    const QString& uid = invite.invite.uid;
    // Two empty ids would otherwise match.
    if (uid.isEmpty())
        return false;
    if (uid != event.externalID && event.linkedInviteID != uid)
        return false;
    const auto start = inviteStart(invite.invite);
    // Starts 59 seconds apart match, 60 do not. An event left at the old time therefore does not
    // hide a moved invitation.
    return start && std::abs(start->secsTo(event.start)) < 60;
}

std::vector<AgendaInvite> visibleInvites(const std::vector<AgendaInvite>& invites,
                                         const std::vector<AgendaEvent>& events) {
    std::vector<AgendaInvite> out;
    for (const AgendaInvite& i : invites) {
        // A cancellation stays in the list even beside its event, or the day would show the
        // meeting as if it still stood.
        const bool hidden = i.invite.method != u"CANCEL" &&
                            std::any_of(events.begin(), events.end(),
                                        [&](const AgendaEvent& e) { return eventStandsFor(e, i); });
        if (!hidden)
            out.push_back(i);
    }
    return out;
}

// Same order as the sort in agendaEntries(); the two must change together.
bool entryBefore(const AgendaEntry& a, const AgendaEntry& b) {
    const bool aAll = a.allDay(), bAll = b.allDay();
    if (aAll != bAll)
        return aAll;
    return a.start() < b.start();
}

std::vector<AgendaEntry> agendaEntries(const std::vector<AgendaTask>& tasks,
                                       const std::vector<AgendaInvite>& invites,
                                       const std::vector<AgendaEvent>& events) {
    std::vector<AgendaEntry> out;
    out.reserve(tasks.size() + invites.size() + events.size());
    for (const auto& t : tasks)
        out.push_back({t});
    for (const auto& i : invites)
        out.push_back({i});
    for (const auto& e : events)
        out.push_back({e});
    // Starts read once: an invitation's is parsed from its text.
    std::vector<std::pair<bool, QDateTime>> keys;
    keys.reserve(out.size());
    for (const auto& e : out)
        keys.emplace_back(e.allDay(), e.start());
    // Positions are sorted, not entries, so keys stays aligned. A 09:00 task, an 08:00 invitation
    // and an all-day event give the order 2, 1, 0. Equal keys keep the order of insertion: tasks,
    // then invitations, then events.
    std::vector<size_t> order(out.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (keys[a].first != keys[b].first)
            return keys[a].first;
        return keys[a].second < keys[b].second;
    });
    std::vector<AgendaEntry> sorted;
    sorted.reserve(out.size());
    for (size_t i : order)
        sorted.push_back(std::move(out[i]));
    return sorted;
}

std::vector<AgendaInvite> eventInvites(const std::vector<AgendaInvite>& invites, const AgendaEvent& event) {
    std::vector<AgendaInvite> out;
    for (const AgendaInvite& i : invites)
        if (eventStandsFor(event, i))
            out.push_back(i);
    std::stable_sort(out.begin(), out.end(), inviteBefore);
    return out;
}

} // namespace corvella::app
