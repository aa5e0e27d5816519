// The pass and the reading operations against the scripted IMAP server, for what Dovecot will not do.
#include "imap/connect.h"
#include "support/net_peers.h"
#include "support/store_fixture.h"
#include "sync/mailbox.h"
#include "sync/pass.h"

#include <gtest/gtest.h>

namespace corvella::sync {
namespace {

using namespace std::chrono_literals;
using testing::expect;
using testing::FakeServer;
using testing::send;
using testing::Step;

constexpr const char* greeting = "* OK [CAPABILITY IMAP4rev1] ready\r\n";

class PassFake : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        certs_ = new testing::TempDir();
        testing::make_certs(certs_->path());
    }
    static void TearDownTestSuite() { delete certs_; }

    imap::Session logged_in(std::vector<Step> script) {
        std::vector<Step> full = {send(greeting), expect("C1 LOGIN"), send("C1 OK done\r\n")};
        full.insert(full.end(), script.begin(), script.end());
        fake_ = std::make_unique<FakeServer>(io_, certs_->path(), std::move(full),
                                             FakeServer::Options{true, "server"});
        net::Settings s;
        s.limits.network = 10s;
        s.ca_file = (certs_->path() / "ca.pem").string();
        auto login =
            domain::server::Login::password("alice@example.org", "alice",
                                            domain::server::Server{"127.0.0.1", fake_->port(), "127.0.0.1",
                                                                   465, domain::server::Security::tls},
                                            "pw");
        auto session = testing::run(io_, imap::connect(login, s));
        if (!session)
            throw std::runtime_error(session.error());
        return std::move(*session);
    }

    static testing::TempDir* certs_;
    asio::io_context io_;
    std::unique_ptr<FakeServer> fake_;
};

testing::TempDir* PassFake::certs_ = nullptr;

TEST_F(PassFake, AGmailAccountNeedsTheGmailExtensionsBeforeExamine) {
    testing::TempDir dir;
    auto store = storage::testing::open_store(dir.path() / "store.db");
    domain::AccountRecord account{"g1",  "email",         "gmail_password", "ana@gmail.com",
                                  "Ana", "ana@gmail.com", "#336699",        "connected"};
    ASSERT_TRUE(store.upsert_account(account));
    auto s = logged_in({expect("C2 CAPABILITY"), send("* CAPABILITY IMAP4rev1 IDLE\r\nC2 OK done\r\n")});
    auto outcome = testing::run(io_, mailbox::sync(s, store, account));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "servidor sem extensões Gmail X-GM-EXT-1");
    for (const auto& line : fake_->lines())
        EXPECT_EQ(line.find("EXAMINE"), std::string::npos) << line;
}

TEST_F(PassFake, ReadingOperationsAskForWhatTheyShould) {
    auto s = logged_in({
        expect("C2 FETCH 151:250 (UID)"),
        send("* 151 FETCH (UID 900)\r\n* 152 FETCH (FLAGS ())\r\n* 250 FETCH (UID 20)\r\nC2 OK done\r\n"),
        expect("C3 UID SEARCH UID 121:*"),
        send("* SEARCH 120\r\nC3 OK done\r\n"),
        expect("C4 UID SEARCH ALL"),
        send("* SEARCH 9 3 9 1\r\nC4 OK done\r\n"),
        expect("C5 EXAMINE \"INBOX\""),
        send("* 3 EXISTS\r\n* OK [UIDNEXT 57] next\r\nC5 OK [READ-ONLY] done\r\n"),
    });
    EXPECT_EQ(testing::run(io_, mailbox::latest_uids(s, 250, 100)).value(),
              (std::vector<std::uint32_t>{20, 900}));
    EXPECT_TRUE(testing::run(io_, mailbox::latest_uids(s, 0, 100)).value().empty());
    EXPECT_TRUE(testing::run(io_, mailbox::new_uids(s, 120)).value().empty());
    imap::SearchKeys all;
    all.atom("ALL");
    EXPECT_EQ(testing::run(io_, mailbox::search(s, std::move(all))).value(),
              (std::vector<std::uint32_t>{1, 3, 9}));
    std::vector<std::uint32_t> many(21, 1);
    EXPECT_EQ(testing::run(io_, mailbox::fetch_headers(s, many, 1, "a@b", false)).error(),
              "lote de UIDs inválido");
    EXPECT_EQ(testing::run(io_, mailbox::examine(s, "INBOX")).error(), "pasta sem UIDVALIDITY");
    EXPECT_TRUE(fake_->mismatches().empty());
}

TEST(FolderRules, SentAndContextFolders) {
    using imap::response::ListEntry;
    const std::vector<ListEntry> flagged = {{{}, '/', "Sent"},
                                            {{"\\HasNoChildren", "\\Sent"}, '/', "Enviadas"}};
    EXPECT_EQ(mailbox::sent_folder(flagged), "Enviadas");
    const std::vector<ListEntry> named = {
        {{}, '.', "INBOX"}, {{}, '.', "SENT ITEMS"}, {{}, '.', "INBOX.Sent"}};
    EXPECT_EQ(mailbox::sent_folder(named), "SENT ITEMS");
    const std::vector<ListEntry> nested = {{{}, '.', "INBOX.Sent"}};
    EXPECT_EQ(mailbox::sent_folder(nested), "INBOX.Sent");
    const std::vector<ListEntry> elsewhere = {{{}, '/', "Archive/Sent"}};
    EXPECT_EQ(mailbox::sent_folder(elsewhere), std::nullopt);
    const std::vector<ListEntry> gmail = {{{"\\Sent"}, '/', "[Gmail]/Sent"},
                                          {{"\\All"}, '/', "[Gmail]/All Mail"}};
    EXPECT_EQ(mailbox::folder_with(gmail, "\\All"), "[Gmail]/All Mail");
    EXPECT_EQ(mailbox::folder_with(gmail, "\\all"), std::nullopt);
}

} // namespace
} // namespace corvella::sync
