/*
 * Runs the task commands against the core's storage. Each handler passes the outcome of its
 * operation to `answer_with_tasks`, which turns a failure into the error's text or reads the full
 * list back. The handlers have no suspension point of their own, so the storage work runs straight
 * through once they start. Strings are taken by value because a coroutine may start after the
 * caller's own are gone.
 */
#include "tasks/commands.h"

#include "host/core.h"

namespace corvella::tasks {

namespace {

// The list after a storage operation that succeeded; the operation's failure otherwise. A change
// that was made stays made when the list cannot be read afterwards: the answer is then the read's
// failure.
Outcome<TaskList> answer_with_tasks(host::Core& core, const storage::StorageResult<void>& done) {
    if (!done)
        return std::unexpected(done.error().message());
    auto list = core.storage.tasks();
    if (!list)
        return std::unexpected(list.error().message());
    return std::move(*list);
}

} // namespace

asio::awaitable<Outcome<TaskList>> task_list(std::shared_ptr<host::Core> core) {
    // `{}` is a successful void result, so this goes straight to the read.
    co_return answer_with_tasks(*core, {});
}

asio::awaitable<Outcome<TaskList>> task_save(std::shared_ptr<host::Core> core, domain::task::TaskInput task) {
    // The operation is an argument, so it has finished before the list is read.
    co_return answer_with_tasks(*core, core->storage.save_task(task, core->clock()));
}

asio::awaitable<Outcome<TaskList>> task_set_state(std::shared_ptr<host::Core> core, std::string id,
                                                  std::string state) {
    co_return answer_with_tasks(*core, core->storage.set_task_state(id, state, core->clock()));
}

asio::awaitable<Outcome<TaskList>> task_advance(std::shared_ptr<host::Core> core, std::string id,
                                                std::string kind) {
    co_return answer_with_tasks(*core, core->storage.advance_task(id, kind, core->clock()));
}

asio::awaitable<Outcome<TaskList>> task_snooze(std::shared_ptr<host::Core> core, std::string id,
                                               std::string remind_at) {
    co_return answer_with_tasks(*core, core->storage.snooze_task(id, remind_at, core->clock()));
}

asio::awaitable<Outcome<TaskList>> task_retry_run(std::shared_ptr<host::Core> core, std::string id,
                                                  std::string due_date) {
    // The run is named by task id and due date together; no current time is passed.
    co_return answer_with_tasks(*core, core->storage.clear_failed_task_run(id, due_date));
}

asio::awaitable<Outcome<TaskList>> task_dismiss_reminder(std::shared_ptr<host::Core> core, std::string id) {
    co_return answer_with_tasks(*core, core->storage.dismiss_task_reminder(id, core->clock()));
}

} // namespace corvella::tasks
