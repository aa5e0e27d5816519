/*
 * Builds open tasks with fixed creation and update times, so results do not hang on the wall
 * clock, and derives copies of them in another state.
 */
#pragma once

#include "model/session/TaskRecords.h"

#include <QString>
#include <optional>

// Small task values for the tables of the task tests.
namespace corvella::app::test {

inline MailTask openTask(const QString& id, std::optional<QString> day = std::nullopt,
                         std::optional<QString> time = std::nullopt,
                         const QString& zone = QStringLiteral("America/Sao_Paulo")) {
    MailTask t;
    t.id = id;
    t.title = QStringLiteral("Tarefa ") + id;
    t.state = TaskState::open;
    t.dueDate = std::move(day);
    t.dueTime = std::move(time);
    t.timeZone = zone;
    t.createdAt = QStringLiteral("2025-03-01T10:00:00Z");
    t.updatedAt = t.createdAt;
    return t;
}

// Takes the task by value, so the caller's own stays as it was. A distinct updatedAt lets tests
// order closed tasks.
inline MailTask withState(MailTask t, TaskState state, const char* updatedAt = "2025-03-02T10:00:00Z") {
    t.state = state;
    t.updatedAt = QString::fromLatin1(updatedAt);
    return t;
}

} // namespace corvella::app::test
