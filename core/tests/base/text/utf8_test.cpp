/*
 * Holds to_valid_utf8 and is_valid_utf8 to each other: a text is valid exactly when the repair
 * leaves it unchanged, and repaired text is always expected to be valid. A second test moves
 * faults through runs of ASCII to exercise the check alone.
 */
#include "base/text/utf8.h"

#include <gtest/gtest.h>

namespace corvella::text {
namespace {

struct Case {
    const char* name;
    std::string input;
    std::string expected;
};

TEST(Utf8, ReplacesMaximalIllFormedSubparts) {
    // The UTF-8 form of U+FFFD, the replacement character.
    const std::string r = "\xEF\xBF\xBD";
    // A cut-off start of a possible character becomes one mark: E2 82 gives one. In ED A0 80 the
    // second byte can never follow the first, so each byte gets its own and the result is three.
    const Case cases[] = {
        {"ascii", "abc", "abc"},
        {"two-byte", "a\xC3\xA7\xC3\xA3o", "a\xC3\xA7\xC3\xA3o"},
        {"four-byte", "\xF0\x9F\x93\xA7", "\xF0\x9F\x93\xA7"},
        {"lone 0xFF", "Jo\xFFo", "Jo" + r + "o"},
        {"overlong slash", "\xC0\xAF", r + r},
        {"surrogate", "\xED\xA0\x80", r + r + r},
        {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"truncated three-byte at end", "x\xE2\x82", "x" + r},
        {"truncated then ascii", "\xE2\x82z", r + "z"},
        {"stray continuation", "\x80\x80", r + r},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_valid_utf8(c.input), c.expected) << c.name;
        EXPECT_EQ(is_valid_utf8(c.input), c.input == c.expected) << c.name;
        EXPECT_TRUE(is_valid_utf8(to_valid_utf8(c.input))) << c.name;
    }
}

// The check reads ASCII eight bytes at a time: a fault anywhere around those steps is still found.
TEST(Utf8, EveryFaultIsFoundWhereverItFallsInALongAsciiRun) {
    const std::string faults[] = {"\xFF", "\xC3", "\xE2\x82", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80"};
    for (std::size_t length : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 24u}) {
        // At the last position the fault ends the text, so a lead byte such as C3 is cut short by
        // the end instead of by a letter.
        for (std::size_t at = 0; at <= length; ++at) {
            std::string good = std::string(length, 'a');
            // A well-formed two-byte character must pass at the same places, or a check that
            // refused everything beyond ASCII would succeed.
            good.insert(at, "ç");
            EXPECT_TRUE(is_valid_utf8(good)) << length << " " << at;
            for (const auto& fault : faults) {
                std::string bad = std::string(length, 'a');
                bad.insert(at, fault);
                EXPECT_FALSE(is_valid_utf8(bad)) << length << " " << at;
            }
        }
        EXPECT_TRUE(is_valid_utf8(std::string(length, 'a')));
    }
}

} // namespace
} // namespace corvella::text
