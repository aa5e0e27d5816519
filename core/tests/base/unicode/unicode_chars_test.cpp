/*
 * Checks the character helpers that work on UTF-8 text: stepping forward and backward, classifying
 * code points, trimming, taking a prefix and changing ASCII case. Ill-formed bytes decode to
 * U+FFFD, while trimming leaves them as they are.
 */
#include "base/text/unicode.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace text = corvella::text;

namespace {

std::vector<char32_t> decode(std::string_view bytes) {
    std::vector<char32_t> out;
    // The loop has no step of its own: next_char moves `at` forward, and if it ever left it in
    // place this would not end.
    for (std::size_t at = 0; at < bytes.size();)
        out.push_back(text::next_char(bytes, at));
    return out;
}

} // namespace

TEST(UnicodeChars, DecodingAlwaysMovesForward) {
    const std::pair<std::string, std::vector<char32_t>> cases[] = {
        {"a\xC3\xA9\xE2\x80\xA2\xF0\x9F\x98\x80", {U'a', U'é', U'•', U'\U0001F600'}},
        {"\xC3", {0xFFFD}},                                     // cut short
        {"\xC0\xAF", {0xFFFD, 0xFFFD}},                         // overlong
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},             // surrogate
        {"\xE2\x28\xA1", {0xFFFD, U'(', 0xFFFD}},               // bad continuation
        {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}}, // above U+10FFFF
    };
    for (const auto& [bytes, chars] : cases)
        EXPECT_EQ(decode(bytes), chars) << bytes;

    const std::string mixed = "x\xC3\xA9\x80";
    // The second argument is a byte offset, and the character that ends there is returned. "é"
    // fills bytes 1 and 2, and the stray byte 3 reads as U+FFFD.
    EXPECT_EQ(text::char_before(mixed, 3), U'é');
    EXPECT_EQ(text::char_before(mixed, 4), 0xFFFDu);
    EXPECT_EQ(text::char_before(mixed, 1), U'x');
}

TEST(UnicodeChars, ClassesAndTrimming) {
    EXPECT_TRUE(text::is_white_space(U'\u00A0'));
    EXPECT_TRUE(text::is_white_space(U'\u3000'));
    EXPECT_FALSE(text::is_white_space(U'\u200B')); // zero-width space is not White_Space
    EXPECT_TRUE(text::is_alphanumeric(U'ç'));
    EXPECT_TRUE(text::is_alphanumeric(U'\u0663')); // Arabic-Indic three
    EXPECT_TRUE(text::is_alphanumeric(U'\u00BD')); // vulgar fraction one half (No)
    EXPECT_FALSE(text::is_alphanumeric(U'_'));
    EXPECT_TRUE(text::is_control(U'\r'));
    EXPECT_TRUE(text::is_control(U'\u0085'));
    EXPECT_FALSE(text::is_control(U' '));

    // No-break and em spaces are trimmed like ASCII ones; the space inside stays.
    EXPECT_EQ(text::trim("\u00A0 \t x y \r\n\u2003"), "x y");
    EXPECT_EQ(text::trim("   "), "");
    EXPECT_EQ(text::trim("\xC3"), "\xC3");
    // The count is in characters, not bytes: these three take five bytes. A count beyond the end
    // gives the whole text.
    EXPECT_EQ(text::first_chars("ação!", 3), "açã");
    EXPECT_EQ(text::first_chars("ab", 5), "ab");
    // Only ASCII letters change, so the bytes of "ç" and "ã" stay as they are.
    EXPECT_EQ(text::ascii_upper("mailto:çãx"), "MAILTO:çãX");
    EXPECT_EQ(text::ascii_lower("MAILTO:ÇÃX"), "mailto:ÇÃx");
}
