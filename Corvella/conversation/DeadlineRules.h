#pragma once

#include "model/session/MailRecords.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

// The deadline card of a message: its urgency tint, headline and excerpt, and whether it offers a
// task or names the task already made from the message.
namespace corvella::app::reading {

// What the card needs of a task: the message it was made from and its state.
struct TaskLink {
    enum class State { open, done, canceled };
    std::optional<QString> messageId;
    State state = State::open;
};

// The first task made from this message that is not canceled.
std::optional<TaskLink> linkedTask(const std::vector<TaskLink>& tasks, const QString& messageId);

struct DeadlineCardContent {
    bool urgent = false; // orange: due tomorrow, today, past, or unreadable
    QString headline;
    QString excerpt;
    QString taskLine; // "Tarefa criada" / "Tarefa concluída", or empty
    bool offersTask = false;
};
DeadlineCardContent deadlineCard(const MailDeadline& deadline, const QDateTime& now,
                                 const std::optional<TaskLink>& linked, bool canMakeTask);

} // namespace corvella::app::reading
