/*
 * Runs one login's worth of mail watching for an account and says how it ended. `session` loads
 * the account, hands Gmail API accounts to `rest_session`, and otherwise keeps one IMAP connection
 * through rounds of sync, follow-up and people scan. A round that leaves nothing more to do ends
 * in IDLE, or in a timed pause where IDLE is not offered, and the handle's nudge cuts either wait
 * short. Failures travel back as plain text for the caller to sort into retry or give up, while
 * `failures` is shared with the caller so that a good sync resets its back-off.
 */
#include "sync/watcher_session.h"

#include "accounts/login.h"
#include "base/clock.h"
#include "host/core.h"
#include "imap/commands.h"
#include "imap/response.h"
#include "sync/pass.h"
#include "sync/people.h"
#include "sync/rest_session.h"

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <charconv>

namespace corvella::sync::watcher {
namespace {

namespace response = imap::response;
using imap::session::Result;

const std::string idle_failed = "idle_failed";
const std::string idle_broken = "sessão IDLE interrompida";

using Clock = std::chrono::steady_clock;

// Whole Unix seconds of the core's clock; 0 when its text does not read as a number.
std::int64_t unix_now(const host::Core& core) {
    const auto text = clock::now(core.clock);
    std::int64_t value = 0;
    // A number too large for 64 bits is also answered with 0.
    if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc{})
        return 0;
    return value;
}

asio::awaitable<void> pause(Seconds delay, Nudge* nudge) {
    using namespace asio::experimental::awaitable_operators;
    asio::steady_timer timer(co_await asio::this_coro::executor, delay);
    // The first to finish cancels the other; `as_tuple` hands over the timer's error as a value,
    // so a timer cancelled by the nudge does not throw.
    co_await (timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable)) || nudge->wait());
}

// IDLE up to the server's "+" (RFC 2177).
asio::awaitable<Result<imap::Exchange>> idle_begin(imap::Session& session) {
    auto exchange = co_await session.begin(imap::Command("IDLE"));
    if (!exchange)
        co_return exchange;
    while (true) {
        auto r = co_await exchange->read();
        if (!r)
            co_return std::unexpected(r.error());
        if (std::holds_alternative<response::Continuation>(*r))
            co_return exchange;
        // A tagged answer before the "+" means IDLE never started, whatever its status, so the
        // exchange is completed and there is no DONE to send.
        if (auto* s = std::get_if<response::StatusResponse>(&*r); s && s->tag && *s->tag == exchange->tag()) {
            exchange->complete();
            co_return std::unexpected(imap::session::Failure::refused);
        }
    }
}

// DONE, then the IDLE command's completion.
asio::awaitable<Result<void>> idle_end(imap::Exchange* exchange) {
    if (auto written = co_await exchange->write_line("DONE"); !written)
        co_return written;
    // Responses that arrive between DONE and the tagged answer are read and dropped; the session
    // syncs again after IDLE ends well.
    while (true) {
        auto r = co_await exchange->read();
        if (!r)
            co_return std::unexpected(r.error());
        if (auto* s = std::get_if<response::StatusResponse>(&*r); s && s->tag && *s->tag == exchange->tag()) {
            exchange->complete();
            if (s->status != response::Status::ok)
                co_return std::unexpected(imap::session::Failure::refused);
            co_return Result<void>{};
        }
    }
}

// Waits in IDLE for news, `silence` without any answer, or a nudge; then ends IDLE. A failure
// text when the session must end.
asio::awaitable<std::optional<std::string>> idle_wait(imap::Session& session, Seconds silence, Nudge* nudge) {
    using namespace asio::experimental::awaitable_operators;
    // Bounds only the start and the end of IDLE; the wait between them is bounded by `silence`.
    const auto limit = session.settings().limits.network;
    auto begun = co_await net::within(limit, idle_begin(session));
    if (!begun)
        co_return std::string(imap::timeout_text);
    if (!*begun)
        co_return idle_failed;
    imap::Exchange exchange = std::move(**begun);
    bool nudged = false;
    // `silence` starts anew with each read: at 540 s, a server that sends a keep-alive every 120 s
    // is never counted as silent.
    while (!nudged) {
        // A read abandoned by the silence timer or the nudge loses nothing: IDLE goes on to DONE.
        auto r = co_await (net::within(silence, exchange.read()) || nudge->wait());
        if (r.index() == 1) {
            nudged = true;
            break;
        }
        auto& read = std::get<0>(r);
        if (!read)
            break; // silence
        if (!*read)
            co_return idle_broken;
        if (std::holds_alternative<response::Continuation>(**read))
            continue;
        if (auto* s = std::get_if<response::StatusResponse>(&**read)) {
            if (s->status == response::Status::bye)
                co_return idle_broken;
            if (s->status == response::Status::ok)
                continue; // keep-alive, or another command's completion
        }
        break; // news
    }
    // Silence, news and a nudge all come here, because IDLE must be ended with DONE before the
    // connection takes another command. Silence is no failure: the caller just syncs again.
    auto ended = co_await net::within(limit, idle_end(&exchange));
    if (!ended)
        co_return std::string(imap::timeout_text);
    if (!*ended)
        co_return idle_failed;
    co_return std::nullopt;
}

} // namespace

asio::awaitable<SessionEnd> session(std::shared_ptr<host::Core> core,
                                    std::shared_ptr<Watchers::Handle> handle, std::uint64_t* failures) {
    auto& table = watchers(*core);
    // A copy for the whole session: limits set meanwhile count here from the next session on.
    const auto limits = table.limits();
    auto account = core->storage.mail_account_by_id(handle->account_id);
    if (!account)
        co_return std::string(mailbox::storage_failed);
    // The read worked but the account is gone: `Stop` ends the watcher with no retry.
    if (!*account)
        co_return Stop{};
    table.report(*core, *handle, "connecting", std::nullopt, false);
    if ((*account)->uses_gmail_api())
        co_return co_await rest_session(core, handle, failures, **account);
    auto connected = co_await accounts::login::connect(core, **account, limits.network);
    if (!connected)
        co_return std::move(connected.error());
    imap::Session& imap_session = connected->session;
    // Written only on a difference, so a stored "reconnect" is replaced once a login works again.
    if ((*account)->connection_state != "connected" &&
        !core->storage.set_connection_state(handle->account_id, "connected"))
        co_return std::string(mailbox::storage_failed);
    const auto born = Clock::now();
    while (true) {
        table.report(*core, *handle, "syncing", std::nullopt, false);
        auto pass = co_await mailbox::sync(imap_session, core->storage, **account);
        if (!pass)
            co_return std::move(pass.error());
        *failures = 0;
        // `context_failed` is shown as the error of a live account; the session goes on.
        table.report(*core, *handle, "live",
                     pass->context_failed ? std::optional<std::string>("context_failed") : std::nullopt,
                     pass->any());
        after_sync(core, handle->account_id);
        people::Limits people_limits;
        people_limits.recheck = std::chrono::duration_cast<std::chrono::seconds>(limits.people_scan).count();
        auto people_round =
            co_await people::scan(imap_session, core->storage, **account, unix_now(*core), people_limits);
        // The sync above has already zeroed `failures`, so a scan failure that can be retried
        // waits only the first back-off step, 5 s by default.
        if (!people_round)
            co_return std::move(people_round.error());
        // Checked before the `continue` below, so a long backlog cannot skip it. It is no hard
        // limit: at 2690 s of the default 2699 s the round goes on, and the wait after it may end
        // well past the lifetime.
        if (Clock::now() - born > limits.lifetime) {
            (void)co_await imap::logout("logout_failed", imap_session);
            // Logs in again with no back-off and no failure counted.
            co_return Restart{};
        }
        // Work may remain or have arrived during the round, so sync again at once; only a round
        // with none of the three reaches the waits below.
        if (pass->changed || pass->backlog || *people_round)
            continue;
        if (!pass->idle) {
            co_await pause(limits.poll, &handle->nudge);
            continue;
        }
        if (auto broken = co_await idle_wait(imap_session, limits.idle_silence, &handle->nudge))
            co_return std::move(*broken);
    }
}

} // namespace corvella::sync::watcher
