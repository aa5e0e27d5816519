#pragma once
// Per-account asynchronous locks: one account's mailbox sync (or remote-action queue) runs
// at a time, while other accounts go on. Waiting suspends the coroutine, never a thread.

#include <asio/awaitable.hpp>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace corvella::host {

// A first-come, first-served mutex for coroutines. A wait ends early when its coroutine is
// cancelled (the task aborted): the waiter leaves the queue and `lock` throws operation_aborted.
class AsyncMutex {
public:
    class Guard {
    public:
        Guard() = default;
        explicit Guard(AsyncMutex* owner) : owner_(owner) {}
        Guard(Guard&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
        Guard& operator=(Guard&& other) noexcept {
            if (this != &other) {
                release();
                owner_ = std::exchange(other.owner_, nullptr);
            }
            return *this;
        }
        ~Guard() { release(); }
        explicit operator bool() const { return owner_ != nullptr; }

    private:
        void release() {
            if (owner_)
                std::exchange(owner_, nullptr)->unlock();
        }
        AsyncMutex* owner_ = nullptr;
    };

    // Suspends until the mutex is ours; the guard releases it.
    asio::awaitable<Guard> lock();
    // Takes the mutex when it is free; an empty guard otherwise.
    Guard try_lock();

private:
    void unlock();

    std::mutex state_;
    bool locked_ = false;
    struct Waiter {
        std::uint64_t id = 0;
        std::move_only_function<void(bool)> resume; // true: the mutex is the waiter's
    };
    std::deque<Waiter> waiters_;
    std::uint64_t next_waiter_ = 0;
};

// A table of AsyncMutex keyed by account identifier; entries are made on first use and kept.
class AccountLocks {
public:
    std::shared_ptr<AsyncMutex> for_account(std::string_view account_id);

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<AsyncMutex>, std::less<>> locks_;
};

// The process-wide table of account synchronisation locks: an IMAP pass and a Gmail REST pass of one
// account never overlap, and each takes its account's lock for its whole length.
AccountLocks& sync_locks();

} // namespace corvella::host
