// The strict one-value reader and the compact sorted writer behind every line corvella-mcp reads
// and writes.
#include "json_line.h"

#include <gtest/gtest.h>
#include <string>

namespace corvella_mcp::json_line {
namespace {

std::string nested_objects(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) {
        text += R"({"a":)";
    }
    text += "1";
    text.append(depth, '}');
    return text;
}

TEST(JsonLine, ReadsExactlyOneValue) {
    struct Case {
        std::string text;
        bool accepted;
    };
    const Case cases[] = {
        {" \t\r\n{}\r\n ", true},
        {"", false},
        {" \t", false},
        {"{} x", false},
        {"1 2", false},
        {"\v{}", false},           // not JSON whitespace
        {"\xEF\xBB\xBF{}", false}, // a byte order mark is not whitespace either
        {" \xEF\xBB\xBF{}", false},
        {std::string("{}\0x", 4), false}, // nlohmann alone would stop reading at the NUL
        {std::string("{}\0", 3), false},
        {std::string("\"a\0\"", 4), false},
        {"/* c */ {}", false}, // comments are not JSON
        {R"({"a":1,})", false},
        {"1e400", false}, // beyond double
        {R"("\ud83d\ude00")", true},
        {R"("\ud83d")", false},                // lone surrogate
        {"\"\xED\xA0\x80\"", false},           // a surrogate written in UTF-8
        {"\"\xC0\xAF\"", false},               // overlong form
        {"\"tab\tinside\"", false},            // raw control character
        {nested_objects(max_depth - 1), true}, // the innermost value is not a container
        {nested_objects(max_depth), true},
        {nested_objects(max_depth + 1), false},
        {std::string(max_depth, '[') + std::string(max_depth, ']'), true},
        {std::string(max_depth + 1, '[') + std::string(max_depth + 1, ']'), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse(c.text).has_value(), c.accepted) << testing::PrintToString(c.text.substr(0, 40));
    }
}

TEST(JsonLine, RepeatedKeyKeepsTheLastValue) {
    EXPECT_EQ(parse(R"({"a":1,"a":[2]})"), nlohmann::json::parse(R"({"a":[2]})"));
}

TEST(JsonLine, WritesCompactlyWithKeysInByteOrder) {
    const auto value =
        parse(R"( { "b" : [ 1 , { "é" : null, "Z" : true, "a" : "\u00e9\n" } ], "B" : 1.5, "a" : -3 } )");
    ASSERT_TRUE(value);
    EXPECT_EQ(write(*value), "{\"B\":1.5,\"a\":-3,\"b\":[1,{\"Z\":true,\"a\":\"é\\n\",\"é\":null}]}");
}

} // namespace
} // namespace corvella_mcp::json_line
