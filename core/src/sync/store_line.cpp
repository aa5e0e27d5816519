/*
 * Runs queued jobs one at a time on a single worker thread and lets coroutines wait for the queue
 * to empty. Callers and worker share one `State` under its mutex: `push` queues a job and wakes
 * the worker, which runs it unlocked, while `drained` parks a completion handler for the worker to
 * call once nothing is queued. A job answering false sets `failed` for good: the queue is emptied
 * and later pushes are ignored.
 */
#include "sync/store_line.h"

#include "host/runtime.h"

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace corvella::sync {

StoreLine::StoreLine() : state_(std::make_shared<State>()), thread_(run, state_) {}

StoreLine::~StoreLine() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        state_->jobs.clear();
    }
    state_->wake.notify_one();
    // Blocks for as long as the running job takes; destroying a `std::thread` that is still
    // joinable would terminate the process.
    thread_.join();
}

void StoreLine::push(std::move_only_function<bool()> job) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->failed || state_->stopping)
            return;
        state_->jobs.push_back(std::move(job));
    }
    state_->wake.notify_one();
}

void StoreLine::run(std::shared_ptr<State> state) {
    host::name_this_thread(host::kThreadName);
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->wake.wait(lock,
                         [&] { return state->stopping || !state->jobs.empty() || !state->waiting.empty(); });
        if (state->stopping)
            return;
        // Jobs go ahead of waiters, so a job pushed while someone waits delays that wake-up too.
        if (!state->jobs.empty()) {
            auto job = std::move(state->jobs.front());
            state->jobs.pop_front();
            // Covers the time when the job has left the queue but not finished; from the empty
            // queue alone, `drained` would answer too early.
            state->running = true;
            lock.unlock();
            const bool ok = job();
            job = nullptr; // what the job holds goes before the waiters hear of it
            lock.lock();
            state->running = false;
            if (!ok) {
                state->failed = true;
                state->jobs.clear();
            }
            continue;
        }
        // Taken out under the lock, so `drained` can park further handlers while these are called
        // unlocked.
        auto waiting = std::move(state->waiting);
        state->waiting.clear();
        lock.unlock();
        for (auto& wake : waiting)
            wake();
        lock.lock();
    }
}

bool StoreLine::failed() const {
    std::lock_guard lock(state_->mutex);
    return state_->failed;
}

asio::awaitable<bool> StoreLine::drained() {
    auto executor = co_await asio::this_coro::executor;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->jobs.empty() && !state_->running)
            co_return !state_->failed;
    }
    co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
        [](auto handler, std::shared_ptr<State> state, asio::any_io_executor fallback) {
            auto handler_executor = asio::get_associated_executor(handler, fallback);
            {
                std::lock_guard lock(state->mutex);
                // Posted rather than called, so the coroutine resumes on its own executor and not
                // on the line's thread. If the last job ended since the check above, the parked
                // entry itself satisfies the worker's wait condition.
                state->waiting.push_back([handler = std::move(handler), handler_executor]() mutable {
                    asio::post(handler_executor, std::move(handler));
                });
            }
            state->wake.notify_one();
        },
        asio::use_awaitable, state_, executor);
    std::lock_guard lock(state_->mutex);
    co_return !state_->failed;
}

} // namespace corvella::sync
