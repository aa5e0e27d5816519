/*
 * Implements the coroutine mutex and the table that gives each account one. A `lock` call either
 * takes a free mutex or queues a callback, which `unlock` later answers with true and a
 * cancellation with false. The flag and queue are touched only under `state_`, and callbacks run
 * after it is released.
 */
#include "host/account_locks.h"

#include <algorithm>
#include <asio/experimental/as_tuple.hpp>
#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/error.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <system_error>

namespace corvella::host {

asio::awaitable<AsyncMutex::Guard> AsyncMutex::lock() {
    auto executor = co_await asio::this_coro::executor;
    auto token = asio::experimental::as_tuple(asio::use_awaitable);
    auto [error] =
        co_await asio::async_initiate<decltype(token), void(std::error_code)>(
            [](auto handler, AsyncMutex* self, asio::any_io_executor executor) {
                // Slot and executor are read before the handler is moved into the callback below;
                // afterwards it would be empty.
                auto slot = asio::get_associated_cancellation_slot(handler);
                auto handler_executor = asio::get_associated_executor(handler, executor);
                std::move_only_function<void(bool)> resume = [handler = std::move(handler),
                                                              handler_executor](bool granted) mutable {
                    // Posted rather than called, so the waiting coroutine never runs inside the
                    // caller of `unlock`.
                    asio::post(handler_executor, [handler = std::move(handler), granted]() mutable {
                        handler(granted ? std::error_code{}
                                        : std::error_code(asio::error::operation_aborted));
                    });
                };
                std::unique_lock lock(self->state_);
                if (!self->locked_) {
                    self->locked_ = true;
                    lock.unlock();
                    resume(true);
                    return;
                }
                // The cancel handler finds its entry by this number, since positions shift as the
                // queue moves.
                const auto id = ++self->next_waiter_;
                self->waiters_.push_back({id, std::move(resume)});
                if (slot.is_connected()) {
                    // A cancelled waiter leaves the queue; one already handed the mutex keeps it (its
                    // guard gives it back).
                    slot.assign([self, id](asio::cancellation_type) {
                        std::unique_lock lock(self->state_);
                        auto found = std::ranges::find(self->waiters_, id, &Waiter::id);
                        if (found == self->waiters_.end())
                            return;
                        auto resume = std::move(found->resume);
                        self->waiters_.erase(found);
                        lock.unlock();
                        resume(false);
                    });
                }
            },
            token, this, executor);
    // The tuple token delivers cancellation as a value; here it becomes an exception, so a guard
    // exists only when the mutex was granted.
    if (error)
        throw std::system_error(error);
    co_return Guard(this);
}

// Cannot overtake a waiter: the flag turns false only when the queue is empty.
AsyncMutex::Guard AsyncMutex::try_lock() {
    std::lock_guard lock(state_);
    if (locked_)
        return {};
    locked_ = true;
    return Guard(this);
}

void AsyncMutex::unlock() {
    std::unique_lock lock(state_);
    if (waiters_.empty()) {
        locked_ = false;
        return;
    }
    // Ownership passes straight to the first waiter: the mutex stays locked.
    auto next = std::move(waiters_.front().resume);
    // Example: A holds, B and C wait. A's release pops B and the flag stays true; C follows on B's
    // release, and C's own release clears it.
    waiters_.pop_front();
    lock.unlock();
    next(true);
}

// Entries are never erased, so the same id gives the same mutex, and the raw pointer in a guard
// stays valid while the table lives.
std::shared_ptr<AsyncMutex> AccountLocks::for_account(std::string_view account_id) {
    std::lock_guard lock(mutex_);
    auto found = locks_.find(account_id);
    if (found != locks_.end())
        return found->second;
    return locks_.emplace(std::string(account_id), std::make_shared<AsyncMutex>()).first->second;
}

// Built on the first call; the language makes that initialisation thread-safe.
AccountLocks& sync_locks() {
    static AccountLocks table;
    return table;
}

} // namespace corvella::host
