/*
 * Turns the day, time and zone texts of tasks into instants, and from those works out reminders,
 * postponed copies, list order and groups. A day without a time stands for 23:59 when tasks are
 * ordered, grouped or moved, but for 09:00 when a reminder or an automatic send is computed. The
 * single-task rules and the list versions, which read each due moment once into a key and sort the
 * keys, state the same order and groups twice, so a change to one must be made in the other.
 */
#include "model/tasks/TaskDates.h"

#include "model/session/DayTexts.h"
#include "model/session/EngineDates.h"
#include "model/tasks/TaskParts.h"

#include <QHash>
#include <QTextBoundaryFinder>
#include <QTimeZone>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace corvella::app {
namespace {

// The message text on one line, at most 160 user-visible characters (graphemes), "…" when cut.
QString excerptOf(const QString& body) {
    const QString flat = body.simplified();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, flat);
    qsizetype count = 0;
    qsizetype cut159 = -1;
    while (graphemes.toNextBoundary() != -1) {
        ++count;
        // The cut is remembered at 159 so that the added "…" makes 160. A text of exactly 160
        // graphemes never passes the test below and stays whole; one of 161 becomes its first 159
        // plus the mark. Cutting at a grapheme boundary keeps an accent or a joined emoji from
        // being split.
        if (count == 159)
            cut159 = graphemes.position();
        if (count > 160)
            return flat.left(cut159) + QStringLiteral("…");
    }
    return flat;
}

} // namespace

// Matches the exact, case-sensitive word. An unknown word gives nullopt, which is distinct from
// ReminderChoice::none, the valid choice of no reminder.
std::optional<ReminderChoice> reminderChoiceFromRaw(QStringView raw) {
    if (raw == u"none")
        return ReminderChoice::none;
    if (raw == u"atDue")
        return ReminderChoice::atDue;
    if (raw == u"hourBefore")
        return ReminderChoice::hourBefore;
    if (raw == u"dayBefore")
        return ReminderChoice::dayBefore;
    if (raw == u"custom")
        return ReminderChoice::custom;
    return std::nullopt;
}

namespace {

const QString taskNoon = QStringLiteral("12:00");
const QString taskUtcZone = QStringLiteral("UTC");

// The due moment that orders and groups tasks: a day without a time counts until 23:59.
std::optional<QDateTime> dueMoment(const MailTask& task) {
    if (!task.dueDate)
        return std::nullopt;
    return taskDate(*task.dueDate, task.dueTime.value_or(QStringLiteral("23:59")), task.timeZone);
}

} // namespace

int weekdayIndex(const QString& day) {
    const auto d = taskDate(day, taskNoon, taskUtcZone);
    // Qt numbers the days 1 = Monday to 7 = Sunday; the remainder turns Sunday's 7 into 0 and
    // leaves the others as they are.
    return d ? d->date().dayOfWeek() % 7 : 0;
}

QString shiftDay(const QString& day, qint64 days) {
    const auto d = taskDate(day, taskNoon, taskUtcZone);
    if (!d)
        return day;
    // In UTC every day has 86400 seconds, so whole days can be added with no clock change to skip
    // or repeat a date: 30 January plus 3 gives 2 February. Negative days go back.
    return taskDayAndTime(d->addSecs(days * 86400), taskUtcZone).day;
}

std::optional<QString> dueMomentText(const std::optional<QString>& day, const std::optional<QString>& time,
                                     const QString& zone) {
    if (!day)
        return std::nullopt;
    const auto due = taskDate(*day, time.value_or(QStringLiteral("09:00")), zone);
    if (!due)
        return std::nullopt;
    return isoInstantText(*due);
}

std::optional<QString> reminderTime(const std::optional<QString>& day, const std::optional<QString>& time,
                                    const QString& zone, ReminderChoice choice,
                                    const std::optional<QDateTime>& custom) {
    // These two choices are settled before the due day is looked at, so a custom reminder works on
    // a task without a due day.
    switch (choice) {
    case ReminderChoice::none:
        return std::nullopt;
    case ReminderChoice::custom:
        return custom ? std::optional(isoInstantText(*custom)) : std::nullopt;
    case ReminderChoice::atDue:
    case ReminderChoice::hourBefore:
    case ReminderChoice::dayBefore:
        break;
    }
    if (!day)
        return std::nullopt;
    const auto due = taskDate(*day, time.value_or(QStringLiteral("09:00")), zone);
    if (!due)
        return std::nullopt;
    if (choice == ReminderChoice::atDue)
        return isoInstantText(*due);
    if (choice == ReminderChoice::hourBefore)
        return time ? std::optional(isoInstantText(due->addSecs(-3600))) : std::nullopt;
    return isoInstantText(due->addSecs(-86400));
}

ReminderChoice reminderChoice(const MailTask& task) {
    if (!task.remindAt)
        return ReminderChoice::none;
    const QDateTime r = parseEngineDate(*task.remindAt);
    // The choice itself is not stored, so each preset is recomputed and compared with the stored
    // instant. With a due time of 14:00, a reminder at 13:00:00.400 is 400 ms from the hourBefore
    // result and matches; one at 13:00:01 is a full second off and falls through to custom.
    for (ReminderChoice c : {ReminderChoice::atDue, ReminderChoice::hourBefore, ReminderChoice::dayBefore}) {
        const auto t = reminderTime(task.dueDate, task.dueTime, task.timeZone, c, std::nullopt);
        if (t && std::llabs(r.msecsTo(parseEngineDate(*t))) < 1000)
            return c;
    }
    return ReminderChoice::custom;
}

std::optional<MailTask> postponed(const MailTask& task, qint64 days) {
    if (!task.dueDate)
        return std::nullopt;
    // Both moments use the same time, so their difference is the span the due moment really moves,
    // including an hour gained or lost when the zone changes its clock. Adding that span to the
    // reminder keeps its distance from the due moment.
    const QString time = task.dueTime.value_or(QStringLiteral("23:59"));
    const auto old = taskDate(*task.dueDate, time, task.timeZone);
    if (!old)
        return std::nullopt;
    const QString day = shiftDay(*task.dueDate, days);
    const auto moved = taskDate(day, time, task.timeZone);
    if (!moved)
        return std::nullopt;
    MailTask out = task;
    out.dueDate = day;
    if (task.remindAt)
        out.remindAt = isoInstantText(parseEngineDate(*task.remindAt).addSecs(old->secsTo(*moved)));
    // The original dueTime is passed, not the 23:59 filled in above, so an untimed task sends at
    // 09:00 of the new day. Without an action the copied actionAt is left alone.
    if (task.action)
        out.actionAt = dueMomentText(day, task.dueTime, task.timeZone);
    return out;
}

Repeat defaultRepeat(Repeat::Frequency frequency, const QString& day, qint64 interval) {
    Repeat r;
    r.frequency = frequency;
    r.interval = interval;
    if (frequency == Repeat::Frequency::monthly || frequency == Repeat::Frequency::yearly) {
        bool ok = false;
        // The last two characters of the day text are its day of the month. When they do not read
        // as a number, monthDay stays absent.
        const qint64 n = day.right(2).toLongLong(&ok);
        if (ok && day.size() >= 2)
            r.monthDay = n;
    }
    return r;
}

bool taskPrecedes(const MailTask& a, const MailTask& b) {
    const bool aOpen = a.state == TaskState::open, bOpen = b.state == TaskState::open;
    if (aOpen != bOpen)
        return aOpen;
    // Both tasks have the same openness from here on, so one test covers the pair. Closed tasks
    // compare updatedAt as text, the greater first.
    if (!aOpen)
        return a.updatedAt > b.updatedAt;
    const QDateTime am = dueMoment(a).value_or(distantFuture());
    const QDateTime bm = dueMoment(b).value_or(distantFuture());
    if (am == bm)
        return a.createdAt > b.createdAt;
    return am < bm;
}

namespace {

// A task with what its place in a list depends on, read once: the comparison of taskPrecedes
// then compares numbers, not dates.
struct Keyed {
    const MailTask* task;
    bool open;
    qint64 due; // milliseconds since the epoch; the distant future without a due moment
    // Only placeTasks gives this a meaning; sorting never reads it.
    TaskGroup group;
};

// Must give the same order as taskPrecedes. Each branch compares strictly, so equal keys are
// neither before nor after each other, as std::stable_sort requires, and full ties keep their
// input order.
void sortKeyed(std::vector<Keyed>& keyed) {
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.open != b.open)
            return a.open;
        if (!a.open)
            return a.task->updatedAt > b.task->updatedAt;
        if (a.due == b.due)
            return a.task->createdAt > b.task->createdAt;
        return a.due < b.due;
    });
}

} // namespace

void sortTasks(std::vector<const MailTask*>& tasks) {
    std::vector<Keyed> keyed;
    keyed.reserve(tasks.size());
    const qint64 never = distantFuture().toMSecsSinceEpoch();
    for (const MailTask* t : tasks) {
        const bool open = t->state == TaskState::open;
        // Closed tasks are ordered by updatedAt alone, so their due texts are not parsed. The
        // group pushed below is a filler, since only the task pointers are copied back.
        const auto due = open ? dueMoment(*t) : std::nullopt;
        keyed.push_back({t, open, due ? due->toMSecsSinceEpoch() : never, TaskGroup::done});
    }
    sortKeyed(keyed);
    for (std::size_t i = 0; i < keyed.size(); ++i)
        tasks[i] = keyed[i].task;
}

// Declared in TaskParts.h but defined here, where it can share dueMoment and sortKeyed with
// sortTasks.
std::vector<PlacedTask> placeTasks(const std::vector<const MailTask*>& tasks, const QDateTime& now) {
    // Today's day in each zone the tasks name: a list names few zones, each worked out once.
    std::vector<std::pair<QString, QString>> todays;
    // Returns a copy, since a reference into todays would dangle once the vector grows.
    const auto todayIn = [&](const QString& zone) -> QString {
        for (const auto& [name, day] : todays)
            if (name == zone)
                return day;
        QString day = taskDayAndTime(now, zone).day;
        // The cap keeps the linear search short. From the seventeenth zone on, the day is still
        // right but is worked out again on each request.
        if (todays.size() < 16)
            todays.emplace_back(zone, day);
        return day;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(tasks.size());
    const qint64 never = distantFuture().toMSecsSinceEpoch();
    for (const MailTask* t : tasks) {
        // The rules of taskGroup, with the due moment the order reads too.
        if (t->state != TaskState::open) {
            keyed.push_back({t, false, never, TaskGroup::done});
            continue;
        }
        const auto due = dueMoment(*t);
        TaskGroup group = TaskGroup::someday;
        // Overdue is tested first: a task due today at 10:00 is overdue at 11:00, not today, while
        // one without a time stays in today until 23:59 has passed. A due moment exists only when
        // dueDate is set, so the dereference holds.
        if (due)
            group = *due < now                            ? TaskGroup::overdue
                    : *t->dueDate == todayIn(t->timeZone) ? TaskGroup::today
                                                          : TaskGroup::upcoming;
        keyed.push_back({t, true, due ? due->toMSecsSinceEpoch() : never, group});
    }
    sortKeyed(keyed);
    std::vector<PlacedTask> placed;
    placed.reserve(keyed.size());
    for (const Keyed& k : keyed)
        placed.push_back({k.task, k.group});
    return placed;
}

// Closed tasks land in done whatever their due day, so they can never be overdue. Keep the tests
// and their order in step with placeTasks.
TaskGroup taskGroup(const MailTask& task, const QDateTime& now) {
    if (task.state != TaskState::open)
        return TaskGroup::done;
    const auto due = dueMoment(task);
    if (!due)
        return TaskGroup::someday;
    if (*due < now)
        return TaskGroup::overdue;
    if (*task.dueDate == taskDayAndTime(now, task.timeZone).day)
        return TaskGroup::today;
    return TaskGroup::upcoming;
}

TaskEditorTarget TaskEditorTarget::fromConversation(const Conversation& conversation,
                                                    const ConversationMessage* message) {
    const ConversationMessage* m = message ? message : conversation.last();
    TaskSource source;
    source.accountId = conversation.accountId;
    source.threadId = conversation.threadId;
    source.title = conversation.title + QStringLiteral(" · ") + conversation.subject;
    // Without a message the source still names the account, thread and title; its excerpt stays
    // empty and messageId and at stay absent.
    if (m) {
        source.messageId = m->id;
        source.excerpt = excerptOf(m->body.text());
        source.at = isoInstantText(m->date);
    }
    TaskEditorTarget target;
    // The id is new on each call, and task stays null, which marks the target as a new task. The
    // due fields keep their defaults for the caller to fill.
    target.id = QUuid::createUuid();
    target.title = conversation.subject;
    target.source = std::move(source);
    return target;
}

} // namespace corvella::app
