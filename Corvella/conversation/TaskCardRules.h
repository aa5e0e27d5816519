#pragma once

#include "model/tasks/TaskDates.h"

#include <QString>
#include <optional>
#include <vector>

// The conversation's tasks card: which tasks belong to the conversation, which rows show, the
// toggle of finished tasks and how a row reads. Written over the few fields it reads, so that the
// task store's records plug in as they are.
namespace corvella::app::reading {

struct CardTask {
    enum class State { open, done, canceled };
    QString id;
    QString title;
    State state = State::open;
    std::optional<TaskSource> source;
};

// The tasks whose source names an account and whose account ":" thread is the conversation's id.
std::vector<CardTask> tasksFor(const std::vector<CardTask>& tasks, const QString& conversationId);

struct TaskCardContent {
    bool shown = false;
    std::vector<CardTask> rows; // open first, then the finished ones while they are shown
    QString toggle;             // empty: no toggle
};
TaskCardContent taskCard(const std::vector<CardTask>& tasks, bool showClosed);

// A done task is struck through; a canceled one is not, and its check is inactive.
inline bool struckThrough(const CardTask& t) {
    return t.state == CardTask::State::done;
}
inline bool checkActive(const CardTask& t) {
    return t.state != CardTask::State::canceled;
}

} // namespace corvella::app::reading
