#pragma once
// The account lifecycle's commands: they read or steer the account flow (host/account_flow.h)
// and answer the status snapshot. None of them takes the job gate: they run beside a running job,
// and the snapshots they answer show that job's phase. Failures pass through `ui_error`.

#include "base/outcome.h"
#include "domain/account.h"
#include "host/account_flow.h"
#include "wire/snapshot.h"

#include <asio/awaitable.hpp>
#include <memory>
#include <string>
#include <string_view>

namespace corvella::host {
struct Core;
}
namespace corvella::storage {
class Storage;
}

namespace corvella::accounts {

using wire::snapshot::StatusSnapshot;

// The stored account: "storage_failed" when the store fails, "not_connected" when it has none.
Outcome<domain::AccountRecord> account(storage::Storage& storage, std::string_view account_id);
// Writes the account's connection state; "storage_failed" when the store fails.
Outcome<void> mark(storage::Storage& storage, std::string_view account_id, std::string_view state);

// The snapshot of the flow's current phase and selection, copied before the build starts so no
// lock of the flow is held while the store is read.
Outcome<StatusSnapshot> flow_snapshot(host::Core& core);
// The end of every account job: the guard first, so the snapshot shows no phase; a failed job
// answers its error through `ui_error`.
Outcome<StatusSnapshot> job_answer(host::Core& core, host::AccountFlow::Running running, Outcome<void> done);

// "gmail_start": the watchers of connected, watchable accounts, then the held sends, then the
// snapshot.
asio::awaitable<Outcome<StatusSnapshot>> gmail_start(std::shared_ptr<host::Core> core);
// "gmail_status".
asio::awaitable<Outcome<StatusSnapshot>> gmail_status(std::shared_ptr<host::Core> core);
// "gmail_select": selects a stored account and wakes its watcher; a missing account answers
// "not_connected" and keeps the selection.
asio::awaitable<Outcome<StatusSnapshot>> gmail_select(std::shared_ptr<host::Core> core,
                                                      std::string account_id);
// "gmail_cancel": cancels a browser sign-in that waits for its callback; otherwise nothing.
asio::awaitable<Outcome<void>> gmail_cancel(std::shared_ptr<host::Core> core);
// "gmail_nudge": wakes every account's watcher.
asio::awaitable<Outcome<void>> gmail_nudge(std::shared_ptr<host::Core> core);

} // namespace corvella::accounts
