/*
 * Answers account commands by joining the flow's phase and selection, the stored accounts and the
 * engine clock into one snapshot. The two store helpers produce plain codes, and the commands pass
 * failures through the normaliser as they answer. Starting and selecting call into the watchers
 * first and build the snapshot last. Cancelling and nudging only signal and answer an empty
 * success.
 */
#include "accounts/flow.h"

#include "accounts/errors.h"
#include "accounts/hooks.h"
#include "accounts/snapshot.h"
#include "host/core.h"

namespace corvella::accounts {

namespace {

template <class T> Outcome<T> normalised(Outcome<T> outcome) {
    if (!outcome)
        return std::unexpected(ui_error(outcome.error()));
    return outcome;
}

} // namespace

Outcome<domain::AccountRecord> account(storage::Storage& storage, std::string_view account_id) {
    auto found = storage.mail_account_by_id(account_id);
    // The outer value says whether the read worked, the inner one whether a row exists, so a
    // failed read is not mistaken for an account that is gone.
    if (!found)
        return std::unexpected(std::string("storage_failed"));
    if (!*found)
        return std::unexpected(std::string("not_connected"));
    return std::move(**found);
}

Outcome<void> mark(storage::Storage& storage, std::string_view account_id, std::string_view state) {
    if (!storage.set_connection_state(account_id, state))
        return std::unexpected(std::string("storage_failed"));
    return {};
}

Outcome<StatusSnapshot> flow_snapshot(host::Core& core) {
    auto view = core.account_flow.view();
    // The engine's clock, never the system's: a pinned clock must see the same snoozes and held
    // sends as every other read of the engine.
    return snapshot::build(core, view.phase, std::move(view.selected), core.clock);
}

Outcome<StatusSnapshot> job_answer(host::Core& core, host::AccountFlow::Running running, Outcome<void> done) {
    // Runs ahead of the error test, so a failed job gives up its phase as well.
    running.end();
    if (!done)
        return std::unexpected(ui_error(done.error()));
    auto snapshot = flow_snapshot(core);
    if (!snapshot)
        return std::unexpected(ui_error(snapshot.error()));
    return snapshot;
}

asio::awaitable<Outcome<StatusSnapshot>> gmail_start(std::shared_ptr<host::Core> core) {
    auto accounts = core->storage.mail_accounts();
    // Leaves before anything is started: without the account list neither watchers nor held sends
    // are resumed.
    if (!accounts)
        co_return std::unexpected(std::string("storage_failed"));
    for (const auto& account : *accounts)
        if (account.connection_state == "connected" && can_watch(account))
            ensure_watcher(core, account.id);
    resume_held_sends(core);
    co_return normalised(flow_snapshot(*core));
}

asio::awaitable<Outcome<StatusSnapshot>> gmail_status(std::shared_ptr<host::Core> core) {
    co_return normalised(flow_snapshot(*core));
}

asio::awaitable<Outcome<StatusSnapshot>> gmail_select(std::shared_ptr<host::Core> core,
                                                      std::string account_id) {
    auto found = account(core->storage, account_id);
    if (!found)
        co_return std::unexpected(ui_error(found.error()));
    core->account_flow.activate(found->id);
    // An account in another state, such as "reconnect", still becomes the selection but gets no
    // watcher. Ensuring comes before nudging so that the nudge has a watcher to reach.
    if (found->connection_state == "connected" && can_watch(*found)) {
        ensure_watcher(core, found->id);
        nudge_watcher(core, found->id);
    }
    co_return normalised(flow_snapshot(*core));
}

asio::awaitable<Outcome<void>> gmail_cancel(std::shared_ptr<host::Core> core) {
    core->account_flow.cancel();
    co_return Outcome<void>();
}

asio::awaitable<Outcome<void>> gmail_nudge(std::shared_ptr<host::Core> core) {
    nudge_all_watchers(core);
    co_return Outcome<void>();
}

} // namespace corvella::accounts
