#pragma once

#include <string>
#include <string_view>

namespace corvella::text {

// True when `bytes` is well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Copies `bytes`, replacing every maximal ill-formed subsequence with U+FFFD, the way
// Unicode's "substitution of maximal subparts" recommends; well-formed input comes back unchanged.
std::string to_valid_utf8(std::string_view bytes);

} // namespace corvella::text
