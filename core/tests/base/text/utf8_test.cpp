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
    const std::string r = "\xEF\xBF\xBD";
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

} // namespace
} // namespace corvella::text
