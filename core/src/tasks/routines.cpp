#include "tasks/routines.h"

#include "content/compose/outgoing.h"
#include "host/core.h"
#include "host/runtime.h"
#include "outbox/commands.h"
#include "outbox/delivery.h"
#include "readers/variables.h"
#include "tasks/replies.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

namespace corvella::tasks::routines {

namespace {

namespace outgoing = content::compose::outgoing;
using readers::variables::render;

// Stored action times carry milliseconds ("…:00.000Z"); the cutoff is written alike, so the text
// order is the instant order to the millisecond.
bool late(const domain::task::MailTask& task, std::chrono::system_clock::time_point now) {
    return task.action_at &&
           *task.action_at < storage::tasks::instant_text(now - std::chrono::seconds(kLateSeconds));
}

// One due action; true when its mail was queued.
bool queue_action(const std::shared_ptr<host::Core>& core, const domain::task::MailTask& task,
                  std::chrono::system_clock::time_point now) {
    if (!task.action || !task.due_date)
        return false; // an action that does not read stays due and is skipped every cycle
    const auto& action = *task.action;
    const std::string& due = *task.due_date;
    auto account = core->storage.mail_account_by_id(action.account_id);
    if (!account || !*account) {
        (void)core->storage.fail_task_run(task.id, due, "not_connected", now);
        return false;
    }
    auto made = outbox::prepare_new(*core, **account, outgoing::new_uuid(), action.to, action.cc, {},
                                    render(action.subject, due, action.locale),
                                    render(action.body, due, action.locale));
    if (!made) {
        (void)core->storage.fail_task_run(task.id, due, made.error(), now);
        return false;
    }
    const auto& operation = made->operation;
    storage::replies::QueuedSend send{
        operation, {}, std::pair{operation.to.empty() ? std::string() : operation.to[0], operation.subject}};
    auto claimed = core->storage.claim_task_run_with_send(task.id, due, send, now);
    if (!claimed) {
        (void)core->storage.fail_task_run(task.id, due, "storage_failed", now);
        return false;
    }
    if (!*claimed)
        return false; // the occurrence has a run already
    if (late(task, now))
        (void)core->storage.note_task_event(task.id, "late", due, now);
    core->emit_sync(operation.account_id, true);
    outbox::start_deliver_one(core, operation.id);
    return true;
}

} // namespace

std::uint32_t run_due(const std::shared_ptr<host::Core>& core) {
    const auto now = core->clock();
    auto due = core->storage.due_task_actions(now);
    if (!due)
        return 0;
    std::uint32_t queued = 0;
    for (const auto& task : *due)
        queued += queue_action(core, task, now) ? 1 : 0;
    return queued;
}

std::uint32_t settle(host::Core& core) {
    auto settled = core.storage.settle_sent_task_runs(core.clock());
    if (!settled || *settled == 0)
        return 0;
    if (core.host)
        core.host->emit("tasks:changed", *settled);
    return *settled;
}

asio::awaitable<void> worker(std::weak_ptr<host::Core> weak) {
    while (true) {
        {
            auto core = weak.lock();
            if (!core)
                co_return;
            (void)run_due(core);
            co_await replies::pass(core);
            (void)settle(*core);
        }
        co_await host::sleep_for(host::limits().routine_cycle);
    }
}

void start(std::shared_ptr<host::Core> core) {
    (void)core->storage.reset_reply_work();
    asio::co_spawn(host::task_executor(), worker(core), asio::detached);
}

} // namespace corvella::tasks::routines
