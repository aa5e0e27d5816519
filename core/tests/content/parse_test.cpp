/*
 * Turns raw mail text into records and checks identifiers, threads, ownership, sender verdicts,
 * list links and the choice between chat and designed layout. Most record tests build their text
 * with mail() and pass it to parsed(), which wraps it in a FetchedMessage and calls record(); the
 * list and verdict tests call read_message themselves and hand the message to the function under
 * test. The parser tests compare a running count of HTML parses before and after a step, so their
 * order of calls matters. The rest covers input nested far too deeply, run on a thread with a
 * small stack, and parsed trees that must stay intact while others are freed and built.
 */
#include "content/readable/text.h"
#include "content/rich/document.h"
#include "ingest/record.h"
#include "message/lists.h"
#include "message/mime.h"
#include "message/sender_auth.h"
#include "support/nested_mail.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <pthread.h>
#include <thread>

namespace corvella::ingest {
namespace {

// The headers passed in must each end with a line feed, since the MIME fields follow directly.
// Tests that need HTML, multiparts or another charset write the whole message instead of using
// this.
std::string mail(const std::string& headers, const std::string& body = "Hello.\n") {
    return headers + "MIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\n\n" + body;
}

// When no record comes back, the failure is noted and an empty record is returned, so callers can
// go on without checking an optional. ASSERT could not be used here, because it returns from the
// function without a value. The account is the mailbox owner's address and decides whether a
// message counts as the owner's own.
domain::MailRecord parsed(FetchedMessage fetched, std::string_view account = "me@corvella.test") {
    auto record = ingest::record(fetched, account);
    EXPECT_TRUE(record.has_value());
    return record.value_or(domain::MailRecord{});
}

// Sets nothing but the text, so records made this way have no Gmail ids, position or size given by
// the test, and their ids come from the headers.
domain::MailRecord parsed(std::string raw, std::string_view account = "me@corvella.test") {
    FetchedMessage fetched;
    fetched.raw = std::move(raw);
    return parsed(std::move(fetched), account);
}

// Calls record() directly, since parsed() would report the expected empty result as a failure.
TEST(Record, UnreadableInputGivesNothing) {
    EXPECT_FALSE(record(FetchedMessage{}, "me@corvella.test"));
}

// Mail nested past every reader's bound (and past the MIME library's) reads as a message with what
// lies above the bound, within the stack: up to the 256 KB of a fetched body of nothing but nesting.
TEST(Record, MailNestedPastTheBoundsReadsWithWhatLiesAbove) {
    const struct {
        std::string raw;
        const char* subject;
    } cases[] = {
        {testing::nested_multipart(100, "p100"), "nested parts"},
        {testing::nested_multipart(3000, "p3000"), "nested parts"},
        {testing::nested_messages(100, "m100"), "level 0"},
        {testing::nested_messages(500, "m500"), "level 0"},
        {testing::nested_messages(2400, "m2400"), "level 0"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.raw.size());
        const auto record = parsed(row.raw);
        EXPECT_EQ(record.subject, row.subject);
        const auto message = message::read_message(row.raw);
        ASSERT_TRUE(message);
        // The number of parts must not grow with the nesting: 3000 levels leave no more than two
        // parts, like 100 levels do.
        EXPECT_LE(message->parts.size(), 2u);
    }
}

// The id comes from the Gmail id when there is one, even if the message also has a Message-ID. The
// thread falls back to the message's own id when no thread id or reference is known, so a lone
// message forms its own conversation.
TEST(Record, IdentifiersByTheAvailableIds) {
    FetchedMessage gmail;
    gmail.raw = mail("From: a@x.example\nMessage-ID: <m1@x.example>\n");
    // Given in hex to show that the id is written in decimal: 0x10 becomes "16".
    gmail.gmail_message_id = 0x10;
    auto record = parsed(gmail);
    EXPECT_EQ(record.id, "16");
    EXPECT_EQ(record.thread_id, "16");
    gmail.gmail_thread_id = 7;
    EXPECT_EQ(parsed(gmail).thread_id, "7");

    // With neither a Gmail id nor a Message-ID, the position identifies the message: the mailbox,
    // then the validity 7, then the uid 42. The validity has to be part of it because a server may
    // hand out the same uid again under a new one.
    FetchedMessage by_position;
    by_position.raw = mail("From: a@x.example\n");
    by_position.uid = 42;
    by_position.uid_validity = 7;
    record = parsed(by_position);
    EXPECT_EQ(record.id, "INBOX:7:42");
    EXPECT_EQ(record.thread_id, "INBOX:7:42");
    EXPECT_EQ(record.remote_uid, 42u);

    // Replies join the conversation of the first reference; In-Reply-To serves without References.
    record = parsed(mail("Message-ID: <r@x>\nReferences: <root@x> <mid@x>\nIn-Reply-To: <mid@x>\n"));
    // The ids are hashed without their angle brackets, and the prefixes "m" and "t" keep a message
    // and a thread apart even when both come from the same text. The thread uses root@x, the first
    // reference, and not mid@x, which In-Reply-To names, so every reply in a chain reaches the
    // same thread.
    EXPECT_EQ(record.id, "m" + identifier_hash("r@x"));
    EXPECT_EQ(record.thread_id, "t" + identifier_hash("root@x"));
    EXPECT_EQ(record.references, (std::vector<std::string>{"root@x", "mid@x"}));
    EXPECT_EQ(parsed(mail("Message-ID: <r@x>\nIn-Reply-To: <p@x>\n")).thread_id,
              "t" + identifier_hash("p@x"));
}

// Fixed values pin the 64-bit hash: the empty text gives the FNV offset basis itself. Any change
// to the function would give the same mail another id and move its replies to another thread.
TEST(Record, IdentifierHashIsFnv1aOfTheTrimmedText) {
    EXPECT_EQ(identifier_hash(""), "cbf29ce484222325");
    EXPECT_EQ(identifier_hash("a"), "af63dc4c8601ec8c");
    EXPECT_EQ(identifier_hash("  a\t"), "af63dc4c8601ec8c");
}

// The flag follows the reported size and not the length of the text, which stays short throughout.
// The limit is 256 * 1024 = 262,144 bytes, and a message of exactly that size is still complete;
// one byte more sets the flag.
TEST(Record, TruncatedAboveTheLimitOnly) {
    FetchedMessage fetched;
    fetched.raw = mail("From: a@x.example\n");
    EXPECT_FALSE(parsed(fetched).truncated);
    fetched.size = 262'144;
    EXPECT_FALSE(parsed(fetched).truncated);
    fetched.size = 262'145;
    EXPECT_TRUE(parsed(fetched).truncated);
}

// Recipients are compared without regard to case, so "BIA" at the upper-case address is a
// duplicate and the first spelling, with its name, is kept. Group members are listed in place,
// ahead of the address that follows the group.
TEST(Record, AddressesAndSender) {
    auto record = parsed(mail("From: ana@x.example\n"
                              "To: Bia <bia@x.example>, \"BIA\" <BIA@X.EXAMPLE>, carlos@x.example\n"
                              "Cc: team: d@x.example, e@x.example;, f@x.example\n"
                              "Reply-To: =?UTF-8?Q?Jo=C3=A3o?= <joao@x.example>\n"
                              "Subject: =?UTF-8?B?T2zDoQ==?=\n"));
    EXPECT_EQ(record.sender_address, "ana@x.example");
    // Without a display name the sender is shown by address, whereas recipients without one keep
    // an empty name.
    EXPECT_EQ(record.sender_name, "ana@x.example");
    EXPECT_EQ(record.to,
              (std::vector<domain::MailAddress>{{"Bia", "bia@x.example"}, {"", "carlos@x.example"}}));
    EXPECT_EQ(record.cc, (std::vector<domain::MailAddress>{
                             {"", "d@x.example"}, {"", "e@x.example"}, {"", "f@x.example"}}));
    EXPECT_EQ(record.reply_to, (std::vector<domain::MailAddress>{{"João", "joao@x.example"}}));
    EXPECT_EQ(record.subject, "Olá");
    // The message has no Date field and the test sets no other time, so the start of the epoch
    // stands in for it.
    EXPECT_EQ(record.sent_at, "1970-01-01T00:00:00Z");
    EXPECT_EQ(record.layout, "chat");
    EXPECT_EQ(parsed(mail("From: Ana Lima <ana@x.example>\n")).sender_name, "Ana Lima");
}

// The From address matches the account despite its capitals, and own mail is shown as chat without
// a rich view, even though this text has the list header and table of a designed message. The last
// check reads the same text for another account and gets "designed", which shows that ownership
// and not the content made the difference.
TEST(Record, OwnMessageGetsNoVerdictNorCategoryButKeepsItsLayout) {
    const std::string designed = "From: ME@corvella.test\nList-Id: <l.example>\nMIME-Version: 1.0\n"
                                 "Content-Type: text/html\n\n<table><tr><td>x</td></tr></table>";
    auto record = parsed(designed);
    EXPECT_TRUE(record.author_self);
    EXPECT_FALSE(record.sender_auth);
    EXPECT_FALSE(record.category);
    EXPECT_EQ(record.layout, "chat");
    EXPECT_FALSE(record.rich);
    EXPECT_EQ(parsed(designed, "other@corvella.test").layout, "designed");
}

// Matching the account's address is not enough to count as own mail. A failed DMARC result about
// that domain overrides the match and leaves the verdict "failed"; with a pass the message is own
// mail again, and own mail carries no verdict.
TEST(Record, ForgedOwnAddressWithFailedAuthenticationIsNotOwnMail) {
    const std::string forged =
        "Authentication-Results: mx.corvella.test; dmarc=fail header.from=corvella.test\n"
        "From: me@corvella.test\n";
    auto record = parsed(mail(forged));
    EXPECT_FALSE(record.author_self);
    EXPECT_EQ(record.sender_auth, "failed");

    const std::string genuine =
        "Authentication-Results: mx.corvella.test; dmarc=pass header.from=corvella.test\n"
        "From: me@corvella.test\n";
    record = parsed(mail(genuine));
    EXPECT_TRUE(record.author_self);
    EXPECT_FALSE(record.sender_auth);
}

TEST(Record, SegmentsAreJsonWithOptionalHref) {
    auto record = parsed(mail("From: a@x.example\n", "see https://a.example/x now\n"));
    // Both sides are parsed before comparison, so key order and spacing do not matter. Plain text
    // has no href key at all, rather than an empty one.
    EXPECT_EQ(nlohmann::json::parse(record.segments),
              nlohmann::json::parse(
                  R"([{"text":"see "},{"text":"https://a.example/x","href":"https://a.example/x"},)"
                  R"({"text":" now"}])"));
    EXPECT_EQ(record.body, "see https://a.example/x now");
}

// Only validity is checked, not which characters the bytes become. For the subject dump() does the
// work: nlohmann::json throws on invalid UTF-8 by default, so a stray byte would fail the test
// before accept() runs.
TEST(Record, InvalidUtf8AndUnknownCharsetsComeOutAsValidUtf8) {
    auto record =
        parsed("From: a@x.example\nSubject: caf\xe9\nContent-Type: text/plain; charset=x-unknown\n\n"
               "ol\xe1 \xff\xfe\n");
    EXPECT_TRUE(nlohmann::json::accept(record.segments));
    EXPECT_TRUE(nlohmann::json::accept(nlohmann::json(record.subject).dump()));
}

// Of the eight links, the http and ftp ones are passed over and the first four usable ones are
// kept in order, so links 5 and 6 fall away. The scheme is matched in either case but kept as
// written, and a space inside a link is removed. A List-Id without angle brackets gives no id, and
// with no id or link the result is empty, not a blank list.
TEST(Lists, ReadsListIdAndUnsubscribeLinks) {
    const struct {
        const char* headers;
        std::optional<domain::MailList> expected;
    } cases[] = {
        {"List-Id: \"Ofertas da Loja\" <Ofertas.LOJA.example>\n",
         domain::MailList{{}, "ofertas.loja.example", "Ofertas da Loja", false}},
        {"List-Id: ofertas.loja.example\n", std::nullopt},
        {"List-Unsubscribe: <https://u.example/1>, <http://u.example/2>, <mailto:s@u.example>, <ftp://x>,\n"
         " <HTTPS://u.example/3>, <https://u.example/ 4>, <https://u.example/5>, <https://u.example/6>\n",
         domain::MailList{
             {"https://u.example/1", "mailto:s@u.example", "HTTPS://u.example/3", "https://u.example/4"},
             std::nullopt,
             std::nullopt,
             false}},
        {"List-Unsubscribe: <https://u.example/unclosed\n", std::nullopt},
    };
    for (const auto& c : cases) {
        auto message = message::read_message(mail(std::string("From: a@x.example\n") + c.headers));
        ASSERT_TRUE(message);
        EXPECT_EQ(message::lists::read(*message, "a@x.example"), c.expected) << c.headers;
    }
}

// One-click needs all three conditions at once, and each false row breaks just the DKIM one. The
// signing domain must equal the sender's domain or be a parent of it; a subdomain does not count,
// which is stricter than the verdict below. Only the topmost results header is read, because lower
// ones may have arrived with the message, and text in parentheses is a comment.
TEST(Lists, OneClickNeedsPostHeaderHttpsLinkAndTheSendersOwnDkimPass) {
    const std::string list = "From: news@mail.loja.example\n"
                             "List-Unsubscribe: <https://u.example/1>\n"
                             "List-Unsubscribe-Post: List-Unsubscribe=One-Click\n";
    const struct {
        const char* name;
        std::string headers;
        bool one_click;
    } cases[] = {
        {"signed by the sender's domain",
         "Authentication-Results: mx; dkim=pass header.d=mail.loja.example\n", true},
        {"signed by a parent domain", "Authentication-Results: mx; dkim=pass header.d=loja.example\n", true},
        {"signed by a subdomain", "Authentication-Results: mx; dkim=pass header.d=x.mail.loja.example\n",
         false},
        {"signed by another domain", "Authentication-Results: mx; dkim=pass header.d=esp.example\n", false},
        {"pass only inside a comment",
         "Authentication-Results: mx; dkim=fail (dkim=pass header.d=loja.example)\n", false},
        {"pass only in a lower, sender-written header",
         "Authentication-Results: mx; dkim=none\nAuthentication-Results: mx; dkim=pass "
         "header.d=loja.example\n",
         false},
        {"no authentication results", "", false},
    };
    for (const auto& c : cases) {
        // The row's headers go first so that its results header is the topmost one.
        auto message = message::read_message(mail(c.headers + list));
        ASSERT_TRUE(message);
        const auto read = message::lists::read(*message, "news@mail.loja.example");
        ASSERT_TRUE(read) << c.name;
        EXPECT_EQ(read->one_click, c.one_click) << c.name;
    }
    // The next two messages keep a matching signature and each lack one other condition: the first
    // has no List-Unsubscribe-Post field, the second has only a mailto link. Neither has a From
    // field, so the sender is taken from the argument.
    const std::string signed_header = "Authentication-Results: mx; dkim=pass header.d=loja.example\n";
    auto without_post =
        message::read_message(mail(signed_header + "List-Unsubscribe: <https://u.example/1>\n"));
    EXPECT_FALSE(message::lists::read(*without_post, "news@loja.example")->one_click);
    auto only_mailto =
        message::read_message(mail(signed_header + "List-Unsubscribe: <mailto:u@loja.example>\n"
                                                   "List-Unsubscribe-Post: list-unsubscribe=one-click\n"));
    EXPECT_FALSE(message::lists::read(*only_mailto, "news@loja.example")->one_click);
}

// A DMARC result for the sender's domain decides first: a fail stands even beside a DKIM pass. A
// DMARC pass for another domain blocks the DKIM fallback, while dmarc=none leaves room for it.
// DKIM counts for a parent or a subdomain of the sender's domain. A failing SPF alone proves
// nothing, but together with a failing DKIM it gives "failed".
TEST(SenderAuth, Verdicts) {
    const struct {
        const char* header;
        const char* sender;
        // Empty means that the results do not settle anything about this sender, which is
        // different from "failed".
        std::optional<std::string> verdict;
    } cases[] = {
        {"mx; dmarc=pass header.from=loja.example", "a@loja.example", "verified"},
        {"mx; dmarc=pass header.from=other.example; dkim=pass header.d=loja.example", "a@loja.example",
         std::nullopt},
        {"mx; dmarc=none header.from=loja.example; dkim=pass header.d=loja.example", "a@loja.example",
         "verified"},
        {"mx; dmarc=pass header.from=other.example", "a@loja.example", std::nullopt},
        {"mx; dmarc=fail header.from=loja.example; dkim=pass header.d=loja.example", "a@loja.example",
         "failed"},
        {"mx; dkim=pass header.d=example", "a@mail.example", "verified"},
        {"mx; dkim=pass header.i=@news.loja.example", "a@loja.example", "verified"},
        {"mx; dkim=fail header.d=loja.example; spf=fail", "a@loja.example", "failed"},
        {"mx; spf=fail smtp.mailfrom=loja.example", "a@loja.example", std::nullopt},
        {"mx; dkim=fail (dkim=pass header.d=loja.example) header.d=loja.example; spf=fail", "a@loja.example",
         "failed"},
        {"mx; dmarc=fail (nested (comment) dmarc=pass) header.from=loja.example", "a@LOJA.example", "failed"},
        {"mx; dmarc=pass", "no-at-sign", std::nullopt},
    };
    for (const auto& c : cases) {
        auto message = message::read_message(
            mail("Authentication-Results: " + std::string(c.header) + "\nFrom: " + c.sender + "\n"));
        ASSERT_TRUE(message);
        EXPECT_EQ(message::sender_auth::verdict(*message, c.sender), c.verdict) << c.header;
    }
}

// The sender shown is the first mailbox of From, never text after its closing bracket, and it
// carries the verified mark only when the server's verdict is about that very address. A From that
// names more than one sender may be shown as either, so it is marked as not to be trusted.
TEST(SenderAuth, TheMarkIsOnlyForTheAddressTheVerdictCovers) {
    // DMARC and DKIM both pass for one.example, so a row marked "failed" gets there through the
    // shape of its From field alone.
    const std::string pass = "Authentication-Results: mx; dmarc=pass header.from=one.example; dkim=pass "
                             "header.d=one.example\n";
    const struct {
        const char* from; // the header line(s), folded as written
        const char* address;
        // A comment after the bracketed address neither supplies the name nor counts as a second
        // sender, so the "(Ana)" row shows the address and stays verified.
        const char* name;
        // The sub.one.example row stays empty although the domains are related: the DMARC pass
        // names one.example, not the domain in the From address.
        std::optional<std::string> verdict;
    } cases[] = {
        {"From: Ana <a@one.example>\n", "a@one.example", "Ana", "verified"},
        {"From: <a@one.example> <b@two.example>\n", "a@one.example", "a@one.example", "failed"},
        {"From: <a@one.example>\n <b@two.example>\n", "a@one.example", "a@one.example", "failed"},
        {"From: <a@one.example>b@two.example\n", "a@one.example", "a@one.example", "failed"},
        {"From: <a@one.example>\n\tb@two.example\n", "a@one.example", "a@one.example", "failed"},
        {"From: \"x\" <a@one.example> \"b@two.example\"\n", "a@one.example", "x", "failed"},
        {"From: <b@two.example> <a@one.example>\n", "b@two.example", "b@two.example", "failed"},
        {"From: a@one.example, b@two.example\n", "a@one.example", "a@one.example", "failed"},
        {"From: a@one.example\nFrom: b@two.example\n", "a@one.example", "a@one.example", "failed"},
        {"From: <a@one.example> (Ana)\n", "a@one.example", "a@one.example", "verified"},
        {"From: b@sub.one.example\n", "b@sub.one.example", "b@sub.one.example", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto record = parsed(mail(pass + c.from));
        EXPECT_EQ(record.sender_address, c.address) << c.from;
        EXPECT_EQ(record.sender_name, c.name) << c.from;
        EXPECT_EQ(record.sender_auth, c.verdict) << c.from;
    }
}

// A shared ending counts only when it starts at a dot: "evila.example" ends in "a.example", but
// the character before that is "l". Either argument may be the longer one.
TEST(SenderAuth, AlignedIsSymmetricOnLabelBoundaries) {
    EXPECT_TRUE(message::sender_auth::aligned("a.example", "a.example"));
    EXPECT_TRUE(message::sender_auth::aligned("mail.a.example", "a.example"));
    EXPECT_TRUE(message::sender_auth::aligned("a.example", "mail.a.example"));
    EXPECT_FALSE(message::sender_auth::aligned("evila.example", "a.example"));
}

// Plain conversational mail must never reach the HTML parser: the designed decision uses only text
// searches, and plain text is read without it.
TEST(HtmlParserEntry, PlainConversationalMailNeverEntersIt) {
    const std::string messages[] = {
        mail("From: ana@x.example\nSubject: almoço?\n", "Vamos almoçar amanhã?\n\n-- \nAna\n"),
        "From: b@x.example\nMIME-Version: 1.0\nContent-Type: multipart/alternative; boundary=b\n\n"
        "--b\nContent-Type: text/plain\n\nThanks!\n\nOn Mon, A wrote:\n> hi\n"
        "--b\nContent-Type: text/html\n\n<div>Thanks!</div><div class=\"gmail_quote\"><table></table>"
        "<table></table></div>\n--b--\n",
    };
    for (const auto& raw : messages) {
        // The count keeps running across tests, so just the difference around one message means
        // anything.
        const auto before = content::rich::document::parse_count();
        const auto record = parsed(raw);
        EXPECT_EQ(record.layout, "chat");
        EXPECT_EQ(content::rich::document::parse_count(), before) << raw;
    }
    // A message that does need the parser must raise the count; without this check the equalities
    // above would also hold if nothing were ever counted.
    const auto before = content::rich::document::parse_count();
    parsed("From: n@x.example\nList-Id: <l>\nContent-Type: text/html\n\n<table></table>");
    EXPECT_GT(content::rich::document::parse_count(), before) << "the hook counts";
}

// A designed message's body is parsed once: the rich view and the readable text share the tree,
// the tracking pixel the view cuts out included, and the text is what the body alone gives.
TEST(HtmlParserEntry, ADesignedMessageIsParsedOnce) {
    const std::string html =
        "<table><tr><td><h1>Oferta</h1><p>Frete grátis em <a href=\"https://loja.example/p\">todo"
        " o site</a>.</p><img src=\"https://pixel.loja.example/o.gif\" width=\"1\" height=\"1\">"
        "</td></tr></table><table><tr><td>Cancelar inscrição</td></tr></table>";
    const std::string raw = "From: n@loja.example\nList-Id: <ofertas.loja.example>\nMIME-Version: 1.0\n"
                            "Content-Type: text/html; charset=utf-8\n\n" +
                            html + "\n";
    // The count has to be compared before readable() runs further down, because that reads the
    // message again on its own and may parse once more.
    const auto before = content::rich::document::parse_count();
    const auto record = parsed(raw);
    EXPECT_EQ(content::rich::document::parse_count(), before + 1);
    EXPECT_EQ(record.layout, "designed");
    ASSERT_TRUE(record.rich);
    // The 1 by 1 image is the one tracker.
    EXPECT_EQ(record.rich->trackers.size(), 1u);
    auto message = message::read_message(raw);
    ASSERT_TRUE(message);
    // The text taken from the shared tree has to equal a fresh reading of the message, so removing
    // the pixel for the rich view must leave no trace in it.
    EXPECT_EQ(record.body, content::readable::readable(*message).text());
    EXPECT_NE(record.body.find("Frete grátis em todo o site."), std::string::npos) << record.body;
}

// Runs `body` on a thread with a 2 MiB stack, a quarter of the usual default: parsing must not
// need stack in proportion to the nesting of its input.
void on_small_stack(void (*body)()) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 2 * 1024 * 1024);
    pthread_t thread;
    // If the thread cannot be created, the assertion returns here, so pthread_join is never
    // reached with an unset handle.
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* argument) -> void* {
                      // The thread's only argument is a void pointer, so the function travels
                      // through it and is cast back to its own type before the call. That is why
                      // on_small_stack takes a plain function pointer and not a capturing lambda.
                      reinterpret_cast<void (*)()>(argument)();
                      return nullptr;
                  },
                  reinterpret_cast<void*>(body)),
              0);
    // Waiting here keeps the checks made on the thread within the running test.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

void parse_hostile_nesting() {
    std::string deep_mime = "From: a@x.example\nMIME-Version: 1.0\n";
    constexpr int levels = 5000;
    // Every level opens a new multipart with its own boundary, and none is ever closed, so the
    // reader must cope with 5000 open parts at the end of the input. Only the sender is checked,
    // since the innermost text lies below the bounds.
    for (int i = 0; i < levels; ++i) {
        deep_mime += "Content-Type: multipart/mixed; boundary=b" + std::to_string(i) + "\n\n--b" +
                     std::to_string(i) + "\n";
    }
    deep_mime += "Content-Type: text/plain\n\ndeep\n";
    auto record = parsed(deep_mime);
    EXPECT_EQ(record.sender_address, "a@x.example");

    std::string deep_html = "From: a@x.example\nList-Id: <l>\nContent-Type: text/html\n\n<table><tr><td>";
    // The List-Id and the table make this a designed message, so the 100,000 unclosed elements go
    // through both the rich view and the text. Flattening may drop the tags, but "bottom" has to
    // survive in both results.
    for (int i = 0; i < 100'000; ++i) {
        deep_html += i % 2 == 0 ? "<div>" : "<blockquote>";
    }
    deep_html += "bottom";
    record = parsed(deep_html);
    EXPECT_EQ(record.layout, "designed");
    ASSERT_TRUE(record.rich);
    EXPECT_NE(record.rich->html.find("bottom"), std::string::npos);
    EXPECT_NE(record.body.find("bottom"), std::string::npos);
}

TEST(HostileNesting, DeepMultipartsAndDeepHtmlParseOnASmallStack) {
    on_small_stack(&parse_hostile_nesting);
}

TEST(HostileNesting, NestingLimitFlattensOnlyWhatIsTooDeep) {
    // An empty result means that nothing had to change. Five start tags stand before the comment,
    // yet a new <p> or <li> ends the one before it, so the depth stays within 3; the tags in the
    // comment, and those in the script below, are not elements at all.
    EXPECT_FALSE(
        content::rich::document::limit_nesting("<div><p>a<p>b<li>c<li>d</div><!-- <div><div><div> -->", 3));
    EXPECT_FALSE(content::rich::document::limit_nesting("<div><script><div><div><div></script></div>", 2));
    // With a limit of 2 the <b> would be the third level: its start and end tags go and its text
    // stays. The <i> after it is back at level 2 and is kept.
    EXPECT_EQ(content::rich::document::limit_nesting("<div><span><b>x</b></span><i>y</i></div>", 2),
              "<div><span>x</span><i>y</i></div>");
    // Stray end tags do not hide depth.
    EXPECT_EQ(content::rich::document::limit_nesting("<div></span><div></span><div>z", 2),
              "<div></span><div></span>z");
}

// Parsed documents hand their memory to the next parse on the thread that frees them; a tree must
// never share memory with one that is still alive, on any thread.
TEST(ParsedDocument, TreesStayIntactWhileMemoryIsRecycled) {
    auto big = [](char letter) {
        std::string html;
        for (int i = 0; i < 4000; ++i) {
            html += "<p>" + std::string(20, letter) + "</p>";
        }
        return html;
    };
    // Reads the nodes directly and without checks, so it fits just the trees that big() gives:
    // each child of the root is a paragraph whose first child is its text.
    auto texts = [](const content::rich::document::Document& parsed) {
        std::string joined;
        const GumboVector& children = parsed.root()->v.element.children;
        for (unsigned i = 0; i < children.length; ++i) {
            const auto* p = static_cast<const GumboNode*>(children.data[i]);
            joined += static_cast<const GumboNode*>(p->v.element.children.data[0])->v.text.text;
        }
        return joined;
    };
    auto a = content::rich::document::parse(big('a'));
    auto b = content::rich::document::parse(big('b'));
    // b stays alive while the memory of a becomes available to c; if the two trees overlapped,
    // letters of c would show up in b.
    a.reset();
    auto c = content::rich::document::parse(big('c'));
    std::unique_ptr<content::rich::document::Document> d;
    // Joining at once means that d is complete before the main thread goes on, and that its tree
    // outlives the thread that built it.
    std::thread([&] { d = content::rich::document::parse(big('d')); }).join();
    c.reset(); // freed here, used again by the next parse on this thread
    auto e = content::rich::document::parse(big('e'));
    // The texts are compared only after the last parse, so that any overwriting has already
    // happened. Each tree holds 4000 paragraphs of 20 letters, 80,000 in all, and a single foreign
    // letter breaks the match.
    EXPECT_EQ(texts(*b), std::string(80'000, 'b'));
    EXPECT_EQ(texts(*d), std::string(80'000, 'd'));
    EXPECT_EQ(texts(*e), std::string(80'000, 'e'));
}

} // namespace
} // namespace corvella::ingest
