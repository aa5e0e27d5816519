/*
 * Loads a task, or the defaults for a new one, into editable fields and turns them back into the
 * TaskInput that gets saved. The setters go through assign, so changed fires only on a real
 * difference. A field keeps its value even when another edit makes it pointless; input() is what
 * leaves out a repetition, mail or reminder that the due date no longer supports.
 */
#include "tasks/TaskDraft.h"

#include "model/session/EngineDates.h"
#include "model/tasks/TaskTexts.h"

#include <QUuid>

namespace corvella::app {

namespace {

// Strips only spaces and tabs, so a title made of a line break still counts as text. A string of
// nothing but blanks ends with begin equal to end and comes back empty.
QString trimBlanksAndTabs(const QString& s) {
    qsizetype begin = 0, end = s.size();
    while (begin < end && (s[begin] == u' ' || s[begin] == u'\t'))
        ++begin;
    while (end > begin && (s[end - 1] == u' ' || s[end - 1] == u'\t'))
        --end;
    return s.mid(begin, end - begin);
}

} // namespace

TaskDraft::TaskDraft(const TaskEditorTarget& target, const QDateTime& now, QObject* parent)
    : QObject(parent), newId_(QUuid::createUuid().toString(QUuid::WithoutBraces).toLower()) {
    if (target.task)
        existing_ = *target.task;
    const MailTask* e = existing_ ? &*existing_ : nullptr;
    // An existing task stays in its own zone, so its day and time read the same on a computer set
    // to another one.
    zone_ = e ? e->timeZone : currentZoneId();
    source_ = e && e->source ? e->source : target.source;
    title_ = e ? e->title : target.title;
    notes_ = e ? e->notes : QString();
    if (e && e->dueDate)
        dueDate_ = taskDate(*e->dueDate, e->dueTime.value_or(QStringLiteral("09:00")), e->timeZone);
    if (!dueDate_)
        dueDate_ = target.due;
    hasTime_ = e ? e->dueTime.has_value() : target.dueHasTime;
    reminder_ = e ? reminderChoice(*e) : target.reminder;
    customReminder_ = e && e->remindAt ? parseEngineDate(*e->remindAt) : now.addSecs(3600);
    if (e) {
        recurrence_ = e->recurrence;
        action_ = e->action;
    }
}

void TaskDraft::setTitle(const QString& v) {
    assign(title_, v);
}
void TaskDraft::setNotes(const QString& v) {
    assign(notes_, v);
}
void TaskDraft::setDueDate(const std::optional<QDateTime>& v) {
    assign(dueDate_, v);
}
void TaskDraft::setHasTime(bool v) {
    assign(hasTime_, v);
}
void TaskDraft::setReminder(ReminderChoice v) {
    assign(reminder_, v);
}
void TaskDraft::setCustomReminder(const QDateTime& v) {
    assign(customReminder_, v);
}
void TaskDraft::setRecurrence(const std::optional<Repeat>& v) {
    assign(recurrence_, v);
}
void TaskDraft::setAction(const std::optional<TaskAction>& v) {
    assign(action_, v);
}

std::optional<TaskDraft::DueParts> TaskDraft::dueParts() const {
    if (!dueDate_)
        return std::nullopt;
    const DayAndTime parts = taskDayAndTime(*dueDate_, zone_);
    return DueParts{parts.day, hasTime_ ? std::optional(parts.time) : std::nullopt};
}

bool TaskDraft::allows(ReminderChoice choice) const {
    switch (choice) {
    case ReminderChoice::none:
    case ReminderChoice::custom:
        return true;
    case ReminderChoice::atDue:
    case ReminderChoice::dayBefore:
        return dueDate_.has_value();
    case ReminderChoice::hourBefore:
        return dueDate_.has_value() && hasTime_;
    }
    return false;
}

// Without a due date input() drops the mail, so a half-filled one must not block saving then.
bool TaskDraft::actionIncomplete() const {
    if (!dueDate_ || !action_)
        return false;
    if (action_->accountId.isEmpty() || action_->to.empty() || action_->body.trimmed().isEmpty())
        return true;
    if (action_->onReply)
        return !action_->onReply->isComplete();
    return false;
}

bool TaskDraft::canSave() const {
    return !trimBlanksAndTabs(title_).isEmpty() && !actionIncomplete();
}

TaskInput TaskDraft::input() const {
    const auto parts = dueParts();
    std::optional<QString> day, time;
    if (parts) {
        day = parts->day;
        time = parts->time;
    }
    std::optional<Repeat> repeat;
    std::optional<TaskAction> action;
    if (day) {
        repeat = recurrence_;
        action = action_;
        // The rule may have been made for an earlier due date, so its month day is taken again
        // from the current one: "2025-03-31" gives 31.
        if (repeat && repeat->monthDay) {
            bool ok = false;
            const qint64 n = day->right(2).toLongLong(&ok);
            if (ok)
                repeat->monthDay = n;
        }
    }
    TaskInput in;
    // newId_ is made once per draft, so saving again after a failure sends the same id.
    in.id = existing_ ? existing_->id : newId_;
    in.title = trimBlanksAndTabs(title_);
    in.notes = notes_;
    in.dueDate = day;
    in.dueTime = time;
    in.timeZone = zone_;
    // A reminder the due date can't carry is sent as none while the draft keeps the choice: "1
    // hour before" with the time switched off saves no reminder, and counts again once the time is
    // back.
    in.remindAt =
        reminderTime(day, time, zone_, allows(reminder_) ? reminder_ : ReminderChoice::none, customReminder_);
    in.source = source_;
    in.recurrence = repeat;
    in.action = action;
    if (action)
        in.actionAt = dueMomentText(day, time, zone_);
    return in;
}

} // namespace corvella::app
