#pragma once
// The roots of the threads the owner's inbox mail belongs to: what the sent-mail scan asks the
// server about. A root is a Message-ID as it may be put in a search, so anything that could not
// stand in a quoted IMAP string is skipped rather than escaped.

#include <cstddef>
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

} // namespace corvella::sync::sent
