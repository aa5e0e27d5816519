#pragma once
// The task routines: one background task that, cycle after cycle, queues the mail of every task
// whose action time has come, handles the answers its runs wait for (tasks/replies.h) and settles
// the runs whose mail went out. It keeps nothing of its own: each cycle reads the task tables
// afresh, and what must survive a restart lives in the runs.
//
// A run's claim and the queuing of its mail are one transaction: an occurrence either has a run
// with its queued send, or neither, so a crash between the two cannot block it for ever. A routine
// mail has no send delay and cannot be undone: its delivery starts at once.

#include <asio/awaitable.hpp>
#include <cstdint>
#include <memory>

namespace corvella::host {
struct Core;
}

namespace corvella::tasks::routines {

// A run is late when its action time lies more than this before the cycle.
inline constexpr std::int64_t kLateSeconds = 900;

// Returns reply work a stopped process left half done to waiting, then starts the worker on the
// runtime. Called once by the engine's start, after the reminder thread.
void start(std::shared_ptr<host::Core> core);

// The cycles: the first at once, each later one a pause (30 s) after the previous one ended. The
// worker holds the shared state only during a cycle and ends once it is gone.
asio::awaitable<void> worker(std::weak_ptr<host::Core> core);

// Queues the mail of every due action; answers how many were queued. Each failure is recorded on
// its run ("not_connected", a composition code, "storage_failed") and blocks the occurrence until
// "task_retry_run".
std::uint32_t run_due(const std::shared_ptr<host::Core>& core);

// Settles the runs whose mail was sent; emits "tasks:changed" with their number when any was.
std::uint32_t settle(host::Core& core);

} // namespace corvella::tasks::routines
