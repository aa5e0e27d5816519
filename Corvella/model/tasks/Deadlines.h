#pragma once

#include "model/mail/Conversation.h"
#include "model/tasks/TaskDates.h"

#include <optional>

// The deadline a conversation shows, and the task the user can make from a deadline.
namespace corvella::app {

// Only while the turn is the user's: the deadline of the newest incoming message, when it is due in
// the future, today, or at most three days ago.
std::optional<MailDeadline> activeDeadline(const Conversation& conversation, const QDateTime& now);

// A new-task target from a conversation, one of its messages and that message's deadline: due at the
// deadline (09:00 without a time), reminding at the due time today and the day before otherwise;
// without a due date once the day has passed.
TaskEditorTarget taskTargetFromDeadline(const MailDeadline& deadline, const Conversation& conversation,
                                        const ConversationMessage* message, const QDateTime& now);

} // namespace corvella::app
