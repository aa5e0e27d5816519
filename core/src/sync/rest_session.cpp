/*
 * Keeps one REST client through repeated rounds: report "syncing", synchronise, store the
 * connection state, report "live", start the follow-ups, then sleep until the timer or a nudge. A
 * failed round leaves the loop with its failure code for the caller. Only a spent lifetime ends it
 * with Restart.
 */
#include "sync/rest_session.h"

#include "gmail/client.h"
#include "gmail/sync.h"
#include "host/core.h"
#include "sync/mailbox.h"
#include "sync/pass.h"
#include "sync/rest_people.h"

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

namespace corvella::sync::watcher {
namespace {

using Clock = std::chrono::steady_clock;

// A pass counts as a change when it wrote or removed anything, and always when it was a full pass
// (the store was rebuilt from the server).
bool changed(const gmail::sync::SyncSummary& summary) {
    return summary.stored > 0 || summary.removed > 0 || summary.full;
}

// Whichever of the timer and the nudge finishes first cancels the other. as_tuple makes the
// timer's cancellation a plain result instead of an exception.
asio::awaitable<void> wait_or_nudge(Seconds delay, Nudge* nudge) {
    using namespace asio::experimental::awaitable_operators;
    asio::steady_timer timer(co_await asio::this_coro::executor, delay);
    co_await (timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable)) || nudge->wait());
}

} // namespace

asio::awaitable<SessionEnd> rest_session(std::shared_ptr<host::Core> core,
                                         std::shared_ptr<Watchers::Handle> handle, std::uint64_t* failures,
                                         domain::AccountRecord account) {
    auto& table = watchers(*core);
    const auto limits = table.limits();
    gmail::ClientOptions options;
    options.network = limits.network;
    auto client = co_await gmail::Client::for_account(core, account, std::move(options));
    if (!client)
        co_return std::move(client.error());
    const auto born = Clock::now();
    while (true) {
        table.report(*core, *handle, "syncing", std::nullopt, false);
        auto summary = co_await gmail::sync::synchronize(*client, core, account);
        if (!summary)
            co_return std::move(summary.error());
        *failures = 0;
        // The failure count is already back to zero here, because the server has answered; a
        // storage failure still ends the session.
        if (!core->storage.set_connection_state(account.id, "connected"))
            co_return std::string(mailbox::storage_failed);
        table.report(*core, *handle, "live", std::nullopt, changed(*summary));
        after_sync(core, account.id);
        background::start_scan_people(core, account);
        // Tested after the follow-ups and before the wait, so the round in hand is finished first.
        // A session can therefore outlast its lifetime by one wait and one round.
        if (Clock::now() - born > limits.lifetime)
            co_return Restart{};
        co_await wait_or_nudge(limits.rest_wait, &handle->nudge);
    }
}

} // namespace corvella::sync::watcher
