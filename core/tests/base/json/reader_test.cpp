/*
 * Feeds literal texts to read_value and checks either the value it returns or the exact message
 * and position of its error. The default rules come first: what is accepted, how each fault is
 * worded, and how deep nesting may go. ReadOptions then tightens the treatment of repeated keys,
 * for a whole read or for chosen names. No state passes between the tests.
 */
#include "base/json/reader.h"

#include <gtest/gtest.h>

using corvella::json::read_value;
using corvella::json::ReadOptions;

namespace {

// For example, two levels of brackets give "[[]]". With braces this is not valid JSON beyond one
// level, since an object needs a key before its value.
std::string nested(std::size_t levels, char open, char close) {
    return std::string(levels, open) + std::string(levels, close);
}

} // namespace

TEST(JsonReader, ReadsAnyValueWithSurroundingBlanks) {
    struct Case {
        const char* text;
        nlohmann::json expected;
    };
    // A surrogate pair of escapes becomes one four-byte character, the largest unsigned 64-bit
    // number stays an exact integer, and by default the last of two equal keys wins.
    const Case cases[] = {
        {" {\"a\": [1, -2, 3.5, true, false, null]}\r\n", {{"a", {1, -2, 3.5, true, false, nullptr}}}},
        {"[]", nlohmann::json::array()},
        {"\"x\\u00e9\\ud83d\\ude00\\n\"", "x\xc3\xa9\xf0\x9f\x98\x80\n"},
        {"18446744073709551615", 18446744073709551615ull},
        {"{\"k\": 1, \"k\": 2}", {{"k", 2}}},
    };
    for (const auto& c : cases) {
        auto value = read_value(c.text);
        ASSERT_TRUE(value) << c.text << ": " << value.error().message;
        EXPECT_EQ(*value, c.expected) << c.text;
    }
}

TEST(JsonReader, FaultsNameWhatAndWhere) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Lines and columns count from 1 and a line break starts the columns again. The position is
    // that of the offending character, or of the last one read when the text ends early: "[1,"
    // ends at column 3.
    const Case cases[] = {
        {"{", "EOF while parsing an object at line 1 column 1"},
        {"[1,", "EOF while parsing a value at line 1 column 3"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"{}x", "trailing characters at line 1 column 3"},
        {"{\n  \"a\" 1}", "expected `:` at line 2 column 7"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\":1 \"b\"}", "expected `,` or `}` at line 1 column 8"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"x", "expected value at line 1 column 1"},
        {"01", "invalid number at line 1 column 2"},
        {"\"\\q\"", "invalid escape at line 1 column 3"},
        {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
    };
    for (const auto& c : cases) {
        auto value = read_value(c.text);
        ASSERT_FALSE(value) << c.text;
        EXPECT_EQ(value.error().message, c.message) << c.text;
    }
}

TEST(JsonReader, NestingStopsAt127Levels) {
    for (auto [open, close] : {std::pair{'[', ']'}, std::pair{'{', '}'}}) {
        std::string ok = open == '[' ? nested(127, '[', ']') : "";
        if (open == '{') {
            // {"a":{"a":...{}...}}
            for (int i = 0; i < 126; ++i)
                ok += "{\"a\":";
            ok += "{}" + std::string(126, '}');
        }
        EXPECT_TRUE(read_value(ok)) << open;
    }
    EXPECT_TRUE(read_value(nested(127, '[', ']')));
    auto too_deep = read_value(nested(128, '[', ']'));
    ASSERT_FALSE(too_deep);
    // Column 128 is the opening bracket one level too deep, so the reader stops there without
    // looking at the closing ones.
    EXPECT_EQ(too_deep.error().message, "recursion limit exceeded at line 1 column 128");
    // Deep hostile text fails without exhausting the stack.
    EXPECT_FALSE(read_value(nested(1'000'000, '[', ']')));
}

TEST(JsonReader, DuplicateKeysCanBeRefused) {
    ReadOptions strict;
    strict.refuse_duplicate_keys = true;
    auto value = read_value("{\"a\":\"1\",\"a\":\"2\"}", strict);
    ASSERT_FALSE(value);
    // Column 16 is the closing quote of the second value; the repeated key itself ends at column
    // 12.
    EXPECT_EQ(value.error().message, "duplicate field `a` at line 1 column 16");

    ReadOptions some;
    // Only the listed names are refused. "b" may repeat, with the last value kept, and so may "a"
    // inside the nested object "c": the list applies to the outer object alone.
    some.refused_duplicates = {"a"};
    EXPECT_FALSE(read_value("{\"a\":1,\"b\":2,\"a\":3}", some));
    auto others = read_value("{\"a\":1,\"b\":2,\"b\":3,\"c\":{\"a\":1,\"a\":2}}", some);
    ASSERT_TRUE(others);
    EXPECT_EQ((*others)["b"], 3);
}
