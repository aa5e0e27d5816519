// Leaving mailing lists: mailto links read as outside input, the one-click POST against the scripted
// HTTPS server, unsubscribe mail through aiosmtpd, and the states recorded on the subscription.
#include "gmail/fake.h"
#include "gmail/mime.h"
#include "ingest/record.h"
#include "organize/unsubscribe.h"
#include "support/mail_reader.h"
#include "support/reading_fixture.h"

#include <asio/ip/tcp.hpp>
#include <fstream>
#include <future>
#include <gmime/gmime.h>
#include <gtest/gtest.h>
#include <thread>

namespace corvella::organize::unsubscribe {
namespace {

using nlohmann::json;

// `text` percent-encoded byte by byte, as a mailto link carries it.
std::string percent_encoded(std::string_view text) {
    // Escaping each byte, even plain letters, means that no "&", "+" or quote in the text can end
    // the body field, the JSON string or the SQL literal the link is put into.
    std::string out;
    // The loop variable must be unsigned: bytes of UTF-8 letters are 128 or more, and a negative
    // char shifted right would index before the table. For "ã", bytes C3 A3, the result is
    // "%C3%A3".
    for (const unsigned char c : text) {
        static const char* hex = "0123456789ABCDEF";
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

TEST(Mailto, ReadsOneRecipientAndCutsSubjectAndBody) {
    struct Case {
        std::string link;
        std::optional<MailtoMail> expected;
    };
    // Both are longer than what is kept, which is 200 characters of the subject and 2000 of the
    // body.
    const std::string long_subject(250, 's'), long_body(3000, 'b');
    // The scheme and field names are read in any case, but the address keeps its own. A "+" stays
    // a plus in the address and becomes a space in the body. Of several recipients the first is
    // taken; of several subjects, the first that is not blank. A missing or blank subject or body
    // becomes "unsubscribe". CR and LF each turn into one space in a subject, while in the address
    // they make the whole link invalid.
    const std::vector<Case> cases = {
        {"mailto:list+unsub@example.org", MailtoMail{"list+unsub@example.org", "unsubscribe", "unsubscribe"}},
        {"MAILTO:Sair@Example.org?Subject=sair%20agora&body=tchau+mesmo",
         MailtoMail{"Sair@Example.org", "sair agora", "tchau mesmo"}},
        {"mailto:a@example.org,b@example.org?subject=",
         MailtoMail{"a@example.org", "unsubscribe", "unsubscribe"}},
        {"mailto:a@example.org?subject=%20%20&subject=segundo",
         MailtoMail{"a@example.org", "segundo", "unsubscribe"}},
        {"mailto:a@example.org?subject=" + long_subject + "&body=" + long_body,
         MailtoMail{"a@example.org", long_subject.substr(0, 200), long_body.substr(0, 2000)}},
        {"mailto:%20a@example.org%20", MailtoMail{"a@example.org", "unsubscribe", "unsubscribe"}},
        // A line break in the subject is no new header; in the body it stays.
        {"mailto:a@example.org?subject=sair%0D%0ABcc:%20someone@example.org&body=um%0D%0Adois",
         MailtoMail{"a@example.org", "sair  Bcc: someone@example.org", "um\r\ndois"}},
        {"mailto:", std::nullopt},
        {"mailto:?subject=x", std::nullopt},
        {"mailto:nobody", std::nullopt},
        {"mailto:a@example.org%0D%0ABcc:b@example.org", std::nullopt},
        {"https://example.org/u", std::nullopt},
        {" mailto:a@example.org", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mailto(c.link), c.expected) << c.link;
}

TEST(Mailto, LinksAreChosenInStoredOrder) {
    SubscriptionRecord record;
    // The first link with a fitting scheme wins. The mail link is returned exactly as stored,
    // capitals included, while the web link gets a lower-case scheme.
    record.unsubscribe_links = {"https://a/1", "MAILTO:x@y.org", "mailto:z@y.org", "HTTPS://b/2"};
    EXPECT_EQ(mailto_uri(record), "MAILTO:x@y.org");
    EXPECT_EQ(https(record), "https://a/1");
    record.unsubscribe_links = {"HTTPS://b/2", "https://a/1"};
    EXPECT_EQ(https(record), "https://b/2"); // the scheme as the HTTPS client takes it
    // Only the scheme is lowered. The path and query keep their case, as a server may tell them
    // apart.
    record.unsubscribe_links = {"hTtPs://b/Path?Q=A"};
    EXPECT_EQ(https(record), "https://b/Path?Q=A");
    // Angle brackets or a missing colon rule a link out, and plain http does not count as https. A
    // bare "mailto:" is still picked here although mailto() refuses it, so choosing a link does
    // not promise that it has a recipient.
    record.unsubscribe_links = {"<mailto:x@y.org>", "mailto", "mailto:", "http://a"};
    EXPECT_EQ(mailto_uri(record), "mailto:");
    EXPECT_EQ(https(record), std::nullopt);
    record.unsubscribe_links.clear();
    EXPECT_EQ(mailto_uri(record), std::nullopt);

    // A 2xx answer counts as requested and carries no detail. A redirect is only uncertain,
    // because it does not tell whether the request was taken. Client and server errors are
    // failures, and the detail keeps the status code.
    EXPECT_EQ(http_outcome(204), (Attempt{"requested", std::nullopt}));
    EXPECT_EQ(http_outcome(302), (Attempt{"uncertain", "http_302"}));
    EXPECT_EQ(http_outcome(404), (Attempt{"failed", "http_404"}));
    EXPECT_EQ(http_outcome(500), (Attempt{"failed", "http_500"}));
}

// The headers of a composed message, unfolded, as GMime reads them back.
std::vector<std::pair<std::string, std::string>> headers_of(const std::string& bytes) {
    g_mime_init();
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    // Pairs in message order rather than a map, so a header that occurs twice stays visible to
    // tests that count names.
    std::vector<std::pair<std::string, std::string>> out;
    GMimeHeaderList* list = g_mime_object_get_header_list(GMIME_OBJECT(message));
    for (int i = 0; i < g_mime_header_list_get_count(list); ++i) {
        // The header and its strings belong to the message. They are copied into the result here,
        // before the message is released below, and the header itself must not be released.
        GMimeHeader* h = g_mime_header_list_get_header_at(list, i);
        out.emplace_back(g_mime_header_get_name(h), g_mime_header_get_value(h));
    }
    g_object_unref(message);
    g_object_unref(parser);
    g_object_unref(stream);
    return out;
}

TEST(Compose, OneRecipientAndNoInjectedHeader) {
    // Decoding turns the encoded line break into two spaces, so "Bcc:" stays in the subject as
    // plain text. The checks below therefore count parsed header names instead of searching the
    // bytes.
    auto mail = mailto("mailto:list@example.org?subject=sair%0D%0ABcc:%20someone@example.org");
    ASSERT_TRUE(mail);
    // The display name is empty, so From must be the bare address, without quotes or angle
    // brackets.
    auto message = compose_mailto("alice@example.org", "", mail->recipient, mail->subject, mail->body);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->envelope.sender, "alice@example.org");
    EXPECT_EQ(message->envelope.recipients, std::vector<std::string>{"list@example.org"});
    std::vector<std::string> names;
    for (const auto& [name, value] : headers_of(message->bytes)) {
        names.push_back(name);
        if (name == "From") {
            EXPECT_EQ(value, "alice@example.org");
        }
        if (name == "Message-Id") {
            EXPECT_TRUE(value.ends_with("@example.org>")) << value;
        }
    }
    EXPECT_EQ(std::ranges::count(names, "Bcc"), 0);
    EXPECT_EQ(std::ranges::count(names, "To"), 1);
    // An address without "@" is refused with the same error whether it is the sender or the
    // recipient.
    EXPECT_EQ(compose_mailto("alice", "A", "list@example.org", "s", "b"),
              std::unexpected(std::string("invalid_recipient")));
    EXPECT_EQ(compose_mailto("alice@example.org", "A", "list", "s", "b"),
              std::unexpected(std::string("invalid_recipient")));
}

class Unsubscribe : public testing::ReadingFixture {
protected:
    void SetUp() override {
        // The base has to be set up first, as the steps below use its directory and core.
        ReadingFixture::SetUp();
        peer_.emplace(dir_.path() / "https", dir_.path() / "certs");
        std::filesystem::create_directories(dir_.path() / "smtp" / "certs");
        // The mail server gets its own copy of the certificates the HTTPS peer uses, since its
        // script works on a directory of its own.
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path() / "certs"))
            std::filesystem::copy_file(entry.path(),
                                       dir_.path() / "smtp" / "certs" / entry.path().filename());
        const auto ports = testing::run_peer_script("smtp.sh", {"start", (dir_.path() / "smtp").string()});
        // The script prints two ports separated by a space, and the second is the TLS one: "1025
        // 1465" gives 1465. Without a space, find returns npos, adding one wraps to 0, and the
        // whole text is parsed as one number.
        smtp_tls_port_ = static_cast<std::uint16_t>(std::stoi(ports.substr(ports.find(' ') + 1)));
        add_account("acct", 1, smtp_tls_port_, "s3cret", "-"); // no display name
        // A short limit lets the test with a silent server reach its timeout quickly, yet leaves
        // enough time to observe the record made while the request waits.
        sync::reading_limits(*core_).network.limits.http = std::chrono::milliseconds(1500);
    }
    void TearDown() override {
        // The mail server is stopped before the base is torn down, because the script still needs
        // the directory to find it.
        testing::run_peer_script("smtp.sh", {"stop", (dir_.path() / "smtp").string()});
        ReadingFixture::TearDown();
    }

    // An inbox message of list "<news.example.org>" offering `links`.
    void list_offers(const std::vector<std::string>& links, bool one_click) {
        // The message takes the real road through ingest and storage, so the subscription and its
        // key arise as they do for received mail. The scope has to be opened before the batch is
        // applied to it.
        ingest::FetchedMessage fetched;
        fetched.raw = testing::plain_message("n1@example.org", "Novidades",
                                             "List-Id: Novidades <news.example.org>\r\n");
        fetched.uid = 1;
        fetched.received_at = "2026-12-07T10:00:00Z";
        auto record = ingest::record(fetched, "alice@example.org");
        ASSERT_TRUE(record);
        ASSERT_TRUE(core_->storage.begin_mail_scope("acct", "INBOX", "1", "1"));
        ASSERT_TRUE(core_->storage.apply_mail_batch("acct", "INBOX", "1", {*record}, 1, "1"));
        // The raw message carries only a List-Id, so the links and the one-click flag are written
        // straight into the row. There is no WHERE clause, which is fine while the store holds a
        // single message. A link must not contain a single quote, as it would end the SQL literal.
        sql("UPDATE messages SET list_unsubscribe = '" + json(links).dump() +
            "', list_one_click = " + (one_click ? "1" : "0"));
        auto lists = core_->storage.subscriptions("acct", std::chrono::system_clock::now()).value();
        ASSERT_EQ(lists.size(), 1u);
        // Kept for unsubscribe(), which falls back on this key when a test names none.
        key_ = lists[0].key;
    }
    // Returns void because the ASSERT macros need it. A failed assertion leaves only this helper,
    // not the calling test.
    void sql(const std::string& statement) {
        ASSERT_TRUE(
            core_->storage.transaction([&](storage::Connection& db) { return db.execute(statement); }));
    }
    json unsubscribe(const std::string& method, std::string key = "") {
        return call("mail_unsubscribe",
                    {{"accountId", "acct"}, {"key", key.empty() ? key_ : key}, {"method", method}});
    }
    // Reads the state from storage and not from the command's answer, so it can also be called
    // while a command is running. An absent state or detail becomes JSON null. At least one
    // subscription must exist.
    std::pair<json, json> recorded() {
        auto lists = core_->storage.subscriptions("acct", std::chrono::system_clock::now()).value();
        return {lists[0].unsubscribe_state ? json(*lists[0].unsubscribe_state) : json(),
                lists[0].unsubscribe_detail ? json(*lists[0].unsubscribe_detail) : json()};
    }
    std::vector<std::filesystem::path> sent_mail() {
        std::vector<std::filesystem::path> out;
        const auto folder = dir_.path() / "smtp" / "messages";
        // The folder may not exist until a first mail has arrived, and then the list is simply
        // empty.
        if (std::filesystem::exists(folder))
            for (const auto& e : std::filesystem::directory_iterator(folder))
                if (e.path().extension() == ".eml")
                    out.push_back(e.path());
        return out;
    }

    std::optional<testing::HttpsPeer> peer_;
    std::uint16_t smtp_tls_port_ = 0;
    std::string key_;
};

// A link whose scheme is written in capitals reaches the server like any other.
TEST_F(Unsubscribe, AnUpperCaseSchemeIsRequestedLikeAnyOther) {
    const std::string url = peer_->url();
    ASSERT_TRUE(url.starts_with("https://"));
    list_offers({"HTTPS://" + url.substr(8) + "/unsub"}, true);
    peer_->script({{"POST /unsub", {{"status", 204}}}});
    auto views = unsubscribe("oneClick");
    ASSERT_TRUE(views.is_array()) << views;
    EXPECT_EQ(views[0].at("unsubscribeState"), "requested");
    EXPECT_EQ(peer_->requests().size(), 1u);
}

TEST_F(Unsubscribe, OneClickOutcomesAreRecordedAfterTheInProgressRecord) {
    // A mail link is offered as well, so the test also shows that oneClick takes the web link.
    list_offers({peer_->url() + "/unsub", "mailto:sair@example.org"}, true);
    struct Case {
        json answer;
        json state, detail;
    };
    // All cases run on the same subscription, so each attempt must replace the state and detail of
    // the one before, and an earlier "requested" does not block a new attempt.
    const std::vector<Case> cases = {
        {{{"status", 204}}, "requested", nullptr},
        {{{"redirect", "https://elsewhere.example/"}}, "uncertain", "http_302"},
        {{{"status", 404}}, "failed", "http_404"},
    };
    for (const auto& c : cases) {
        peer_->script({{"POST /unsub", c.answer}});
        // Without this the count of one request would include those of earlier cases.
        peer_->clear_requests();
        auto views = unsubscribe("oneClick");
        ASSERT_TRUE(views.is_array()) << views;
        EXPECT_EQ(views[0].at("unsubscribeState"), c.state);
        EXPECT_EQ(views[0].at("unsubscribeDetail"), c.detail);
        EXPECT_EQ(views[0].at("unsubscribeMethod"), "oneClick");
        auto requests = peer_->requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].at("method"), "POST");
        // This fixed form body is what the one-click standard, RFC 8058, asks the sender to post.
        EXPECT_EQ(requests[0].at("body"), "List-Unsubscribe=One-Click");
        EXPECT_EQ(testing::HttpsPeer::value(requests[0].at("headers"), "Content-Type"),
                  "application/x-www-form-urlencoded");
    }

    // A silent server: "in_progress" is on record while the request waits, "timeout" after.
    peer_->script({{"POST /unsub", {{"delay", 5}}}});
    // The async policy is needed: a deferred task would run only at get(), and the loop below
    // would never see the waiting state.
    auto pending = std::async(std::launch::async, [this] { return unsubscribe("oneClick"); });
    bool seen_in_progress = false;
    // At most 100 rounds of 10 ms, about one second, which fits within the 1500 ms limit, so the
    // record can be caught before the timeout replaces it.
    for (int i = 0; i < 100 && !seen_in_progress; ++i) {
        // The state is already "uncertain" while waiting, so a program that stops in the middle
        // leaves a truthful record behind.
        seen_in_progress = recorded() == std::pair<json, json>{"uncertain", "in_progress"};
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(seen_in_progress);
    // Waits for the other thread to finish, so the commands after this do not overlap with it.
    EXPECT_EQ(pending.get()[0].at("unsubscribeDetail"), "timeout");

    // Nobody listening.
    std::uint16_t closed = 0;
    {
        // Binding to port 0 lets the system pick a free port. The acceptor closes at the end of
        // the block, which leaves a port number that refuses connections.
        asio::io_context io;
        asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
        closed = acceptor.local_endpoint().port();
    }
    sql("UPDATE messages SET list_unsubscribe = '[\"https://127.0.0.1:" + std::to_string(closed) + "/u\"]'");
    unsubscribe("oneClick");
    EXPECT_EQ(recorded(), (std::pair<json, json>{"failed", "unreachable"}));
}

TEST_F(Unsubscribe, PageAndRefusedMethodsSendNothing) {
    list_offers({"mailto:sair@example.org", peer_->url() + "/page"}, false);
    // Choosing the page only records that it was opened. The address is handed back in the view,
    // and the HTTPS peer is never contacted.
    auto views = unsubscribe("page");
    EXPECT_EQ(views[0].at("unsubscribeState"), "opened");
    EXPECT_TRUE(views[0].at("unsubscribeDetail").is_null());
    // These three fields tell what the stored row offers, not what was just done.
    EXPECT_EQ(views[0].at("oneClick"), false);
    EXPECT_EQ(views[0].at("mailto"), true);
    EXPECT_EQ(views[0].at("page"), peer_->url() + "/page");

    EXPECT_EQ(unsubscribe("oneClick"), json({{"error", "network_failed"}})); // no one-click flag
    EXPECT_EQ(unsubscribe("fax"), json({{"error", "network_failed"}}));
    // A key that belongs to no subscription gives its own error, distinct from that of a method
    // the list does not offer.
    EXPECT_EQ(unsubscribe("page", "list:<other>"), json({{"error", "not_connected"}}));
    // Refused methods change nothing: the state is still the one from the page call above.
    EXPECT_EQ(recorded().first, "opened");
    EXPECT_TRUE(peer_->requests().empty());
    EXPECT_TRUE(sent_mail().empty());

    // Now the flag is set but no web link is left, so oneClick fails for lack of a link and not
    // for lack of the flag.
    sql("UPDATE messages SET list_unsubscribe = '[\"mailto:sair@example.org\"]', list_one_click = 1");
    EXPECT_EQ(unsubscribe("oneClick"), json({{"error", "network_failed"}})); // only a mail link
    EXPECT_EQ(unsubscribe("page"), json({{"error", "network_failed"}}));
}

TEST_F(Unsubscribe, MailGoesToTheOneMailboxOfTheLink) {
    // Three things are tried at once: a second recipient, a plus sign in the address, and an
    // encoded line break before "Bcc:" in the subject.
    list_offers(
        {"mailto:list+unsub@example.org,other@example.org?subject=sair%20agora%0D%0ABcc:%20x@example.org"},
        false);
    auto views = unsubscribe("mailto");
    ASSERT_TRUE(views.is_array()) << views;
    EXPECT_EQ(views[0].at("unsubscribeState"), "requested");
    EXPECT_TRUE(views[0].at("unsubscribeDetail").is_null());
    auto mail = sent_mail();
    ASSERT_EQ(mail.size(), 1u);
    // The envelope decides who gets the mail, so it is checked apart from the To header. It lies
    // beside the message under the same name.
    std::ifstream envelope_file(std::filesystem::path(mail[0]).replace_extension(".json"));
    auto envelope = json::parse(envelope_file);
    EXPECT_EQ(envelope.at("to"), json({"list+unsub@example.org"}));
    std::ifstream in(mail[0], std::ios::binary);
    // Read in binary, so the bytes reach the parser with their line endings as received.
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::map<std::string, std::string> headers;
    for (auto& [name, value] : headers_of(bytes))
        headers[name] = value;
    EXPECT_EQ(headers["From"], "alice@example.org"); // an account without a display name
    EXPECT_EQ(headers["To"], "list+unsub@example.org");
    // Two spaces, one for the CR and one for the LF.
    EXPECT_EQ(headers["Subject"], "sair agora  Bcc: x@example.org");
    EXPECT_EQ(headers.count("Bcc"), 0u);

    // A link without an address: the attempt fails after its "in_progress" record.
    sql("UPDATE messages SET list_unsubscribe = '[\"mailto:?subject=x\"]'");
    // The command still answers with views and not with an error, since the attempt was made and
    // its failure is part of the record.
    views = unsubscribe("mailto");
    EXPECT_EQ(views[0].at("unsubscribeState"), "failed");
    EXPECT_EQ(views[0].at("unsubscribeDetail"), "invalid_recipient");
    EXPECT_EQ(views[0].at("mailto"), false);
    // The one mail is that of the first attempt.
    EXPECT_EQ(sent_mail().size(), 1u);
}

// The link's body reaches the list as the text it names, labelled UTF-8, whether or not each of its
// characters would fit in Latin-1.
TEST_F(Unsubscribe, TheBodyOfTheLinkArrivesAsWritten) {
    // The link given here only creates the subscription; each round replaces it before sending.
    list_offers({"mailto:sair@example.org"}, false);
    const auto& bodies = testing::portuguese_bodies();
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(bodies[i]);
        sql("UPDATE messages SET list_unsubscribe = '[\"mailto:sair@example.org?subject=sair&body=" +
            percent_encoded(bodies[i]) + "\"]'");
        auto views = unsubscribe("mailto");
        ASSERT_TRUE(views.is_array()) << views;
        EXPECT_EQ(views[0].at("unsubscribeState"), "requested");
        // The mail server numbers its files from 1, so body 0 is in 1.eml. This holds only while
        // each round sends exactly one mail and nothing was sent before the loop.
        const auto file = dir_.path() / "smtp" / "messages" / (std::to_string(i + 1) + ".eml");
        ASSERT_TRUE(std::filesystem::exists(file));
        const auto plain = testing::plain_text_of(testing::read_text_parts(file));
        // Checking the charset apart from the text catches a body that was sent under another
        // label and merely decodes to the same characters.
        EXPECT_EQ(plain.charset, "utf-8");
        EXPECT_EQ(plain.text, bodies[i]);
    }
}

// The Gmail REST road: the unsubscribe mail goes out through "messages/send", to the link's one
// mailbox, and a subject holding an encoded line break adds no header there either.
class RestUnsubscribe : public gmail::testing::GmailFake {};

TEST_F(RestUnsubscribe, MailLeavesThroughTheRestSend) {
    // The command under test takes its network and quota from the reading limits, so the fake's
    // values have to be set there before it runs.
    sync::reading_limits(*core_).network = network_;
    sync::reading_limits(*core_).rest_quota = quota_;
    // "this->" is required: the new local variable hides the method of the same name even within
    // its own initializer.
    const auto account = this->account();
    // The fake mailbox is empty. The list message exists only in the local store, which is enough
    // because unsubscribing works from the stored link.
    peer_.mailbox({{"profile", {{"emailAddress", gmail::testing::me}, {"historyId", "100"}}},
                   {"historyId", "100"},
                   {"messages", json::array()}});
    ingest::FetchedMessage fetched;
    fetched.raw = testing::plain_message("n1@example.org", "Novidades", "List-Id: <news.example.org>\r\n");
    fetched.received_at = "2026-12-07T10:00:00Z";
    auto record = ingest::record(fetched, gmail::testing::me);
    ASSERT_TRUE(record);
    // The number is set by hand to match the batch below, as no UID was given to the fetched
    // message.
    record->remote_uid = 1;
    ASSERT_TRUE(core_->storage.begin_mail_scope(account.id, "INBOX", "1", "1"));
    ASSERT_TRUE(core_->storage.apply_mail_batch(account.id, "INBOX", "1", {*record}, 1, "1"));
    ASSERT_TRUE(core_->storage.transaction([](storage::Connection& db) {
        return db.execute(
            "UPDATE messages SET list_unsubscribe = "
            "'[\"mailto:sair@example.org,outro@example.org?subject=sair%0D%0ABcc:%20x@example.org\"]'");
    }));
    // at(0) throws if no subscription arose, which is clearer than reading past the end. The key
    // is copied, so it outlives the temporary list.
    const auto key =
        core_->storage.subscriptions(account.id, std::chrono::system_clock::now()).value().at(0).key;

    // Called directly rather than through the command bus, so the result is typed and carries its
    // error text when it fails.
    auto views = run(mail_unsubscribe(core_, account.id, key, "mailto"));
    ASSERT_TRUE(views) << views.error();
    EXPECT_EQ((*views)[0].unsubscribe_state, "requested");
    // Kept optional so that a missing send fails at the assertion. If there were several, the last
    // would be the one examined.
    std::optional<json> sent;
    for (const auto& r : gmail_requests())
        if (r["path"] == "messages/send")
            sent = r["json"];
    ASSERT_TRUE(sent);
    // The Gmail interface takes a whole message as encoded text in "raw", so it is decoded before
    // its headers can be read.
    const auto bytes = gmail::mime::decode(sent->at("raw").get<std::string>());
    ASSERT_TRUE(bytes);
    EXPECT_NE(bytes->find("To: sair@example.org\r\n"), std::string::npos) << *bytes;
    // The second recipient of the link must not occur anywhere, neither in a header nor in the
    // body.
    EXPECT_EQ(bytes->find("outro@"), std::string::npos);
    // The line break in front matters: "Bcc:" may stand inside the subject, but must not begin a
    // line of its own.
    EXPECT_EQ(bytes->find("\r\nBcc:"), std::string::npos);

    // The body the link names arrives as written, within Latin-1 or beyond it.
    for (const auto& body : testing::portuguese_bodies()) {
        SCOPED_TRACE(body);
        // Clears the sends of earlier rounds, so that the message read below belongs to this body.
        peer_.clear_requests();
        ASSERT_TRUE(core_->storage.transaction([&](storage::Connection& db) {
            return db.execute("UPDATE messages SET list_unsubscribe = '[\"mailto:sair@example.org?body=" +
                              percent_encoded(body) + "\"]'");
        }));
        // Looked up again after the link was changed, so the call uses the key as the store gives
        // it now.
        const auto keyed =
            core_->storage.subscriptions(account.id, std::chrono::system_clock::now()).value().at(0).key;
        ASSERT_TRUE(run(mail_unsubscribe(core_, account.id, keyed, "mailto")));
        std::optional<std::string> raw;
        // A message that cannot be decoded becomes an empty text, so the round fails on the
        // comparison of charset and text instead of looking as if nothing had been sent.
        for (const auto& r : gmail_requests())
            if (r["path"] == "messages/send")
                raw = gmail::mime::decode(r["json"].at("raw").get<std::string>()).value_or("");
        ASSERT_TRUE(raw);
        const auto plain = testing::plain_text_of(testing::read_text_parts_of(*raw));
        EXPECT_EQ(plain.charset, "utf-8");
        EXPECT_EQ(plain.text, body);
    }
}

} // namespace
} // namespace corvella::organize::unsubscribe
