/*
 * Drives the index merge as a chain of short storage calls with a timer between them, and reports
 * how far it got. The background start wraps that job in a flag shared through the core, so
 * overlapping starts collapse into one run.
 */
#include "sync/search_merge.h"

#include "host/core.h"
#include "host/runtime.h"
#include "storage/search.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <atomic>

namespace corvella::sync::search_merge {
namespace {

struct Running {
    std::atomic<bool> flag{false};
};

} // namespace

asio::awaitable<Run> run(std::shared_ptr<host::Core> core, std::chrono::milliseconds pause) {
    Run outcome;
    auto wanted = storage::search::index_worth_merging(core->storage);
    if (!wanted || !*wanted)
        co_return outcome;
    outcome.wanted = true;
    // The first call opens the merge and the later ones carry it on. Reaching the bound leaves
    // `done` false, as a failed step does.
    for (int step = 0; step < kMaxSteps; ++step) {
        auto merged = storage::search::merge_index(core->storage, kPagesPerStep,
                                                   step == 0 ? storage::search::MergeStep::begin
                                                             : storage::search::MergeStep::carry_on);
        if (!merged)
            co_return outcome;
        if (!*merged) {
            outcome.done = true;
            co_return outcome;
        }
        ++outcome.steps;
        asio::steady_timer timer(co_await asio::this_coro::executor, pause);
        co_await timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
    }
    co_return outcome;
}

void start(const std::shared_ptr<host::Core>& core) {
    auto& running = core->service<Running>();
    // exchange returns the old value, so of two simultaneous starts only one reads false and goes
    // on.
    if (running.flag.exchange(true))
        return;
    asio::co_spawn(
        host::task_executor(),
        [](std::shared_ptr<host::Core> core) -> asio::awaitable<void> {
            // The destructor clears the flag even when the run ends by an exception; otherwise no
            // later start could pass.
            struct Release {
                std::atomic<bool>& flag;
                ~Release() { flag = false; }
            } release{core->service<Running>().flag};
            co_await run(core);
        }(core),
        asio::detached);
}

} // namespace corvella::sync::search_merge
