/*
 * Turns a message's deadline and its task into ready display content. linkedTask picks the task,
 * and its result goes into deadlineCard, which sets urgency, texts and either a task line or the
 * offer of one. Neither function keeps state, and the time comes in as `now`.
 */
#include "conversation/DeadlineRules.h"

#include "model/session/EngineDates.h"
#include "model/tasks/TaskDates.h"

#include <QTimeZone>

namespace corvella::app::reading {

// A task without a message id never matches, not even for an empty `messageId`, because an empty
// optional never equals a string.
std::optional<TaskLink> linkedTask(const std::vector<TaskLink>& tasks, const QString& messageId) {
    for (const TaskLink& t : tasks)
        if (t.messageId == messageId && t.state != TaskLink::State::canceled)
            return t;
    return std::nullopt;
}

DeadlineCardContent deadlineCard(const MailDeadline& deadline, const QDateTime& now,
                                 const std::optional<TaskLink>& linked, bool canMakeTask) {
    DeadlineCardContent card;
    const QString today = taskDayAndTime(now, QString::fromUtf8(QTimeZone::systemTimeZoneId())).day;
    // An unreadable day counts 0 days away, so it warns like today.
    card.urgent = daysBetween(today, deadline.date) <= 1;
    card.headline = deadlineLabel(now, deadline.date, deadline.time);
    card.excerpt = QStringLiteral("“") + deadline.excerpt + QStringLiteral("”");
    // An existing task wins over `canMakeTask`: the card then names it and `offersTask` stays
    // false.
    if (linked)
        card.taskLine = linked->state == TaskLink::State::done ? QStringLiteral("Tarefa concluída")
                                                               : QStringLiteral("Tarefa criada");
    else
        card.offersTask = canMakeTask;
    return card;
}

} // namespace corvella::app::reading
