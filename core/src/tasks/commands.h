#pragma once
// The task commands. Each runs one storage operation and answers with the whole task list read
// afresh after it, so the application replaces its list in one step; none emits an event. A
// failure is answered with the storage error's own text ("estado inválido: tarefa inexistente"),
// not with a code: the application shows it as it stands.

#include "base/outcome.h"
#include "domain/task.h"

#include <asio/awaitable.hpp>
#include <memory>
#include <string>
#include <vector>

namespace corvella::host {
struct Core;
}

namespace corvella::tasks {

using TaskList = std::vector<domain::task::MailTask>;

// "task_list".
asio::awaitable<Outcome<TaskList>> task_list(std::shared_ptr<host::Core> core);
// "task_save" (`task`): a new task, or the edit of the stored task with the same id.
asio::awaitable<Outcome<TaskList>> task_save(std::shared_ptr<host::Core> core, domain::task::TaskInput task);
// "task_set_state" (`id`, `state`): "open", "done" or "canceled".
asio::awaitable<Outcome<TaskList>> task_set_state(std::shared_ptr<host::Core> core, std::string id,
                                                  std::string state);
// "task_advance" (`id`, `kind`): closes the current occurrence as "completed" or "skipped".
asio::awaitable<Outcome<TaskList>> task_advance(std::shared_ptr<host::Core> core, std::string id,
                                                std::string kind);
// "task_snooze" (`id`, `remindAt`): an RFC 3339 instant.
asio::awaitable<Outcome<TaskList>> task_snooze(std::shared_ptr<host::Core> core, std::string id,
                                               std::string remind_at);
// "task_retry_run" (`id`, `dueDate`): releases a failed run so the routine runs it again.
asio::awaitable<Outcome<TaskList>> task_retry_run(std::shared_ptr<host::Core> core, std::string id,
                                                  std::string due_date);
// "task_dismiss_reminder" (`id`).
asio::awaitable<Outcome<TaskList>> task_dismiss_reminder(std::shared_ptr<host::Core> core, std::string id);

} // namespace corvella::tasks
