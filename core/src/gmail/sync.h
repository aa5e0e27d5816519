#pragma once
// Synchronising a Gmail REST account into the store. `synchronize` is the entry the watcher and the
// account lifecycle call: under the account's sync lock it runs the incremental pass from the stored
// history id, or the full pass when there is none or Gmail no longer knows it. Every pass writes
// everything it found (messages, refreshes, removals and the new history id) in one final
// transaction, so a pass that fails leaves the store exactly as it was.
//
// A message that cannot be read (a payload nested too deep, bad Base64, a bad date: anyone can send
// one) is left out and the pass goes on; failures of requests, of statuses and of storage end it.
// The left-out ids are remembered and asked for again by the next passes (gmail/left_out.h).

#include "base/outcome.h"
#include "domain/account.h"
#include "gmail/client.h"
#include "host/core.h"
#include "storage/gmail_api.h"

#include <asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::gmail::sync {

// What one pass did. The watcher's record reads `stored` as fetched, `removed` as removed and `full`
// as a reset, so any non-zero counter or a full pass counts as a change.
struct SyncSummary {
    std::uint32_t stored = 0;  // batch entries and refreshes written
    std::uint32_t removed = 0; // ids deleted
    std::uint32_t arrived = 0; // the incremental pass's batch length; 0 for a full pass
    std::uint32_t other = 0;   // the IMAP passes' further counter; always 0 here
    bool full = false;

    bool operator==(const SyncSummary&) const = default;
};

// What a pass hands to storage, built up as it goes.
struct Batch {
    std::vector<storage::gmail_api::FetchedMessage> entries;
    std::vector<storage::gmail_api::Refresh> refreshed;
    std::set<std::string> ids;        // stored ids of every entry and refresh, so a message enters once
    std::set<std::string> unreadable; // Gmail ids of the messages left out because they did not read
};

// A non-zero unsigned 64-bit decimal text (optional "+", leading zeros allowed); else
// "gmail_invalid_response".
Outcome<void> valid_history(std::string_view history_id);

// Adds the up to 30 newest messages of a conversation to the batch (those it does not hold yet).
asio::awaitable<Outcome<void>> thread_context(Client client, std::string thread_id, std::string address,
                                              Batch* batch);

// The full pass.
asio::awaitable<Outcome<SyncSummary>> sync_account(Client client, std::shared_ptr<host::Core> core,
                                                   domain::AccountRecord account);
// The incremental pass from `start_history_id`.
asio::awaitable<Outcome<SyncSummary>> history_sync(Client client, std::shared_ptr<host::Core> core,
                                                   domain::AccountRecord account,
                                                   std::string start_history_id);
// The entry: takes the account's sync lock itself.
asio::awaitable<Outcome<SyncSummary>> synchronize(Client client, std::shared_ptr<host::Core> core,
                                                  domain::AccountRecord account);

} // namespace corvella::gmail::sync
