#include "host/runtime.h"

#include <condition_variable>
#include <deque>
#include <pthread.h>
#include <stdexcept>
#include <system_error>

namespace corvella::host {

void name_this_thread(const char* name) {
    char shortened[16] = {};
    std::snprintf(shortened, sizeof shortened, "%s", name);
    pthread_setname_np(pthread_self(), shortened);
}

std::string this_thread_name() {
    char name[16] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0)
        return {};
    return name;
}

struct BlockingPool::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::move_only_function<void()>> jobs;
    std::size_t threads = 0;
    std::size_t idle = 0;
    std::size_t max_threads;
    std::chrono::steady_clock::duration keep_alive;
};

BlockingPool::BlockingPool(std::size_t max_threads, std::chrono::steady_clock::duration keep_alive)
    : state_(std::make_shared<State>()) {
    state_->max_threads = max_threads;
    state_->keep_alive = keep_alive;
}

void BlockingPool::post(std::move_only_function<void()> job) {
    std::unique_lock lock(state_->mutex);
    state_->jobs.push_back(std::move(job));
    // An idle thread that was woken but has not yet taken its job still counts as idle, so
    // compare with the queue: one idle thread must not be promised two jobs.
    if (state_->idle >= state_->jobs.size() || state_->threads >= state_->max_threads) {
        state_->wake.notify_one();
        return;
    }
    ++state_->threads;
    try {
        // The thread keeps the shared state, so a pool object that goes away leaves its
        // running jobs intact.
        std::thread([state = state_] {
            name_this_thread(kThreadName);
            std::unique_lock lock(state->mutex);
            for (;;) {
                if (state->jobs.empty()) {
                    ++state->idle;
                    bool woken =
                        state->wake.wait_for(lock, state->keep_alive, [&] { return !state->jobs.empty(); });
                    --state->idle;
                    if (!woken)
                        break;
                }
                auto next = std::move(state->jobs.front());
                state->jobs.pop_front();
                lock.unlock();
                next();
                next = nullptr; // release what the job captured before waiting again
                lock.lock();
            }
            --state->threads;
        }).detach();
    } catch (const std::system_error&) {
        --state_->threads;
        if (state_->threads == 0) {
            state_->jobs.pop_back();
            throw;
        }
        // Running threads will reach the queued job.
    }
}

Runtime::Runtime(unsigned workers) : work_(context_.get_executor()) {
    if (workers == 0)
        workers = std::max(1u, std::thread::hardware_concurrency());
    try {
        for (unsigned i = 0; i < workers; ++i) {
            workers_.emplace_back([this] {
                name_this_thread(kThreadName);
                context_.run();
            });
        }
    } catch (const std::system_error& e) {
        work_.reset();
        context_.stop();
        for (auto& t : workers_)
            t.join();
        throw std::runtime_error(std::string("runtime do motor: ") + e.what());
    }
}

Runtime::~Runtime() {
    work_.reset();
    context_.stop();
    for (auto& t : workers_) {
        if (t.get_id() == std::this_thread::get_id())
            t.detach();
        else
            t.join();
    }
}

namespace {

// The slot lives for the whole process and is never destroyed: the runtime's threads keep
// running until the process ends, so nothing may tear it down at exit.
struct RuntimeSlot {
    std::mutex once;
    std::shared_ptr<Runtime> runtime;
};

RuntimeSlot& slot() {
    static RuntimeSlot* the_slot = new RuntimeSlot;
    return *the_slot;
}

std::mutex limits_mutex;
Limits current_limits;

} // namespace

std::shared_ptr<Runtime> runtime() {
    auto& s = slot();
    std::lock_guard lock(s.once);
    if (!s.runtime) {
        s.runtime = std::make_shared<Runtime>();
    }
    return s.runtime;
}

asio::strand<asio::any_io_executor> task_executor() {
    return asio::make_strand(runtime()->executor());
}

void set_runtime(std::shared_ptr<Runtime> offered) {
    auto& s = slot();
    std::unique_lock lock(s.once);
    if (s.runtime) {
        lock.unlock();
        return; // `offered` is released here
    }
    s.runtime = std::move(offered);
}

Limits limits() {
    std::lock_guard lock(limits_mutex);
    return current_limits;
}

void set_limits(const Limits& limits) {
    std::lock_guard lock(limits_mutex);
    current_limits = limits;
}

asio::awaitable<void> sleep_for(std::chrono::steady_clock::duration duration) {
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    co_await timer.async_wait(asio::use_awaitable);
}

} // namespace corvella::host
