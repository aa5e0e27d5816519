#pragma once
// The remote-action worker: carries the queued moves, stars and unstars of one account (the table
// mail_actions, storage/actions.h) to the mail server, some seconds after the user made them locally.
//
// Rule of the module: an action is touched only through the queue's own state changes. A batch
// claims the due actions (state 'sending'), tries each once on one connection or one REST client,
// and reports each outcome to `finish_action`, which deletes it, re-queues it with a growing delay
// or fails it for good. Batches of one account run one after another under the account's lock;
// different accounts run side by side. Nothing is retried inside a batch: the next batch is armed
// by `schedule` at the end of every batch.

#include "host/account_locks.h"

#include <asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace corvella::host {
struct Core;
}

namespace corvella::organize::queue {

// The worker's delays in one place, so that tests can shrink them. The network limits and trust are
// the account watchers' (sync/watchers.h).
struct Timing {
    // The undo window of a move, and the wait before a star goes out.
    std::int64_t move_delay_seconds = 10;
    std::int64_t star_delay_seconds = 2;
    // Added to the wait of every armed run, so the run starts after the due second has begun.
    std::chrono::milliseconds wake{300};
};
Timing timing();
void set_timing(Timing timing);

// Whole Unix seconds of the core's clock (0 before 1970): the time base of every due time.
std::int64_t now(const host::Core& core);

// Arms one run for the account at its earliest due action or the moment its oldest claim goes
// stale (plus the wake-up); nothing when the queue is empty or unreadable. Every call spawns its
// own sleeping task.
void schedule(std::shared_ptr<host::Core> core, std::string account_id);

// One batch: every due action of the account, tried once. Failures go into the queue rows.
asio::awaitable<void> run(std::shared_ptr<host::Core> core, std::string account_id);

// The account's lock; made on first use and kept.
std::shared_ptr<host::AsyncMutex> account_lock(std::string_view account_id);

} // namespace corvella::organize::queue
