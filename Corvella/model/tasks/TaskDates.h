#pragma once

#include "model/mail/Conversation.h"
#include "model/session/DayTexts.h"
#include "model/session/MailRecords.h"
#include "model/session/TaskRecords.h"

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <memory>
#include <optional>
#include <vector>

// The reminder choices, the task editor's target, and the rules that move, repeat, order and group
// tasks. Day texts are read in session/DayTexts.h, a conversation's names made in mail/Conversation.h.
namespace corvella::app {

enum class ReminderChoice { none, atDue, hourBefore, dayBefore, custom };
std::optional<ReminderChoice> reminderChoiceFromRaw(QStringView raw);

// Weekday of a day text, 0 = Sunday … 6 = Saturday; 0 when the day does not read.
int weekdayIndex(const QString& day);
// The day text n days later (each day read at 12:00 UTC); the text unchanged when it does not read.
QString shiftDay(const QString& day, qint64 days);
// The instant text of a due day at its time (09:00 without one) in a zone; none without a day or
// when it does not read.
std::optional<QString> dueMomentText(const std::optional<QString>& day, const std::optional<QString>& time,
                                     const QString& zone);
// The reminder instant text a choice gives for a due day and time; `custom` is the custom instant.
std::optional<QString> reminderTime(const std::optional<QString>& day, const std::optional<QString>& time,
                                    const QString& zone, ReminderChoice choice,
                                    const std::optional<QDateTime>& custom);
// The choice that gives a stored task's reminder (`custom` when none does).
ReminderChoice reminderChoice(const MailTask& task);
// The task moved n days on, its reminder by the same span on its zone's clock and its next
// automatic send worked out again; none without a readable due day.
std::optional<MailTask> postponed(const MailTask& task, qint64 days);
// A fresh repetition: no weekdays, no end, the month day of the due day for monthly and yearly.
Repeat defaultRepeat(Repeat::Frequency frequency, const QString& day, qint64 interval);
// The task order: open before closed; open ones by due moment (none last), the newer first on a
// tie; closed ones by the latest change.
bool taskPrecedes(const MailTask& a, const MailTask& b);
// The tasks in the order of taskPrecedes (stable), each one's due moment read once.
void sortTasks(std::vector<const MailTask*>& tasks);
TaskGroup taskGroup(const MailTask& task, const QDateTime& now);

// What the task editor opens on.
struct TaskEditorTarget {
    QUuid id;
    std::shared_ptr<const MailTask> task; // none for a new task
    QString title;
    std::optional<TaskSource> source;
    std::optional<QDateTime> due;
    bool dueHasTime = false;
    ReminderChoice reminder = ReminderChoice::none;

    // A new task from a conversation and one of its messages (its newest when none is given).
    static TaskEditorTarget fromConversation(const Conversation& conversation,
                                             const ConversationMessage* message = nullptr);
};

} // namespace corvella::app

Q_DECLARE_METATYPE(corvella::app::TaskEditorTarget)
