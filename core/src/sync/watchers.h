#pragma once
// One watcher per live account: a task that runs the account's session again and again, waits
// with back-off between failed sessions, and stops for good when only the user can help. The
// table lives in the core for the life of the engine (`watchers(core)`); nothing is persisted.

#include "net/transport.h"

#include <array>
#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/strand.hpp>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::host {
struct Core;
}

namespace corvella::sync {

using Seconds = std::chrono::steady_clock::duration;

// Every limit of the watchers in one place, so that tests can shrink them.
struct WatchLimits {
    std::array<Seconds, 5> backoff = {std::chrono::seconds(5), std::chrono::seconds(15),
                                      std::chrono::seconds(30), std::chrono::seconds(60),
                                      std::chrono::seconds(120)};
    Seconds lifetime = std::chrono::seconds(2699); // a session lives a little over 45 minutes
    Seconds idle_silence = std::chrono::seconds(540);
    Seconds poll = std::chrono::seconds(120); // servers without IDLE
    Seconds rest_wait = std::chrono::seconds(30);
    Seconds people_scan = std::chrono::seconds(1800);
    // The IMAP commands' limits (30 s; 180 s for a part fetch) and trust settings.
    net::Settings network;
};

// A wake-up signal with at most one stored permit: a notify while nobody waits makes the next
// wait end at once; any number of notifies before that wait count as one. The wait ends early
// (without consuming anything) when its coroutine is cancelled.
class Nudge {
public:
    void notify();
    asio::awaitable<void> wait();

private:
    struct Waiter;
    std::mutex mutex_;
    bool permit_ = false;
    std::shared_ptr<Waiter> waiter_;
};

struct WatchStatus {
    std::string account_id;
    std::string state; // "connecting", "syncing", "live", "retrying", "reconnect" or "failed"
    std::optional<std::string> last_synced_at;
    std::optional<std::string> error;

    bool operator==(const WatchStatus&) const = default;
};

class Watchers {
public:
    struct Handle;

    Watchers() = default;
    ~Watchers();
    Watchers(const Watchers&) = delete;
    Watchers& operator=(const Watchers&) = delete;

    // Starts the account's watcher unless one still runs.
    void ensure(std::shared_ptr<host::Core> core, std::string_view account_id);
    void nudge(std::string_view account_id);
    void nudge_all();
    // Aborts the account's watcher at whatever it waits for (its connection is dropped, a lock it
    // held or waited for is let go) and forgets its status; reports the task makes after this are
    // dropped. Does not wait for the task.
    void stop(std::string_view account_id);
    // `stop` for every account: the engine is closing.
    void stop_all();
    std::vector<WatchStatus> statuses() const;
    // Whether the account has a watcher that has not ended on its own.
    bool running(std::string_view account_id) const;

    WatchLimits limits() const;
    void set_limits(WatchLimits limits);

    // Records a state and emits "gmail:sync" with `changed`, unless `handle` was stopped.
    void report(const host::Core& core, const Handle& handle, std::string_view state,
                std::optional<std::string> error, bool changed);

private:
    mutable std::mutex tasks_lock_;
    std::map<std::string, std::shared_ptr<Handle>, std::less<>> tasks_;
    mutable std::mutex status_lock_;
    std::map<std::string, WatchStatus, std::less<>> statuses_;
    mutable std::mutex limits_lock_;
    WatchLimits limits_;
};

struct Watchers::Handle {
    Handle(std::string account, asio::strand<asio::any_io_executor> strand)
        : account_id(std::move(account)), executor(std::move(strand)) {}

    std::string account_id;
    Nudge nudge;
    std::atomic<bool> finished{false}; // ended on its own
    std::atomic<bool> stopped{false};  // aborted by `stop`: its reports are dropped
    asio::strand<asio::any_io_executor> executor;
    asio::cancellation_signal cancel; // emitted on `executor` only
};

// The core's watchers.
Watchers& watchers(const host::Core& core);

namespace watcher {

// The eleven failure codes that only the user can cure.
bool needs_person(std::string_view failure);
// The wait after a failed session when `failures` sessions failed since the last success.
Seconds backoff(const WatchLimits& limits, std::uint64_t failures);
// Emits "gmail:sync" with changed true.
void notify(const host::Core& core, std::string_view account_id);

} // namespace watcher
} // namespace corvella::sync
