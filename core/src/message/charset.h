#pragma once

#include <string>
#include <string_view>

// The one converter from a MIME charset to UTF-8: bodies, RFC 2047 encoded words and RFC 2231
// parameter values all go through it, so a name reads the same whichever way it came.
namespace corvella::message {

// `bytes` in `charset` as UTF-8. The name is looked up in ICU's converter aliases, which ignore case
// and punctuation ("latin-1", "Latin_1", "ks_c_5601-1987", "x-sjis"); a name ICU lacks is tried with
// iconv. An empty, UTF-8 or US-ASCII charset, or one neither knows, reads the bytes as UTF-8. Bytes that do
// not convert become U+FFFD; the result is always valid UTF-8. NUL and other control characters
// are left as they are: what may hold them is the caller's rule.
std::string to_utf8(std::string_view bytes, std::string_view charset);

} // namespace corvella::message
