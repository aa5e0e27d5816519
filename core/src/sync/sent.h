#pragma once
// The roots of the threads the owner's inbox mail belongs to: what the sent-mail scan asks the
// server about. A root is a Message-ID as it may be put in a search, so anything that could not
// stand in a quoted IMAP string is skipped rather than escaped.

#include "imap/command.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvella::sync::sent {

// One inbox message's Message-ID with its chain of referenced Message-IDs, oldest first.
using Chain = std::pair<std::string, std::vector<std::string>>;

// A root may be searched for: 1 to 250 bytes of printable ASCII without '"', '<', '>' and '\'.
bool searchable(std::string_view root);

// Up to `limit` distinct roots in chain order: each chain's first id (the message's own
// Message-ID for an empty chain), trimmed of white space, kept when searchable.
std::vector<std::string> roots(const std::vector<Chain>& chains, std::size_t limit);

// Messages whose Message-ID or References name one of `roots` (already `searchable`):
// "OR HEADER Message-ID "<r>" HEADER References "<r>"" per root, the terms OR-ed together.
imap::SearchKeys query(std::span<const std::string> roots);

// One header section of the sent folder: its UID and the key of its Message-ID.
struct HeaderKey {
    std::uint32_t uid = 0;
    std::string key;
};

// The `n` highest UIDs, ascending, of the headers whose key is not in `stored`.
std::vector<std::uint32_t> missing(const std::vector<HeaderKey>& headers, const std::set<std::string>& stored,
                                   std::size_t n);

} // namespace corvella::sync::sent
