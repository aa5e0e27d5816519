#include "model/session/JsonReader.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <string>

using namespace corvella::app;
using namespace corvella::app::json;

namespace {

Decoded<QString> textOf(const char* reply) {
    return decodeReply(QByteArrayView(reply), [](const Value& v) { return v.object().text("k"); });
}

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
        ASSERT_TRUE(decoded) << c.json << ": " << decoded.error().describe().toStdString();
        EXPECT_EQ(*decoded, c.expected) << c.json;
    }
}

TEST(JsonReader, LargeObjectsFindEveryKey) {
    std::string reply = "{";
    for (int i = 0; i < 300; ++i)
        reply += (i ? ",\"key" : "\"key") + std::to_string(i) + "\":" + std::to_string(i);
    reply += ",\"key7\":-7}";
    const auto sum =
        decodeReply(QByteArrayView(reply.data(), static_cast<qsizetype>(reply.size())), [](const Value& v) {
            const Object o = v.object();
            qint64 total = 0;
            for (int i = 0; i < 300; ++i) {
                const std::string key = "key" + std::to_string(i);
                total += o.integer(key.c_str());
            }
            EXPECT_FALSE(o.optInteger("key300"));
            return total;
        });
    ASSERT_TRUE(sum) << sum.error().describe().toStdString();
    EXPECT_EQ(*sum, 299 * 300 / 2 - 7 - 7); // the later "key7" wins
}

TEST(JsonReader, MalformedTextIsRefusedWithItsOffset) {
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
        const auto decoded = decodeReply(QByteArrayView(text, qstrlen(text)), [](const Value&) { return 0; });
        ASSERT_FALSE(decoded) << '"' << text << '"';
        EXPECT_TRUE(decoded.error().path.isEmpty());
        EXPECT_TRUE(decoded.error().message.startsWith(QStringLiteral("not JSON"))) << text;
    }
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
    auto decode = [](const std::string& reply) {
        return decodeReply(QByteArrayView(reply.data(), static_cast<qsizetype>(reply.size())),
                           [](const Value& v) { return v.object().text("k"); });
    };
    for (std::size_t offset = 0; offset < 20; ++offset) {
        const std::string before = std::string(offset, 'a');
        const std::string after = "ção e mais texto";
        const QString plain = QString::fromStdString(before);

        auto ended = decode("{\"k\":\"" + before + "\"}");
        ASSERT_TRUE(ended) << offset;
        EXPECT_EQ(*ended, plain) << offset;

        auto escaped = decode("{\"k\":\"" + before + "\\n" + after + "\"}");
        ASSERT_TRUE(escaped) << offset;
        EXPECT_EQ(*escaped, plain + u'\n' + QString::fromStdString(after)) << offset;

        auto quoted = decode("{\"k\":\"" + before + "\\\"" + after + "\"}");
        ASSERT_TRUE(quoted) << offset;
        EXPECT_EQ(*quoted, plain + u'"' + QString::fromStdString(after)) << offset;

        auto control = decode("{\"k\":\"" + before + '\x01' + after + "\"}");
        ASSERT_FALSE(control) << offset;
        EXPECT_EQ(control.error().message,
                  QStringLiteral("not JSON: control character in string at offset %1").arg(6 + offset));
    }
}

TEST(JsonReader, NumbersAndTypes) {
    auto integer = [](const char* n) {
        const std::string reply = std::string("{\"n\":") + n + "}";
        return decodeReply(QByteArrayView(reply.data(), static_cast<qsizetype>(reply.size())),
                           [](const Value& v) { return v.object().integer("n"); });
    };
    EXPECT_EQ(integer("0").value(), 0);
    EXPECT_EQ(integer("-42").value(), -42);
    EXPECT_EQ(integer("120.0").value(), 120);
    EXPECT_EQ(integer("1.2e2").value(), 120);
    EXPECT_EQ(integer("9223372036854775807").value(), INT64_MAX);
    EXPECT_EQ(integer("-9223372036854775808").value(), INT64_MIN);
    EXPECT_FALSE(integer("9223372036854775808"));
    EXPECT_FALSE(integer("1.5"));
    EXPECT_FALSE(integer("1e19"));
    EXPECT_FALSE(integer("\"7\""));
    EXPECT_FALSE(integer("true"));

    auto number = [](const char* n) {
        const std::string reply = std::string("[") + n + "]";
        return decodeReply(
            QByteArrayView(reply.data(), static_cast<qsizetype>(reply.size())),
            [](const Value& v) { return v.list<double>([](const Value& e) { return e.number(); }).at(0); });
    };
    EXPECT_DOUBLE_EQ(number("0.25").value(), 0.25);
    EXPECT_DOUBLE_EQ(number("1").value(), 1.0);
    EXPECT_DOUBLE_EQ(number("-2.5E-3").value(), -0.0025);
    EXPECT_FALSE(number("1e400")); // beyond a double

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
