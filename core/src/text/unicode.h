#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Character-level helpers shared by the text readers (alerts, deadlines, sign-in codes, lookalikes).
// Classes follow the Unicode character database through ICU; the ASCII fast paths give the same answers.
namespace corvella::text {

// The code points of `utf8`; ill-formed sequences become U+FFFD (see to_valid_utf8).
std::u32string decode(std::string_view utf8);

// The first `count` characters of `utf8` (ill-formed sequences repaired first).
std::string prefix(std::string_view utf8, std::size_t count);

// Appends the UTF-8 form of `c`.
void append_utf8(std::string& out, char32_t c);
std::string encode(std::u32string_view chars);

// The character that starts at byte `pos` of valid UTF-8 `text`; `length` receives its byte count.
char32_t char_at(std::string_view text, std::size_t pos, std::size_t* length = nullptr);

// True when `pos` is 0, the text length, or the first byte of a character.
bool is_char_boundary(std::string_view text, std::size_t pos);

// `pos` clamped to the text length, then moved back to the nearest character boundary.
std::size_t floor_boundary(std::string_view text, std::size_t pos);

// ASCII letters and digits, and every character with the Alphabetic or Numeric property.
bool is_alphanumeric(char32_t c);

// The White_Space property.
bool is_white_space(char32_t c);

// Appends the full lower-case mapping of `c`, taken without context (U+0130 gives two characters).
void append_lower(std::u32string& out, char32_t c);

// Every character of `utf8` replaced by its full lower-case mapping.
std::string lower(std::string_view utf8);

} // namespace corvella::text
