#include "message/charset.h"

#include "base/text/unicode.h"
#include "base/text/utf8.h"

#include <cerrno>
#include <gmime/gmime.h>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

namespace corvella::message {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Every byte sequence that is not of the charset, or has no Unicode mapping, becomes U+FFFD (ICU's
// own substitute callback writes U+001A for some single-byte charsets).
void substitute(const void*, UConverterToUnicodeArgs* args, const char* bytes, int32_t length,
                UConverterCallbackReason reason, UErrorCode* error) {
    // ICU's ISO-2022-JP reader refuses an escape sequence right after another ("ESC ( B ESC $ B",
    // what joining two encoded words or a careless encoder gives), though the escape itself was
    // read and the state changed: nothing was lost, so nothing is substituted.
    if (reason == UCNV_IRREGULAR && *error == U_ILLEGAL_ESCAPE_SEQUENCE && length > 0 && bytes[0] == '\x1B') {
        *error = U_ZERO_ERROR;
        return;
    }
    if (reason == UCNV_ILLEGAL || reason == UCNV_UNASSIGNED || reason == UCNV_IRREGULAR) {
        static constexpr UChar fffd = 0xFFFD;
        *error = U_ZERO_ERROR;
        ucnv_cbToUWriteUChars(args, &fffd, 1, 0, error);
    }
}

struct CloseConverter {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, CloseConverter>;

// The converter ICU's alias table gives for `name`: every alias it lists, matched ignoring case
// and the punctuation "-", "_" and " " ("latin-1", "Latin_1", "ISO8859-1"). Null when unknown.
Converter open_converter(std::string_view name) {
    if (name.empty() || name.size() > 64) {
        return nullptr;
    }
    UErrorCode error = U_ZERO_ERROR;
    Converter converter(ucnv_open(std::string(name).c_str(), &error));
    if (U_FAILURE(error)) {
        return nullptr;
    }
    ucnv_setToUCallBack(converter.get(), substitute, nullptr, nullptr, nullptr, &error);
    return U_SUCCESS(error) ? std::move(converter) : nullptr;
}

void append_utf16(std::string& out, const UChar* text, int32_t length) {
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(length) * 3);
    int32_t written = 0;
    UErrorCode error = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data() + start, static_cast<int32_t>(out.size() - start), &written, text, length,
                       0xFFFD, nullptr, &error);
    out.resize(start + (U_SUCCESS(error) ? static_cast<std::size_t>(written) : 0));
}

std::string convert(UConverter* converter, std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    const char* source = bytes.data();
    const char* const limit = bytes.data() + bytes.size();
    UChar buffer[4096];
    std::size_t carried = 0; // a lead surrogate kept from the previous round, so no pair is split
    while (true) {
        UChar* target = buffer + carried;
        UErrorCode error = U_ZERO_ERROR;
        // Flushing at the end of the input finishes a stateful encoding such as ISO-2022-JP.
        ucnv_toUnicode(converter, &target, buffer + std::size(buffer), &source, limit, nullptr, true, &error);
        auto length = static_cast<int32_t>(target - buffer);
        const bool more = error == U_BUFFER_OVERFLOW_ERROR;
        carried = more && length > 0 && U16_IS_LEAD(buffer[length - 1]) ? 1 : 0;
        append_utf16(out, buffer, length - static_cast<int32_t>(carried));
        if (carried != 0) {
            buffer[0] = buffer[length - 1];
        }
        if (!more) {
            return out;
        }
    }
}

// Charsets ICU has no table for (ISO-8859-16, a few vendor names) are left to iconv, through
// GMime's own alias list.
std::optional<std::string> convert_with_iconv(std::string_view bytes, const std::string& name) {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
    iconv_t converter = g_mime_iconv_open("UTF-8", name.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    char buffer[4096];
    while (true) {
        char* at = buffer;
        std::size_t room = sizeof buffer;
        // The last round (no input left) flushes a stateful encoding.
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
    return out;
}

} // namespace

std::string to_utf8(std::string_view bytes, std::string_view charset) {
    const std::string name(text::trim(charset));
    Converter converter = open_converter(name);
    if (converter == nullptr) {
        // GMime reads the "unknown" labels as the process's locale charset, which would make the
        // text depend on how the program was started; they get the default reading instead.
        const bool unknown =
            text::lower(name).starts_with("x-unknown") || text::lower(name) == "unknown-8bit";
        auto converted = name.empty() || unknown ? std::nullopt : convert_with_iconv(bytes, name);
        return text::to_valid_utf8(converted ? *converted : bytes);
    }
    UErrorCode error = U_ZERO_ERROR;
    const std::string_view canonical = ucnv_getName(converter.get(), &error);
    // UTF-8 is repaired rather than converted, and US-ASCII is read as UTF-8: 8-bit text labelled
    // ASCII is nearly always UTF-8.
    if (U_FAILURE(error) || canonical == "UTF-8" || canonical == "US-ASCII") {
        return text::to_valid_utf8(bytes);
    }
    return text::to_valid_utf8(convert(converter.get(), bytes));
}

} // namespace corvella::message
