#pragma once
// One synchronisation pass of an IMAP account's inbox into the store, on a logged-in session:
// new mail (the newest 100 on a first pass), unknown layouts refetched, the UIDs below the cursor
// asked again where a stored row left its UID (storage::mail::note_recheck), mail that left the inbox
// removed, the server's unread, starred and (Gmail) category marks copied, conversations completed.

#include "domain/account.h"
#include "host/account_locks.h"
#include "imap/session.h"
#include "storage/storage.h"

#include <asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::sync {

struct SyncOutcome {
    std::uint64_t fetched = 0;
    std::uint64_t removed = 0;
    std::uint64_t refreshed = 0;
    std::uint64_t flags = 0;
    bool reset = false;
    bool idle = false;
    bool context_failed = false;
    bool changed = false;
    // New mail above the cursor was left for the next pass (at most 100 are taken per pass), or UIDs
    // below it are still to be asked again: the caller runs that pass at once instead of waiting for
    // news.
    bool backlog = false;

    // Anything the user could see changed.
    bool any() const { return fetched || removed || refreshed || flags || reset; }
};

// At most this many new messages per pass, fetched in chunks of `chunk`.
inline constexpr std::uint32_t pass_limit = 100;
inline constexpr std::uint32_t chunk = 20;

// The process-wide per-account lock that keeps one pass (or REST synchronisation) of an account at
// a time. Entries are never removed; the same identifier always gives the same mutex.
std::shared_ptr<host::AsyncMutex> account_lock(std::string_view account_id);

// The last `n` entries of `uids` (the n highest of an ascending list), order kept.
std::vector<std::uint32_t> newest(std::vector<std::uint32_t> uids, std::size_t n);

namespace mailbox {

inline constexpr std::string_view storage_failed = "storage_failed";

// Takes the account's lock itself: the caller must not hold it. Ends with INBOX examined.
asio::awaitable<std::expected<SyncOutcome, std::string>>
sync(imap::Session& session, storage::Storage& storage, domain::AccountRecord account);

} // namespace mailbox
} // namespace corvella::sync
