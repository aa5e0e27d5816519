/*
 * Checks a decoder that keeps three outcomes apart: a list of addresses, possibly empty; a JSON
 * null, which decodes but carries no list; and malformed or wrongly typed text, which gives no
 * result.
 */
#include "model/session/BlockedSenders.h"

#include <gtest/gtest.h>

using namespace corvella::app;

TEST(BlockedList, DecodesStrictly) {
    EXPECT_EQ(decodeBlockedList(R"(["a@x.com","b@y.com"])")->addresses,
              (QStringList{QStringLiteral("a@x.com"), QStringLiteral("b@y.com")}));
    EXPECT_EQ(decodeBlockedList("[]")->addresses, QStringList{});
    ASSERT_TRUE(decodeBlockedList(" null "));
    EXPECT_FALSE(decodeBlockedList("null")->addresses);
    for (const char* bad : {"", "{}", R"(["a", 1])", R"("a@x.com")", "[null]", "[", "nul"})
        EXPECT_FALSE(decodeBlockedList(bad)) << bad;
}
