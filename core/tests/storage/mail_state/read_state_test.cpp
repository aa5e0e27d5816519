/*
 * Checks how unread flags follow two sources that can disagree: the server's list of unseen UIDs
 * and the reads made locally. Marking a thread read clears its inbox flags and records the UIDs as
 * pending until they have been pushed. While a read is pending, an unseen list that still names
 * its UID does not bring the flag back. UIDs count only together with the inbox identity they were
 * recorded under, so the tests change that identity to see what is refused, ignored or dropped.
 */
#include "fixture.h"

namespace corvella::storage::testing {
namespace {

class ReadStateTest : public MailStoreTest {
protected:
    // Begins the inbox of "a" under identity "7". Without it an unseen list is refused and marking
    // a thread changes nothing.
    ReadStateTest() { set_scope_identity("a", "INBOX", "7"); }

    // Gives the number of messages whose flag changed. A failure gives 999, which no test expects.
    std::size_t apply(std::string identity, std::vector<std::uint32_t> unseen) {
        auto changed = store().apply_unseen("a", identity, unseen);
        EXPECT_TRUE(changed.has_value()) << (changed ? "" : changed.error().message());
        return changed.value_or(999);
    }
    // True when at least one message was marked. A failure also gives false, but fails the test as
    // well.
    bool mark(const std::string& thread, const std::string& account = "a") {
        auto marked = store().mark_thread_read(account, thread);
        EXPECT_TRUE(marked.has_value()) << (marked ? "" : marked.error().message());
        return marked.value_or(false);
    }
    std::optional<PendingReads> pending() {
        auto reads = store().pending_seen("a");
        EXPECT_TRUE(reads.has_value()) << (reads ? "" : reads.error().message());
        return reads.value_or(std::nullopt);
    }
    // Message ids with their unread flags, e.g. "m1:0 m2:1".
    std::string flags() {
        // The inner query sorts by id before the values are joined, so that the text can be
        // compared as a whole.
        return scalar("SELECT group_concat(id || ':' || unread, ' ') FROM (SELECT id, unread FROM messages"
                      " WHERE account_id = 'a' ORDER BY id)");
    }
    // The inbox sync writes the thread's messages again, as fetched from the server.
    void sync_again(const std::string& thread, std::vector<std::uint32_t> uids) {
        std::vector<domain::MailRecord> fetched;
        for (std::uint32_t uid : uids) {
            domain::MailRecord record;
            // The id is built from the UID, so UID 5 writes over the row the test added as "m5".
            record.id = "m" + std::to_string(uid);
            record.thread_id = thread;
            record.sent_at = "2025-01-15T09:30:00Z";
            record.body = "corpo buscado de novo";
            record.remote_uid = uid;
            fetched.push_back(std::move(record));
        }
        // The last UID goes along with the batch, so the list must not be empty.
        auto applied = store().apply_mail_batch("a", "INBOX", "7", fetched, uids.back(), "1736933400");
        ASSERT_TRUE(applied.has_value()) << applied.error().message();
    }
};

TEST_F(ReadStateTest, UnseenListSetsInboxFlagsOnly) {
    add_message({.thread = "t1", .id = "m1", .uid = 1});
    add_message({.thread = "t1", .id = "m2", .uid = 2, .unread = true});
    add_message({.thread = "t2", .id = "m3", .uid = 3});
    add_message({.thread = "t2", .id = "m4", .uid = std::nullopt, .unread = true}); // inbox, no UID
    add_message({.thread = "t2", .id = "m5", .scope = "CONTEXT", .uid = 1, .unread = true});
    add_message({.thread = "t2", .id = "m6", .scope = "CONTEXT", .uid = 3});

    // Only m2 changes. m4 has no UID to look up, and m5 is outside the inbox.
    EXPECT_EQ(apply("7", {}), 1u); // the list is complete: an unlisted UID is seen
    EXPECT_EQ(flags(), "m1:0 m2:0 m3:0 m4:1 m5:1 m6:0");
    // m1 and m3 change, and 99 matches no message. m5 and m6 have UIDs 1 and 3 too, but in another
    // scope, so they stay as they were.
    EXPECT_EQ(apply("7", {3, 1, 99}), 2u);
    EXPECT_EQ(flags(), "m1:1 m2:0 m3:1 m4:1 m5:1 m6:0");
    EXPECT_EQ(apply("7", {1, 3}), 0u);
    EXPECT_EQ(store().unread_mail_ids("a"), (std::set<std::string>{"m1", "m3", "m4", "m5"}));
}

TEST_F(ReadStateTest, AnUnseenListOfAnotherInboxGenerationIsRefused) {
    add_message({.id = "m1", .uid = 1, .unread = true});
    add_account("b");
    struct Case {
        std::string account, identity;
    };
    // Account "a" is at identity "7", and "b" has no inbox scope at all yet.
    for (const auto& c : {Case{"a", "8"}, Case{"a", ""}, Case{"b", "7"}}) {
        SCOPED_TRACE(c.account + "/" + c.identity);
        auto applied = store().apply_unseen(c.account, c.identity, {});
        ASSERT_FALSE(applied.has_value());
        EXPECT_EQ(applied.error(),
                  StorageError::invalid_state("lote calculado para outra identidade da pasta"));
    }
    set_scope_identity("b", "INBOX", std::nullopt); // a scope row whose identity was never set
    EXPECT_FALSE(store().apply_unseen("b", "7", {}).has_value());
    // An accepted empty list would have cleared this flag, so the refusal left the message alone.
    EXPECT_EQ(flags(), "m1:1");
}

TEST_F(ReadStateTest, PendingReadsSurviveASyncUntilPushed) {
    add_message({.thread = "t1", .id = "m5", .uid = 5, .unread = true});
    add_message({.thread = "t1", .id = "m6", .uid = 6, .unread = true});
    add_message({.thread = "t1", .id = "m7", .scope = "CONTEXT", .uid = 7, .unread = true});
    add_message({.thread = "t2", .id = "m8", .uid = 8, .unread = true});

    ASSERT_TRUE(mark("t1"));
    // m7 belongs to the same thread but not to the inbox, so it stays unread.
    EXPECT_EQ(flags(), "m5:0 m6:0 m7:1 m8:1");

    // A sync whose unseen list was fetched before the read is applied after it.
    sync_again("t1", {5, 6});
    // Makes sure the sync really rewrote the row; otherwise the flags checked below would prove
    // nothing.
    ASSERT_EQ(scalar("SELECT body FROM messages WHERE id = 'm5'"), "corpo buscado de novo");
    // The list still names 5 and 6, but their pending reads win, and m8 was unread already, so
    // nothing changes.
    EXPECT_EQ(apply("7", {5, 6, 8}), 0u);
    EXPECT_EQ(flags(), "m5:0 m6:0 m7:1 m8:1");

    // The push takes the reads; a read made meanwhile is kept for the next push.
    auto reads = pending();
    ASSERT_EQ(reads, (PendingReads{"7", {5, 6}}));
    ASSERT_TRUE(mark("t2"));
    // Clears just the UIDs that were taken. Clearing the whole queue would lose the read of UID 8
    // made in between.
    ASSERT_TRUE(store().clear_pending_seen("a", reads->uids).has_value());
    EXPECT_EQ(pending(), (PendingReads{"7", {8}}));

    // Once the server has them, the next sync keeps the messages read without help.
    EXPECT_EQ(apply("7", {8}), 0u);
    EXPECT_EQ(flags(), "m5:0 m6:0 m7:1 m8:0");
}

TEST_F(ReadStateTest, AReadOfAnotherGenerationDoesNotHideAnUnseenMessage) {
    add_message({.id = "m5", .uid = 5});
    // The pending row names UID 5 under identity "6". Under "7" the same number can mean another
    // message, so the row must not hold the flag back.
    sql("INSERT INTO mail_seen_pending VALUES ('a', 5, '6', '2025-01-01T00:00:00Z')");
    EXPECT_EQ(apply("7", {5}), 1u);
    EXPECT_EQ(flags(), "m5:1");
}

TEST_F(ReadStateTest, MarkingAThreadRead) {
    add_message({.thread = "t1", .id = "m1", .uid = 1});
    add_message({.thread = "t2", .id = "m2", .uid = 2, .unread = true});
    add_message({.thread = "t2", .id = "m3", .uid = std::nullopt, .unread = true});

    EXPECT_FALSE(mark("t1")); // nothing unread
    EXPECT_FALSE(mark("nowhere"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM mail_seen_pending"), 0);

    ASSERT_TRUE(mark("t2"));
    // m3 is still unread but has no UID that could be pushed, so it does not count as something to
    // mark.
    EXPECT_FALSE(mark("t2"));
    EXPECT_EQ(flags(), "m1:0 m2:0 m3:1"); // an inbox message without a UID keeps its flag

    // Read again under a new generation: the identity moves on, the first time stamp stays.
    sql("UPDATE mail_seen_pending SET created_at = '2020-01-01T00:00:00Z';"
        " UPDATE messages SET unread = 1 WHERE id = 'm2'");
    set_scope_identity("a", "INBOX", "9");
    ASSERT_TRUE(mark("t2"));
    EXPECT_EQ(
        scalar("SELECT remote_uid || ' ' || remote_identity || ' ' || created_at FROM mail_seen_pending"),
        "2 9 2020-01-01T00:00:00Z");
}

TEST_F(ReadStateTest, NothingIsMarkedBeforeTheInboxIsBegun) {
    add_account("b");
    // The row is written directly, so "b" has an inbox message but no inbox identity to record a
    // read under. The message therefore stays unread.
    add_message({.account = "b", .thread = "t1", .id = "b1", .uid = 1, .unread = true});
    EXPECT_FALSE(mark("t1", "b"));
    EXPECT_EQ(store().unread_mail_ids("b"), std::set<std::string>{"b1"});
    EXPECT_EQ(count("SELECT COUNT(*) FROM mail_seen_pending"), 0);
    auto none = store().pending_seen("b");
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(*none, std::nullopt);
}

TEST_F(ReadStateTest, PendingReadsOfAnOldGenerationAreDropped) {
    // The UIDs go in unsorted and come back in numeric order; as text, 10 and 200 would come
    // before 3.
    sql("INSERT INTO mail_seen_pending VALUES ('a', 200, '7', 'x'), ('a', 3, '7', 'x'), ('a', 10, '7', 'x'),"
        " ('a', 4, '6', 'x')");
    EXPECT_EQ(pending(), (PendingReads{"7", {3, 10, 200}}));
    // Asking for the pending reads is what removed the fourth row, recorded under identity "6".
    EXPECT_EQ(count("SELECT COUNT(*) FROM mail_seen_pending"), 3);

    // Without an inbox identity nothing is handed out and nothing is dropped.
    sql("DELETE FROM sync_state");
    EXPECT_EQ(pending(), std::nullopt);
    EXPECT_EQ(count("SELECT COUNT(*) FROM mail_seen_pending"), 3);

    // The three rows left carry "7", so the move to "8" makes all of them outdated.
    set_scope_identity("a", "INBOX", "8");
    EXPECT_EQ(pending(), std::nullopt);
    EXPECT_EQ(count("SELECT COUNT(*) FROM mail_seen_pending"), 0);
}

TEST_F(ReadStateTest, ClearingForgetsListedUidsWhateverTheirIdentity) {
    sql("INSERT INTO mail_seen_pending VALUES ('a', 1, '7', 'x'), ('a', 2, '6', 'x'), ('a', 3, '7', 'x')");
    ASSERT_TRUE(store().clear_pending_seen("a", {}).has_value());
    // UID 2 goes although its identity is not the current one, and 42, which has no row, is no
    // error.
    ASSERT_TRUE(store().clear_pending_seen("a", {2, 42, 1}).has_value());
    EXPECT_EQ(scalar("SELECT group_concat(remote_uid) FROM mail_seen_pending"), "3");
}

// Unlike an unseen list, this set is not limited to the inbox. It leaves out m4, which is read,
// and b1, which belongs to another account.
TEST_F(ReadStateTest, UnreadIdsCoverEveryScopeOfTheAccount) {
    add_account("b");
    add_message({.thread = "t1", .id = "m1", .uid = 1, .unread = true});
    add_message({.thread = "t1", .id = "m2", .scope = "CONTEXT", .uid = 1, .unread = true});
    add_message({.thread = "t2", .id = "m3", .scope = "INDEX:all", .uid = 9, .unread = true});
    add_message({.thread = "t2", .id = "m4", .uid = 2});
    add_message({.account = "b", .thread = "t1", .id = "b1", .uid = 1, .unread = true});
    EXPECT_EQ(store().unread_mail_ids("a"), (std::set<std::string>{"m1", "m2", "m3"}));
}

TEST_F(ReadStateTest, StoredUidsOutOfRangeFailTheRead) {
    add_message({.id = "m1", .uid = 1});
    // A UID is an unsigned 32-bit number, so -1 has to fail the call instead of wrapping round to
    // a large UID.
    sql("UPDATE messages SET remote_uid = -1");
    auto applied = store().apply_unseen("a", "7", {});
    ASSERT_FALSE(applied.has_value());
    EXPECT_EQ(applied.error().kind, StorageErrorKind::sqlite);

    // 4294967296 is 2 to the 32nd, one more than the largest UID; cut to 32 bits it would become
    // 0.
    sql("INSERT INTO mail_seen_pending VALUES ('a', 4294967296, '7', 'x')");
    auto reads = store().pending_seen("a");
    ASSERT_FALSE(reads.has_value());
    EXPECT_EQ(reads.error().kind, StorageErrorKind::sqlite);
}

} // namespace
} // namespace corvella::storage::testing
