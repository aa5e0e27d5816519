#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Character-level helpers for texts that are walked one Unicode scalar value at a time (composer
// markup, iCalendar values). They never fail: a byte that does not start a well-formed UTF-8
// sequence is taken as one character, U+FFFD, so that a walk always moves forward.
namespace corvella::text {

// Decodes the character that starts at byte `at` of `text` and moves `at` past it.
// Precondition: at < text.size().
char32_t next_char(std::string_view text, std::size_t& at);

// The character that ends right before byte `at` (U+FFFD for a stray byte); `at` must be > 0.
char32_t char_before(std::string_view text, std::size_t at);

// Unicode White_Space property (the set that trims and splits "white space").
bool is_white_space(char32_t c);

// Alphabetic or numeric (Nd, Nl, No) in any script.
bool is_alphanumeric(char32_t c);

// C0 controls, DEL and C1 controls (general category Cc).
bool is_control(char32_t c);

// `text` without leading and trailing white space.
std::string_view trim(std::string_view text);

// ASCII letters upper-cased; every other byte unchanged.
std::string ascii_upper(std::string_view text);

// The first `count` characters of `text` (all of it when it is shorter).
std::string_view first_chars(std::string_view text, std::size_t count);

} // namespace corvella::text
