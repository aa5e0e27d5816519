/*
 * Refreshes or disconnects a stored account as coroutines behind the account-flow gate. Each entry
 * point begins a phase, awaits its job and hands the gate's token to `job_answer` with the result,
 * so no other account job starts in between. A refresh goes over REST or IMAP depending on the
 * account; both ways run a sync pass, mark the account connected, look again for a stored proof's
 * test message and then ensure the watcher. A disconnect stops the watcher before it removes
 * secrets and rows, then selects another account.
 */
#include "setup/lifecycle.h"

#include "accounts/errors.h"
#include "accounts/flow.h"
#include "accounts/hooks.h"
#include "accounts/login.h"
#include "accounts/report.h"
#include "gmail/client.h"
#include "gmail/sync.h"
#include "host/core.h"
#include "imap/commands.h"
#include "setup/job_limits.h"
#include "setup/proof.h"
#include "sync/pass.h"
#include "sync/watchers.h"

namespace corvella::accounts {
namespace {

using wire::snapshot::StatusSnapshot;

std::unexpected<std::string> fail(std::string_view code) {
    return std::unexpected(std::string(code));
}

// Marks a found proof message on the report and saves it.
Outcome<void> record_recheck(storage::Storage& storage, const std::string& account_id, report::Report proof,
                             bool found) {
    // A miss overwrites this flag but keeps an earlier sighting: with `received` true and `found`
    // false, the saved report says received, but not after the reconnect.
    proof.received_after_reconnect = found;
    proof.received = proof.received || found;
    return report::save(storage, account_id, proof);
}

// After a refresh pass: marks the account connected and, when a proof report is stored, looks for its
// test message again with `find` and records the answer.
template <class Find>
asio::awaitable<Outcome<void>> mark_and_recheck(storage::Storage& storage, const std::string& account_id,
                                                Find find) {
    // Marking comes before the look-up, so a search that fails later leaves the account connected.
    if (auto marked = mark(storage, account_id, "connected"); !marked)
        co_return marked;
    auto stored = report::load(storage, account_id);
    if (!stored)
        co_return std::unexpected(std::move(stored.error()));
    // An account without a proof report has nothing to complete, which counts as success.
    if (!*stored)
        co_return Outcome<void>{};
    auto proof = std::move(**stored);
    // These flags change a local copy. If `find` fails, nothing is saved and the stored report
    // stays as it was.
    proof.refreshed = true;
    proof.reconnected = true;
    auto found = co_await find(proof.operation_id);
    if (!found)
        co_return std::unexpected(std::move(found.error()));
    co_return record_recheck(storage, account_id, std::move(proof), *found);
}

asio::awaitable<Outcome<void>> refresh_rest(std::shared_ptr<host::Core> core, domain::AccountRecord account) {
    const auto network = job_network(*core);
    core->account_flow.phase(host::Phase::reading);
    auto client = co_await gmail::Client::for_account(core, account, rest_options(*core));
    if (!client)
        co_return std::unexpected(std::move(client.error()));
    {
        // The full pass, under the account's sync lock so it never runs beside the watcher's.
        auto lock = sync::account_lock(account.id);
        // `held` is destroyed at the end of this block, so the lock is free again before the proof
        // search starts; `lock` is declared first and therefore outlives it.
        auto held = co_await lock->lock();
        auto synced = co_await gmail::sync::sync_account(std::move(*client), core, account);
        if (!synced)
            co_return std::unexpected(std::move(synced.error()));
    }
    auto rechecked = co_await mark_and_recheck(
        core->storage, account.id, [&](std::string proof_id) -> asio::awaitable<Outcome<bool>> {
            // The sync pass consumed the first client, so the search opens its own. The references
            // captured here stay valid because this coroutine's frame waits for the recheck to
            // end.
            auto again = co_await gmail::Client::for_account(core, account, rest_options(*core));
            if (!again)
                co_return std::unexpected(std::move(again.error()));
            co_return co_await proof::verify(std::move(*again), std::move(proof_id));
        });
    if (!rechecked)
        co_return rechecked;
    // Reached after the pass and the recheck have both succeeded; each failure above returns
    // without ensuring a watcher.
    ensure_watcher(core, account.id);
    co_return Outcome<void>{};
}

asio::awaitable<Outcome<void>> refresh_imap(std::shared_ptr<host::Core> core, domain::AccountRecord account) {
    auto connected = co_await login::connect(core, account, job_network(*core));
    if (!connected)
        co_return std::unexpected(std::move(connected.error()));
    // One session serves the pass, the proof search and the LOGOUT. It belongs to `connected`,
    // which must stay alive until the end of the job.
    auto& session = connected->session;
    core->account_flow.phase(host::Phase::reading);
    auto pass = co_await sync::mailbox::sync(session, core->storage, account);
    if (!pass)
        co_return std::unexpected(std::move(pass.error()));
    // The pass left INBOX examined: the search runs there.
    auto rechecked = co_await mark_and_recheck(core->storage, account.id, [&](std::string proof_id) {
        return proof::find_over_imap(session, std::move(proof_id));
    });
    if (!rechecked)
        co_return rechecked;
    // The account is read and marked: a fumbled LOGOUT must not fail the refresh before its
    // watcher is back.
    co_await imap::logout("logout_failed", session);
    ensure_watcher(core, account.id);
    co_return Outcome<void>{};
}

asio::awaitable<Outcome<void>> refresh_job(std::shared_ptr<host::Core> core, std::string account_id) {
    core->account_flow.activate(account_id);
    auto found = account(core->storage, account_id);
    if (!found)
        co_return std::unexpected(std::move(found.error()));
    if (found->uses_gmail_api())
        co_return co_await refresh_rest(std::move(core), std::move(*found));
    co_return co_await refresh_imap(std::move(core), std::move(*found));
}

asio::awaitable<Outcome<void>> disconnect_job(std::shared_ptr<host::Core> core, std::string account_id) {
    auto found = account(core->storage, account_id);
    if (!found)
        co_return std::unexpected(std::move(found.error()));
    // The watcher goes first, so that it isn't left working for an account whose login and rows
    // are being taken away.
    sync::watchers(*core).stop(found->id);
    // Secrets go before rows: if forgetting them fails, the account is still stored and a second
    // disconnect can find it.
    auto forgotten = co_await login::forget(core, *found);
    if (!forgotten)
        co_return std::unexpected(std::move(forgotten.error()));
    if (!core->storage.remove_mail_account(found->id))
        co_return fail("storage_failed");
    auto remaining = core->storage.mail_accounts();
    if (!remaining)
        co_return fail("storage_failed");
    // The first remaining account by identifier, whichever was selected before.
    std::optional<std::string> first;
    // Identifiers compare as plain strings: of "yahoo:b" and "icloud:a", "icloud:a" is chosen.
    // With no account left, `first` stays empty and the selection is set to none.
    for (const auto& other : *remaining)
        if (!first || other.id < *first)
            first = other.id;
    core->account_flow.set_selected(std::move(first));
    co_return Outcome<void>{};
}

} // namespace

asio::awaitable<Outcome<StatusSnapshot>> gmail_refresh(std::shared_ptr<host::Core> core,
                                                       std::string account_id) {
    auto running = core->account_flow.begin(host::Phase::refreshing);
    if (!running)
        co_return std::unexpected(ui_error(running.error()));
    // The job gets its own share of `core`, because the answer below still needs this one.
    auto done = co_await refresh_job(core, std::move(account_id));
    co_return job_answer(*core, std::move(*running), std::move(done));
}

asio::awaitable<Outcome<StatusSnapshot>> gmail_disconnect(std::shared_ptr<host::Core> core,
                                                          std::string account_id) {
    auto running = core->account_flow.begin(host::Phase::disconnecting);
    if (!running)
        co_return std::unexpected(ui_error(running.error()));
    auto done = co_await disconnect_job(core, std::move(account_id));
    co_return job_answer(*core, std::move(*running), std::move(done));
}

} // namespace corvella::accounts
