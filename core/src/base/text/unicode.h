#pragma once

#include <charconv>
#include <cstddef>
#include <optional>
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

// Decodes the character that starts at byte `at` of `text` and moves `at` past it. Never fails: a
// byte that does not start a well-formed sequence is taken as one character, U+FFFD, so that a walk
// always moves forward. Precondition: at < text.size().
char32_t next_char(std::string_view text, std::size_t& at);

// The character that ends right before byte `at` (U+FFFD for a stray byte); `at` must be > 0.
char32_t char_before(std::string_view text, std::size_t at);

// C0 controls, DEL and C1 controls (general category Cc).
bool is_control(char32_t c);

// `text` without leading and trailing white space.
std::string_view trim(std::string_view text);

// `text` without leading and trailing ASCII white space (space, tab, CR, LF, FF, VT): the
// protocols' own white space, where Unicode spaces are part of the value.
std::string_view trim_ascii(std::string_view text);

// The value of one hexadecimal digit (either case), or -1.
int hex_digit_value(char c);

// `text` without trailing white space; leading white space stays.
std::string_view trim_end(std::string_view text);

// ASCII letters upper-cased; every other byte unchanged.
std::string ascii_upper(std::string_view text);

// ASCII letters lower-cased; every other byte unchanged.
std::string ascii_lower(std::string_view text);

// The first `count` characters of `text` (all of it when it is shorter), as a view into it.
std::string_view first_chars(std::string_view text, std::size_t count);

// The `length` ASCII digits at byte `at` of `text` as a number; nothing when they run past the end
// or one is not a digit. Fixed-width date fields ("2024-03-01T09:30:00") are read with this.
std::optional<int> read_digits(std::string_view text, std::size_t at, std::size_t length);

// ASCII digits with an optional leading "+", as an `Int`; nothing for an empty or signed-negative
// text, any other byte, or a value `Int` cannot hold.
template <typename Int> std::optional<Int> read_number(std::string_view s) {
    if (s.starts_with('+')) {
        s.remove_prefix(1);
    }
    if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    Int value{};
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace corvella::text
