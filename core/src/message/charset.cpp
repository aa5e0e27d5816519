#include "message/charset.h"

#include "base/text/unicode.h"
#include "base/text/utf8.h"

#include <cerrno>
#include <gmime/gmime.h>
#include <mutex>

namespace corvella::message {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

bool reads_as_utf8(std::string_view charset) {
    const std::string lower = text::ascii_lower(text::trim(charset));
    return lower.empty() || lower == "utf-8" || lower == "utf8" || lower == "us-ascii" || lower == "ascii";
}

} // namespace

std::string to_utf8(std::string_view bytes, std::string_view charset) {
    if (reads_as_utf8(charset)) {
        return text::to_valid_utf8(bytes);
    }
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
    // GMime's iconv wrapper knows the aliases mail uses ("latin1", "ks_c_5601-1987", "x-sjis") and
    // caches the converters.
    const std::string name(text::trim(charset));
    iconv_t converter = g_mime_iconv_open("UTF-8", name.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return text::to_valid_utf8(bytes);
    }
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    char buffer[4096];
    while (true) {
        char* at = buffer;
        std::size_t room = sizeof buffer;
        // The last round (no input left) flushes a stateful encoding such as ISO-2022-JP.
        const std::size_t done = in_left > 0 ? iconv(converter, &in, &in_left, &at, &room)
                                             : iconv(converter, nullptr, nullptr, &at, &room);
        const int error = errno;
        out.append(buffer, static_cast<std::size_t>(at - buffer));
        if (done != static_cast<std::size_t>(-1)) {
            if (in_left == 0 && at == buffer) {
                break;
            }
            continue;
        }
        if (error == E2BIG) {
            continue;
        }
        if (in_left == 0) {
            break;
        }
        // EILSEQ (a byte that is not of the charset) or EINVAL (a sequence cut off at the end):
        // one byte becomes U+FFFD and the conversion goes on after it.
        out.append(replacement);
        ++in;
        --in_left;
    }
    g_mime_iconv_close(converter);
    return text::to_valid_utf8(out);
}

} // namespace corvella::message
