#include "support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace corvella::storage::testing {
namespace {

using domain::MailRecord;

class MailRows : public MailStore {
protected:
    void SetUp() override { add_account(); }
};

TEST_F(MailRows, BeginningAScopeReportsWhetherAnEarlierIdentityWasReplaced) {
    auto first = store().begin_mail_scope("a1", "INBOX", "7", "100");
    ASSERT_TRUE(first);
    EXPECT_FALSE(*first);
    EXPECT_EQ(store().mail_scope_state("a1", "INBOX").value(), (mail::ScopeState{"7", std::nullopt}));
    ASSERT_TRUE(store().apply_mail_batch("a1", "INBOX", "7", {message("m1", "t1", 1)}, 5, "200"));

    // The same identity again changes nothing, not even the time stamp.
    EXPECT_FALSE(store().begin_mail_scope("a1", "INBOX", "7", "300").value());
    EXPECT_EQ(scalar("SELECT updated_at FROM sync_state WHERE scope = 'INBOX'"), "200");
    EXPECT_EQ(store().mail_scope_state("a1", "INBOX").value(), (mail::ScopeState{"7", 5}));

    // A new identity empties only that scope, prunes and resets the cursor.
    begin("CONTEXT");
    ASSERT_TRUE(store().apply_context_batch("a1", "7", {message("c1", "t2", 9)}));
    EXPECT_TRUE(store().begin_mail_scope("a1", "INBOX", "8", "400").value());
    EXPECT_EQ(store().mail_scope_state("a1", "INBOX").value(), (mail::ScopeState{"8", std::nullopt}));
    EXPECT_EQ(count("SELECT count(*) FROM messages WHERE scope = 'INBOX'"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM messages WHERE scope = 'CONTEXT'"), 1);
    EXPECT_EQ(scalar("SELECT group_concat(id) FROM conversations"), "thread:t2");
}

// A UID given twice: a row moving to another UID, or another message taking a row's UID, notes the
// lowest UID the next pass asks again from, up to the cursor. The cursor never goes down.
TEST_F(MailRows, ARowThatLeavesItsUidNotesWhereThePassAsksAgain) {
    struct Case {
        const char* name;
        std::vector<domain::MailRecord> written; // after m1 (t1) at UID 5 and m2 (t2) at UID 9, cursor 9
        std::optional<std::uint32_t> noted;
    };
    const std::vector<Case> cases = {
        {"the same row written again under its UID", {message("m1", "t1", 5)}, std::nullopt},
        {"a new message under a new UID", {message("m3", "t3", 10)}, std::nullopt},
        {"a row moved to another UID", {message("m1", "t1", 7)}, 5},
        {"another message under a row's UID", {message("m3", "t3", 9)}, 9},
        {"both, the lowest kept", {message("m3", "t3", 9), message("m1", "t1", 12)}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sql("DELETE FROM messages; DELETE FROM sync_state;");
        begin("INBOX", "7");
        ASSERT_TRUE(store().apply_mail_batch("a1", "INBOX", "7",
                                             {message("m1", "t1", 5), message("m2", "t2", 9)}, 9, "100"));
        ASSERT_EQ(store().mail_recheck_from("a1", "INBOX").value(), std::nullopt);
        ASSERT_TRUE(store().apply_mail_batch("a1", "INBOX", "7", c.written, std::nullopt, "200"));
        EXPECT_EQ(store().mail_recheck_from("a1", "INBOX").value(), c.noted);
        EXPECT_EQ(store().mail_scope_state("a1", "INBOX").value()->cursor, 9u);
    }
    // Rows of other scopes never note.
    begin("CONTEXT");
    ASSERT_TRUE(store().apply_context_batch("a1", "7", {message("c1", "t4", 5), message("c2", "t5", 5)}));
    EXPECT_EQ(store().mail_recheck_from("a1", "CONTEXT").value(), std::nullopt);
}

// The worker and the read marks drop rows whose UIDs hold other mail now: the next pass asks again
// from the lowest, and the cursor stays. A recheck batch moves the mark on, but a lower one noted
// meanwhile, or by its own rows, stays; a new identity forgets it.
TEST_F(MailRows, TheRecheckMarkFollowsWhatWasAskedAndIsNeverRaisedPastANewNote) {
    begin("INBOX", "7");
    ASSERT_TRUE(store().apply_mail_batch(
        "a1", "INBOX", "7", {message("m1", "t1", 3), message("m2", "t2", 6), message("m3", "t3", 8)}, 8,
        "100"));
    ASSERT_TRUE(store().refetch_mail("a1", "INBOX", {8, 6}));
    EXPECT_EQ(store().mail_uids("a1", "INBOX").value(), (std::vector<std::uint32_t>{3}));
    EXPECT_EQ(store().mail_recheck_from("a1", "INBOX").value(), 6u);
    EXPECT_EQ(store().mail_scope_state("a1", "INBOX").value()->cursor, 8u);

    // Asked from 6: the chunk read moves the mark on to where the next chunk starts.
    ASSERT_TRUE(store().apply_recheck_batch("a1", "INBOX", "7", {message("m4", "t4", 6)}, 6, 8));
    EXPECT_EQ(store().mail_recheck_from("a1", "INBOX").value(), 8u);
    // A row of the batch that moves off UID 3 notes it; the move from 8 to none does not undo that.
    ASSERT_TRUE(store().apply_recheck_batch("a1", "INBOX", "7", {message("m1", "t1", 8)}, 8, std::nullopt));
    EXPECT_EQ(store().mail_recheck_from("a1", "INBOX").value(), 3u);
    // A move from a mark that is no longer the stored one changes nothing.
    ASSERT_TRUE(store().apply_recheck_batch("a1", "INBOX", "7", {}, 6, std::nullopt));
    EXPECT_EQ(store().mail_recheck_from("a1", "INBOX").value(), 3u);
    // A copy of a stored message found below its row's UID leaves the row where it is.
    ASSERT_TRUE(store().apply_recheck_batch("a1", "INBOX", "7", {message("m4", "t4", 4)}, 3, std::nullopt));
    EXPECT_EQ(scalar("SELECT remote_uid FROM messages WHERE id = 'm4'"), "6");
    EXPECT_EQ(store().mail_recheck_from("a1", "INBOX").value(), std::nullopt);
    // Under another identity the batch is refused whole.
    auto foreign = store().apply_recheck_batch("a1", "INBOX", "6", {message("m9", "t9", 9)}, 3, std::nullopt);
    ASSERT_FALSE(foreign);
    EXPECT_EQ(count("SELECT count(*) FROM messages WHERE id = 'm9'"), 0);

    ASSERT_TRUE(store().refetch_mail("a1", "INBOX", {8}));
    ASSERT_TRUE(store().begin_mail_scope("a1", "INBOX", "8", "300").value());
    EXPECT_EQ(store().mail_recheck_from("a1", "INBOX").value(), std::nullopt);
}

TEST_F(MailRows, ABatchIsAcceptedOnlyUnderTheScopesIdentity) {
    // Never begun: refused.
    auto unbegun = store().apply_mail_batch("a1", "INBOX", "7", {message("m1", "t1", 1)}, 1, "100");
    ASSERT_FALSE(unbegun);
    EXPECT_EQ(unbegun.error(), StorageError::invalid_state("lote calculado para outra identidade da pasta"));

    begin("INBOX", "7");
    ASSERT_TRUE(store().apply_mail_batch("a1", "INBOX", "7", {message("m1", "t1", 1)}, 1, "100"));
    EXPECT_EQ(store().mail_uids("a1", "INBOX").value(), (std::vector<std::uint32_t>{1}));

    // Computed for another generation of the folder: nothing of it is written, cursor untouched.
    auto foreign = store().apply_mail_batch("a1", "INBOX", "6", {message("m2", "t2", 2)}, 2, "200");
    ASSERT_FALSE(foreign);
    EXPECT_EQ(foreign.error().message(), "estado inválido: lote calculado para outra identidade da pasta");
    auto removal = store().remove_missing_mail("a1", "INBOX", "6", {}, 100);
    ASSERT_FALSE(removal);
    EXPECT_EQ(foreign.error().kind, StorageErrorKind::invalid_state);
    EXPECT_EQ(count("SELECT count(*) FROM messages"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM conversations"), 1);
    EXPECT_EQ(store().mail_scope_state("a1", "INBOX").value(), (mail::ScopeState{"7", 1}));
}

TEST_F(MailRows, ABatchIsWrittenWholeOrNotAtAll) {
    begin("INBOX");
    // Another row already holds external id "m2" in thread t9, so the second message of the batch breaks
    // UNIQUE(account_id, conversation_id, external_id) after the first was written.
    sql("INSERT INTO conversations (account_id, id, external_id, kind, title, participants_json)"
        " VALUES ('a1', 'thread:t9', 't9', 'email', 'x', '[]');"
        "INSERT INTO messages (account_id, conversation_id, id, external_id, author_self, sent_at, body, "
        "to_json,"
        " cc_json, attachments_json) VALUES ('a1', 'thread:t9', 'other', 'm2', 0, 's', 'b', '[]', '[]', "
        "'[]')");
    auto batch = store().apply_mail_batch("a1", "INBOX", "7",
                                          {message("m1", "t1", 1), message("m2", "t9", 2)}, 2, "100");
    ASSERT_FALSE(batch);
    EXPECT_EQ(batch.error().kind, StorageErrorKind::sqlite);
    EXPECT_EQ(count("SELECT count(*) FROM messages WHERE id = 'm1'"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM conversations WHERE id = 'thread:t1'"), 0);
    EXPECT_EQ(store().mail_scope_state("a1", "INBOX").value()->cursor, std::nullopt);
    // m1 had been written and noted for the index when m2 failed: the note and any entry go too.
    EXPECT_EQ(count("SELECT count(*) FROM mail_search WHERE message_id = 'm1'"), 0);
    EXPECT_EQ(count("SELECT (SELECT count(*) FROM mail_search_pending) + (SELECT count(*) FROM "
                    "mail_search_deferral)"),
              0);
    // The store still indexes the next batch and every other writer.
    ASSERT_TRUE(store().apply_mail_batch("a1", "INBOX", "7", {message("m1", "t1", 1)}, 2, "100"));
    EXPECT_EQ(count("SELECT count(*) FROM mail_search WHERE mail_search MATCH 'm1'"), 1);
}

TEST_F(MailRows, EveryMessageOfABatchIsIndexedWhenItCommits) {
    begin("INBOX");
    begin("CONTEXT");
    // The index as the triggers would make it, one row at a time: each scoped row's entry under its rowid.
    const std::string expected =
        "SELECT group_concat(m.rowid || ':' || s.message_id || ':' || s.subject || ':' || s.people || ':' ||"
        " s.body, '|') FROM (SELECT * FROM messages ORDER BY rowid) AS m"
        " JOIN mail_search_source AS s ON s.account_id = m.account_id AND s.message_id = m.id";
    const std::string indexed = "SELECT group_concat(rowid || ':' || message_id || ':' || subject || ':' || "
                                "people || ':' || body, '|')"
                                " FROM (SELECT rowid, * FROM mail_search ORDER BY rowid)";
    auto rewritten = [](std::string id, std::string thread, std::uint32_t uid, std::string body) {
        auto record = message(id, thread, uid);
        record.body = std::move(body);
        return record;
    };
    struct Case {
        const char* what;
        std::string scope;
        std::vector<domain::MailRecord> batch;
        const char* word; // found in exactly `found` messages after the batch
        std::int64_t found;
    };
    const Case cases[] = {
        {"new messages",
         "INBOX",
         {message("m1", "t1", 1), message("m2", "t1", 2), message("m3", "t2", 3)},
         "m2",
         1},
        {"a stored message written again", "INBOX", {rewritten("m1", "t1", 1, "fatura paga")}, "fatura", 1},
        {"a message twice in one batch",
         "INBOX",
         {rewritten("m4", "t3", 4, "primeira versão"), rewritten("m4", "t3", 4, "segunda versão")},
         "versao",
         1},
        {"new and stored messages mixed",
         "INBOX",
         {message("m5", "t3", 5), rewritten("m2", "t1", 2, "reunião amanhã"), message("m6", "t4", 6)},
         "reuniao",
         1},
        {"another scope", "CONTEXT", {message("c1", "t5", 9), message("c2", "t5", 10)}, "ana", 8},
        {"an empty batch", "INBOX", {}, "corpo", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(store().apply_mail_batch("a1", c.scope, "7", c.batch, std::nullopt, "1"));
        EXPECT_EQ(scalar(indexed), scalar(expected));
        EXPECT_EQ(
            count(std::string("SELECT count(*) FROM mail_search WHERE mail_search MATCH '") + c.word + "'"),
            c.found);
        EXPECT_EQ(count("SELECT (SELECT count(*) FROM mail_search_pending) + (SELECT count(*) FROM "
                        "mail_search_deferral)"),
                  0);
        sql("INSERT INTO mail_search(mail_search) VALUES ('integrity-check')");
    }
    // Once a batch is done, a row written by any other path is indexed by its own statement again.
    sql("INSERT INTO messages (account_id, conversation_id, id, author_self, sent_at, body, to_json, cc_json,"
        " attachments_json, scope) VALUES ('a1', 'thread:t1', 'x1', 0, 'd', 'avulsa', '[]', '[]', '[]', "
        "'INBOX')");
    EXPECT_EQ(count("SELECT count(*) FROM mail_search WHERE mail_search MATCH 'avulsa'"), 1);
}

TEST_F(MailRows, TheCursorOnlyGrows) {
    begin("INBOX");
    ASSERT_TRUE(store().apply_mail_batch("a1", "INBOX", "7", {}, 10, "100"));
    ASSERT_TRUE(store().apply_mail_batch("a1", "INBOX", "7", {}, 4, "200"));
    EXPECT_EQ(store().mail_scope_state("a1", "INBOX").value()->cursor, 10u);
    EXPECT_EQ(scalar("SELECT updated_at FROM sync_state"), "200");
    // No cursor: the row is not touched.
    ASSERT_TRUE(store().apply_mail_batch("a1", "INBOX", "7", {}, std::nullopt, "300"));
    EXPECT_EQ(scalar("SELECT updated_at FROM sync_state"), "200");
    // A stored text that is not a number counts as 0.
    sql("UPDATE sync_state SET cursor = 'x'");
    ASSERT_TRUE(store().apply_mail_batch("a1", "INBOX", "7", {}, 3, "400"));
    EXPECT_EQ(scalar("SELECT cursor FROM sync_state"), "3");
}

TEST(ScopeCursor, StoredTexts) {
    const std::pair<std::string_view, std::optional<std::uint32_t>> cases[] = {
        {"7", 7},
        {"+7", 7},
        {"0", 0},
        {"4294967295", 4294967295u},
        {"4294967296", std::nullopt},
        {"-1", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {" 7", std::nullopt},
        {"7a", std::nullopt},
        {"00012", 12},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(mail::parse_cursor(text), expected) << text;
}

TEST_F(MailRows, AnInboxRowIsReplacedOnlyByAnInboxWrite) {
    begin("INBOX");
    begin("CONTEXT");
    MailRecord inbox = message("m1", "t1", 1);
    MailRecord context = message("m1", "t1", 50);
    context.subject = "from context";

    // Context first, then inbox: the inbox write wins.
    ASSERT_TRUE(store().apply_context_batch("a1", "7", {context}));
    ASSERT_TRUE(store().apply_mail_batch("a1", "INBOX", "7", {inbox}, std::nullopt, "1"));
    EXPECT_EQ(scalar("SELECT scope || ' ' || remote_uid || ' ' || subject FROM messages"),
              "INBOX 1 Assunto m1");

    // Inbox first, then context: the row stays, silently; the missing conversation is still made.
    MailRecord moved = context;
    moved.thread_id = "t2";
    ASSERT_TRUE(store().apply_context_batch("a1", "7", {moved}));
    EXPECT_EQ(scalar("SELECT scope || ' ' || remote_uid || ' ' || conversation_id FROM messages"),
              "INBOX 1 thread:t1");
    EXPECT_EQ(count("SELECT count(*) FROM conversations WHERE id = 'thread:t2'"), 1);

    // A row without a scope is always replaced.
    sql("UPDATE messages SET scope = NULL");
    ASSERT_TRUE(store().apply_context_batch("a1", "7", {context}));
    EXPECT_EQ(scalar("SELECT scope FROM messages"), "CONTEXT");
}

TEST_F(MailRows, ARewriteKeepsLocalStateAndMovesThread) {
    begin("INBOX");
    ASSERT_TRUE(store().apply_mail_batch("a1", "INBOX", "7", {message("m1", "t1", 1)}, std::nullopt, "1"));
    sql("UPDATE messages SET unread = 1, flagged = 1, send_state = 'sent', list_read = 0, external_id = "
        "'orig'");
    MailRecord again = message("m1", "t2", 1);
    again.sender_name = "Outra";
    ASSERT_TRUE(store().apply_mail_batch("a1", "INBOX", "7", {again}, std::nullopt, "1"));
    EXPECT_EQ(
        scalar("SELECT unread || flagged || send_state || list_read || external_id || ' ' || conversation_id"
               " || ' ' || sender_name FROM messages"),
        "11sent1orig thread:t2 Outra");
    // The old conversation stays until the next prune; the new one took the first writer's title.
    EXPECT_EQ(
        scalar("SELECT group_concat(id || '=' || title, ',') FROM (SELECT * FROM conversations ORDER BY id)"),
        "thread:t1=Ana,thread:t2=Outra");
}

TEST_F(MailRows, RemovalRespectsTheUpperBoundAndPruningKeepsDraftsAndSends) {
    begin("INBOX");
    ASSERT_TRUE(store().apply_mail_batch(
        "a1", "INBOX", "7",
        {message("m1", "t1", 1), message("m2", "t2", 2), message("m3", "t3", 3), message("m5", "t5", 5)},
        std::nullopt, "1"));
    sql("INSERT INTO drafts VALUES ('a1', 'thread:t2', 'b', 'reply', '[]', '[]', '[]', 's', 1, 'u', NULL, "
        "NULL);"
        "INSERT INTO send_operations (id, account_id, conversation_id, body, reply_mode, to_json, cc_json, "
        "subject,"
        " state, created_at, updated_at) VALUES ('s1', 'a1', 'thread:t3', 'b', 'reply', '[]', '[]', 's', "
        "'sent',"
        " 'c', 'u');"
        "INSERT INTO mail_archive (account_id, thread_id, anchor, archived_at) VALUES ('a1', 't1', 'x', "
        "'c'), ('a1', 't5', 'x', 'c');");

    // The server lists UID 2 up to bound 4: 1 and 3 go, 5 lies above the bound and stays.
    EXPECT_EQ(store().remove_missing_mail("a1", "INBOX", "7", {2}, 4).value(), 2u);
    EXPECT_EQ(store().mail_uids("a1", "INBOX").value(), (std::vector<std::uint32_t>{2, 5}));
    EXPECT_EQ(scalar("SELECT group_concat(id, ',') FROM (SELECT id FROM conversations ORDER BY id)"),
              "thread:t2,thread:t3,thread:t5");
    EXPECT_EQ(scalar("SELECT group_concat(thread_id) FROM mail_archive"), "t5");

    // An empty server list removes everything up to the bound, and the draft still keeps its conversation.
    EXPECT_EQ(store().remove_missing_mail("a1", "INBOX", "7", {}, 10).value(), 2u);
    EXPECT_EQ(scalar("SELECT group_concat(id, ',') FROM (SELECT id FROM conversations ORDER BY id)"),
              "thread:t2,thread:t3");
    EXPECT_EQ(count("SELECT count(*) FROM mail_archive"), 0);
}

TEST_F(MailRows, LayoutQueueAndSettling) {
    begin("INBOX");
    MailRecord with_layout = message("m3", "t1", 3);
    with_layout.layout = "designed";
    ASSERT_TRUE(store().apply_mail_batch("a1", "INBOX", "7",
                                         {message("m1", "t1", 1), message("m2", "t1", 2), with_layout},
                                         std::nullopt, "1"));
    sql("UPDATE messages SET list_read = 0 WHERE id = 'm3'");
    EXPECT_EQ(store().mail_uids_without_layout("a1", "INBOX", 100).value(),
              (std::vector<std::uint32_t>{3, 2, 1}));
    EXPECT_EQ(store().mail_uids_without_layout("a1", "INBOX", 2).value(), (std::vector<std::uint32_t>{3, 2}));
    EXPECT_TRUE(store().mail_uids_without_layout("a1", "INBOX", 0).value().empty());

    ASSERT_TRUE(store().settle_layout("a1", "INBOX", {3, 1}));
    EXPECT_EQ(scalar("SELECT group_concat(id || ':' || ifnull(layout, '-') || list_read, ',')"
                     " FROM (SELECT * FROM messages ORDER BY id)"),
              "m1:chat1,m2:-1,m3:designed1");
    EXPECT_EQ(store().mail_uids_without_layout("a1", "INBOX", 100).value(), (std::vector<std::uint32_t>{2}));
}

TEST_F(MailRows, TheUidSpanIsTheScopesLowestAndHighestUid) {
    begin("INBOX");
    begin("CONTEXT");
    EXPECT_EQ(store().mail_uid_span("a1", "INBOX").value(), std::nullopt);

    ASSERT_TRUE(store().apply_mail_batch(
        "a1", "INBOX", "7", {message("m1", "t1", 5), message("m2", "t2", 2), message("m3", "t3", 9)},
        std::nullopt, "1"));
    ASSERT_TRUE(store().apply_context_batch("a1", "7", {message("c1", "t4", 1), message("c2", "t4", 40)}));
    sql("INSERT INTO messages (account_id, conversation_id, id, author_self, sent_at, body, to_json, cc_json,"
        " attachments_json, scope) VALUES ('a1', 'thread:t1', 'no-uid', 0, 'd', 'b', '[]', '[]', '[]', "
        "'INBOX')");
    EXPECT_EQ(store().mail_uid_span("a1", "INBOX").value(), (mail::UidSpan{2, 9}));
    EXPECT_EQ(store().mail_uid_span("a1", "CONTEXT").value(), (mail::UidSpan{1, 40}));
    EXPECT_EQ(store().mail_uid_span("other", "INBOX").value(), std::nullopt);

    // Rows without a UID are no part of it.
    ASSERT_EQ(store().remove_missing_mail("a1", "INBOX", "7", {}, 100).value(), 3u);
    EXPECT_EQ(count("SELECT count(*) FROM messages WHERE scope = 'INBOX'"), 1);
    EXPECT_EQ(store().mail_uid_span("a1", "INBOX").value(), std::nullopt);
}

// A pass reads every inbox row's UID and marks, and looks for unsettled rows, each time it runs; a
// plan that went to the table for a row would read the body's overflow pages with it, and each pass
// of a backlog would cost more than the one before.
TEST_F(MailRows, APassesWholeInboxReadsAreAnsweredFromIndexes) {
    begin("INBOX");
    MailRecord designed = message("m3", "t2", 3);
    designed.layout = "designed";
    ASSERT_TRUE(store().apply_mail_batch(
        "a1", "INBOX", "7", {message("m1", "t1", 1), message("m2", "t1", 2), designed}, std::nullopt, "1"));
    std::vector<std::string> statements;
    auto trace = [&](unsigned mask) {
        return store().with_connection([&](Connection& db) -> StorageResult<void> {
            sqlite3_trace_v2(
                db.raw(), mask,
                [](unsigned, void* into, void* statement, void*) {
                    static_cast<std::vector<std::string>*>(into)->push_back(
                        sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
                    return 0;
                },
                &statements);
            return {};
        });
    };
    ASSERT_TRUE(trace(SQLITE_TRACE_STMT));
    EXPECT_EQ(store().apply_unseen("a1", "7", {1}).value(), 1u);
    EXPECT_EQ(store().apply_flagged("a1", "7", {2}).value(), 1u);
    EXPECT_EQ(store().mail_uids_without_layout("a1", "INBOX", 100).value(),
              (std::vector<std::uint32_t>{2, 1}));
    EXPECT_EQ(store().mail_uid_span("a1", "INBOX").value(), (mail::UidSpan{1, 3}));
    ASSERT_TRUE(trace(0));

    std::size_t reads = 0;
    for (const std::string& statement : statements) {
        if (!statement.starts_with("SELECT") || statement.find("FROM messages") == std::string::npos)
            continue;
        ++reads;
        SCOPED_TRACE(statement);
        auto plan = store().with_connection([&](Connection& db) {
            return db.query_rows("EXPLAIN QUERY PLAN " + statement,
                                 [](const Row& row) { return row.text(3); });
        });
        ASSERT_TRUE(plan) << plan.error().message();
        for (const std::string& step : *plan) {
            if (step.find(" messages ") == std::string::npos && !step.ends_with(" messages"))
                continue;
            EXPECT_TRUE(step.find("COVERING INDEX") != std::string::npos ||
                        step.find("messages_unsettled_idx") != std::string::npos)
                << step;
        }
    }
    EXPECT_EQ(reads, 4u);
}

TEST_F(MailRows, AStoredUidOutOfRangeFailsTheUidReads) {
    begin("INBOX");
    ASSERT_TRUE(store().apply_mail_batch("a1", "INBOX", "7", {message("m1", "t1", 1)}, std::nullopt, "1"));
    sql("UPDATE messages SET remote_uid = -1");
    auto uids = store().mail_uids("a1", "INBOX");
    ASSERT_FALSE(uids);
    EXPECT_EQ(uids.error().kind, StorageErrorKind::sqlite);
    EXPECT_FALSE(store().mail_uid_span("a1", "INBOX"));
    EXPECT_FALSE(store().remove_missing_mail("a1", "INBOX", "7", {}, 10));
    EXPECT_EQ(count("SELECT count(*) FROM messages"), 1);
}

TEST_F(MailRows, TextThatIsNotUtf8IsRepairedBeforeItIsStored) {
    begin("INBOX");
    MailRecord bad = message("m1", "t1", 1);
    bad.sender_name = "Jo\xFF"
                      "o";
    bad.subject = "Pre\xFF"
                  "o";
    bad.body = "Ol\xFF";
    bad.to = {{"B\xFF", "b@x"}};
    ASSERT_TRUE(store().apply_mail_batch("a1", "INBOX", "7", {bad}, std::nullopt, "1"));
    EXPECT_EQ(scalar("SELECT sender_name || '|' || subject || '|' || body || '|' || to_json FROM messages"),
              "Jo\uFFFDo|Pre\uFFFDo|Ol\uFFFD|[{\"name\":\"B\uFFFD\",\"address\":\"b@x\"}]");
    // And every later read of the account still works.
    auto read = store().recent_mail("a1", 10);
    ASSERT_TRUE(read) << read.error().message();
    ASSERT_EQ(read->size(), 1u);
    EXPECT_EQ((*read)[0].sender_name, "Jo\uFFFDo");
    EXPECT_EQ((*read)[0].subject, "Pre\uFFFDo");
    EXPECT_EQ((*read)[0].body, "Ol\uFFFD");
}

} // namespace
} // namespace corvella::storage::testing
