#include "host/account_locks.h"

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace corvella::host {

asio::awaitable<AsyncMutex::Guard> AsyncMutex::lock() {
    auto executor = co_await asio::this_coro::executor;
    co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
        [](auto handler, AsyncMutex* self, asio::any_io_executor executor) {
            auto handler_executor = asio::get_associated_executor(handler, executor);
            std::move_only_function<void()> resume = [handler = std::move(handler),
                                                      handler_executor]() mutable {
                asio::post(handler_executor, std::move(handler));
            };
            std::unique_lock lock(self->state_);
            if (self->locked_) {
                self->waiters_.push_back(std::move(resume));
                return;
            }
            self->locked_ = true;
            lock.unlock();
            resume();
        },
        asio::use_awaitable, this, executor);
    co_return Guard(this);
}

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
    auto next = std::move(waiters_.front());
    waiters_.pop_front();
    lock.unlock();
    next();
}

std::shared_ptr<AsyncMutex> AccountLocks::for_account(std::string_view account_id) {
    std::lock_guard lock(mutex_);
    auto found = locks_.find(account_id);
    if (found != locks_.end())
        return found->second;
    return locks_.emplace(std::string(account_id), std::make_shared<AsyncMutex>()).first->second;
}

AccountLocks& sync_locks() {
    static AccountLocks table;
    return table;
}

} // namespace corvella::host
