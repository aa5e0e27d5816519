/*
 * Applies sync batches and conversation upserts through the store, then reads the tables back with
 * plain SQL to check what was really written. The fixture's constructor first adds conversation c1
 * to account a, and most batches put their messages there. The tests follow the cursor and
 * identity kept in sync_state, the columns an upsert may overwrite, and the rollback of a batch
 * that fails partway.
 */
#include "fixture.h"

namespace corvella::storage::testing {
namespace {

class SyncBatchTest : public MailStoreTest {
protected:
    SyncBatchTest() {
        ConversationRecord conversation{"a", "c1", "x1", "chat", "Grupo", std::nullopt, "[\"ana\"]"};
        EXPECT_TRUE(store().upsert_conversation(conversation).has_value());
    }

    // The column name is pasted into the SQL as it stands, so pass only a fixed name. A column
    // reset to null is compared as the text NULL.
    std::string state(const std::string& column) {
        return scalar("SELECT " + column + " FROM sync_state WHERE account_id = 'a' AND scope = 'chat'");
    }
};

TEST_F(SyncBatchTest, CursorFollowsTheRemoteIdentity) {
    struct Step {
        std::optional<std::string> cursor, identity;
        std::string stored_cursor, stored_identity;
    };
    // All steps write the same sync_state row, so each outcome depends on the one before and the
    // order matters. Cursor 12 arrives under B while A is stored, so B is kept and 12 is dropped.
    const Step steps[] = {
        {"5", "A", "5", "A"},                 // first batch: stored as given
        {"9", "A", "9", "A"},                 // same identity: cursor advances
        {"12", "B", "NULL", "B"},             // another identity: the cursor is reset
        {"13", std::nullopt, "NULL", "NULL"}, // identity dropped: both reset
        {"14", "C", "14", "C"},               // nothing stored any more: taken as first
        {std::nullopt, "C", "NULL", "C"},
    };
    int n = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(++n);
        // A new time for each step shows that updated_at moves even when the cursor is reset.
        std::string now = "t" + std::to_string(n);
        ASSERT_TRUE(store().apply_sync_batch("a", {"chat", {}, step.cursor, step.identity}, now).has_value());
        EXPECT_EQ(state("cursor"), step.stored_cursor);
        EXPECT_EQ(state("remote_identity"), step.stored_identity);
        EXPECT_EQ(state("updated_at"), now);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 0);
}

TEST_F(SyncBatchTest, MessagesAreUpsertedInOrderAndKeepTheirConversation) {
    ConversationRecord other{"a", "c2", std::nullopt, "chat", "Outro", std::nullopt, "[]"};
    ASSERT_TRUE(store().upsert_conversation(other).has_value());
    SyncBatch first{"chat", {{"m1", "c1", true, "2025-01-01T00:00:00Z", "oi"}}, "1", "A"};
    ASSERT_TRUE(store().apply_sync_batch("a", first, "t1").has_value());
    // A batch message carries neither of these columns, so the next batch must leave both values
    // alone.
    sql("UPDATE messages SET to_json = '[\"x\"]', unread = 1 WHERE id = 'm1'");

    // The same id again, now claimed by another conversation, twice in one batch: the last wins.
    SyncBatch second{"chat",
                     {{"m1", "c2", false, "2025-01-02T00:00:00Z", "editado"},
                      {"m1", "c2", true, "2025-01-03T00:00:00Z", "final"}},
                     "2",
                     "A"};
    ASSERT_TRUE(store().apply_sync_batch("a", second, "t2").has_value());
    // In SQL, joining text with a null gives null, so the null scope needs coalesce or the whole
    // row would read as null.
    EXPECT_EQ(scalar("SELECT conversation_id || '|' || external_id || '|' || author_self || '|' || sent_at"
                     " || '|' || body || '|' || to_json || '|' || cc_json || '|' || unread || '|' ||"
                     " coalesce(scope, 'none') FROM messages WHERE id = 'm1'"),
              "c1|m1|1|2025-01-03T00:00:00Z|final|[\"x\"]|[]|1|none");
}

TEST_F(SyncBatchTest, AFailingBatchLeavesNothing) {
    // Message x holds external id m2 in thread:t9, which makes the third case collide there.
    add_message({.thread = "t9", .id = "x", .scope = std::nullopt});
    sql("UPDATE messages SET external_id = 'm2' WHERE id = 'x'");
    struct Case {
        const char* name;
        std::string account;
        std::string conversation;
        std::string id;
    };
    const Case cases[] = {
        {"conversation missing", "a", "nowhere", "m2"},
        {"account missing", "ghost", "c1", "m2"},
        {"external id taken in the conversation", "a", "thread:t9", "m2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In the first and third cases message "ok" is valid and comes first, so finding no such
        // row afterwards shows that the whole batch was undone.
        SyncBatch batch{
            "chat", {{"ok", "c1", false, "s", "b"}, {c.id, c.conversation, false, "s", "b"}}, "1", "A"};
        auto applied = store().apply_sync_batch(c.account, batch, "t");
        ASSERT_FALSE(applied.has_value());
        EXPECT_EQ(applied.error().kind, StorageErrorKind::sqlite);
        EXPECT_EQ(count("SELECT COUNT(*) FROM messages WHERE id <> 'x'"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM sync_state"), 0);
    }
}

TEST_F(SyncBatchTest, UpsertingAConversationKeepsTheUsersMarks) {
    sql("UPDATE conversations SET archived = 1, muted = 1, remind_at = '2025-02-01T00:00:00Z' WHERE id = "
        "'c1'");
    ConversationRecord changed{"a", "c1", std::nullopt, "email", "Novo", "Assunto", "[]"};
    ASSERT_TRUE(store().upsert_conversation(changed).has_value());
    // The two flags are joined without a separator, so archived = 1 and muted = 1 read as 11.
    EXPECT_EQ(
        scalar("SELECT coalesce(external_id, 'NULL') || '|' || kind || '|' || title || '|' || subject ||"
               " '|' || participants_json || '|' || archived || muted || '|' || remind_at"
               " FROM conversations WHERE id = 'c1'"),
        "NULL|email|Novo|Assunto|[]|11|2025-02-01T00:00:00Z");

    ConversationRecord orphan{"ghost", "c1", std::nullopt, "email", "x", std::nullopt, "[]"};
    auto refused = store().upsert_conversation(orphan);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, StorageErrorKind::sqlite);
}

TEST_F(SyncBatchTest, UnscopedMessagesStayOutOfSearchAndCoverage) {
    ConversationRecord mail{"a", "thread:t1", "t1", "email", "Ana", "Oi", "[]"};
    ASSERT_TRUE(store().upsert_conversation(mail).has_value());
    // The batch scope belongs to sync_state and is not copied to the message, which stays unscoped
    // even in an email conversation.
    SyncBatch batch{"chat", {{"m1", "thread:t1", false, "2025-01-01T00:00:00Z", "palavrasecreta"}}, "1", "A"};
    ASSERT_TRUE(store().apply_sync_batch("a", batch, "t").has_value());

    auto hits = store().search_mail("palavrasecreta", std::nullopt, 30);
    ASSERT_TRUE(hits.has_value());
    EXPECT_TRUE(hits->empty());
    EXPECT_EQ(store().mail_coverage("a"), (MailCoverage{0, 0, std::nullopt}));
}

} // namespace
} // namespace corvella::storage::testing
