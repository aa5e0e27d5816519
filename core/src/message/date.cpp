/*
 * Has GMime parse the text into a GDateTime and keeps only its Unix seconds, so the header's zone
 * offset shifts the result but is not returned.
 */
#include "message/date.h"

#include <gmime/gmime.h>
#include <mutex>
#include <string>

namespace corvella::message {

std::optional<std::int64_t> header_date(std::string_view value) {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
    const std::string text(value); // GMime wants a terminated string
    // A C string ends at its first NUL, so without this check only the part before it would be
    // parsed and the rest ignored.
    if (text.find('\0') != std::string::npos)
        return std::nullopt;
    GDateTime* date = g_mime_utils_header_decode_date(text.c_str());
    if (!date)
        return std::nullopt;
    const std::int64_t seconds = g_date_time_to_unix(date);
    g_date_time_unref(date);
    return seconds;
}

} // namespace corvella::message
