#pragma once
// The offline index: a bounded copy of the older mail outside the inbox, kept in the store so that
// it can be searched and read without the server. An account read through the Gmail REST interface
// indexes the past year of its mail outside inbox, drafts, chats, trash, spam and the engine's own
// label; an IMAP account the last 365 days of its all-mail folder (Gmail) or of its sent and archive
// folders ("INDEX:all", "INDEX:sent", "INDEX:archive", each under the remote identity
// "<uidvalidity>:<folder>"). Each run stores at most 120 missing messages per folder; runs repeat
// after every watcher pass until nothing is missing, then rest at least 30 minutes.
//
// One run per account at a time (a start that finds one running does nothing). A run takes no
// sync lock: it opens its own session or REST client and writes through the store's own
// transactions. It reports nothing; what it stores shows in the next snapshot. Every failure ends
// the run quietly: the REST variant stores nothing of a failed run, the IMAP variant keeps the
// batches it stored.

#include "base/clock.h"

#include <asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace corvella::host {
struct Core;
}

namespace corvella::sync::offline_index {

// The REST listing's search (79 bytes).
inline constexpr std::string_view rest_query =
    "newer_than:1y -in:inbox -in:drafts -in:chats -in:trash -in:spam -label:Corvella";
// The Gmail search of the IMAP variant on Gmail servers (X-GM-RAW).
inline constexpr std::string_view gmail_raw = "-in:inbox -in:drafts -in:chats -label:Corvella";

// The date 365 days before now in UTC, as IMAP's SINCE takes it ("05-Mar-2024").
std::string since(const clock::Clock& clock = clock::system_now);
// The search keys as text: `SINCE <date> X-GM-RAW "<gmail_raw>"` for Gmail, else "SINCE <date> NOT DRAFT".
std::string query(bool gmail, std::string_view date);

struct Wanted {
    std::vector<std::uint32_t> uids; // ascending
    bool more = false;               // more were missing than `limit`
};
// The newest `limit` UIDs of `uids` (ascending, as the server answers a search) that `stored` lacks.
Wanted wanted(const std::vector<std::uint32_t>& uids, const std::set<std::uint32_t>& stored,
              std::uint32_t limit);

// The job for one account.
asio::awaitable<void> run(std::shared_ptr<host::Core> core, std::string account_id);
// `run` as a task of its own on the engine's runtime (the watcher's follow-up of every pass).
void start(const std::shared_ptr<host::Core>& core, const std::string& account_id);

} // namespace corvella::sync::offline_index
