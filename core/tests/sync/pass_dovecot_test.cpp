// The inbox synchronisation pass against a private Dovecot on loopback (tests/peers/dovecot.sh).
#include "host/runtime.h"
#include "imap/commands.h"
#include "imap/connect.h"
#include "support/nested_mail.h"
#include "sync/dovecot_fixture.h"
#include "sync/mailbox.h"
#include "sync/pass.h"
#include "wire/findings.h"
#include "wire/snapshot.h"

#include <csignal>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace corvella::sync {
namespace {

using namespace testing_support;
using PassDovecot = DovecotStore;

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

// A pass of new mail reads what the readers find in its messages beside its fetching, and then the
// other messages of the conversations a snapshot shows, so that the snapshot after it takes them as
// read; a backlog's passes leave that to the snapshot. The mail's subjects are this test's own, so
// no findings kept by another test of the process match them.
TEST_F(PassDovecot, ANewMailPassReadsAheadWhatTheSnapshotShowsAndABacklogPassLeavesItToTheViews) {
    auto mail = [](int n) {
        std::string text = message(n);
        return text.replace(text.find("Subject: note"), 13, "Subject: lida antes");
    };
    using wire::snapshot::findings_read;
    seed(1, 10, "INBOX", mail);
    auto s = open();
    auto read = findings_read();
    EXPECT_EQ(pass(s).fetched, 10u);
    EXPECT_EQ(findings_read(), read + 10);
    seed(11, 130, "INBOX", mail);
    read = findings_read();
    auto backlog = pass(s);
    EXPECT_TRUE(backlog.backlog);
    EXPECT_EQ(backlog.fetched, 100u);
    EXPECT_EQ(findings_read(), read);
    auto last = pass(s);
    EXPECT_FALSE(last.backlog);
    EXPECT_EQ(last.fetched, 30u);
    const auto read_ahead = findings_read() - read;
    EXPECT_GE(read_ahead, 30);

    // The shown conversations' views read nothing again; views of every stored message, made twice,
    // read each of the others once.
    const auto guard = readers::lookalike::Guard::build(account_.address, {}, {});
    auto shown = store_->shown_conversations(account_.id, wire::snapshot::kShownConversations);
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->size(), wire::snapshot::kShownConversations);
    read = findings_read();
    for (const auto& conversation : *shown)
        for (const auto& record : conversation->mail)
            (void)wire::snapshot::MailView::make(account_.id, record, guard, {}, {}, {}, {});
    EXPECT_EQ(findings_read(), read);
    auto stored_mail = store_->conversation_mail(account_.id, 200);
    ASSERT_TRUE(stored_mail);
    ASSERT_EQ(stored_mail->size(), 140u);
    for (int round = 0; round < 2; ++round)
        for (const auto& record : *stored_mail)
            (void)wire::snapshot::MailView::make(account_.id, record, guard, {}, {}, {}, {});
    EXPECT_EQ(findings_read(), read + 140 - 10 - read_ahead);
}

// A pass stores its new mail on a thread of its own while it fetches the next chunk. With the
// pass's stores cut at 20 KB of bodies, bodies of 1 KB store each chunk of 20 on its own; the store
// holding UID 60 is refused: the pass fails, the stores before it stay, nothing after it is stored,
// and the next pass resumes from the cursor.
TEST_F(PassDovecot, AFailedStoreStoresNothingAfterItAndTheNextPassResumes) {
    const host::Limits kept = host::limits();
    host::Limits small = kept;
    small.sync_batch_bytes = 20 * 1024;
    host::set_limits(small);
    struct Restore {
        host::Limits limits;
        ~Restore() { host::set_limits(limits); }
    } restore{kept};
    seed(1, 10);
    auto s = open();
    EXPECT_EQ(pass(s).fetched, 10u);
    seed(11, 120, "INBOX", [](int n) { return message(n) + std::string(1024, 'x') + "\r\n"; });
    ASSERT_TRUE(store_->transaction([](storage::Connection& db) {
        return db.exec("CREATE TRIGGER refuse_sixty BEFORE INSERT ON messages WHEN NEW.remote_uid = 60"
                       " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }));
    auto failed = testing::run(io_, mailbox::sync(s, *store_, account_));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "storage_failed");
    EXPECT_EQ(stored(), range(1, 50));
    EXPECT_EQ(cursor(), 50u);

    ASSERT_TRUE(
        store_->transaction([](storage::Connection& db) { return db.exec("DROP TRIGGER refuse_sixty"); }));
    auto again = open();
    auto resumed = pass(again);
    EXPECT_EQ(resumed.fetched, 80u);
    EXPECT_FALSE(resumed.backlog);
    EXPECT_EQ(stored(), range(1, 130));
    EXPECT_EQ(cursor(), 130u);
}

// A Subject of a megabyte of "=?" openings that never close is cut before parsing; the message is
// stored with the cut Subject, and the messages after it in the same pass are stored too.
TEST_F(PassDovecot, AMegabyteSubjectIsCutAndTheMessagesAfterItAreStored) {
    seed(1, 3);
    std::string subject;
    while (subject.size() < 1024 * 1024) {
        subject += "=?a?q?x";
    }
    append("INBOX",
           "From: bob@example.org\r\nSubject: " + subject +
               "\r\nMessage-ID: <hostile@example.org>\r\nDate: Mon, 7 Dec 2026 10:00:00 +0000\r\n\r\n"
               "body\r\n");
    seed(5, 3);
    auto s = open();
    EXPECT_EQ(pass(s).fetched, 7u);
    EXPECT_EQ(stored(), range(1, 7));
    const std::string stored_subject = scalar("SELECT subject FROM messages WHERE remote_uid = 4");
    EXPECT_TRUE(stored_subject.starts_with("=?a?q?x=?a?q?x")) << stored_subject.substr(0, 40);
    EXPECT_LE(stored_subject.size(), 64u * 1024);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM messages WHERE subject LIKE 'note _'"), "6");
}

// Mail nested deeper than the IMAP reader follows: 100 multipart levels in 7 KB, and a message
// enclosed in messages 100 and 500 deep. Each is stored with what lies above the bound, and the
// ordinary mail after them arrives in the same pass; the next pass has nothing left to do.
TEST_F(PassDovecot, MailNestedBeyondTheReadersBoundIsStoredAndTheMailAfterItArrives) {
    seed(1, 1);
    const std::string parts = testing::nested_multipart(100, "nested-parts");
    EXPECT_LT(parts.size(), 8u * 1024);
    append("INBOX", parts);
    append("INBOX", testing::nested_messages(100, "nested-100"));
    append("INBOX", testing::nested_messages(500, "nested-500"));
    seed(5, 1);
    auto s = open();
    const auto first = pass(s);
    EXPECT_EQ(first.fetched, 5u);
    EXPECT_EQ(stored(), range(1, 5));
    EXPECT_EQ(scalar("SELECT subject FROM messages WHERE remote_uid = 5"), "note 5");
    EXPECT_EQ(scalar("SELECT subject FROM messages WHERE remote_uid = 2"), "nested parts");
    EXPECT_EQ(scalar("SELECT subject FROM messages WHERE remote_uid = 4"), "level 0");
    // Later mail keeps arriving.
    seed(6, 1);
    const auto second = pass(s);
    EXPECT_EQ(second.fetched, 1u);
    EXPECT_EQ(stored(), range(1, 6));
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

// The steps every pass runs over the stored mail (what left, the unseen and starred marks) read the
// same from a server that answers those searches as ranges (ESEARCH) and from one that lists every
// UID; a pass after them finds nothing to change.
class PassServers : public DovecotStore, public ::testing::WithParamInterface<const char*> {
protected:
    PassServers() { server_variant_ = GetParam(); }
};

TEST_P(PassServers, FollowEveryMarkAndExpungeWhetherOrNotTheServerAnswersInRanges) {
    seed(1, 30);
    auto s = open();
    pass(s);
    ASSERT_EQ(stored().size(), 30u);
    std::vector<std::string> seen = {"\\Seen"}, flagged = {"\\Flagged"};
    std::vector<std::uint32_t> read = {2, 3, 10, 11, 12, 13}, starred = {3, 17, 18, 30};
    on_server(std::move(imap::Command("UID STORE").set(read).atom("+FLAGS.SILENT").flags(seen)));
    on_server(std::move(imap::Command("UID STORE").set(starred).atom("+FLAGS.SILENT").flags(flagged)));
    expunge("INBOX", {4, 20, 21, 22, 23, 24, 25});
    auto outcome = pass(s);
    EXPECT_EQ(outcome.removed, 7u);
    EXPECT_EQ(outcome.flags, 10u);
    std::vector<std::uint32_t> kept;
    for (std::uint32_t uid = 1; uid <= 30; ++uid)
        if (uid != 4 && (uid < 20 || uid > 25))
            kept.push_back(uid);
    EXPECT_EQ(stored(), kept);
    EXPECT_EQ(scalar("SELECT group_concat(remote_uid) FROM (SELECT remote_uid FROM messages"
                     " WHERE scope = 'INBOX' AND unread = 0 ORDER BY remote_uid)"),
              "2,3,10,11,12,13");
    EXPECT_EQ(scalar("SELECT group_concat(remote_uid) FROM (SELECT remote_uid FROM messages"
                     " WHERE scope = 'INBOX' AND flagged = 1 ORDER BY remote_uid)"),
              "3,17,18,30");
    EXPECT_FALSE(pass(s).any());
}

INSTANTIATE_TEST_SUITE_P(Servers, PassServers, ::testing::Values("", "no-esearch"),
                         [](const auto& info) { return std::string(*info.param ? "Plain" : "Extended"); });

// New mail is written with the server's read state, so a listing between that write and the pass's
// unseen search never shows unread mail as read. A stored row keeps its own state, and a read the
// user made here that the server has not heard of yet wins.
TEST_F(PassDovecot, NewMailIsWrittenWithTheServersReadState) {
    seed(1, 4);
    std::vector<std::string> seen = {"\\Seen"};
    std::vector<std::uint32_t> two = {2};
    on_server(std::move(imap::Command("UID STORE").set(two).atom("+FLAGS.SILENT").flags(seen)));
    auto s = open();
    ASSERT_TRUE(testing::run(io_, imap::select("select", s, "INBOX")));
    auto records = testing::run(io_, mailbox::fetch_headers(s, {1, 2, 3, 4}, 1, account_.address, false));
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 4u);
    const std::string now = "2026-12-07T10:00:00Z";
    ASSERT_TRUE(store_->begin_mail_scope(account_.id, "INBOX", "1", now));
    ASSERT_TRUE(store_->apply_mail_batch(account_.id, "INBOX", "1", {(*records)[0]}, 1, now));
    ASSERT_TRUE(store_->transaction([&](storage::Connection& db) {
        return db.execute("UPDATE messages SET unread = 0 WHERE remote_uid = 1");
    }));
    ASSERT_TRUE(store_->transaction([&](storage::Connection& db) {
        return db.execute("INSERT INTO mail_seen_pending (account_id, remote_uid, remote_identity, created_at)"
                          " VALUES (?1, 4, '1', ?2)",
                          account_.id, now);
    }));
    ASSERT_TRUE(store_->apply_mail_batch(account_.id, "INBOX", "1", *records, 4, now));
    auto unread = [&](int uid) {
        return scalar("SELECT unread FROM messages WHERE scope = 'INBOX' AND remote_uid = " + std::to_string(uid));
    };
    EXPECT_EQ(unread(1), "0"); // stored before: its state stays
    EXPECT_EQ(unread(2), "0"); // \Seen on the server
    EXPECT_EQ(unread(3), "1");
    EXPECT_EQ(unread(4), "0"); // read here, not yet told to the server
}

// Two copies of one message (one Message-ID) share one row, under the later UID. When that copy is
// expunged, the earlier one, below the cursor, is brought back in rather than lost.
TEST_F(PassDovecot, TheRemainingCopyOfAMessageIdComesBackWhenItsTwinIsExpunged) {
    const std::string copy = "From: bob@example.org\r\nTo: alice@example.org\r\nSubject: Gemeo\r\n"
                             "Message-ID: <twin@example.org>\r\nDate: Wed, 15 Jan 2025 09:00:00 +0000\r\n"
                             "\r\ncorpo\r\n";
    seed(1, 2);
    append("INBOX", copy); // UID 3
    append("INBOX", copy); // UID 4
    auto s = open();
    pass(s);
    EXPECT_EQ(stored(), (std::vector<std::uint32_t>{1, 2, 4}));
    expunge("INBOX", {4});
    pass(s);
    EXPECT_EQ(stored(), (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(scalar("SELECT subject FROM messages WHERE scope = 'INBOX' AND remote_uid = 3"), "Gemeo");
    // And it stays: a further pass finds nothing to change.
    pass(s);
    EXPECT_EQ(stored(), (std::vector<std::uint32_t>{1, 2, 3}));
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

// A reply kept in Sent joins its inbox conversation as context; it goes when it leaves Sent.
TEST_F(PassDovecot, RepliesInSentCompleteTheirInboxConversations) {
    seed(1, 3);
    append("Sent", "From: alice@example.org\r\nTo: bob@example.org\r\nSubject: Re: note 2\r\n"
                   "Message-ID: <reply-2@example.org>\r\nIn-Reply-To: <n2@example.org>\r\n"
                   "References: <n2@example.org>\r\nDate: Mon, 7 Dec 2026 11:00:00 +0000\r\n\r\nok\r\n");
    append("Sent",
           "From: alice@example.org\r\nTo: carol@example.org\r\nSubject: other\r\n"
           "Message-ID: <unrelated@example.org>\r\nDate: Mon, 7 Dec 2026 11:00:00 +0000\r\n\r\nx\r\n");
    auto s = open();
    auto first = pass(s);
    EXPECT_FALSE(first.context_failed);
    EXPECT_EQ(first.fetched, 4u); // three inbox messages and the reply
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM messages WHERE scope = 'CONTEXT'"), "1");
    EXPECT_EQ(scalar("SELECT thread_id FROM messages WHERE scope = 'CONTEXT'"),
              scalar("SELECT thread_id FROM messages WHERE scope = 'INBOX' AND remote_uid = 2"));
    EXPECT_EQ(scalar("SELECT remote_identity FROM sync_state WHERE scope = 'CONTEXT'").ends_with(":Sent"),
              true);
    // Nothing new: nothing fetched again, and INBOX is examined once more for the IDLE that follows.
    auto second = pass(s);
    EXPECT_EQ(second.fetched, 0u);
    EXPECT_FALSE(second.any());
    expunge("Sent", {1});
    auto third = pass(s);
    EXPECT_EQ(third.removed, 1u);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM messages WHERE scope = 'CONTEXT'"), "0");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM messages WHERE scope = 'INBOX'"), "3");
}

// The engine killed (kill -9) in the middle of draining a backlog, twice, wherever its passes
// happen to be: each time the store holds every message up to its cursor, once, and its index one
// entry for each; the drain then goes on to the last message. The passes run in a program of their
// own, this test program running only the child case below.
TEST(PassKilledChild, DISABLED_DrainsUntilKilled) {
    const char* dir = std::getenv("CORVELLA_KILLED_DRAIN_DIR");
    const char* port = std::getenv("CORVELLA_KILLED_DRAIN_PORT");
    if (!dir || !port)
        GTEST_SKIP();
    const std::filesystem::path home(dir);
    auto store = storage::testing::open_store(home / "store.db");
    domain::AccountRecord account = store.mail_account_by_id("acct-1").value().value();
    asio::io_context io;
    auto login = domain::server::Login::password(
        "alice@example.org", "alice",
        domain::server::Server{"127.0.0.1", static_cast<std::uint16_t>(std::stoi(port)), "127.0.0.1", 465,
                               domain::server::Security::tls},
        password);
    net::Settings settings;
    settings.ca_file = (home / "dovecot" / "certs" / "ca.pem").string();
    auto session = testing::run(io, imap::connect(login, settings));
    ASSERT_TRUE(session) << session.error();
    for (;;) {
        auto outcome = testing::run(io, mailbox::sync(*session, store, account));
        ASSERT_TRUE(outcome) << outcome.error();
        if (!outcome->backlog)
            std::this_thread::sleep_for(std::chrono::hours(1)); // drained before the kill: the test says so
    }
}

TEST_F(PassDovecot, AKillInTheMiddleOfADrainLosesAndDuplicatesNothing) {
    constexpr std::uint32_t total = 1500;
    seed(1, 10);
    {
        auto s = open();
        EXPECT_EQ(pass(s).fetched, 10u);
    }
    seed(11, total - 10);
    const auto file = dir_.path() / "store.db";
    auto inbox_rows = [&] {
        sqlite3* db = nullptr;
        std::int64_t rows = -1;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 5000);
            sqlite3_stmt* count = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT count(*) FROM messages WHERE scope = 'INBOX'", -1, &count,
                                   nullptr) == SQLITE_OK &&
                sqlite3_step(count) == SQLITE_ROW)
                rows = sqlite3_column_int64(count, 0);
            sqlite3_finalize(count);
        }
        sqlite3_close(db);
        return rows;
    };
    ::setenv("CORVELLA_KILLED_DRAIN_DIR", dir_.path().c_str(), 1);
    ::setenv("CORVELLA_KILLED_DRAIN_PORT", std::to_string(port_).c_str(), 1);
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=PassKilledChild.DISABLED_DrainsUntilKilled";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* arguments[] = {const_cast<char*>(program.c_str()), filter.data(), disabled.data(), nullptr};
    // The first kill lands in the first passes, the second well into the drain.
    for (const std::int64_t at : {150, 700}) {
        store_.reset();
        pid_t child = -1;
        ASSERT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments, environ), 0);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        std::int64_t rows = 0;
        while ((rows = inbox_rows()) < at && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        ASSERT_GE(rows, at) << "the drain did not get that far";
        store_.emplace(storage::testing::open_store(file));
        const auto reached = cursor();
        ASSERT_TRUE(reached);
        ASSERT_LT(*reached, total) << "drained before the kill at " << at;
        EXPECT_EQ(stored(), range(1, *reached)) << "killed at " << at;
        EXPECT_EQ(scalar("SELECT count(*) FROM messages WHERE scope = 'INBOX'"), std::to_string(*reached));
        EXPECT_EQ(scalar("SELECT count(DISTINCT rfc_message_id) FROM messages"), std::to_string(*reached));
        EXPECT_EQ(scalar("SELECT count(*) FROM mail_search"), std::to_string(*reached));
    }
    auto s = open();
    while (pass(s).backlog) {
    }
    EXPECT_EQ(stored(), range(1, total));
    EXPECT_EQ(scalar("SELECT count(DISTINCT rfc_message_id) || ' ' || count(*) FROM messages"), "1500 1500");
    EXPECT_EQ(scalar("SELECT count(*) FROM mail_search"), "1500");
}

TEST_F(PassDovecot, ANewUidValidityResetsTheScopeAndRefillsTheNewestHundred) {
    seed(1, 150);
    {
        auto s = open();
        pass(s);
    }
    const auto before = scalar("SELECT remote_identity FROM sync_state WHERE scope = 'INBOX'");
    restart_without_uidlist();
    auto s = open();
    auto outcome = pass(s);
    EXPECT_TRUE(outcome.reset);
    EXPECT_EQ(outcome.fetched, 100u);
    EXPECT_NE(scalar("SELECT remote_identity FROM sync_state WHERE scope = 'INBOX'"), before);
    EXPECT_EQ(stored(), range(51, 150));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM messages WHERE scope = 'INBOX'"), "100");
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

// The IMAP pass and the Gmail REST pass of one account wait for the same lock.
TEST(AccountLock, IsTheHostsSyncLock) {
    EXPECT_EQ(account_lock("acct-9"), host::sync_locks().for_account("acct-9"));
    EXPECT_NE(account_lock("acct-9"), account_lock("acct-10"));
}

TEST(Newest, KeepsTheLastEntries) {
    EXPECT_EQ(newest({1, 2, 3, 4}, 2), (std::vector<std::uint32_t>{3, 4}));
    EXPECT_EQ(newest({1, 2}, 5), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_TRUE(newest({1, 2}, 0).empty());
}

} // namespace
} // namespace corvella::sync
