/*
 * Trims and lower-cases UTF-8 text, with ICU supplying the character properties. Trimming decodes
 * one code point at a time from either end, tests it with a predicate and returns a view into the
 * caller's text, so that text must outlive the result.
 */
#include "connectors/gmail/content/unicode.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace corvella::connectors::gmail::content::unicode {

bool is_white_space(char32_t c) {
    return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0;
}

bool is_blank(char32_t c) {
    return is_white_space(c) || c == 0x200B || c == 0x200C || c == 0x034F || c == 0xFEFF;
}

// Requires pos < text.size(), because U8_NEXT reads the first byte unchecked. For "é" (C3 A9) at
// 0, i moves to 2 and length becomes 2.
char32_t decode_at(std::string_view text, std::size_t pos, std::size_t& length) {
    int32_t i = static_cast<int32_t>(pos);
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
    length = static_cast<std::size_t>(i) - pos;
    return c < 0 ? 0xFFFD : static_cast<char32_t>(c);
}

// Requires end > 0, because U8_PREV steps back before it checks the start.
char32_t decode_before(std::string_view text, std::size_t end, std::size_t& length) {
    int32_t i = static_cast<int32_t>(end);
    UChar32 c = 0;
    U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), 0, i, c);
    length = end - static_cast<std::size_t>(i);
    return c < 0 ? 0xFFFD : static_cast<char32_t>(c);
}

namespace {

template <typename Pred> std::string_view trim_start(std::string_view text, Pred pred) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t length = 0;
        if (!pred(decode_at(text, pos, length))) {
            break;
        }
        // Each decode consumes at least one byte, so the loop ends.
        pos += length;
    }
    return text.substr(pos);
}

template <typename Pred> std::string_view trim_end(std::string_view text, Pred pred) {
    std::size_t end = text.size();
    while (end > 0) {
        std::size_t length = 0;
        if (!pred(decode_before(text, end, length))) {
            break;
        }
        end -= length;
    }
    return text.substr(0, end);
}

} // namespace

std::string_view trim_white(std::string_view text) {
    return trim_end(trim_start(text, is_white_space), is_white_space);
}
std::string_view trim_blank_start(std::string_view text) {
    return trim_start(text, is_blank);
}
std::string_view trim_blank_end(std::string_view text) {
    return trim_end(text, is_blank);
}

std::string to_lower(std::string_view text) {
    icu::UnicodeString wide =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The root locale keeps the result independent of the user's language: "I" becomes "i" even on
    // a Turkish system.
    wide.toLower(icu::Locale::getRoot());
    std::string out;
    wide.toUTF8String(out);
    return out;
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (auto& c : out) {
        // Bytes of multi-byte UTF-8 characters lie outside A to Z, so they stay intact.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

} // namespace corvella::connectors::gmail::content::unicode
