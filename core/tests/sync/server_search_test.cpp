// The server search: the IMAP half against a private Dovecot (which folders are searched), the run
// across accounts with a REST account on the Gmail fake and an account whose sign-in fails, and the
// criteria a Gmail server over IMAP and non-ASCII terms get, against the scripted IMAP server.
#include "accounts/login.h"
#include "commands/dispatch.h"
#include "gmail/fake.h"
#include "imap/commands.h"
#include "imap/connect.h"
#include "sync/folder_listing.h"
#include "sync/imap_fake_fixture.h"
#include "sync/listing.h"
#include "sync/server_search.h"
#include "sync/watchers.h"

#include <gtest/gtest.h>

namespace corvella::sync {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using testing::expect;
using testing::FakeServer;
using testing::send;
using testing::Step;

// The blank and the quotes belong to the password, so a sign-in that fails to escape them is
// refused.
const std::string alice_password = "s3cret \"q\"";

// Puts three accounts in one core: a REST account on the Gmail fake, and two on a Dovecot server
// started for each test, one of which has a wrong password. Tests fill the mailboxes with seed()
// and the fake's mailbox(), then search through the same command dispatch with call().
class ServerSearch : public gmail::testing::GmailFake {
protected:
    void SetUp() override {
        // Dovecot presents a certificate of the same test CA as the HTTPS fake.
        std::filesystem::create_directories(dir_.path() / "dovecot");
        // The certificates have to be in place before the start script is given this directory.
        std::filesystem::copy(dir_.path() / "certs", dir_.path() / "dovecot" / "certs");
        // The script's output is read as the port, which has to be known before the accounts below
        // are saved with it.
        port_ = static_cast<std::uint16_t>(
            std::stoi(testing::run_peer_script("dovecot.sh", {"start", (dir_.path() / "dovecot").string()})));
        WatchLimits limits;
        limits.network = network_;
        watchers(*core_).set_limits(limits);
        rest_ = account();
        alice_ = imap_account("alice@example.org", alice_password);
        // The server user is alice here too, so the password alone makes this account fail.
        bob_ = imap_account("bob@example.org", "wrong");
    }
    void TearDown() override {
        testing::run_peer_script("dovecot.sh", {"stop", (dir_.path() / "dovecot").string()});
    }

    // An account on the Dovecot peer, signing in as alice with `password`.
    domain::AccountRecord imap_account(const std::string& address, const std::string& password) {
        domain::AccountRecord a{"imap:" + address, "email", "imap",    address,
                                "Conta",           address, "#336699", "connected"};
        core_->storage.upsert_account(a).value();
        core_->storage.save_mail_server(a.id, {"127.0.0.1", port_, "127.0.0.1", 465, "tls", "alice"}).value();
        // The password goes to the credential store under a key made from the account id, apart
        // from the account and server rows.
        store_
            ->write(accounts::login::password_key(a.id),
                    host::credentials::Secret(password.begin(), password.end()))
            .value();
        return a;
    }

    struct Seeded {
        std::string folder;
        int message = 0; // the n of its Message-ID <sN@example.net>; the subject names the folder
    };
    // Signs in directly with the right password, without going through any stored account, and
    // appends the messages in the given order. Call it once per test: it creates "Projetos", and a
    // server refuses to create a folder that exists. The other folders named by the tests are not
    // created here, so the server has to have them.
    void seed(const std::vector<Seeded>& messages) {
        domain::server::Login login = domain::server::Login::password(
            "alice@example.org", "alice",
            domain::server::Server{"127.0.0.1", port_, "127.0.0.1", 465, domain::server::Security::tls},
            alice_password);
        auto session = run(imap::connect(login, network_));
        ASSERT_TRUE(session) << session.error();
        ASSERT_TRUE(run(imap::create("create", *session, "Projetos")));
        for (const auto& [folder, n] : messages) {
            // Each subject holds the search word "alvo" and its folder, which lets a test read
            // from the reply where a hit was found. Using the same n twice gives two copies of one
            // message, told apart only by folder and subject.
            const std::string text = "From: bob@example.net\r\nTo: alice@example.org\r\nSubject: alvo em " +
                                     folder + "\r\nMessage-ID: <s" + std::to_string(n) +
                                     "@example.net>\r\nDate: Mon, 3 Mar 2025 10:00:00 +0000\r\n\r\ncorpo\r\n";
            // The text has line breaks, which an IMAP quoted string cannot carry, so it goes as a
            // literal.
            imap::Command append("APPEND");
            append.mailbox(folder).literal(text);
            ASSERT_TRUE(run(imap::command("append", *session, std::move(append)))) << folder;
        }
    }

    // A refused command comes back as a JSON string such as "error: empty_query" instead of an
    // object, so a test can compare either outcome with one expectation.
    Json call(Json args) {
        auto answer = run(commands::dispatch(core_, "mail_server_search", std::move(args)));
        if (!answer)
            return "error: " + answer.error().field;
        return Json::parse(*answer);
    }
    // Keeps the order of the reply, so comparing the lists also checks the order of accounts and
    // folders.
    static std::vector<std::string> subjects(const Json& reply) {
        std::vector<std::string> out;
        for (const auto& m : reply["messages"])
            out.push_back(std::string(m["accountId"]) + " " + std::string(m["subject"]));
        return out;
    }

    std::uint16_t port_ = 0;
    domain::AccountRecord rest_, alice_, bob_;
};

TEST_F(ServerSearch, EveryAccountAtOnceWithTheFailedOnesNamed) {
    // Each message matches the query, so those missing from the reply are missing because of their
    // folder: the inbox, drafts and junk are not searched.
    seed({{"INBOX", 1},
          {"Sent", 2},
          {"Archive", 3},
          {"Projetos", 4},
          {"Trash", 5},
          {"Drafts", 6},
          {"Junk", 7},
          {"Trash", 2}}); // the sent message again in the trash
    // Only message 21 has the search word. Message 22 must come along as part of thread 20, while
    // 30 matches nothing and stays out.
    peer_.mailbox({{"profile", {{"emailAddress", gmail::testing::me}, {"historyId", "100"}}},
                   {"messages",
                    {gmail::testing::message("21", "20", {"SENT"}, 1'700'000'001'000, "alvo no Gmail"),
                     gmail::testing::message("22", "20", {"INBOX"}, 1'700'000'002'000, "resposta"),
                     gmail::testing::message("30", "30", {"INBOX"}, 1'700'000'003'000, "outro")}}});
    listing::remember(alice_.id, "search:Velha", {"Velha", {}, 1});
    listing::remember(alice_.id, "folder:trash", {"Trash", {}, 1});

    // The quotes and the blanks around the word must not keep it from matching.
    const Json reply = call({{"query", " \"alvo\"\t"}});
    ASSERT_TRUE(reply.is_object()) << reply;
    // Accounts in identifier order; an IMAP account's folders: sent, archive, its own, trash.
    EXPECT_EQ(subjects(reply), (std::vector<std::string>{
                                   "gmail:me@example.org alvo no Gmail",
                                   "gmail:me@example.org resposta", // the whole conversation
                                   "imap:alice@example.org alvo em Sent",
                                   "imap:alice@example.org alvo em Archive",
                                   "imap:alice@example.org alvo em Projetos",
                                   "imap:alice@example.org alvo em Trash",
                               }));
    // The account that cannot sign in is named by its id, and the results of the other two are
    // still delivered.
    EXPECT_EQ(reply["failed"], Json::array({bob_.id}));

    // Each folder's results are remembered under "search:", the older search results are gone.
    EXPECT_FALSE(listing::table().place(alice_.id, "search:Velha", "x"));
    // Index 2 is the first hit of alice, the one in "Sent", as the list of subjects above shows.
    const std::string sent_id = reply["messages"][2]["id"];
    auto place = listing::table().place(alice_.id, "search:Sent", sent_id);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->folder, "Sent");
    // Here no listing is named, so the message has to be found from the account and id alone.
    EXPECT_EQ(listing::locate(alice_.id, sent_id)->kind, "FOLDER");
    // Answered once, as found in the first folder; the trash's listing holds it too.
    EXPECT_TRUE(listing::table().place(alice_.id, "search:Trash", sent_id));
    const std::string rest_id = reply["messages"][0]["id"];
    EXPECT_TRUE(listing::table().place(rest_.id, "search:Gmail API", rest_id));
    EXPECT_TRUE(listing::locate(alice_.id, "nothing") == std::nullopt);
    // The listing table is reached without a core and so outlives this fixture; entries left in it
    // would be seen by later tests in the same process.
    listing::forget(alice_.id, "");
    listing::forget(rest_.id, "");
}

TEST_F(ServerSearch, OneAccountAnEmptyQueryAndAnUnknownAccount) {
    seed({{"Sent", 1}});
    const Json one = call({{"query", "alvo"}, {"accountId", alice_.id}});
    EXPECT_EQ(subjects(one), (std::vector<std::string>{"imap:alice@example.org alvo em Sent"}));
    // Bob's account would fail if it were tried, so the empty list shows that only the named
    // account was searched.
    EXPECT_EQ(one["failed"], Json::array());
    // An unknown account is no error: the reply has its usual shape with nothing in it.
    EXPECT_EQ(call({{"query", "alvo"}, {"accountId", "imap:nobody"}}),
              Json::parse(R"({"messages":[],"failed":[]})"));
    peer_.clear_requests();
    // Blanks, quotes and a backslash leave no word to search for, and the query is refused before
    // the Gmail fake gets any request.
    EXPECT_EQ(call({{"query", " \"\\\" "}}), "error: empty_query");
    EXPECT_TRUE(peer_.requests().empty());
    listing::forget(alice_.id, "");
}

TEST(ServerSearchCriteria, PrefixAndKeyByServer) {
    using server_search::criteria;
    // The second argument asks for the charset prefix and the third for Gmail's own search key.
    // Two words stay together in one string.
    EXPECT_EQ(criteria("alvo x", false, false).wire(imap::Literals::synchronising), "TEXT \"alvo x\"");
    EXPECT_EQ(criteria("alvo", false, true).wire(imap::Literals::synchronising), "X-GM-RAW \"alvo\"");
    // The count is in bytes, not letters: the accented letter takes two in UTF-8, so four letters
    // give 5. The plus sign means the text follows without waiting for the server to agree.
    EXPECT_EQ(criteria("café", true, false).wire(imap::Literals::non_synchronising),
              "CHARSET UTF-8 TEXT {5+}\r\ncafé");
}

// Runs the search and listing functions on a session with a scripted server. The scripts start at
// tag C2, after the sign-in made by logged_in, and fix both the text and the order of the
// commands.
class ServerSearchFake : public testing_support::ImapFake {
protected:
    ServerSearchFake() {
        address_ = "ana@gmail.com";
        user_ = "ana";
    }
};

// These records are handed straight to the functions under test together with a session; they are
// not saved in any store.
const domain::AccountRecord gmail_over_imap{"g1",  "email",         "gmail_password", "ana@gmail.com",
                                            "Ana", "ana@gmail.com", "#336699",        "connected"};
const domain::AccountRecord other_server{"i1",  "email",           "imap",    "ana@example.org",
                                         "Ana", "ana@example.org", "#336699", "connected"};

// Gmail over IMAP: only all mail, X-GM-RAW with the charset prefix on a server without UTF8=ACCEPT,
// the hits widened to their conversations.
TEST_F(ServerSearchFake, GmailSearchesAllMailAndWidensToConversations) {
    // The search finds UIDs 4 and 9, in threads 100 and 200. Searching for both threads adds UID
    // 3, an older message of thread 100, so the last fetch asks for 3:4,9. The five bytes of the
    // search word are sent only after the server's "+" line, because this server offers no
    // literals without waiting.
    auto s = logged_in({
        expect("C2 CAPABILITY"),
        send("* CAPABILITY IMAP4rev1 X-GM-EXT-1\r\nC2 OK done\r\n"),
        expect("C3 LIST"),
        send("* LIST (\\HasNoChildren) \"/\" \"INBOX\"\r\n"
             "* LIST (\\HasNoChildren \\Sent) \"/\" \"[Gmail]/Sent Mail\"\r\n"
             "* LIST (\\HasNoChildren \\All) \"/\" \"[Gmail]/All Mail\"\r\nC3 OK done\r\n"),
        expect("C4 EXAMINE \"[Gmail]/All Mail\""),
        send("* 9 EXISTS\r\n* OK [UIDVALIDITY 7] v\r\nC4 OK [READ-ONLY] done\r\n"),
        expect("C5 UID SEARCH CHARSET UTF-8 X-GM-RAW {5}"),
        send("+ go\r\n"),
        expect("café"),
        send("* SEARCH 4 9\r\nC5 OK done\r\n"),
        expect("C6 UID FETCH 4,9 (UID X-GM-MSGID X-GM-THRID X-GM-LABELS)"),
        send("* 1 FETCH (UID 4 X-GM-MSGID 41 X-GM-THRID 100 X-GM-LABELS ())\r\n"
             "* 2 FETCH (UID 9 X-GM-MSGID 91 X-GM-THRID 200 X-GM-LABELS ())\r\nC6 OK done\r\n"),
        // The conversation of the newest hit first.
        expect("C7 UID SEARCH NOT DRAFT OR X-GM-THRID 200 X-GM-THRID 100"),
        send("* SEARCH 3 4 9\r\nC7 OK done\r\n"),
        expect("C8 UID FETCH 3:4,9 (UID X-GM-MSGID X-GM-THRID X-GM-LABELS)"),
        send("* 1 FETCH (UID 3 X-GM-MSGID 31 X-GM-THRID 100 X-GM-LABELS ())\r\n"
             "* 2 FETCH (UID 4 X-GM-MSGID 41 X-GM-THRID 100 X-GM-LABELS ())\r\n"
             "* 3 FETCH (UID 9 X-GM-MSGID 91 X-GM-THRID 200 X-GM-LABELS ())\r\nC8 OK done\r\n"),
        expect("C9 UID FETCH 3:4,9 (UID FLAGS INTERNALDATE RFC822.SIZE X-GM-MSGID BODYSTRUCTURE"),
        send("C9 OK done\r\n"),
    });
    auto hits = testing::run(io_, server_search::search_session(s, gmail_over_imap, "café"));
    ASSERT_TRUE(hits) << hits.error();
    EXPECT_TRUE(hits->empty()); // nothing came back from the fetch: no folder result
    // The result alone cannot show a wrong or missing command, so the differences the fake noted
    // from its script are checked as well.
    EXPECT_TRUE(fake_->mismatches().empty()) << ::testing::PrintToString(fake_->mismatches());
}

// The widening on its own with small counts: the newest conversations only, drafts left out, the
// newest messages of each and of all.
TEST_F(ServerSearchFake, ExpandingKeepsTheNewestConversationsAndTheirNewestMessages) {
    // Of the threads 100, 200 and 300 only the newest two are looked up, so UID 4 drops out. The
    // search reply is out of order and names 9 twice, yet the next fetch must ask for each UID
    // once and in ascending order. UID 11 shows that drafts are also recognised by their label,
    // even when the search lets one through.
    auto s = logged_in({
        expect("C2 UID FETCH 4,9,12 (UID X-GM-MSGID X-GM-THRID X-GM-LABELS)"),
        send("* 1 FETCH (UID 4 X-GM-MSGID 41 X-GM-THRID 100 X-GM-LABELS ())\r\n"
             "* 2 FETCH (UID 9 X-GM-MSGID 91 X-GM-THRID 200 X-GM-LABELS ())\r\n"
             "* 3 FETCH (UID 12 X-GM-MSGID 121 X-GM-THRID 300 X-GM-LABELS ())\r\nC2 OK done\r\n"),
        expect("C3 UID SEARCH NOT DRAFT OR X-GM-THRID 300 X-GM-THRID 200"),
        send("* SEARCH 12 9 7 5 11 9\r\nC3 OK done\r\n"),
        expect("C4 UID FETCH 5,7,9,11:12 (UID X-GM-MSGID X-GM-THRID X-GM-LABELS)"),
        send("* 1 FETCH (UID 5 X-GM-MSGID 51 X-GM-THRID 200 X-GM-LABELS ())\r\n"
             "* 2 FETCH (UID 7 X-GM-MSGID 71 X-GM-THRID 200 X-GM-LABELS ())\r\n"
             "* 3 FETCH (UID 9 X-GM-MSGID 91 X-GM-THRID 200 X-GM-LABELS ())\r\n"
             "* 4 FETCH (UID 11 X-GM-MSGID 111 X-GM-THRID 300 X-GM-LABELS (\\Draft))\r\n"
             "* 5 FETCH (UID 12 X-GM-MSGID 121 X-GM-THRID 300 X-GM-LABELS ())\r\nC4 OK done\r\n"),
    });
    // Two conversations, two messages each: 7 and 9 of the older one, 12 (11 is a draft) of the
    // newest; three in all keeps them all, two keeps the newest two.
    auto widened = testing::run(io_, listing::expand_threads(s, {4, 9, 12}, 2, 2, 2));
    ASSERT_TRUE(widened) << widened.error();
    // The limit of two per conversation drops UID 5 from thread 200, leaving 7, 9 and 12. The
    // limit of two in all then drops 7, and the rest stays in ascending order.
    EXPECT_EQ(*widened, (std::vector<std::uint32_t>{9, 12}));
    EXPECT_TRUE(fake_->mismatches().empty()) << ::testing::PrintToString(fake_->mismatches());
}

TEST_F(ServerSearchFake, ExpandingFailsWithTheFailedCommandAndFindsNothingInNothing) {
    auto s = logged_in({
        expect("C2 UID FETCH 4 (UID X-GM-MSGID X-GM-THRID X-GM-LABELS)"),
        send("* 1 FETCH (UID 4 X-GM-MSGID 41 X-GM-THRID 100 X-GM-LABELS ())\r\nC2 OK done\r\n"),
        expect("C3 UID SEARCH NOT DRAFT X-GM-THRID 100"),
        send("C3 NO busy\r\n"),
    });
    // No hits means no command: the script's first step belongs to the second call, so anything
    // sent here would show up as a mismatch.
    auto empty = testing::run(io_, listing::expand_threads(s, {}, 30, 15, 150));
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_TRUE(empty->empty());
    auto failed = testing::run(io_, listing::expand_threads(s, {4}, 30, 15, 150));
    // When the thread search is refused, the whole call fails instead of falling back to the hits
    // already known.
    ASSERT_FALSE(failed);
    EXPECT_FALSE(failed.error().empty());
    EXPECT_TRUE(fake_->mismatches().empty()) << ::testing::PrintToString(fake_->mismatches());
}

// Gmail's archive view: all mail outside the inbox, sent mail and drafts, read as conversations.
TEST_F(ServerSearchFake, GmailArchiveListsConversationsOfArchivedMail) {
    // Both hits are in thread 500, so a single thread key is searched for, not one per hit. It
    // brings in UID 3, which the archive search itself excludes.
    auto s = logged_in({
        expect("C2 LIST \"\" \"*\""),
        send("* LIST (\\HasNoChildren) \"/\" \"INBOX\"\r\n"
             "* LIST (\\HasNoChildren \\All) \"/\" \"[Gmail]/All Mail\"\r\nC2 OK done\r\n"),
        expect("C3 EXAMINE \"[Gmail]/All Mail\""),
        send("* 30 EXISTS\r\n* OK [UIDVALIDITY 7] v\r\nC3 OK [READ-ONLY] done\r\n"),
        expect("C4 UID SEARCH X-GM-RAW \"-in:inbox -in:sent -in:drafts\""),
        send("* SEARCH 20 21\r\nC4 OK done\r\n"),
        expect("C5 UID FETCH 20:21 (UID X-GM-MSGID X-GM-THRID X-GM-LABELS)"),
        send("* 1 FETCH (UID 20 X-GM-MSGID 201 X-GM-THRID 500 X-GM-LABELS ())\r\n"
             "* 2 FETCH (UID 21 X-GM-MSGID 211 X-GM-THRID 500 X-GM-LABELS ())\r\nC5 OK done\r\n"),
        expect("C6 UID SEARCH NOT DRAFT X-GM-THRID 500"),
        send("* SEARCH 3 20 21\r\nC6 OK done\r\n"),
        expect("C7 UID FETCH 3,20:21 (UID X-GM-MSGID X-GM-THRID X-GM-LABELS)"),
        send("* 1 FETCH (UID 3 X-GM-MSGID 31 X-GM-THRID 500 X-GM-LABELS (\\Inbox))\r\n"
             "* 2 FETCH (UID 20 X-GM-MSGID 201 X-GM-THRID 500 X-GM-LABELS ())\r\n"
             "* 3 FETCH (UID 21 X-GM-MSGID 211 X-GM-THRID 500 X-GM-LABELS ())\r\nC7 OK done\r\n"),
        // The inbox message of the conversation comes along with the archived ones.
        expect("C8 UID FETCH 3,20:21 (UID FLAGS INTERNALDATE RFC822.SIZE X-GM-MSGID BODYSTRUCTURE"),
        send("C8 OK done\r\n"),
    });
    auto listed = testing::run(io_, listing::list_folder(s, gmail_over_imap, "archive", ReadingLimits{}));
    ASSERT_TRUE(listed) << listed.error();
    // The listing names the real folder on the server, not the "archive" that was asked for.
    // Folder and UIDVALIDITY come from opening the folder, so they are there although the last
    // fetch returned no message.
    EXPECT_EQ(listed->folder, "[Gmail]/All Mail");
    EXPECT_EQ(listed->uidvalidity, 7u);
    EXPECT_TRUE(fake_->mismatches().empty()) << ::testing::PrintToString(fake_->mismatches());
}

TEST_F(ServerSearchFake, AServerWithUtf8AcceptIsEnabledFirstAndGetsNoPrefix) {
    // ENABLE has to come before the first EXAMINE, because IMAP allows it only while no folder is
    // selected. Once UTF-8 is enabled, a charset in the search is not permitted, so the word
    // follows TEXT directly. Of the four folders listed, only "Sent" is opened.
    auto s = logged_in({
        expect("C2 CAPABILITY"),
        send("* CAPABILITY IMAP4rev1 UTF8=ACCEPT\r\nC2 OK done\r\n"),
        expect("C3 LIST"),
        send("* LIST (\\HasNoChildren) \".\" \"INBOX\"\r\n"
             "* LIST (\\HasNoChildren \\Sent) \".\" \"Sent\"\r\n"
             "* LIST (\\HasNoChildren \\Drafts) \".\" \"Drafts\"\r\n"
             "* LIST (\\HasNoChildren \\Junk) \".\" \"Junk\"\r\nC3 OK done\r\n"),
        expect("C4 ENABLE UTF8=ACCEPT"),
        send("* ENABLED UTF8=ACCEPT\r\nC4 OK done\r\n"),
        expect("C5 EXAMINE \"Sent\""),
        send("* 0 EXISTS\r\n* OK [UIDVALIDITY 3] v\r\nC5 OK [READ-ONLY] done\r\n"),
        expect("C6 UID SEARCH TEXT {5}"),
        send("+ go\r\n"),
        expect("café"),
        send("* SEARCH\r\nC6 OK done\r\n"),
    });
    auto hits = testing::run(io_, server_search::search_session(s, other_server, "café"));
    ASSERT_TRUE(hits) << hits.error();
    EXPECT_TRUE(hits->empty());
    EXPECT_TRUE(fake_->mismatches().empty()) << ::testing::PrintToString(fake_->mismatches());
}

TEST_F(ServerSearchFake, AGmailServerWithoutAllMailAnswersNothing) {
    // The script ends after the folder list: with no folder marked as all mail, nothing else is
    // opened in its place.
    auto s = logged_in({
        expect("C2 CAPABILITY"),
        send("* CAPABILITY IMAP4rev1 X-GM-EXT-1\r\nC2 OK done\r\n"),
        expect("C3 LIST"),
        send("* LIST (\\HasNoChildren) \"/\" \"INBOX\"\r\nC3 OK done\r\n"),
    });
    auto hits = testing::run(io_, server_search::search_session(s, gmail_over_imap, "alvo"));
    ASSERT_TRUE(hits) << hits.error();
    // Finding no folder to search counts as an empty answer, not as a failure of the account.
    EXPECT_TRUE(hits->empty());
    EXPECT_TRUE(fake_->mismatches().empty());
}

TEST_F(ServerSearchFake, ARefusedEnableFailsTheAccount) {
    // The script ends with the refusal, so no folder is opened and no search with a charset prefix
    // is tried instead.
    auto s = logged_in({
        expect("C2 CAPABILITY"),
        send("* CAPABILITY IMAP4rev1 UTF8=ACCEPT\r\nC2 OK done\r\n"),
        expect("C3 LIST"),
        send("* LIST (\\HasNoChildren \\Sent) \".\" \"Sent\"\r\nC3 OK done\r\n"),
        expect("C4 ENABLE UTF8=ACCEPT"),
        send("C4 NO not now\r\n"),
    });
    auto hits = testing::run(io_, server_search::search_session(s, other_server, "ação"));
    ASSERT_FALSE(hits);
    // The error is a fixed code, not the server's own words "not now".
    EXPECT_EQ(hits.error(), "enable_failed");
}

} // namespace
} // namespace corvella::sync
