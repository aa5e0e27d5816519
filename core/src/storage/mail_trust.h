#pragma once

// Domains the lookalike guard treats as familiar: those the user trusted (mail_trusted_domains) and
// those the account has written to, worked out from own mail and the send queue.

#include "storage/error.h"
#include "storage/sql.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::storage::mail_trust {

inline constexpr const char* kInvalidDomain = "domínio inválido";
// 253 bytes is the longest name DNS can carry (RFC 1035 section 2.3.4, without the final dot).
inline constexpr std::size_t kMaxDomainBytes = 253;

// The to_json and cc_json texts of own messages and of every send, as read in one transaction.
struct RecipientLists {
    std::vector<std::string> texts;
};

// Reads the recipient lists of the account's own messages and of its sends (every state), all in the
// caller's transaction: the reference the sliced reads below are held against.
StorageResult<RecipientLists> read_recipient_lists(Connection& db, std::string_view account_id);

// Appends the recipient lists of the account's sends (every state). The send queue stays small: one
// read in the caller's transaction.
StorageResult<void> read_send_lists(Connection& db, std::string_view account_id, RecipientLists& lists);

// Appends the recipient lists of the account's own messages whose rowid is in [from, until): an
// account of many thousand messages is read a slice per transaction, so the storage lock is let go
// between slices.
StorageResult<void> read_own_lists(Connection& db, std::string_view account_id, std::int64_t from,
                                   std::int64_t until, RecipientLists& lists);

// How written_domains reads the own messages: `slice_rows` rowids per transaction, and what runs
// between two slices with the lock released (tests: a write there must not wait for the read).
struct SlicedRead {
    std::int64_t slice_rows = 4096;
    std::function<void()> between_slices;
};

// The written domains kept for the account at counter `generation` (mail_written_domains), or none
// when the kept row is missing, was worked out at another counter, or does not read as a JSON array
// of texts: the caller then works them out again.
StorageResult<std::optional<std::set<std::string>>> kept_domains(Connection& db, std::string_view account_id,
                                                                 std::int64_t generation);

// Keeps `domains` as worked out at counter `generation` (in place of an unreadable row of the same
// counter), unless a row of a later counter is kept.
StorageResult<void> keep_domains(Connection& db, std::string_view account_id, std::int64_t generation,
                                 const std::set<std::string>& domains);

// The domains of the addresses in `lists`, without repeats, in byte order. A text that is not a JSON
// array of {"name", "address"} objects or address strings fails with the SQLite kind.
StorageResult<std::set<std::string>> recipient_domains(const RecipientLists& lists);

// The domain an address contributes: the text after its last "@", trimmed, without trailing ">",
// ASCII letters lowered; none when there is no "@" or nothing is left.
std::optional<std::string> address_domain(std::string_view address);

} // namespace corvella::storage::mail_trust
