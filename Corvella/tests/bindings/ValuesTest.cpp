// The byte layout of every value that crosses the engine interface, read and written without an
// engine.

#include "bindings/Values.h"

#include <gtest/gtest.h>

using namespace corvella::ffi;
using Bytes = std::vector<std::uint8_t>;
using Case = InterfaceError::Case;

namespace {

// Taking ints lets the vectors write values such as 0xFF without a cast. The tail adds text byte
// for byte: bytes({0, 0, 0, 3}, "xyz") gives seven bytes.
Bytes bytes(std::initializer_list<int> head, std::string_view tail = {}) {
    Bytes out;
    for (int b : head)
        out.push_back(static_cast<std::uint8_t>(b));
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// Selects the read function for a vector, and with it which of the expected values counts.
enum class Kind { optionalText, textReply, engineError };

// One row of the table. Only the value that belongs to the kind is compared and the others stay at
// their defaults. When failure is set, no value is compared at all.
struct Vector {
    const char* name;
    Kind kind;
    Bytes bytes;
    // The value the bytes read as, or the failure they give.
    std::optional<std::string> optionalText;
    TextReply reply;
    EngineError error;
    std::optional<Case> failure;
};

// Counts and enum tags take four bytes, the highest first. A text is its count and then its bytes;
// an optional is one byte, 0 or 1, and after a 1 the text. So "restored" is 1, then 0 0 0 8, then
// eight letters, and a reply is one text followed by two optionals.
std::vector<Vector> vectors() {
    // Texts with zero bytes inside are given with their length, since a plain literal would end at
    // the first zero. The 17 of the generated reply is 9 for "available", 1 for the tag, 4 for the
    // count, 2 for "oi" and 1 for the absent last optional. In the failures, FF FF FF FE is -2 as
    // a signed count, and the reply with a byte more has one zero left after both optionals.
    return {
        {"absent text", Kind::optionalText, bytes({0}), std::nullopt, {}, {}, {}},
        {"restored", Kind::optionalText, bytes({1, 0, 0, 0, 8}, "restored"), "restored", {}, {}, {}},
        {"empty text", Kind::optionalText, bytes({1, 0, 0, 0, 0}), "", {}, {}, {}},
        {"available reply",
         Kind::textReply,
         bytes({0, 0, 0, 9}, std::string("available\0\0", 11)),
         {},
         {"available", std::nullopt, std::nullopt},
         {},
         {}},
        {"unavailable reply",
         Kind::textReply,
         bytes({0, 0, 0, 11}, std::string("unavailable\0\0", 13)),
         {},
         {"unavailable", std::nullopt, std::nullopt},
         {},
         {}},
        {"generated reply",
         Kind::textReply,
         bytes({0, 0, 0, 9}, std::string("available\x01\0\0\0\x02oi\x00", 17)),
         {},
         {"available", "oi", std::nullopt},
         {},
         {}},
        {"Busy", Kind::engineError, bytes({0, 0, 0, 1}), {}, {}, EngineError::busy(), {}},
        {"FutureData", Kind::engineError, bytes({0, 0, 0, 2}), {}, {}, EngineError::futureData(), {}},
        {"too_late",
         Kind::engineError,
         bytes({0, 0, 0, 6, 0, 0, 0, 8}, "too_late"),
         {},
         {},
         EngineError::command("too_late"),
         {}},
        {"unknown command",
         Kind::engineError,
         bytes({0, 0, 0, 4, 0, 0, 0, 3}, "xyz"),
         {},
         {},
         EngineError::unknownCommand("xyz"),
         {}},
        // Failures
        {"tag 7", Kind::engineError, bytes({0, 0, 0, 7}), {}, {}, {}, Case::unexpectedEnumCase},
        {"tag 0", Kind::engineError, bytes({0, 0, 0, 0}), {}, {}, {}, Case::unexpectedEnumCase},
        {"optional tag 2",
         Kind::optionalText,
         bytes({2, 0, 0, 0, 0}),
         {},
         {},
         {},
         Case::unexpectedOptionalTag},
        {"reply with a byte more",
         Kind::textReply,
         bytes({0, 0, 0, 1}, std::string("a\0\0\0", 4)),
         {},
         {},
         {},
         Case::incompleteData},
        {"ends inside a text",
         Kind::optionalText,
         bytes({1, 0, 0, 0, 8}, "resto"),
         {},
         {},
         {},
         Case::bufferOverflow},
        {"ends inside a count",
         Kind::engineError,
         bytes({0, 0, 0, 6, 0, 0}),
         {},
         {},
         {},
         Case::bufferOverflow},
        {"negative count",
         Kind::optionalText,
         bytes({1, 0xFF, 0xFF, 0xFF, 0xFE}, "ab"),
         {},
         {},
         {},
         Case::bufferOverflow},
        {"empty buffer", Kind::engineError, bytes({}), {}, {}, {}, Case::bufferOverflow},
    };
}

} // namespace

TEST(Values, ByteVectorsReadAndWriteAsTheLayoutSays) {
    for (const Vector& v : vectors()) {
        // Adds the name of the vector to a failure message, which would otherwise show only a line
        // shared by many vectors.
        SCOPED_TRACE(v.name);
        switch (v.kind) {
        case Kind::optionalText: {
            auto read = readWholeOptionalText(v.bytes);
            if (v.failure) {
                // An ASSERT leaves the whole test, so the vectors after a failing one are not run.
                ASSERT_FALSE(read);
                EXPECT_EQ(read.error().kind, *v.failure);
            } else {
                // Tests whether the read succeeded, not whether there is a text: an absent text
                // passes here and then compares equal to nullopt.
                ASSERT_TRUE(read);
                EXPECT_EQ(*read, v.optionalText);
                // Writing the value back must give the very bytes it came from, which ties the
                // writer to the same layout as the reader.
                EXPECT_EQ(serialise(*read), v.bytes);
            }
            break;
        }
        case Kind::textReply: {
            auto read = readWholeTextReply(v.bytes);
            if (v.failure) {
                ASSERT_FALSE(read);
                // Comparing the kind, not just the failure, keeps bytes left over (incompleteData)
                // apart from bytes that run out (bufferOverflow).
                EXPECT_EQ(read.error().kind, *v.failure);
            } else {
                ASSERT_TRUE(read);
                EXPECT_EQ(*read, v.reply);
                EXPECT_EQ(serialise(*read), v.bytes);
            }
            break;
        }
        case Kind::engineError: {
            auto read = readWholeEngineError(v.bytes);
            if (v.failure) {
                ASSERT_FALSE(read);
                EXPECT_EQ(read.error().kind, *v.failure);
            } else {
                ASSERT_TRUE(read);
                EXPECT_EQ(*read, v.error);
                EXPECT_EQ(serialise(*read), v.bytes);
            }
            break;
        }
        }
    }
}

TEST(Values, InterfaceErrorsDescribeThemselves) {
    const std::pair<Case, const char*> table[] = {
        {Case::bufferOverflow, "Reading the requested value would read past the end of the buffer"},
        {Case::incompleteData, "The buffer still has data after lifting its containing value"},
        {Case::unexpectedOptionalTag, "Unexpected optional tag; should be 0 or 1"},
        {Case::unexpectedEnumCase, "Raw enum value doesn't match any cases"},
        {Case::unexpectedNullPointer, "Raw pointer value was null"},
        {Case::unexpectedCallStatusCode, "Unexpected call status code"},
        {Case::unexpectedCallError, "CALL_ERROR but no errorClass specified"},
        {Case::unexpectedStaleHandle, "The object in the handle map has been dropped already"},
    };
    for (auto [kind, text] : table) {
        const auto error = InterfaceError::of(kind);
        EXPECT_EQ(error.description(), text);
        // Cases made by of() carry no text of their own, so their short form is the bare case
        // name. The panic below carries one and shows it in quotes.
        EXPECT_EQ(error.shortForm(), error.caseName());
    }
    const auto panic = InterfaceError::enginePanic("disco \"cheio\"\n");
    EXPECT_EQ(panic.description(), "disco \"cheio\"\n");
    // The description gives the panic text as it is; the short form escapes it. The newline is one
    // character there and a backslash with an n here.
    EXPECT_EQ(panic.shortForm(), R"~(enginePanic("disco \"cheio\"\n"))~");
    EXPECT_EQ(InterfaceError::of(Case::unexpectedStaleHandle).shortForm(), "unexpectedStaleHandle");
}

TEST(Values, EngineErrorsHaveAShortFormAndADescription) {
    // The description is the short form with the type's full name in front. A case without a
    // value, such as Busy, has no brackets.
    EXPECT_EQ(EngineError::command("too_late").shortForm(), R"~(Command(code: "too_late"))~");
    EXPECT_EQ(EngineError::command("too_late").description(),
              R"~(Corvella.EngineError.Command(code: "too_late"))~");
    EXPECT_EQ(EngineError::busy().shortForm(), "Busy");
    EXPECT_EQ(EngineError::futureData().shortForm(), "FutureData");
    EXPECT_EQ(EngineError::dataUnavailable("Not a directory (os error 20)").shortForm(),
              R"~(DataUnavailable(message: "Not a directory (os error 20)"))~");
    EXPECT_EQ(EngineError::unknownCommand("a\\b\"c\x01").shortForm(),
              R"~(UnknownCommand(name: "a\\b\"c\u{1}"))~");
    EXPECT_EQ(EngineError::invalidArguments("x").shortForm(), R"~(InvalidArguments(message: "x"))~");
}

TEST(Values, InvalidUtf8IsReplacedNotRefused) {
    // The number of replacement characters matters. E2 82 is the start of a valid sequence and
    // counts as one error, while ED A0 80 gives three, because A0 may not follow ED and each byte
    // then stands alone. Some literals are split because a letter b right after \xFF would be read
    // as another hex digit.
    const std::pair<std::string, std::string> table[] = {
        {"olá", "olá"},
        {"a\xFF"
         "b",
         "a\uFFFD"
         "b"},
        {"\xC3", "\uFFFD"}, // a sequence cut short at the end
        {"\xE2\x82"
         "x",
         "\uFFFDx"},                            // one replacement for the maximal subpart
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"}, // surrogates are not UTF-8
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xC0\xAF", "\uFFFD\uFFFD"}, // overlong
    };
    for (const auto& [in, out] : table)
        EXPECT_EQ(repairUtf8(in), out);
    // Long texts are read in words of eight bytes: a bad or a multi-byte sequence is found at every
    // offset of a word, and the runs around it are kept whole.
    for (std::size_t at = 0; at < 24; ++at)
        for (const auto& [in, out] : table) {
            // Offsets 0 to 23 move the sequence through three whole words. The 19 letters behind
            // it make two words and a rest of three, so the reading continues past the repair.
            const std::string before(at, 'a');
            const std::string after(19, 'z');
            EXPECT_EQ(repairUtf8(before + in + after), before + out + after) << at << ": " << in;
            // Here the text ends right at the sequence, and two of them stand side by side: C3 C3
            // must give two replacements, not one.
            EXPECT_EQ(repairUtf8(before + in + in), before + out + out) << at << ": " << in;
        }
    // The count of 3 is that of the bytes received. The repaired text is longer, five bytes, as
    // U+FFFD takes three in UTF-8, so the repair must come after the count is used.
    const auto read = readWholeOptionalText(bytes({1, 0, 0, 0, 3}, "a\xFF"
                                                                   "b"));
    ASSERT_TRUE(read);
    EXPECT_EQ(**read, "a\uFFFD"
                      "b");
}
