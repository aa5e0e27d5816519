/*
 * Gathers what needs the user today from tasks and conversations into one list, in a fixed order
 * of kinds. Conversations are filtered once into candidates; the follow-up, bill and deadline
 * steps then mark those they take, and later steps pass over them. A conversation so appears at
 * most once, under the first kind that accepts it, which makes the order of the steps their
 * priority. Tasks are not part of that marking, so a task and its conversation can both be listed.
 */
#include "model/tasks/TodayItems.h"

#include "model/session/EngineDates.h"
#include "model/session/MailAlert.h"
#include "model/tasks/TaskDates.h"
#include "model/tasks/TaskParts.h"
#include "model/tasks/TaskTexts.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <limits>

namespace corvella::app {

std::vector<TodayItem> TodayItem::build(const std::vector<Conversation>& conversations,
                                        const std::vector<MailTask>& tasks, const QDateTime& now,
                                        std::optional<QDateTime> clockOrNone) {
    // Two times are in use: `now` decides days and labels, while `clock` decides whether a
    // follow-up widens the inbox and whose turn it is. Without a given clock the system's time is
    // read, so a fixed `now` alone does not fix the result.
    const QDateTime clock = clockOrNone.value_or(QDateTime::currentDateTimeUtc());
    std::vector<TodayItem> out;

    // 1. Tasks due today or late, in the task order.
    std::vector<const MailTask*> open;
    // Tasks without a due date never reach the list. The pointers lead into `tasks`, which
    // outlives them here.
    for (const MailTask& t : tasks)
        if (t.state == TaskState::open && t.dueDate)
            open.push_back(&t);
    for (const PlacedTask& placed : placeTasks(open, now)) {
        if (placed.group != TaskGroup::overdue && placed.group != TaskGroup::today)
            continue;
        const MailTask* t = placed.task;
        const bool isLate = placed.group == TaskGroup::overdue;
        TodayItem item;
        item.id = QStringLiteral("task:") + t->id;
        item.kind = Kind::task;
        item.title = t->title;
        item.detail = taskDueLabel(t->dueDate, t->dueTime, t->timeZone, now).value_or(QStringLiteral("Hoje"));
        if (isLate)
            item.detail += QStringLiteral(" · atrasada");
        item.urgent = isLate;
        item.taskId = t->id;
        out.push_back(std::move(item));
    }

    // 2. The inbox's conversations, widened by a due follow-up.
    std::vector<const Conversation*> candidates;
    candidates.reserve(conversations.size());
    for (const Conversation& c : conversations) {
        // These are out for good: not even a due follow-up brings back a conversation in a folder
        // or a hidden one. It does bring back one that is snoozed, replaced by an alert or
        // organized as a subscription.
        if (c.folder || c.hidden)
            continue;
        const bool followupDue = c.followupDue && *c.followupDue <= clock;
        const bool inbox =
            !c.snoozedUntil && !c.replacedByAlert && !(c.subscription && c.subscription->organized);
        if (followupDue || inbox)
            candidates.push_back(&c);
    }
    // Conversations already shown by an earlier step, by their place in `conversations`.
    std::vector<char> shown(conversations.size(), 0);
    // The place is found by subtracting pointers, which works because each candidate points into
    // the one contiguous `conversations` vector. A pointer to a copy would give a wrong index. The
    // reference returned lets the same call read and set the mark.
    const auto used = [&](const Conversation* c) -> char& {
        return shown[size_t(c - conversations.data())];
    };

    // 3. Follow-ups that fall before the end of today.
    const QDateTime localNow = now.toLocalTime();
    // In UTC: every comparison with a moment in local time would ask the C library for the zone again.
    QDateTime endOfToday = localNow.date().addDays(1).startOfDay().toUTC();
    // Without a valid start of tomorrow, only follow-ups before `now` itself are taken.
    if (!endOfToday.isValid())
        endOfToday = now;
    QHash<qint64, QString> reminderTimes; // a follow-up's time text, written once per moment
    for (const Conversation* c : candidates) {
        // The end is exclusive: a follow-up at exactly midnight belongs to tomorrow. At 10:00, one
        // set for 15:00 is listed with its time and not as urgent, while one set for 09:00 is
        // overdue and urgent.
        if (!c->followupDue || !(*c->followupDue < endOfToday))
            continue;
        used(c) = 1;
        TodayItem item;
        item.id = QStringLiteral("followup:") + c->id;
        item.kind = Kind::followup;
        item.title = c->title;
        if (*c->followupDue <= now) {
            item.detail = QStringLiteral("Sem resposta · lembrete vencido");
            item.urgent = true;
        } else {
            const qint64 at = c->followupDue->toMSecsSinceEpoch();
            auto time = reminderTimes.constFind(at);
            if (time == reminderTimes.cend())
                time = reminderTimes.insert(at, formatShortTime(*c->followupDue));
            item.detail = QStringLiteral("Sem resposta · lembrete às ") + *time;
        }
        item.conversationId = c->id;
        out.push_back(std::move(item));
    }

    // 4. Bills whose alert needs attention.
    for (const Conversation* c : candidates) {
        if (used(c) || c->billPaidAt)
            continue;
        // Only the newest message counts, so an alert followed by any other message no longer
        // makes a bill.
        const ConversationMessage* last = c->last();
        if (!last || !last->alert)
            continue;
        const MailAlert& alert = *last->alert;
        bool accepted = false;
        // A usage alert must be urgent, a failed payment or a suspension always counts, and the
        // dated kinds count from three days past to two days ahead. Without a date, those fall
        // back to the urgent level.
        switch (alert.kind) {
        case MailAlert::Kind::usage:
            accepted = alert.level == MailAlert::Level::urgent;
            break;
        case MailAlert::Kind::paymentFailed:
        case MailAlert::Kind::suspension:
            accepted = true;
            break;
        case MailAlert::Kind::expiring:
        case MailAlert::Kind::invoiceDue:
            if (const auto days = alert.daysLeft(now))
                accepted = *days >= -3 && *days <= 2;
            else
                accepted = alert.level == MailAlert::Level::urgent;
            break;
        }
        if (!accepted)
            continue;
        used(c) = 1;
        TodayItem item;
        item.id = QStringLiteral("bill:") + c->id;
        item.kind = Kind::bill;
        item.title = c->title;
        item.detail = alert.headline(false);
        item.conversationId = c->id;
        // Being accepted does not make a bill urgent: the level is worked out again for `now`.
        item.urgent = alert.effectiveLevel(now) == MailAlert::Level::urgent;
        out.push_back(std::move(item));
    }

    // 5. Messages a task (open or done) was made from.
    QSet<QString> taskMade;
    taskMade.reserve(qsizetype(tasks.size()));
    // A canceled task does not count, so the deadline of its message can be listed again.
    for (const MailTask& t : tasks)
        if (t.state != TaskState::canceled && t.source && t.source->messageId)
            taskMade.insert(*t.source->messageId);

    // The conversations whose turn is the user's, worked out once for the two steps that read it.
    std::vector<const Conversation*> mine;
    for (const Conversation* c : candidates)
        if (c->currentTurn(clock) == Turn::mine)
            mine.push_back(c);

    // 6. Deadlines from three days ago to two days ahead.
    const QString today = taskDayAndTime(now, currentZoneId()).day;
    for (const Conversation* c : mine) {
        if (used(c))
            continue;
        const ConversationMessage* asked = nullptr;
        // Looks for the newest message not written by the user. Only that one is asked for a
        // deadline; an older message's deadline is not searched for.
        for (auto m = c->messages.rbegin(); m != c->messages.rend(); ++m)
            if (!m->authorSelf) {
                asked = &*m;
                break;
            }
        if (!asked || !asked->deadline || taskMade.contains(asked->id))
            continue;
        const MailDeadline& deadline = *asked->deadline;
        const qint64 days = daysBetween(today, deadline.date);
        // With today at 2026-03-05, a deadline on 03-02 gives -3 and stays, one on 03-08 gives 3
        // and is passed over.
        if (days < -3 || days > 2)
            continue;
        used(c) = 1;
        TodayItem item;
        item.id = QStringLiteral("deadline:") + c->id;
        item.kind = Kind::deadline;
        item.title = c->title;
        item.detail = deadlineLabel(now, deadline.date, deadline.time) + QStringLiteral(" · ") + c->subject;
        item.urgent = days <= 0;
        item.conversationId = c->id;
        out.push_back(std::move(item));
    }

    // 7. Conversations waiting for the user: urgent or two days old, at most three.
    // Urgency and the last date read once per conversation; of thousands waiting only the first
    // three are put in order (urgent first, then the oldest, then the earlier in the list).
    struct Waiting {
        const Conversation* conversation;
        bool urgent;
        qint64 last; // milliseconds since the epoch; before any other without a date
        std::size_t index;
    };
    const qint64 nowMs = now.toMSecsSinceEpoch();
    std::vector<Waiting> waiting;
    for (const Conversation* c : mine) {
        if (used(c))
            continue;
        const ConversationMessage* last = c->last();
        // A last message with a list key keeps the conversation out, even an urgent one.
        if (last && last->listKey)
            continue;
        const bool urgent = c->isUrgent();
        const QDateTime lastDate = c->lastDate();
        const bool dated = lastDate.isValid();
        // Only urgent conversations can get here without a date, and the smallest value puts them
        // ahead of the dated urgent ones.
        const qint64 lastMs = dated ? lastDate.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
        // 172800 seconds are 48 hours. The date is tested first because subtracting the smallest
        // qint64 would overflow.
        if (urgent || (dated && now.isValid() && (nowMs - lastMs) / 1000 >= 172800))
            waiting.push_back({c, urgent, lastMs, waiting.size()});
    }
    const auto first = [](const Waiting& a, const Waiting& b) {
        if (a.urgent != b.urgent)
            return a.urgent;
        if (a.last != b.last)
            return a.last < b.last;
        // partial_sort does not keep the order of equal elements, so the index settles ties and
        // the result stays the same from one build to the next.
        return a.index < b.index;
    };
    // The limit also keeps the middle iterator inside the vector when fewer than three are
    // waiting.
    const std::size_t kept = std::min<std::size_t>(waiting.size(), 3);
    std::partial_sort(waiting.begin(), waiting.begin() + std::ptrdiff_t(kept), waiting.end(), first);
    waiting.resize(kept);
    for (const Waiting& w : waiting) {
        const Conversation* c = w.conversation;
        TodayItem item;
        item.id = QStringLiteral("waiting:") + c->id;
        item.kind = Kind::waiting;
        item.title = c->title;
        item.urgent = w.urgent;
        item.conversationId = c->id;
        if (item.urgent) {
            item.detail = QStringLiteral("Urgente · ") + c->subject;
        } else {
            // Counts local calendar days, unlike the 48-hour test above: a last message on Monday
            // at 23:00 seen on Thursday at 08:00 is 57 hours old and reads "há 3 dias".
            const qint64 days = c->lastDate().toLocalTime().date().daysTo(localNow.date());
            item.detail = QStringLiteral("Esperando você há ") + QString::number(days) +
                          QStringLiteral(" dias · ") + c->subject;
        }
        out.push_back(std::move(item));
    }
    return out;
}

// The switch has no default, so a compiler can warn when a new kind has no symbol. The empty text
// after it is for a value outside the enum.
QString todayKindSymbol(TodayItem::Kind kind) {
    switch (kind) {
    case TodayItem::Kind::task:
        return QStringLiteral("checklist");
    case TodayItem::Kind::followup:
        return QStringLiteral("bell.badge");
    case TodayItem::Kind::bill:
        return QStringLiteral("creditcard");
    case TodayItem::Kind::deadline:
        return QStringLiteral("calendar.badge.clock");
    case TodayItem::Kind::waiting:
        return QStringLiteral("arrowshape.turn.up.left");
    }
    return {};
}

} // namespace corvella::app
