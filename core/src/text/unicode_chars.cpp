#include "text/unicode_chars.h"

#include <unicode/uchar.h>

namespace corvella::text {

namespace {

constexpr char32_t replacement = 0xFFFD;

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

} // namespace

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
        return replacement;
    }
    if (at + length > text.size()) {
        ++at;
        return replacement;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[at + i]);
        if (!is_continuation(byte)) {
            ++at;
            return replacement;
        }
        value = (value << 6) | (byte & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++at;
        return replacement;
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
    const auto last = static_cast<unsigned char>(text[at - 1]);
    return last < 0x80 ? last : replacement;
}

bool is_white_space(char32_t c) {
    if (c < 0x80)
        return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool is_alphanumeric(char32_t c) {
    if (c < 0x80)
        return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    const auto cp = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC))
        return true;
    const auto type = u_charType(cp);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_control(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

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
            while (start > begin && is_continuation(static_cast<unsigned char>(text[start])))
                --start;
        }
        std::size_t probe = start;
        const char32_t c = next_char(text, probe);
        if (probe != end || !is_white_space(c))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string_view first_chars(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t n = 0; n < count && at < text.size(); ++n)
        next_char(text, at);
    return text.substr(0, at);
}

} // namespace corvella::text
