/*
 * Checks the JSON writer on its own, through to_text for single values and through Writer for
 * objects built member by member. The cases cover escaping, the repair of invalid UTF-8, the
 * handling of numbers and empty values, and the effect of reserving space. Parts of the output are
 * also parsed with nlohmann::json as an independent reader.
 */
#include "base/json/writer.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

// A namespace of its own: the suite's files compile together and name their helpers alike.
namespace corvella::json::writer_cases {
namespace {

struct EscapeCase {
    std::string text;
    std::string written;
};

TEST(JsonWriter, EscapesExactlyTheCharactersThatMustBeEscaped) {
    using namespace std::string_literals;
    // The NUL case needs the s suffix: without it the string would be built from a pointer and end
    // before the first byte.
    const std::vector<EscapeCase> cases = {
        {"plain", "\"plain\""},
        {"", "\"\""},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {"\x01", R"("\u0001")"},
        {"\x1f", R"("\u001f")"},
        {"\x0b", R"("\u000b")"},
        {"\0x"s, R"("\u0000x")"},
        {"a/b\x7f", "\"a/b\x7f\""},                                     // solidus and DEL stay as they are
        {"é ✓ 😀", "\"é ✓ 😀\""},                                         // beyond ASCII: raw UTF-8
        {"\xe2\x80\xa8|\xe2\x80\xa9", "\"\xe2\x80\xa8|\xe2\x80\xa9\""}, // U+2028 and U+2029 raw
    };
    for (const auto& c : cases)
        EXPECT_EQ(to_text(c.text), c.written) << c.written;
}

TEST(JsonWriter, ReplacesBytesThatAreNotUtf8InsteadOfFailing) {
    EXPECT_EQ(to_text(std::string("caf\xe9 ok")), "\"caf\xef\xbf\xbd ok\"");
    // A lead byte at the very end of the text has no continuation to read, yet it still gives one
    // replacement.
    EXPECT_EQ(to_text(std::string("\xc3")), "\"\xef\xbf\xbd\"");
    // These three bytes would encode the surrogate U+D800, which UTF-8 forbids. Each byte is
    // replaced separately, and the newline after them is still escaped.
    EXPECT_EQ(to_text(std::string("\xed\xa0\x80\n")), "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\\n\"");
    // The repaired text is valid JSON that a strict reader accepts.
    auto text = to_text(std::vector<std::string>{"ok", "bad \xff byte"});
    EXPECT_EQ(nlohmann::json::parse(text), (nlohmann::json{"ok", "bad \xef\xbf\xbd byte"}));
}

TEST(JsonWriter, WritesCompactValuesWithMembersInWrittenOrder) {
    Writer w;
    w.object([&] {
        w.member("zeta", std::uint64_t{0});
        w.member("alpha", std::optional<std::string>());
        w.member("list", std::vector<std::string>{});
        w.member("flags", std::vector<bool>{true, false});
        w.member("max", std::numeric_limits<std::uint64_t>::max());
        // Bytes must come out as numbers, although std::uint8_t is usually a character type.
        w.member("byte", std::vector<std::uint8_t>{1, 3});
        w.member("score", 0.25);
        w.member("nan", std::nan(""));
        // A filled optional does not shield an infinite value: it becomes null like the bare NaN
        // above.
        w.member("inf", std::optional<double>(INFINITY));
        // key writes only the name, and the object call that follows supplies its value.
        w.key("nested");
        w.object([&] { w.member("k", "v"); });
    });
    EXPECT_EQ(w.text(), R"({"zeta":0,"alpha":null,"list":[],"flags":[true,false],"max":18446744073709551615,)"
                        R"("byte":[1,3],"score":0.25,"nan":null,"inf":null,"nested":{"k":"v"}})");
}

TEST(JsonWriter, RoomReservedAnywhereChangesNothingWritten) {
    auto write_with = [](std::optional<std::size_t> room) {
        Writer w;
        if (room)
            w.reserve(*room);
        w.begin_object();
        w.member("a", std::string("um"));
        if (room)
            w.reserve(*room); // after a member: the next one still gets its comma
        w.member("b", std::vector<bool>{true, false});
        w.end_object();
        return w.take();
    };
    const std::string plain = write_with(std::nullopt);
    EXPECT_EQ(plain, R"({"a":"um","b":[true,false]})");
    // The text is 27 characters long, so the sizes cover no room, too little room and far more
    // than needed.
    for (std::size_t room : {std::size_t{0}, std::size_t{3}, std::size_t{1} << 20})
        EXPECT_EQ(write_with(room), plain) << room;
}

} // namespace
} // namespace corvella::json::writer_cases
