/*
 * Turns UTF-8 bytes into code points and back, and builds trimming, cutting, lower-casing and
 * character classes on that. Two decoders carry the work. decode_valid checks nothing and needs
 * well-formed text, so decode() and prefix() repair their input first. next_char checks as it
 * reads, so trim(), char_before() and first_chars() can work directly on the caller's bytes. Views
 * returned from here point into the caller's text and last no longer than it does.
 */
#include "base/text/unicode.h"

#include "base/text/utf8.h"

#include <unicode/uchar.h>

namespace corvella::text {

namespace {

// Takes `s` as well formed: the lead byte alone decides how many bytes are read, with no test for
// the end or for continuation bytes. E2 82 AC gives 2 << 12 | 2 << 6 | 0x2C, which is U+20AC.
char32_t decode_valid(std::string_view s, std::size_t pos, std::size_t* length) {
    auto byte = [&](std::size_t i) {
        return static_cast<unsigned char>(s[i]);
    };
    unsigned char lead = byte(pos);
    if (lead < 0x80) {
        *length = 1;
        return lead;
    }
    if (lead < 0xE0) {
        *length = 2;
        return (char32_t(lead & 0x1F) << 6) | (byte(pos + 1) & 0x3F);
    }
    if (lead < 0xF0) {
        *length = 3;
        return (char32_t(lead & 0x0F) << 12) | (char32_t(byte(pos + 1) & 0x3F) << 6) | (byte(pos + 2) & 0x3F);
    }
    *length = 4;
    return (char32_t(lead & 0x07) << 18) | (char32_t(byte(pos + 1) & 0x3F) << 12) |
           (char32_t(byte(pos + 2) & 0x3F) << 6) | (byte(pos + 3) & 0x3F);
}

} // namespace

std::u32string decode(std::string_view utf8) {
    // Declared outside the `if` because `utf8` is pointed at it and is read until the return.
    std::string repaired;
    if (!is_valid_utf8(utf8)) {
        repaired = to_valid_utf8(utf8);
        utf8 = repaired;
    }
    std::u32string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0, len = 0; pos < utf8.size(); pos += len) {
        out.push_back(decode_valid(utf8, pos, &len));
    }
    return out;
}

std::string prefix(std::string_view utf8, std::size_t count) {
    std::string repaired;
    if (!is_valid_utf8(utf8)) {
        repaired = to_valid_utf8(utf8);
        utf8 = repaired;
    }
    std::size_t pos = 0;
    for (std::size_t taken = 0; pos < utf8.size() && taken < count; ++taken) {
        std::size_t length = 0;
        decode_valid(utf8, pos, &length);
        pos += length;
    }
    return std::string(utf8.substr(0, pos));
}

// The lead byte's high bits tell the length and each later byte carries six bits: U+00E9 becomes
// C3 A9. `c` is written without a range check.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string encode(std::u32string_view chars) {
    std::string out;
    out.reserve(chars.size());
    for (char32_t c : chars) {
        append_utf8(out, c);
    }
    return out;
}

char32_t char_at(std::string_view text, std::size_t pos, std::size_t* length) {
    std::size_t len = 0;
    char32_t c = decode_valid(text, pos, &len);
    if (length != nullptr) {
        *length = len;
    }
    return c;
}

bool is_char_boundary(std::string_view text, std::size_t pos) {
    // Settles both ends before `text[pos]` is read; a position past the end is no boundary.
    if (pos == 0 || pos >= text.size()) {
        return pos <= text.size();
    }
    return (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80;
}

std::size_t floor_boundary(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) {
        return text.size();
    }
    while (pos > 0 && !is_char_boundary(text, pos)) {
        --pos;
    }
    return pos;
}

bool is_alphanumeric(char32_t c) {
    if (c < 0x80) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }
    auto cp = static_cast<UChar32>(c);
    // The numeric type takes in more than decimal digits: "½" counts too.
    return u_hasBinaryProperty(cp, UCHAR_ALPHABETIC) ||
           u_getIntPropertyValue(cp, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool is_white_space(char32_t c) {
    if (c < 0x80) {
        return c == ' ' || (c >= 0x09 && c <= 0x0D);
    }
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

void append_lower(std::u32string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(c >= 'A' && c <= 'Z' ? c + 32 : c);
        return;
    }
    // Without context or language, U+0130 is the only character whose full lower case differs
    // from the simple one (Unicode SpecialCasing.txt): it becomes i and a combining dot above.
    if (c == 0x0130) {
        out.push_back(U'i');
        out.push_back(U'\u0307');
        return;
    }
    out.push_back(static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))));
}

std::string lower(std::string_view utf8) {
    std::u32string lowered;
    lowered.reserve(utf8.size());
    for (char32_t c : decode(utf8)) {
        append_lower(lowered, c);
    }
    return encode(lowered);
}

namespace {

constexpr char32_t replacement_char = 0xFFFD;

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

} // namespace

// A failure moves one byte, not the whole bad sequence: a cut-off E2 82 gives two U+FFFD here,
// where decode() gives one. Character counts can thus differ between the two on ill-formed text.
char32_t next_char(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        ++at;
        return replacement_char;
    }
    if (at + length > text.size()) {
        ++at;
        return replacement_char;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[at + i]);
        if (!is_continuation(byte)) {
            ++at;
            return replacement_char;
        }
        value = (value << 6) | (byte & 0x3F);
    }
    // The lead byte does not settle everything: E0 80 80 has the right shape but yields 0, below
    // the 0x800 that three bytes must reach, and ED A0 80 yields the surrogate U+D800.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++at;
        return replacement_char;
    }
    at += length;
    return value;
}

char32_t char_before(std::string_view text, std::size_t at) {
    // Step back over at most three continuation bytes, then decode forward and check that the
    // character found really ends at `at`; otherwise the last byte stands alone.
    std::size_t start = at - 1;
    for (int i = 0; i < 3 && start > 0 && is_continuation(static_cast<unsigned char>(text[start])); ++i)
        --start;
    std::size_t end = start;
    const char32_t c = next_char(text, end);
    if (end == at)
        return c;
    // For 61 80 with `at` 2, the walk lands on 61, whose character ends at 1, so the stray 80 is
    // answered alone.
    const auto last = static_cast<unsigned char>(text[at - 1]);
    return last < 0x80 ? last : replacement_char;
}

bool is_control(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

std::string_view trim_ascii(std::string_view text) {
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
    };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Both ends decode whole characters, so U+00A0 and U+3000 are trimmed like a space. Blank text
// leaves `begin` at the size, which skips the second loop and gives an empty view.
std::string_view trim(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!is_white_space(next_char(text, next)))
            break;
        begin = next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const auto last = static_cast<unsigned char>(text[end - 1]);
        std::size_t start = end - 1;
        if (last >= 0x80) {
            // Finds the lead byte of the last character without passing `begin`: for C2 A0 it
            // steps from A0 to C2.
            while (start > begin && is_continuation(static_cast<unsigned char>(text[start])))
                --start;
        }
        std::size_t probe = start;
        const char32_t c = next_char(text, probe);
        // A character that does not end exactly at `end` has stray bytes after it; they are not
        // white space, so trimming stops.
        if (probe != end || !is_white_space(c))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string_view trim_end(std::string_view text) {
    const std::string_view trimmed = trim(text);
    // Needed for blank text: trim() then returns an empty view at the end, and the sum below would
    // keep the whole text.
    if (trimmed.empty())
        return {};
    // Works because trim() returns a view into `text`: for "  a " the offset is 2 and the size 1,
    // so three bytes stay.
    return text.substr(0, static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size());
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    // Without a branch the loop vectorises: long HTML bodies are lowered whole.
    for (char& c : out) {
        // The cast wraps bytes below 'A' to large values, so one comparison tests both ends. The
        // shift makes 32, the bit between the cases: 0x47 becomes 0x67.
        const bool upper = static_cast<unsigned char>(c - 'A') < 26;
        c = static_cast<char>(c | (upper << 5));
    }
    return out;
}

// Unlike prefix(), leaves ill-formed bytes as they are and copies nothing.
std::string_view first_chars(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t n = 0; n < count && at < text.size(); ++n)
        next_char(text, at);
    return text.substr(0, at);
}

// A sign or a space is refused like any other non-digit, and a length of 0 within the text gives
// 0. The sum has no overflow test, so fields must stay short: nine digits fit a 32-bit int.
std::optional<int> read_digits(std::string_view text, std::size_t at, std::size_t length) {
    if (at + length > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = at; i < at + length; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

} // namespace corvella::text
