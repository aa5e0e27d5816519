#pragma once

#include <string>
#include <string_view>

// Small Unicode tools of the content module (ICU underneath). Inputs are valid UTF-8.
namespace corvella::connectors::gmail::content::unicode {

bool is_white_space(char32_t c);
// White space plus the invisible characters mail programs scatter in blank lines: zero-width space,
// zero-width non-joiner, combining grapheme joiner and the byte-order mark.
bool is_blank(char32_t c);

std::string_view trim_white(std::string_view text);
std::string_view trim_blank_start(std::string_view text);
std::string_view trim_blank_end(std::string_view text);

// Full Unicode lower-casing (root locale).
std::string to_lower(std::string_view text);

std::string lower_ascii(std::string_view text);

// The code point starting at `pos` and its length in bytes (U+FFFD and 1 for a broken sequence).
char32_t decode_at(std::string_view text, std::size_t pos, std::size_t& length);
// The code point ending just before `end` and its length in bytes.
char32_t decode_before(std::string_view text, std::size_t end, std::size_t& length);

} // namespace corvella::connectors::gmail::content::unicode
