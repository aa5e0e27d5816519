// The inbox synchronisation pass against a private Dovecot on loopback (tests/peers/dovecot.sh).
#include "imap/commands.h"
#include "imap/connect.h"
#include "support/net_peers.h"
#include "support/store_fixture.h"
#include "sync/mailbox.h"
#include "sync/pass.h"

#include <gtest/gtest.h>

namespace corvella::sync {
namespace {

const std::string password = "s3cret \"q\"";

std::string message(int n) {
    return "From: bob@example.org\r\nTo: alice@example.org\r\nSubject: note " + std::to_string(n) +
           "\r\nMessage-ID: <n" + std::to_string(n) +
           "@example.org>\r\nDate: Mon, 7 Dec 2026 10:00:00 +0000\r\n\r\nbody " + std::to_string(n) + "\r\n";
}

class PassDovecot : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::string> args = {"start", (dir_.path() / "dovecot").string()};
        port_ = static_cast<std::uint16_t>(std::stoi(testing::run_peer_script("dovecot.sh", args)));
        store_.emplace(storage::testing::open_store(dir_.path() / "store.db"));
        account_.id = "acct-1";
        account_.service = "email";
        account_.provider = "outlook";
        account_.address = "alice@example.org";
        account_.name = "Alice";
        account_.connection_state = "connected";
        ASSERT_TRUE(store_->upsert_account(account_));
    }
    void TearDown() override {
        store_.reset();
        testing::run_peer_script("dovecot.sh", {"stop", (dir_.path() / "dovecot").string()});
    }

    imap::Session open() {
        auto login = domain::server::Login::password(
            "alice@example.org", "alice",
            domain::server::Server{"127.0.0.1", port_, "127.0.0.1", 465, domain::server::Security::tls},
            password);
        net::Settings s;
        s.ca_file = (dir_.path() / "dovecot" / "certs" / "ca.pem").string();
        auto session = testing::run(io_, imap::connect(login, s));
        if (!session)
            throw std::runtime_error(session.error());
        return std::move(*session);
    }
    // Messages first..first+count-1 in one MULTIAPPEND (RFC 3502).
    void seed(int first, int count) {
        auto s = open();
        for (int start = first; start < first + count; start += 200) {
            imap::Command command("APPEND");
            command.mailbox("INBOX");
            for (int i = start; i < std::min(first + count, start + 200); ++i)
                command.literal(message(i));
            ASSERT_TRUE(testing::run(io_, imap::command("append", s, std::move(command))));
        }
    }
    void append_dated(const std::string& raw, const std::string& date) {
        auto s = open();
        imap::Command command("APPEND");
        command.mailbox("INBOX").string(date).literal(raw);
        ASSERT_TRUE(testing::run(io_, imap::command("append", s, std::move(command))));
    }
    // A second client changing the inbox.
    void on_server(imap::Command command) {
        auto s = open();
        ASSERT_TRUE(testing::run(io_, imap::select("select", s, "INBOX")));
        ASSERT_TRUE(testing::run(io_, imap::command("change", s, std::move(command))));
    }
    SyncOutcome pass(imap::Session& s) {
        auto outcome = testing::run(io_, mailbox::sync(s, *store_, account_));
        if (!outcome)
            throw std::runtime_error(outcome.error());
        return *outcome;
    }
    std::vector<std::uint32_t> stored() { return store_->mail_uids(account_.id, "INBOX").value(); }
    std::optional<std::uint32_t> cursor() {
        auto state = store_->mail_scope_state(account_.id, "INBOX").value();
        return state ? state->cursor : std::nullopt;
    }
    std::string scalar(const std::string& query) {
        auto value = store_->transaction(
            [&](storage::Connection& db) { return db.query_row(query, storage::testing::scalar_text); });
        if (!value)
            return "error: " + value.error().message();
        return value->value_or("no row");
    }

    testing::TempDir dir_;
    std::uint16_t port_ = 0;
    asio::io_context io_;
    std::optional<storage::Storage> store_;
    domain::AccountRecord account_;
};

std::vector<std::uint32_t> range(std::uint32_t first, std::uint32_t last) {
    std::vector<std::uint32_t> out;
    for (auto u = first; u <= last; ++u)
        out.push_back(u);
    return out;
}

TEST_F(PassDovecot, FirstPassTakesTheNewestHundredAndASecondPassChangesNothing) {
    seed(1, 250);
    auto s = open();
    auto first = pass(s);
    EXPECT_EQ(first.fetched, 100u);
    EXPECT_TRUE(first.idle);
    EXPECT_FALSE(first.backlog);
    EXPECT_EQ(stored(), range(151, 250));
    EXPECT_EQ(cursor(), 250u);
    auto second = pass(s);
    EXPECT_EQ(second.fetched, 0u);
    EXPECT_EQ(second.removed, 0u);
    EXPECT_EQ(second.flags, 0u);
    EXPECT_FALSE(second.any());
    EXPECT_FALSE(second.changed);
}

// A backlog above the cursor is drained over consecutive passes; no UID is skipped.
TEST_F(PassDovecot, BacklogIsDrainedWithoutLosingMail) {
    seed(1, 10);
    auto s = open();
    EXPECT_EQ(pass(s).fetched, 10u);
    seed(11, 130);
    auto first = pass(s);
    EXPECT_EQ(first.fetched, 100u);
    EXPECT_TRUE(first.backlog);
    EXPECT_EQ(cursor(), 110u);
    auto second = pass(s);
    EXPECT_EQ(second.fetched, 30u);
    EXPECT_FALSE(second.backlog);
    EXPECT_EQ(stored(), range(1, 140));
    EXPECT_EQ(cursor(), 140u);
}

TEST_F(PassDovecot, MarksAndExpungesMadeElsewhereReachTheStore) {
    seed(1, 5);
    auto s = open();
    pass(s);
    EXPECT_EQ(scalar("SELECT SUM(unread) FROM messages WHERE scope = 'INBOX'"), "5");
    std::vector<std::string> seen = {"\\Seen"}, flagged = {"\\Flagged"}, deleted = {"\\Deleted"};
    std::vector<std::uint32_t> two = {2}, three = {3}, four = {4};
    on_server(std::move(imap::Command("UID STORE").set(two).atom("+FLAGS.SILENT").flags(seen)));
    on_server(std::move(imap::Command("UID STORE").set(three).atom("+FLAGS.SILENT").flags(flagged)));
    {
        auto other = open();
        ASSERT_TRUE(testing::run(io_, imap::select("select", other, "INBOX")));
        ASSERT_TRUE(testing::run(
            io_, imap::command(
                     "del", other,
                     std::move(imap::Command("UID STORE").set(four).atom("+FLAGS.SILENT").flags(deleted)))));
        ASSERT_TRUE(testing::run(io_, imap::command("expunge", other, imap::Command("EXPUNGE"))));
    }
    auto outcome = pass(s);
    EXPECT_EQ(outcome.removed, 1u);
    EXPECT_GE(outcome.flags, 2u);
    EXPECT_EQ(stored(), (std::vector<std::uint32_t>{1, 2, 3, 5}));
    EXPECT_EQ(scalar("SELECT unread FROM messages WHERE scope = 'INBOX' AND remote_uid = 2"), "0");
    EXPECT_EQ(scalar("SELECT flagged FROM messages WHERE scope = 'INBOX' AND remote_uid = 3"), "1");
}

TEST_F(PassDovecot, EmptyInboxGetsTheCursorBelowUidNext) {
    seed(1, 56);
    {
        auto other = open();
        ASSERT_TRUE(testing::run(io_, imap::select("select", other, "INBOX")));
        std::vector<std::string> deleted = {"\\Deleted"};
        auto all = range(1, 56);
        ASSERT_TRUE(testing::run(
            io_, imap::command(
                     "del", other,
                     std::move(imap::Command("UID STORE").set(all).atom("+FLAGS.SILENT").flags(deleted)))));
        ASSERT_TRUE(testing::run(io_, imap::command("expunge", other, imap::Command("EXPUNGE"))));
    }
    auto s = open();
    EXPECT_EQ(pass(s).fetched, 0u);
    EXPECT_EQ(cursor(), 56u);
    seed(100, 1);
    EXPECT_EQ(pass(s).fetched, 1u);
    EXPECT_EQ(stored(), (std::vector<std::uint32_t>{57}));
}

// INBOX dates are stored in one UTC form, so they sort and compare as text across offsets.
TEST_F(PassDovecot, InternalDatesAreStoredInUtc) {
    append_dated(message(1), "07-Dec-2026 09:00:00 -0300"); // 12:00Z
    append_dated(message(2), "07-Dec-2026 12:30:00 +0100"); // 11:30Z
    auto s = open();
    pass(s);
    EXPECT_EQ(scalar("SELECT sent_at FROM messages WHERE remote_uid = 1"), "2026-12-07T12:00:00Z");
    EXPECT_EQ(scalar("SELECT remote_uid FROM messages WHERE scope = 'INBOX' ORDER BY sent_at DESC LIMIT 1"),
              "1");
    auto fresh = store_->fresh_inbound_mail(account_.id, "2026-12-07T11:30:00Z").value();
    ASSERT_EQ(fresh.size(), 2u);
    EXPECT_EQ(fresh.back().remote_uid, 1u);
}

TEST(UtcDate, ReadsInternalDates) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"17-Jul-1996 02:44:25 -0700", "1996-07-17T09:44:25Z"},
        {" 1-Jan-2027 00:30:00 +0100", "2026-12-31T23:30:00Z"},
        {"29-Feb-2024 23:59:59 +0000", "2024-02-29T23:59:59Z"},
        {"17-Jux-1996 02:44:25 -0700", std::nullopt},
        {"17-Jul-1996 02:44:25", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(mailbox::utc_date(text), want) << text;
}

TEST(Newest, KeepsTheLastEntries) {
    EXPECT_EQ(newest({1, 2, 3, 4}, 2), (std::vector<std::uint32_t>{3, 4}));
    EXPECT_EQ(newest({1, 2}, 5), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_TRUE(newest({1, 2}, 0).empty());
}

} // namespace
} // namespace corvella::sync
