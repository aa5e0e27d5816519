/*
 * Drives the process runtime, its blocking pool, the account locks and the deadline helper with
 * real threads and short waits. Coroutines are spawned on an executor and turned into futures, so
 * the plain test thread can block for their values or exceptions. Apart from one pool built inside
 * its own test, the tests share the runtime() instance and the process-wide limits, so a test lets
 * its jobs finish and puts back what it changed.
 */
#include "host/account_locks.h"
#include "host/runtime.h"
#include "net/transport.h"

#include <asio/co_spawn.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/use_future.hpp>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <latch>
#include <thread>

using namespace corvella::host;
using namespace std::chrono_literals;

namespace {

// Runs a coroutine on the process runtime and waits for its value.
template <typename T> T run_on_runtime(asio::awaitable<T> coroutine) {
    // get() blocks the calling thread and rethrows what the coroutine threw, which the
    // EXPECT_THROW below depends on. Call it from outside the runtime: a worker waiting here could
    // be the very thread the coroutine needs.
    return asio::co_spawn(runtime()->executor(), std::move(coroutine), asio::use_future).get();
}

asio::awaitable<std::string> worker_name() {
    co_return this_thread_name();
}

} // namespace

TEST(Runtime, ConcurrentFirstCallersShareOneRuntimeAndLaterOffersAreIgnored) {
    // Both threads leave the latch together, so their calls to runtime() overlap as closely as
    // possible.
    std::latch go(2);
    std::shared_ptr<Runtime> first, second;
    std::thread a([&] {
        go.arrive_and_wait();
        first = runtime();
    });
    std::thread b([&] {
        go.arrive_and_wait();
        second = runtime();
    });
    a.join();
    b.join();
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    // hardware_concurrency() may answer 0 when the count is unknown, so at least one worker is
    // expected.
    EXPECT_EQ(first->worker_count(), std::max(1u, std::thread::hardware_concurrency()));

    set_runtime(std::make_shared<Runtime>(1));
    EXPECT_EQ(runtime(), first);
}

TEST(Runtime, WorkerAndBlockingThreadsCarryTheEngineName) {
    EXPECT_EQ(run_on_runtime(worker_name()), "corvella-core");

    std::promise<std::string> blocking_name;
    runtime()->blocking().post([&] { blocking_name.set_value(this_thread_name()); });
    EXPECT_EQ(blocking_name.get_future().get(), "corvella-core");
}

namespace {

asio::awaitable<std::optional<int>>
blocking_answer(std::function<int()> job, std::optional<std::chrono::steady_clock::duration> limit) {
    // The capture holds a copy of the job, not a reference to the parameter: once the limit
    // passes, this coroutine's frame is gone while the pool may still be running the job.
    std::move_only_function<int()> blocking_job = [job] {
        return job();
    };
    co_return co_await run_blocking<int>(std::move(blocking_job), limit);
}

} // namespace

TEST(RunBlocking, AnswersTheJobsResultOrItsException) {
    EXPECT_EQ(run_on_runtime(blocking_answer([] { return 42; }, std::nullopt)), 42);
    EXPECT_EQ(run_on_runtime(blocking_answer([] { return 7; }, 10s)), 7);
    EXPECT_THROW(
        run_on_runtime(blocking_answer([]() -> int { throw std::runtime_error("boom"); }, std::nullopt)),
        std::runtime_error);
}

TEST(RunBlocking, GivesUpAtTheLimitWhileTheJobRunsToItsEnd) {
    // The job cannot finish before release is set, which happens only after the 20 ms limit has
    // given nullopt. The wait on finished then shows that giving up on the answer did not drop the
    // job.
    std::promise<void> release;
    auto released = release.get_future().share();
    auto finished = std::make_shared<std::promise<void>>();
    auto finished_future = finished->get_future();
    auto answer = run_on_runtime(blocking_answer(
        [released, finished] {
            released.wait();
            finished->set_value();
            return 1;
        },
        20ms));
    EXPECT_EQ(answer, std::nullopt);
    release.set_value();
    EXPECT_EQ(finished_future.wait_for(5s), std::future_status::ready);
}

TEST(RunBlocking, ManyBlockedJobsDoNotStarveTheWorkers) {
    // More stuck jobs than worker threads: the pool grows, the workers stay free.
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<int> done{0};
    unsigned stuck = runtime()->worker_count() + 4;
    for (unsigned i = 0; i < stuck; ++i)
        runtime()->blocking().post([released, &done] {
            released.wait();
            ++done;
        });
    EXPECT_EQ(run_on_runtime(blocking_answer([] { return 5; }, 5s)), 5);
    EXPECT_EQ(run_on_runtime(worker_name()), "corvella-core");
    release.set_value();
    // The jobs hold a reference to done, so the test waits until each of them has counted before
    // it returns.
    while (done < static_cast<int>(stuck))
        std::this_thread::sleep_for(1ms);
}

namespace {

asio::awaitable<void> hold_account(std::shared_ptr<AsyncMutex> mutex, std::vector<std::string>* log,
                                   std::string who, std::mutex* log_mutex) {
    // The guard lives until the coroutine ends, across the sleep, so "out" is logged before the
    // next holder can log "in". log_mutex protects only the vector and is released before the
    // co_await.
    auto guard = co_await mutex->lock();
    {
        std::lock_guard lock(*log_mutex);
        log->push_back(who + " in");
    }
    co_await sleep_for(10ms);
    {
        std::lock_guard lock(*log_mutex);
        log->push_back(who + " out");
    }
}

} // namespace

TEST(AccountLocks, OneHolderPerAccountOthersUnaffected) {
    AccountLocks locks;
    EXPECT_EQ(locks.for_account("acc-1"), locks.for_account("acc-1"));
    EXPECT_NE(locks.for_account("acc-1"), locks.for_account("acc-2"));

    std::vector<std::string> log;
    std::mutex log_mutex;
    auto a =
        asio::co_spawn(runtime()->executor(), hold_account(locks.for_account("acc-1"), &log, "a", &log_mutex),
                       asio::use_future);
    auto b =
        asio::co_spawn(runtime()->executor(), hold_account(locks.for_account("acc-1"), &log, "b", &log_mutex),
                       asio::use_future);
    a.get();
    b.get();
    ASSERT_EQ(log.size(), 4u);
    // Whoever came first, the second only entered after the first left.
    EXPECT_EQ(log[0].substr(2), "in");
    EXPECT_EQ(log[1].substr(2), "out");
    EXPECT_EQ(log[0][0], log[1][0]);

    // The pointer from for_account() is a temporary here, yet the later lookups must reach the
    // same held mutex. Assigning an empty guard below releases it.
    auto held = locks.for_account("acc-3")->try_lock();
    EXPECT_TRUE(held);
    EXPECT_FALSE(locks.for_account("acc-3")->try_lock());
    EXPECT_TRUE(locks.for_account("acc-4")->try_lock());
    held = {};
    EXPECT_TRUE(locks.for_account("acc-3")->try_lock());
}

TEST(BlockingPool, OneIdleThreadIsNeverPromisedTwoJobs) {
    BlockingPool pool;
    std::promise<void> warmed;
    pool.post([&warmed] { warmed.set_value(); });
    warmed.get_future().wait();
    std::this_thread::sleep_for(20ms); // the one thread is now waiting for work
    std::promise<void> release;
    auto released = release.get_future().share();
    std::promise<void> second;
    auto second_ran = second.get_future();
    // This job takes the idle thread and keeps it. If that thread were still counted as free for
    // the second job, the second would queue until release is set, which comes after the check,
    // and the wait would time out.
    pool.post([released] { released.wait(); });
    pool.post([&second] { second.set_value(); });
    EXPECT_EQ(second_ran.wait_for(5s), std::future_status::ready);
    release.set_value();
}

namespace {

asio::awaitable<int> slow_value(std::chrono::milliseconds delay) {
    co_await sleep_for(delay);
    co_return 3;
}

asio::awaitable<std::optional<int>> raced(std::chrono::milliseconds delay, std::chrono::milliseconds limit) {
    co_return co_await corvella::net::within(limit, slow_value(delay));
}

} // namespace

TEST(Deadline, ANetworkStepThatOutlastsItsLimitIsCut) {
    EXPECT_EQ(run_on_runtime(raced(1ms, 5s)), 3);
    EXPECT_EQ(run_on_runtime(raced(5s, 10ms)), std::nullopt);
}

TEST(Limits, CanBeShrunkAndRestored) {
    Limits original = limits();
    EXPECT_EQ(original.text_model_wait, std::chrono::seconds(60));
    // The limits are shared by the process, so the original values are restored at the end; EXPECT
    // does not leave the test early, so the restore runs even when a check fails.
    set_limits(Limits{.text_model_wait = 5ms});
    EXPECT_EQ(limits().text_model_wait, 5ms);
    set_limits(original);
}

namespace {

// One side of a race inside a task: each pass marks itself inside, works a little, leaves, and
// yields to the executor so the other side can run.
asio::awaitable<void> marked_passes(std::atomic<int>* inside, std::atomic<bool>* overlapped) {
    for (int pass = 0; pass < 2000; ++pass) {
        // fetch_add returns the count before the addition: 0 means this side is alone, 1 means the
        // other side is inside at the same moment.
        if (inside->fetch_add(1) != 0)
            overlapped->store(true);
        std::this_thread::yield();
        inside->fetch_sub(1);
        co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
    }
}

asio::awaitable<void> two_sides(std::atomic<int>* inside, std::atomic<bool>* overlapped) {
    using namespace asio::experimental::awaitable_operators;
    co_await (marked_passes(inside, overlapped) && marked_passes(inside, overlapped));
}

} // namespace

// A deadline races a socket step against a timer inside one task; the two sides must never run on
// two worker threads at once, or the timer's cancellation races the step it cancels.
TEST(Runtime, TheSidesOfARaceInsideATaskNeverRunAtOnce) {
    // With a single worker the two sides could not overlap whatever the executor did, and the test
    // would prove nothing.
    ASSERT_GT(runtime()->worker_count(), 1u);
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    asio::co_spawn(task_executor(), two_sides(&inside, &overlapped), asio::use_future).get();
    EXPECT_FALSE(overlapped.load());
}
