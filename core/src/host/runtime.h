#pragma once
// The engine's one asynchronous runtime: an Asio io_context run by one thread per processor
// core, a growing pool of threads for blocking work (libcurl, libsecret, text generation),
// and the helpers every task uses to reach them. Built on first use, never shut down.
//
// g++ 12 and Asio coroutines: coroutine parameters are taken by value, lambdas that are
// coroutines capture nothing, and no std::mutex is held across co_await.

#include <asio/any_io_executor.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace corvella::host {

// The name every runtime thread carries (workers and blocking pool alike).
inline constexpr const char* kThreadName = "corvella-core";

// Names the calling thread (at most 15 bytes reach the kernel).
void name_this_thread(const char* name);
// The calling thread's name.
std::string this_thread_name();

// Threads for work that blocks. A job never waits for a thread: when none is idle a new one
// starts (up to `max_threads`, then jobs queue). Idle threads end after `keep_alive`. A job
// that never returns keeps its thread, not the pool.
class BlockingPool {
public:
    explicit BlockingPool(std::size_t max_threads = 512,
                          std::chrono::steady_clock::duration keep_alive = std::chrono::seconds(10));
    BlockingPool(const BlockingPool&) = delete;
    BlockingPool& operator=(const BlockingPool&) = delete;
    // Runs `job` on a pool thread. Throws std::system_error when no thread can be started
    // and none is running.
    void post(std::move_only_function<void()> job);

private:
    struct State;
    std::shared_ptr<State> state_;
};

class Runtime {
public:
    // Starts `workers` threads (0: one per processor core). Throws std::runtime_error
    // "runtime do motor: ..." when the threads cannot be started.
    explicit Runtime(unsigned workers = 0);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    asio::io_context& context() { return context_; }
    asio::any_io_executor executor() { return context_.get_executor(); }
    BlockingPool& blocking() { return blocking_; }
    unsigned worker_count() const { return static_cast<unsigned>(workers_.size()); }

private:
    asio::io_context context_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    BlockingPool blocking_;
    std::vector<std::thread> workers_;
};

// The process-wide runtime, built on first use (concurrent first callers wait for the one
// that builds). Throws as Runtime's constructor does.
std::shared_ptr<Runtime> runtime();
// A fresh strand on the runtime, for one task and everything it races: the task's steps then
// never run on two worker threads at once. Every task spawned on the runtime goes there, because
// a deadline's timer cancels the socket operation it races, and Asio's cancellation slots may not
// be used from two threads at the same time.
asio::strand<asio::any_io_executor> task_executor();

// Offers a runtime for the slot before first use; ignored once the slot is filled.
void set_runtime(std::shared_ptr<Runtime> offered);

// Time limits of the engine, in one place so that tests can shrink them.
struct Limits {
    // How long a command waits for the on-device text model before "text_timeout".
    std::chrono::steady_clock::duration text_model_wait = std::chrono::seconds(60);
    // How long one pass of questions to the hosted AI service may run; what it stored stays.
    std::chrono::steady_clock::duration classification_pass = std::chrono::seconds(120);
    // How long the sign-in code handling after a sync waits for the service's verdicts.
    std::chrono::steady_clock::duration signin_confirmation = std::chrono::seconds(12);
    // The pause of the task routines between the end of one cycle and the start of the next.
    std::chrono::steady_clock::duration routine_cycle = std::chrono::seconds(30);
    // The bodies a synchronisation pass holds before it stores them: a pass's hundred messages at
    // their usual size fit in one transaction, unusually large bodies are stored sooner so that the
    // pass's memory stays bounded.
    std::size_t sync_batch_bytes = 8 << 20;
};
Limits limits();
void set_limits(const Limits& limits);

namespace detail {

// Whichever of the blocking job and the timer ends first answers the waiting coroutine; the
// other is ignored.
template <typename R> struct BlockingRace {
    std::mutex mutex;
    bool done = false;
    std::move_only_function<void(std::exception_ptr, std::optional<R>)> finish;
    std::optional<asio::steady_timer> timer;

    void complete(std::exception_ptr error, std::optional<R> value) {
        std::move_only_function<void(std::exception_ptr, std::optional<R>)> answer;
        {
            std::lock_guard lock(mutex);
            if (done)
                return;
            done = true;
            answer = std::move(finish);
        }
        answer(error, std::move(value));
    }
};

} // namespace detail

// Runs `job` on the runtime's blocking pool and answers its result without holding a worker
// thread; an exception of the job is rethrown here. With a `limit`, answers nothing once the
// limit has passed: the job is not interrupted, it runs to its end and its result is dropped.
template <typename R>
asio::awaitable<std::optional<R>> run_blocking(std::move_only_function<R()> job,
                                               std::optional<std::chrono::steady_clock::duration> limit) {
    auto executor = co_await asio::this_coro::executor;
    co_return co_await asio::async_initiate<decltype(asio::use_awaitable),
                                            void(std::exception_ptr, std::optional<R>)>(
        [](auto handler, std::move_only_function<R()> job,
           std::optional<std::chrono::steady_clock::duration> limit, asio::any_io_executor executor) {
            auto race = std::make_shared<detail::BlockingRace<R>>();
            auto handler_executor = asio::get_associated_executor(handler, executor);
            race->finish = [handler = std::move(handler), handler_executor](std::exception_ptr error,
                                                                            std::optional<R> value) mutable {
                asio::post(handler_executor,
                           [handler = std::move(handler), error, value = std::move(value)]() mutable {
                               std::move(handler)(error, std::move(value));
                           });
            };
            if (limit) {
                race->timer.emplace(executor, *limit);
                race->timer->async_wait([race](std::error_code) { race->complete(nullptr, std::nullopt); });
            }
            runtime()->blocking().post([race, job = std::move(job)]() mutable {
                try {
                    race->complete(nullptr, job());
                } catch (...) {
                    race->complete(std::current_exception(), std::nullopt);
                }
            });
        },
        asio::use_awaitable, std::move(job), limit, executor);
}

// Waits `duration` on the calling coroutine's executor.
asio::awaitable<void> sleep_for(std::chrono::steady_clock::duration duration);

} // namespace corvella::host
