/*
 * Picks the deadline a conversation shows and fills a new task's target from a deadline, both
 * judging lateness by whole days, so a deadline earlier today still counts as today.
 */
#include "model/tasks/Deadlines.h"

namespace corvella::app {
namespace {

qint64 daysFromToday(const QDateTime& now, const QString& day) {
    return daysBetween(taskDayAndTime(now, QString()).day, day);
}

} // namespace

std::optional<MailDeadline> activeDeadline(const Conversation& conversation, const QDateTime& now) {
    if (conversation.currentTurn(now) != Turn::mine)
        return std::nullopt;
    // The newest message from someone else settles it: if it has no deadline, older ones are not
    // consulted. A deadline on the 10th still shows on the 13th (-3) and is gone on the 14th (-4).
    for (auto it = conversation.messages.rbegin(); it != conversation.messages.rend(); ++it) {
        if (it->authorSelf)
            continue;
        if (!it->deadline || daysFromToday(now, it->deadline->date) < -3)
            return std::nullopt;
        return *it->deadline;
    }
    return std::nullopt;
}

TaskEditorTarget taskTargetFromDeadline(const MailDeadline& deadline, const Conversation& conversation,
                                        const ConversationMessage* message, const QDateTime& now) {
    TaskEditorTarget target = TaskEditorTarget::fromConversation(conversation, message);
    const qint64 days = daysFromToday(now, deadline.date);
    if (days < 0)
        return target;
    const auto due = taskDate(deadline.date, deadline.time.value_or(QStringLiteral("09:00")), QString());
    if (!due)
        return target;
    target.due = due;
    target.dueHasTime = deadline.time.has_value();
    // Past days have already returned, so days < 1 means exactly today.
    target.reminder = days < 1 ? ReminderChoice::atDue : ReminderChoice::dayBefore;
    return target;
}

} // namespace corvella::app
