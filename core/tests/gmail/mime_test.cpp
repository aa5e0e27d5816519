// Gmail payload helpers and MIME payloads: the Base64 rule, unfolding, the correlation header and the
// send preparation, finding parts, writing the tree as MIME, the attachment list, the text budget
// and the received time.
#include "gmail/conversion.h"
#include "gmail/mime.h"
#include "net/transport.h"
#include "support/net_peers.h"

#include <asio/io_context.hpp>
#include <gtest/gtest.h>

namespace corvella::gmail::mime {
namespace {

// The size is that of the decoded data. Malformed Base64 counts as 0 instead of failing here, so
// tests can build broken parts and hand them to the code under test.
Part leaf(std::string id, std::string type, std::string data = "", std::vector<Header> headers = {}) {
    Part p;
    p.part_id = std::move(id);
    p.mime_type = std::move(type);
    p.body.data = std::move(data);
    p.body.size = decode(p.body.data).value_or("").size();
    p.headers = std::move(headers);
    return p;
}

Part multi(std::string id, std::string type, std::vector<Part> children) {
    Part p;
    p.part_id = std::move(id);
    p.mime_type = std::move(type);
    p.parts = std::move(children);
    return p;
}

TEST(GmailMime, Decode) {
    // Padding is optional, but when present it has to be exact.
    EXPECT_EQ(decode("YWI").value(), "ab");
    EXPECT_EQ(decode("YWI=").value(), "ab");
    EXPECT_EQ(decode("_-8").value(), "\xff\xef");
    EXPECT_EQ(decode("").value(), "");
    for (const char* bad : {"YW\nI", "YW+I", "YW/I", "YWJ", "YWI==", "Y", "YWJ=", "YR=="})
        EXPECT_EQ(decode(bad).error(), "gmail_invalid_response") << bad;
    EXPECT_EQ(decode(encode_url("any bytes\x01\xff")).value(), "any bytes\x01\xff");
}

TEST(GmailMime, HeaderValue) {
    // Unfolding drops the CRLF and turns the first blank after it into a space, keeping further
    // ones: a tab gives "a b", two spaces stay two. A CR or LF on its own makes the value invalid.
    EXPECT_EQ(header_value("a\r\n\tb").value(), "a b");
    EXPECT_EQ(header_value("a\r\n  b").value(), "a  b");
    EXPECT_FALSE(header_value("a\nb"));
    EXPECT_FALSE(header_value("a\rb"));
    EXPECT_EQ(header_value("plain").value(), "plain");
}

TEST(GmailMime, CorrelationAndSend) {
    EXPECT_EQ(with_correlation("R", "a.b-c@d"), "X-Corvella-Message-ID: <a.b-c@d>\r\nR");
    // An id that fails the check leaves the message unchanged rather than reporting an error; 974
    // characters is one over the limit.
    for (const std::string& bad : std::vector<std::string>{"a b", "a!", "<a", "", std::string(974, 'a')})
        EXPECT_EQ(with_correlation("R", bad), "R") << bad;

    // Recipients appear here in three shapes: a named address, a member of a group, and a Cc line.
    const std::string composed = "To: Ana <ANA@x.example>, team: bo@x.example;\r\nCc: cy@x.example\r\n"
                                 "Message-ID: <m1@x.example>\r\nSubject: s\r\n\r\nBody\r\n";
    // All three envelope addresses are found in the headers, whatever their case, so no Bcc line
    // is added; the correlation header copies the Message-ID.
    EXPECT_EQ(for_send({"ana@x.example", "BO@x.example", "cy@X.example"}, composed),
              "X-Corvella-Message-ID: <m1@x.example>\r\n" + composed);
    // Gmail takes the recipients of a REST send from the headers, so the two addresses that are
    // not in the text must be added as Bcc or they would get nothing.
    EXPECT_EQ(for_send({"ana@x.example", "z@y", "w@y"}, composed),
              "Bcc: z@y, w@y\r\nX-Corvella-Message-ID: <m1@x.example>\r\n" + composed);
    const std::string no_id = "To: a@b\r\n\r\nx";
    EXPECT_EQ(for_send({"a@b"}, no_id), no_id);
}

TEST(GmailMime, FindPart) {
    const Part tree =
        multi("", "multipart/mixed",
              {leaf("0", "text/plain"), multi("1", "multipart/alternative", {leaf("1.0", "text/plain")})});
    // Two address forms lead to the same part: "gmail:" followed by Gmail's own part id, and
    // IMAP-style numbers counted from 1, so "2.1" is the first child of the second part. The
    // result points into the tree and is valid only as long as it.
    EXPECT_EQ(find_part(tree, "gmail:1.0"), &tree.parts[1].parts[0]);
    EXPECT_EQ(find_part(tree, "gmail:"), &tree);
    EXPECT_EQ(find_part(tree, "gmail:9"), nullptr);
    EXPECT_EQ(find_part(tree, "2.1"), &tree.parts[1].parts[0]);
    EXPECT_EQ(find_part(tree, "+1"), &tree.parts[0]);
    const Part single = leaf("", "text/plain");
    // A message without children is its own part 1, as in IMAP.
    EXPECT_EQ(find_part(single, "1"), &single);
    // "3" lies past the last child, and "1.1" asks for a child of a leaf.
    for (const char* bad : {"0", "-1", "", "1..1", "a", "3", "1.1"})
        EXPECT_EQ(find_part(tree, bad), nullptr) << bad;
}

TEST(GmailMime, SerializeLeavesAndBoundaries) {
    std::string out;
    // Headers with an empty name, an underscore in the name or a bare line feed are left out, and
    // the part's own transfer encoding gives way to base64. An empty type is written as UTF-8
    // plain text.
    ASSERT_TRUE(serialize(leaf("", "", "YWJj",
                               {{"Subject", "s"},
                                {"X_Bad", "v"},
                                {"", "v"},
                                {"X-Lf", "a\nb"},
                                {"content-transfer-encoding", "7bit"}}),
                          out, 0));
    EXPECT_EQ(
        out,
        "Subject: s\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        "YWJj\r\n");

    out.clear();
    // A boundary is made of the depth and the part id: the root at depth 0 has an empty id and
    // gives "corvella-api-0-", its child "corvella-api-1-1". A type without a subtype, and
    // message/rfc822 with children, are both written as multipart/mixed.
    const Part tree =
        multi("", "multipart",
              {leaf("0", "text/plain", "YQ"), multi("1", "message/rfc822", {leaf("1.0", "text/html", "")})});
    ASSERT_TRUE(serialize(tree, out, 0));
    EXPECT_EQ(out, "Content-Type: multipart/mixed; boundary=\"corvella-api-0-\"\r\n\r\n"
                   "--corvella-api-0-\r\n"
                   "Content-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\nYQ==\r\n\r\n"
                   "--corvella-api-0-\r\n"
                   "Content-Type: multipart/mixed; boundary=\"corvella-api-1-1\"\r\n\r\n"
                   "--corvella-api-1-1\r\n"
                   "Content-Type: text/html\r\nContent-Transfer-Encoding: base64\r\n\r\n\r\n"
                   "--corvella-api-1-1--\r\n\r\n"
                   "--corvella-api-0---\r\n");

    out.clear();
    // The part's own Content-Type header is kept with its charset instead of one built from the
    // MIME type.
    ASSERT_TRUE(
        serialize(leaf("", "text/plain", "", {{"Content-Type", "text/plain; charset=latin1"}}), out, 0));
    EXPECT_TRUE(out.starts_with("Content-Type: text/plain; charset=latin1\r\n")) << out;

    out.clear();
    // 100 bytes make 136 Base64 characters, written in the standard alphabet as a line of 76 and
    // one of 60.
    const std::string long_data = encode_url(std::string(100, 'x'));
    ASSERT_TRUE(serialize(leaf("", "text/plain", long_data), out, 0));
    const std::string standard = net::encode_base64(std::string(100, 'x'));
    EXPECT_TRUE(out.ends_with("\r\n\r\n" + standard.substr(0, 76) + "\r\n" + standard.substr(76) + "\r\n"))
        << out;
    EXPECT_EQ(serialize(leaf("", "text/plain", "YW+I"), out, 0).error(), "gmail_invalid_response");
}

// Wraps one leaf in the given number of multiparts, so the leaf sits at exactly that depth.
Part nested(std::size_t levels) {
    Part top = leaf("x", "text/plain", "YQ");
    for (std::size_t i = 0; i < levels; ++i)
        top = multi("", "multipart/mixed", {std::move(top)});
    return top;
}

TEST(GmailMime, SerializeDepth) {
    std::string out;
    // Depth 30 is the last one accepted. The limit applies to the depth itself, so a single leaf
    // started at 31 is refused as well.
    EXPECT_TRUE(serialize(nested(30), out, 0));
    EXPECT_FALSE(serialize(nested(31), out, 0));
    EXPECT_FALSE(serialize(leaf("", "text/plain"), out, 31));
    EXPECT_TRUE(serialize(leaf("", "text/plain"), out, 30));
}

TEST(GmailMime, Describe) {
    Part named = leaf("0", "text/plain");
    named.filename = "notes.txt";
    Part handle_only = leaf("1", "image/png");
    handle_only.body.attachment_id = "h";
    handle_only.headers = {{"Content-ID", "<c1>"}};
    Part html_handle = leaf("2", "text/html");
    html_handle.body.attachment_id = "h";
    Part disposed = leaf("3", "text/html", "", {{"Content-Disposition", "ATTACHMENT; x"}});
    Part inline_named = leaf("4", "image/gif", "", {{"Content-Disposition", "Inline"}});
    inline_named.filename = "a.gif";
    std::vector<domain::MailAttachment> out;
    describe(multi("", "multipart/mixed", {named, handle_only, html_handle, disposed, inline_named}), out);
    // Four of the five parts are listed. A file name or an attachment disposition is enough, and
    // so is a handle on an image; the HTML part with only a handle is treated as body text and
    // left out.
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], (domain::MailAttachment{"gmail:0", "notes.txt", "text/plain", 0, "binary", false}));
    EXPECT_EQ(out[1].section, "gmail:1");
    // This part has no Content-Disposition; its only header is the Content-ID, and it still counts
    // as inline.
    EXPECT_TRUE(out[1].is_inline);
    EXPECT_EQ(out[2].section, "gmail:3");
    EXPECT_FALSE(out[2].is_inline);
    EXPECT_TRUE(out[3].is_inline);
}

TEST(GmailMime, ReceivedTimeInOneUtcForm) {
    // Input is in milliseconds and is rounded down to whole seconds, also before 1970: -500 gives
    // 23:59:59 of the day before. The value ending in 200000 is the last one accepted, and one
    // millisecond more is refused.
    const std::pair<const char*, const char*> cases[] = {
        {"1700000000123", "2023-11-14T22:13:20Z"},
        {"1700000000000", "2023-11-14T22:13:20Z"},
        {"+0", "1970-01-01T00:00:00Z"},
        {"-500", "1969-12-31T23:59:59Z"},
        {"253402207200000", "9999-12-30T22:00:00Z"},
        {"253402207200001", ""},
        {"", ""},
        {"12a", ""},
        {" 1", ""},
        {"+-1", ""},
        {"99999999999999999999", ""},
    };
    for (const auto& [in, out] : cases) {
        auto got = received_time(in);
        if (*out)
            EXPECT_EQ(got.value_or("?"), out) << in;
        else
            EXPECT_FALSE(got) << in;
    }
}

class GmailConversion : public ::testing::Test {
protected:
    // No part here has an attachment handle, so the client never sends anything.
    Client client_ = Client::for_identity("token", "me@x.example").value();
    asio::io_context io_;

    Outcome<domain::MailRecord> convert(Message m) {
        return corvella::testing::run(io_, to_sync_message(client_, std::move(m), "me@x.example"));
    }
};

TEST_F(GmailConversion, TextBudget) {
    // The budget is 262144 decoded bytes and is spent in tree order: the first part takes 200000,
    // the second is cut to the remaining 62144, and the third is emptied.
    Part top = multi("", "multipart/mixed",
                     {leaf("0", "text/plain", encode_url(std::string(200000, 'a'))),
                      leaf("1", "text/html", encode_url(std::string(100000, 'b'))),
                      leaf("2", "text/plain", encode_url("late")), leaf("3", "text/plain", "")});
    // Passed by reference and reduced by what is loaded, so it has to be a copy of the constant.
    std::uint64_t budget = text_budget;
    ASSERT_TRUE(corvella::testing::run(io_, client_.load_text("1", top, budget)));
    EXPECT_EQ(budget, 0u);
    EXPECT_EQ(decode(top.parts[0].body.data)->size(), 200000u);
    EXPECT_EQ(decode(top.parts[1].body.data)->size(), 62144u);
    EXPECT_EQ(top.parts[2].body.data, "");
}

TEST_F(GmailConversion, RecordFromPayload) {
    Message m;
    m.id = "1a";
    m.thread_id = "0f";
    m.label_ids = {"INBOX", "CATEGORY_SOCIAL"};
    m.internal_date = "1700000000123";
    m.payload = leaf("", "text/plain", encode_url("Hello there"),
                     {{"From", "Bo <bo@x.example>"},
                      {"To", "me@x.example"},
                      {"Subject", "Hi"},
                      {"Message-ID", "<q@x.example>"}});
    auto record = convert(m);
    ASSERT_TRUE(record) << record.error();
    // Hexadecimal 1a is 26, and the thread id 0f is 15.
    EXPECT_EQ(record->id, "26");
    EXPECT_EQ(record->thread_id, "15");
    EXPECT_EQ(record->subject, "Hi");
    EXPECT_EQ(record->sent_at, "2023-11-14T22:13:20Z");
    EXPECT_EQ(record->category, "updates");
    EXPECT_FALSE(record->truncated);

    // The data is still the short greeting; the reported size alone, 300000 against a budget of
    // 262144, marks the record as cut.
    m.payload.body.size = 300000; // a reported size over the budget truncates the record
    auto cut = convert(m);
    ASSERT_TRUE(cut);
    EXPECT_TRUE(cut->truncated);

    for (auto spoil : std::vector<std::function<void(Message&)>>{
             [](Message& x) { x.internal_date = ""; }, [](Message& x) { x.thread_id = "zz"; },
             [](Message& x) { x.payload.body.data = "a+b"; },
             [](Message& x) {
                 // 40 levels exceed the depth limit of 30. The other cases spoil the date, the
                 // thread id and the Base64 alphabet.
                 x.payload = nested(40);
             }}) {
        // Each round starts from a fresh copy, so exactly one thing is newly broken; the oversized
        // `m` itself still converts, as shown above.
        Message bad = m;
        spoil(bad);
        EXPECT_EQ(convert(bad).error(), "gmail_invalid_response");
    }
}

} // namespace
} // namespace corvella::gmail::mime
