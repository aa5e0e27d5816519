/*
 * Feeds short JSON texts to the reader and checks either the value that comes out or the place and
 * wording of the failure. A text is parsed first and then handed to a callback that reads the
 * values, so a syntax fault has an empty path and an offset in its message, while a wrong type met
 * by the callback carries the path to the value. The last part gives the parser a matcher for
 * known texts and checks which array elements come back as a number instead of as parsed JSON.
 */
#include "model/session/JsonReader.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <string>

using namespace corvella::app;
using namespace corvella::app::json;

namespace {

// Reads the text under the root's key "k". The view takes its length from the terminating zero, so
// a reply given here cannot contain a zero byte.
Decoded<QString> textOf(const char* reply) {
    return decodeReply(QByteArrayView(reply), [](const Value& v) { return v.object().text("k"); });
}

// The raw literals pass their backslashes on to the parser. The surrogate pair d83d de00 joins to
// U+1F600, while half a pair alone, or a byte that is not UTF-8, becomes U+FFFD and does not fail
// the reply. An escaped key equals its plain spelling, 006b being "k", and of two equal keys the
// last one counts.
TEST(JsonReader, StringEscapesAndUnicode) {
    const struct {
        const char* json;
        QString expected;
    } cases[] = {
        {R"({"k":"plain"})", QStringLiteral("plain")},
        {R"({"k":"aspas \" barra \\ / \/ \b\f\n\r\t"})", QStringLiteral("aspas \" barra \\ / / \b\f\n\r\t")},
        {R"({"k":"\u00e7\u00E3o"})", QStringLiteral("ção")},
        {R"({"k":"ação"})", QStringLiteral("ação")},
        {R"({"k":"\ud83d\ude00 ok"})", QStringLiteral("😀 ok")},
        {R"({"k":"\ud83d sozinho"})", QStringLiteral("\uFFFD sozinho")},
        {R"({"k":"\ude00"})", QStringLiteral("\uFFFD")},
        {R"({"\u006b":"escaped key"})", QStringLiteral("escaped key")},
        {"{\"k\":\"invalid \xff byte\"}", QStringLiteral("invalid \uFFFD byte")},
        {R"({"k":"first","k":"last"})", QStringLiteral("last")},
        {R"(  {"x":1,"k":"spaces"}  )", QStringLiteral("spaces")},
    };
    for (const auto& c : cases) {
        const auto decoded = textOf(c.json);
        // Stops at the first refused reply, since the next line reads the value.
        ASSERT_TRUE(decoded) << c.json << ": " << decoded.error().describe().toStdString();
        EXPECT_EQ(*decoded, c.expected) << c.json;
    }
}

// Covers lookup in an object with many members, where a key may be first, last, repeated or
// absent.
TEST(JsonReader, LargeObjectsFindEveryKey) {
    std::string reply = "{";
    for (int i = 0; i < 300; ++i)
        reply += (i ? ",\"key" : "\"key") + std::to_string(i) + "\":" + std::to_string(i);
    // Repeats key7 after all the others, so its first value, 7, has to give way to -7.
    reply += ",\"key7\":-7}";
    const auto sum =
        decodeReply(QByteArrayView(reply.data(), static_cast<qsizetype>(reply.size())), [](const Value& v) {
            const Object o = v.object();
            qint64 total = 0;
            for (int i = 0; i < 300; ++i) {
                const std::string key = "key" + std::to_string(i);
                total += o.integer(key.c_str());
            }
            // The keys end at key299. An absent optional key gives no value and does not make the
            // decoding fail.
            EXPECT_FALSE(o.optInteger("key300"));
            return total;
        });
    ASSERT_TRUE(sum) << sum.error().describe().toStdString();
    // The numbers 0 to 299 add up to 44850. Taking out the first 7 and adding -7 leaves 44836; a
    // reader that kept the first key7 would give 44850.
    EXPECT_EQ(*sum, 299 * 300 / 2 - 7 - 7); // the later "key7" wins
}

TEST(JsonReader, MalformedTextIsRefusedWithItsOffset) {
    // The texts cover input with no value, unfinished or wrongly separated containers, numbers
    // outside the JSON grammar, misspelled literals, bad strings and text after the end of the
    // root. In the "tab" case the C++ escape puts a real tab byte into the JSON string, while the
    // doubled backslashes of the next two reach the parser as escapes.
    for (const char* text : {"",
                             "   ",
                             "{",
                             "{\"k\":}",
                             "{\"k\":\"a\",}",
                             "[1,]",
                             "[01]",
                             "[1.]",
                             "[.5]",
                             "[+1]",
                             "[1e]",
                             "[-]",
                             "{'k':1}",
                             "{\"k\" 1}",
                             "[tru]",
                             "[nul]",
                             "[NaN]",
                             "[Infinity]",
                             "{\"k\":\"tab\there\"}",
                             "{\"k\":\"\\x\"}",
                             "{\"k\":\"\\u12\"}",
                             "{\"k\":\"open}",
                             "{} {}",
                             "[1] x",
                             "{\"k\":1}}"}) {
        // The callback reads nothing and cannot fail, so a failure here comes from the parse
        // alone.
        const auto decoded = decodeReply(QByteArrayView(text, qstrlen(text)), [](const Value&) { return 0; });
        ASSERT_FALSE(decoded) << '"' << text << '"';
        // The path stays empty because the callback, which walks the values, has not been reached.
        EXPECT_TRUE(decoded.error().path.isEmpty());
        EXPECT_TRUE(decoded.error().message.startsWith(QStringLiteral("not JSON"))) << text;
    }
    // These brackets are balanced, so only their nesting can be the reason for refusal: 600 levels
    // are too many, while the 400 below must pass. The limit lies somewhere between the two.
    std::string deep(600, '[');
    deep += std::string(600, ']');
    EXPECT_FALSE(decodeReply(QByteArrayView(deep.data(), static_cast<qsizetype>(deep.size())),
                             [](const Value&) { return 0; }));
    std::string fine(400, '[');
    fine += std::string(400, ']');
    EXPECT_TRUE(decodeReply(QByteArrayView(fine.data(), static_cast<qsizetype>(fine.size())),
                            [](const Value&) { return 0; }));
}

// Texts are scanned several bytes at a time; a quote, escape or control character must be found
// wherever it falls in such a block.
TEST(JsonReader, SpecialBytesAreFoundAtEveryOffsetOfALongText) {
    // The length is passed explicitly from the string, and the reader takes the text under "k".
    auto decode = [](const std::string& reply) {
        return decodeReply(QByteArrayView(reply.data(), static_cast<qsizetype>(reply.size())),
                           [](const Value& v) { return v.object().text("k"); });
    };
    // Shifts the special byte through 20 positions, from directly after the opening quote to 19
    // letters later.
    for (std::size_t offset = 0; offset < 20; ++offset) {
        const std::string before = std::string(offset, 'a');
        const std::string after = "ção e mais texto";
        const QString plain = QString::fromStdString(before);

        // The closing quote is the special byte here. At offset 0 the text is empty, which must
        // decode as an empty string.
        auto ended = decode("{\"k\":\"" + before + "\"}");
        ASSERT_TRUE(ended) << offset;
        EXPECT_EQ(*ended, plain) << offset;

        // A line break written as an escape. The text after it has letters of two bytes, so
        // scanning must also pick up correctly once the escape is decoded.
        auto escaped = decode("{\"k\":\"" + before + "\\n" + after + "\"}");
        ASSERT_TRUE(escaped) << offset;
        EXPECT_EQ(*escaped, plain + u'\n' + QString::fromStdString(after)) << offset;

        // An escaped quote belongs to the text and must not end it.
        auto quoted = decode("{\"k\":\"" + before + "\\\"" + after + "\"}");
        ASSERT_TRUE(quoted) << offset;
        EXPECT_EQ(*quoted, plain + u'"' + QString::fromStdString(after)) << offset;

        // Appends the raw byte 1, which JSON does not allow unescaped inside a string.
        auto control = decode("{\"k\":\"" + before + '\x01' + after + "\"}");
        ASSERT_FALSE(control) << offset;
        // The six bytes before the text, brace, quoted key, colon and quote, come first in the
        // count: with offset 3 the fault is reported at 9.
        EXPECT_EQ(control.error().message,
                  QStringLiteral("not JSON: control character in string at offset %1").arg(6 + offset));
    }
}

TEST(JsonReader, NumbersAndTypes) {
    // Pastes n into the reply as it stands, so a case can also pass a quoted text or a literal
    // such as true.
    auto integer = [](const char* n) {
        const std::string reply = std::string("{\"n\":") + n + "}";
        return decodeReply(QByteArrayView(reply.data(), static_cast<qsizetype>(reply.size())),
                           [](const Value& v) { return v.object().integer("n"); });
    };
    EXPECT_EQ(integer("0").value(), 0);
    EXPECT_EQ(integer("-42").value(), -42);
    // What counts is the value and not the spelling: 120.0 and 1.2e2 are whole numbers and read as
    // 120, while 1.5 below is refused.
    EXPECT_EQ(integer("120.0").value(), 120);
    EXPECT_EQ(integer("1.2e2").value(), 120);
    // Both ends of the 64-bit range must come out exactly, which a detour through a double could
    // not do for the upper one. One more than the maximum is refused and does not wrap round.
    EXPECT_EQ(integer("9223372036854775807").value(), INT64_MAX);
    EXPECT_EQ(integer("-9223372036854775808").value(), INT64_MIN);
    EXPECT_FALSE(integer("9223372036854775808"));
    EXPECT_FALSE(integer("1.5"));
    EXPECT_FALSE(integer("1e19"));
    // Text and Booleans are not converted to numbers, even when the text consists of digits.
    EXPECT_FALSE(integer("\"7\""));
    EXPECT_FALSE(integer("true"));

    // Wraps the number in an array of one element, so this also passes through the typed list
    // reader.
    auto number = [](const char* n) {
        const std::string reply = std::string("[") + n + "]";
        return decodeReply(
            QByteArrayView(reply.data(), static_cast<qsizetype>(reply.size())),
            [](const Value& v) { return v.list<double>([](const Value& e) { return e.number(); }).at(0); });
    };
    EXPECT_DOUBLE_EQ(number("0.25").value(), 0.25);
    EXPECT_DOUBLE_EQ(number("1").value(), 1.0);
    EXPECT_DOUBLE_EQ(number("-2.5E-3").value(), -0.0025);
    // The largest double is about 1.8e308, so this is refused and does not turn into infinity.
    EXPECT_FALSE(number("1e400")); // beyond a double

    // The first element is a proper Boolean, so the failure belongs to the second, at index 1.
    // Each level adds its part to the path: the key "a", the key "b", then the index.
    const auto wrong = decodeReply(QByteArrayView(R"({"a":{"b":[true,"x"]}})"), [](const Value& v) {
        return v.object().required("a", [](const Value& a) {
            return a.object().list<bool>("b", [](const Value& e) { return e.boolean(); });
        });
    });
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().path, QStringLiteral("a.b[1]"));
    EXPECT_EQ(wrong.error().message, QStringLiteral("expected Boolean, found text"));
}

} // namespace

namespace {

// One known text, found by exact bytes.
class OneKnown final : public KnownObjects {
public:
    // Keeps its own copy of the text. worth is the fixed answer that worthTaking gives.
    explicit OneKnown(std::string text, bool worth = true) : text_(std::move(text)), worth_(worth) {}
    // Compares only the start of rest, so more JSON may follow the known text. substr shortens its
    // range when rest is too short, which makes the comparison fail without an exception. The
    // match carries the number 7, which the tests look for, and the length of the text taken.
    std::optional<Match> match(std::string_view rest) const override {
        if (rest.substr(0, text_.size()) != text_)
            return std::nullopt;
        return Match{7, static_cast<std::uint32_t>(text_.size())};
    }
    // Ignores both arguments, so a test decides directly whether known texts are taken.
    bool worthTaking(std::size_t, std::size_t) const override { return worth_; }

private:
    std::string text_;
    bool worth_;
};

// What of each element of root.<key> the parse gave: "7" for the known text, its JSON text when it
// was parsed, "-" for an element that is no object.
std::string elementsOf(const char* json, const char* key, int depth, bool worth = true,
                       const char* nested = nullptr) {
    const OneKnown known(R"({"id":"m1","body":"texto"})", worth);
    // The parser gets the address of known, which is declared first and so outlives the document.
    // depth names the level of the object whose array may hold known texts: 1 is the root, 2 an
    // object directly inside it.
    auto doc = Document::parseShared(QByteArray(json), &known, depth);
    // A failed parse gives "refused:" and a failed read further down gives "failed:", so a
    // comparison with the expected string also tells which stage went wrong.
    if (!doc)
        return "refused: " + doc.error().describe().toStdString();
    const auto read = decodeDocument(std::move(doc), [&](const Value& root) {
        auto elements = [](const Value& list) {
            std::string out;
            // Asks for the known number first and falls back to the raw JSON only for elements
            // without one. The pieces are joined with single spaces.
            for (const std::string& e : list.list<std::string>([](const Value& v) {
                     if (const auto number = v.known())
                         return std::to_string(*number);
                     return v.raw().view().isEmpty() ? std::string("-")
                                                     : v.raw().view().toByteArray().toStdString();
                 }))
                out += (out.empty() ? "" : " ") + e;
            return out;
        };
        const Object o = root.object();
        // With nested set, the array is looked up one object further down, as in
        // root.snapshot.messages.
        if (nested)
            return o.required(nested, [&](const Value& v) {
                return v.object().required(key, [&](const Value& list) { return elements(list); });
            });
        return o.required(key, [&](const Value& list) { return elements(list); });
    });
    return read ? *read : "failed: " + read.error().describe().toStdString();
}

// Known texts are taken only as elements of the "messages" array of the object at the depth named,
// each exactly as long as its text, and the array is parsed whole when taking them is not worth it.
TEST(JsonReader, KnownObjectsAreTakenOnlyWhereAsked) {
    const std::string known = R"({"id":"m1","body":"texto"})";
    // All three outcomes in one array: the known text gives 7, the other object its own JSON, and
    // the number 3 a dash.
    EXPECT_EQ(elementsOf(R"({"messages":[{"id":"m1","body":"texto"}, {"id":"m2"}, 3]})", "messages", 1),
              "7 {\"id\":\"m2\"} -");
    // From here on one condition at a time is changed: taking is not worth it, then the key is
    // another one, then the depth does not fit. Each time the element is parsed and gives back its
    // full JSON.
    EXPECT_EQ(elementsOf(R"({"messages":[{"id":"m1","body":"texto"}]})", "messages", 1, false), known);
    EXPECT_EQ(elementsOf(R"({"outbox":[{"id":"m1","body":"texto"}]})", "outbox", 1), known);
    EXPECT_EQ(elementsOf(R"({"messages":[{"id":"m1","body":"texto"}]})", "messages", 2), known);
    // The same nested array is taken with depth 2 and, in the next check, parsed with depth 1.
    EXPECT_EQ(elementsOf(R"({"snapshot":{"messages":[{"id":"m1","body":"texto"}]}})", "messages", 2, true,
                         "snapshot"),
              "7");
    EXPECT_EQ(elementsOf(R"({"snapshot":{"messages":[{"id":"m1","body":"texto"}]}})", "messages", 1, true,
                         "snapshot"),
              known);
    // The escape 0065 is the letter "e", so the reader still finds the key as "messages", but an
    // array whose key is spelled with an escape does not have its known texts taken.
    EXPECT_EQ(elementsOf(R"({"messag\u0065s":[{"id":"m1","body":"texto"}]})", "messages", 1), known);
    // Text after a known one is parsed on from where the known text ends: a fault is where a whole
    // parse finds it.
    for (const char* broken :
         {R"({"messages":[{"id":"m1","body":"texto"}})", R"({"messages":[{"id":"m1","body":"texto"},]})",
          R"({"messages":[{"id":"m1","body":"texto"}{"id":"m1","body":"texto"}]})"}) {
        // A parse without known texts sets the expected error. The faults come right after a known
        // element: an array closed by a brace, a comma with nothing after it, and two elements
        // without a comma between them.
        const auto whole = Document::parse(QByteArrayView(broken));
        ASSERT_FALSE(whole) << broken;
        EXPECT_EQ(elementsOf(broken, "messages", 1), "refused: " + whole.error().describe().toStdString());
    }
    // Read as an object, a known element fails instead of reading as empty.
    const OneKnown one(known);
    const auto doc =
        Document::parseShared(QByteArray(R"({"messages":[{"id":"m1","body":"texto"}]})"), &one, 1);
    ASSERT_TRUE(doc);
    // doc is const, so a copy of the document is passed on.
    const auto asObject = decodeDocument(Document(*doc), [](const Value& root) {
        return root.object().list<QString>("messages", [](const Value& v) { return v.object().text("id"); });
    });
    ASSERT_FALSE(asObject);
    // The path ends at the element and does not name "id": the failure comes from asking for the
    // object, before a member is read.
    EXPECT_EQ(asObject.error().path, QStringLiteral("messages[0]"));
}

} // namespace
