#pragma once

// Domains the lookalike guard treats as familiar: those the user trusted (mail_trusted_domains) and
// those the account has written to, worked out from own mail and the send queue.

#include "storage/error.h"
#include "storage/sql.h"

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

// Reads the recipient lists of the account's own messages and of its sends (every state). Runs
// inside the caller's transaction; this is the whole of written_domains that needs the storage lock.
StorageResult<RecipientLists> read_recipient_lists(Connection& db, std::string_view account_id);

// The domains of the addresses in `lists`, without repeats, in byte order. A text that is not a JSON
// array of {"name", "address"} objects or address strings fails with the SQLite kind.
StorageResult<std::set<std::string>> recipient_domains(const RecipientLists& lists);

// The domain an address contributes: the text after its last "@", trimmed, without trailing ">",
// ASCII letters lowered; none when there is no "@" or nothing is left.
std::optional<std::string> address_domain(std::string_view address);

} // namespace corvella::storage::mail_trust
