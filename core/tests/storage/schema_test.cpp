// The schema at version 58 against the hand-written golden schema, and how its keys, cascades,
// triggers and full-text index behave.

#include "storage/migrations.h"
#include "storage/storage.h"
#include "support.h"

#include <gtest/gtest.h>

namespace corvella::storage {
namespace {

using testing::SchemaDescription;

// A failed read gives an empty description, which expect_same_schema then reports as every golden
// entry missing, so the error is not lost.
testing::SchemaDescription describe(Storage& storage) {
    auto schema = storage.with_connection([](Connection& db) -> StorageResult<SchemaDescription> {
        return testing::describe_schema(db.raw());
    });
    return schema ? *schema : SchemaDescription{};
}

// Compares in both directions: the first loop finds entries that are missing or differ, the second
// those the golden schema does not know. None of the checks is fatal, so one run lists every
// difference, each with the label of the database it came from.
void expect_same_schema(const SchemaDescription& actual, const SchemaDescription& golden,
                        const std::string& label) {
    for (const auto& [name, description] : golden) {
        auto found = actual.find(name);
        if (found == actual.end())
            ADD_FAILURE() << label << ": missing " << name;
        else
            EXPECT_EQ(found->second, description) << label << ": " << name;
    }
    for (const auto& [name, description] : actual)
        if (!golden.contains(name))
            ADD_FAILURE() << label << ": unexpected " << name << "\n" << description;
}

TEST(Schema, ANewDatabaseMatchesTheGoldenSchema) {
    auto golden = testing::golden_schema();
    // Guards against an empty golden schema. Together with a failed describe it would compare
    // nothing with nothing and pass.
    ASSERT_GT(golden.size(), 50u);
    auto storage = Storage::in_memory();
    ASSERT_TRUE(storage);
    EXPECT_EQ(storage->schema_version(), 58u);
    expect_same_schema(describe(*storage), golden, "new database");
}

TEST(Schema, ADatabaseStoppedAtAnyStepMigratesToTheGoldenSchema) {
    auto golden = testing::golden_schema();
    // One database moved forward a step at a time and copied at each: the ladder runs every step in
    // a transaction of its own, so the copy is what a run from nothing to that step leaves, without
    // the first steps run again for every later one (that took half the case).
    auto ladder = testing::database_at_step(":memory:", 0);
    // Step 0 is the database before any migration, so the loop covers 52 starting points. The
    // ladder itself never goes past the current step; only the copies are taken on to version 58.
    for (std::uint32_t step = 0; step <= 51; ++step) {
        // The ladder keeps the handle and is used again in later rounds; the Connection made here
        // lives for this call alone.
        ASSERT_TRUE(migrations::run(Connection(ladder.get()), step).has_value()) << "step " << step;
        auto stopped = testing::copy_of_database(ladder.get());
        // Has to be read before the copy is handed to the storage, which migrates it. It shows
        // that the copy really starts from this step.
        ASSERT_EQ(testing::scalar(stopped.get(), "PRAGMA user_version"), std::to_string(step));
        auto storage = Storage::from_connection(std::move(stopped));
        ASSERT_TRUE(storage) << "step " << step << ": " << storage.error().message();
        EXPECT_EQ(storage->schema_version(), 58u);
        expect_same_schema(describe(*storage), golden, "from step " + std::to_string(step));
    }
}

// Each test gets its own in-memory database at version 58, with the accounts a and b and one mail
// conversation for each. The tests work on the raw SQLite handle, so what they see comes from the
// schema's own triggers, keys and checks and not from storage code.
class SchemaBehaviour : public ::testing::Test {
protected:
    void SetUp() override {
        connection_ = testing::database_at_step(":memory:", 58);
        run(R"sql(
INSERT INTO accounts VALUES ('a', 'email', 'gmail', 'ext-a', 'A', 'a@x', 'blue', 'connected'),
                            ('b', 'email', 'imap', 'ext-b', 'B', 'b@x', 'red', 'connected');
INSERT INTO conversations (account_id, id, kind, title, participants_json) VALUES
  ('a', 'thread:1', 'email', 't', '[]'), ('b', 'thread:9', 'email', 't', '[]');
)sql");
    }
    sqlite3* db() { return connection_.get(); }
    void run(const std::string& sql) { testing::exec(db(), sql); }
    std::string value(const std::string& sql) { return testing::scalar(db(), sql); }
    std::int64_t count(const std::string& sql) { return testing::count(db(), sql); }
    // True for any SQLite error, a misspelt column as much as a broken constraint. A statement
    // that is accepted stays in effect and can influence later ones.
    bool refused(const std::string& sql) {
        return sqlite3_exec(db(), sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK;
    }
    // The scope is pasted as SQL, so text needs its own quotes, as in "'INBOX'", while NULL goes
    // bare. The extra columns and values must each begin with a comma. The body holds the id, so
    // message m2 can be found by searching for "mensagem" as well as for "m2".
    void message(const std::string& account, const std::string& id, const std::string& scope_sql,
                 const std::string& extra_columns = "", const std::string& extra_values = "") {
        // The conversation has to belong to the account: thread:1 is the one SetUp gives to a,
        // thread:9 the one it gives to b.
        std::string conversation = account == "a" ? "thread:1" : "thread:9";
        run("INSERT INTO messages (account_id, conversation_id, id, author_self, sent_at, body, to_json, "
            "cc_json, "
            "attachments_json, scope" +
            extra_columns + ") VALUES ('" + account + "', '" + conversation + "', '" + id +
            "', 0, '2025-01-01', 'corpo da mensagem " + id + "', '[]', '[]', '[]', " + scope_sql +
            extra_values + ")");
    }
    // Counts matching index rows, not occurrences: a message that holds the word twice still
    // counts once. The match looks at all indexed columns.
    std::int64_t hits(const std::string& query) {
        return count("SELECT count(*) FROM mail_search WHERE mail_search MATCH '" + query + "'");
    }

    // The database lives only as long as this handle, so nothing carries over from one test to the
    // next.
    ConnectionHandle connection_;
};

TEST_F(SchemaBehaviour, ThePeopleColumnJoinsSenderAndRecipients) {
    // The row mixes the shapes the JSON columns can hold: a recipient as a bare string and one as
    // an object, attachments as objects and one loose string, and NULL for sender name and
    // subject.
    run(R"sql(
INSERT INTO messages (account_id, conversation_id, id, author_self, sent_at, body, to_json, cc_json,
                      attachments_json, scope, sender_name, sender_address, subject)
VALUES ('a', 'thread:1', 'm1', 0, 'd', 'b', '["x"]', '[{"name":"B","address":"y"}]',
        '[{"name":"fatura.pdf"},"loose",{"name":"foto.png","mime":"image/png"}]', 'INBOX', NULL, 's', NULL);
)sql");
    // The NULL sender name leaves no gap: "s" is the sender address, "x" the bare recipient, "B y"
    // the name and address of the copy recipient. The source and the index must give the same
    // text.
    EXPECT_EQ(value("SELECT people FROM mail_search_source WHERE message_id = 'm1'"), "s x B y");
    EXPECT_EQ(value("SELECT people FROM mail_search WHERE message_id = 'm1'"), "s x B y");
    // Only attachments with a name count, so the loose string is left out.
    EXPECT_EQ(value("SELECT files FROM mail_search WHERE message_id = 'm1'"), "fatura.pdf foto.png");
    // The missing subject is stored as empty text; a NULL would have come back as "NULL".
    EXPECT_EQ(value("SELECT subject FROM mail_search WHERE message_id = 'm1'"), "");
}

TEST_F(SchemaBehaviour, TheIndexFollowsTheMessageScope) {
    message("a", "m1", "NULL");
    EXPECT_EQ(hits("mensagem"), 0) << "a message without a scope is not indexed";
    // The message enters the index through an update, not an insert, so the update path has to add
    // a row where there was none.
    run("UPDATE messages SET scope = 'INBOX' WHERE id = 'm1'");
    EXPECT_EQ(hits("mensagem"), 1);
    // An index row carries the rowid of its message, which is how a later update or delete finds
    // it.
    EXPECT_EQ(value("SELECT rowid FROM mail_search"), value("SELECT rowid FROM messages WHERE id = 'm1'"));
    run("UPDATE messages SET body = 'nova versão' WHERE id = 'm1'");
    // The old words must go when the new ones come in; otherwise the message would still be found
    // by text it no longer has.
    EXPECT_EQ(hits("mensagem"), 0);
    EXPECT_EQ(hits("versao"), 1) << "diacritics are folded";
    run("UPDATE messages SET scope = NULL WHERE id = 'm1'");
    // Counts rows instead of searching, so that an entry left behind with other words would show
    // as well.
    EXPECT_EQ(count("SELECT count(*) FROM mail_search"), 0);
    // Gives the message a scope again, so that the delete is not tried on a row already taken out
    // of the index.
    run("UPDATE messages SET scope = 'CONTEXT' WHERE id = 'm1'");
    run("DELETE FROM messages WHERE id = 'm1'");
    EXPECT_EQ(count("SELECT count(*) FROM mail_search"), 0);
}

TEST_F(SchemaBehaviour, FlagAndReadChangesLeaveTheIndexAlone) {
    message("a", "m1", "'INBOX'");
    message("a", "m2", "'INBOX'");
    // Any write to the index shows in its change counter; a flag update must not reach it.
    run("CREATE TEMP TABLE before AS SELECT * FROM mail_search_data");
    run("UPDATE messages SET flagged = 1, unread = 1, list_read = 1, category = 'x' WHERE id = 'm1'");
    // EXCEPT leaves the index data rows that are new or altered since the copy was taken. Zero
    // means that none of the four updated columns caused a write.
    EXPECT_EQ(count("SELECT count(*) FROM (SELECT * FROM mail_search_data EXCEPT SELECT * FROM temp.before)"),
              0);
    // The counterpart: a column that is indexed still has to reach the index, and both messages
    // must stay findable by their unchanged bodies.
    run("UPDATE messages SET subject = 'assunto novo' WHERE id = 'm1'");
    EXPECT_EQ(hits("assunto"), 1);
    EXPECT_EQ(hits("mensagem"), 2);
}

TEST_F(SchemaBehaviour, WhatsappRowsAreNeverIndexed) {
    message("a", "w1", "'whatsapp'");
    EXPECT_EQ(count("SELECT count(*) FROM mail_search"), 0);
    // An update of an indexed column must not let the row in by the back door; the scope decides,
    // not the kind of statement.
    run("UPDATE messages SET body = 'x' WHERE id = 'w1'");
    EXPECT_EQ(count("SELECT count(*) FROM mail_search"), 0);
    // Moving between scopes has to work both ways: leaving whatsapp adds the entry, and going back
    // removes it.
    run("UPDATE messages SET scope = 'INBOX' WHERE id = 'w1'");
    EXPECT_EQ(count("SELECT count(*) FROM mail_search"), 1);
    run("UPDATE messages SET scope = 'whatsapp' WHERE id = 'w1'");
    EXPECT_EQ(count("SELECT count(*) FROM mail_search"), 0);
}

TEST_F(SchemaBehaviour, ARowidReusedAfterAReplaceStillIndexes) {
    message("a", "m1", "'INBOX'");
    // REPLACE deletes the old row without firing delete triggers (recursive triggers are off).
    run("INSERT OR REPLACE INTO messages (account_id, conversation_id, id, author_self, sent_at, body, "
        "to_json, "
        "cc_json, attachments_json, scope) SELECT account_id, conversation_id, id, 0, 'd', 'outra', '[]', "
        "'[]', "
        "'[]', 'INBOX' FROM messages WHERE id = 'm1'");
    // The replacement has to be searchable at once, even though the entry of the row it replaced
    // was not cleaned up.
    EXPECT_EQ(hits("outra"), 1);
    // The old entry stays behind under the old rowid; once the table is empty SQLite hands that rowid
    // out again, and the new message must still be indexed rather than fail on the stale entry.
    run("DELETE FROM messages");
    message("a", "m2", "'INBOX'");
    // The setup depends on this reuse: m1 had rowid 1, its replacement took 2, and after the table
    // was emptied m2 gets 1 again. Without it the insert would never meet the stale entry.
    EXPECT_EQ(value("SELECT rowid FROM messages"), "1");
    EXPECT_EQ(hits("m2"), 1);
}

TEST_F(SchemaBehaviour, RemovingAnAccountRemovesEverythingItOwns) {
    message("a", "m1", "'INBOX'");
    // The message of account b is the control: it must survive, so a delete that reached too far
    // would show.
    message("b", "m9", "'INBOX'");
    // Parents go in before the rows that refer to them, such as the send before its attachment and
    // the task before its run. Nearly all rows belong to account a; the rule r2 and the tag belong
    // to no account and must outlive it.
    run(R"sql(
INSERT INTO drafts VALUES ('a', 'thread:1', 'b', 'reply', '[]', '[]', '[]', 's', 1, 'u', 'mirror-1', 1);
INSERT INTO sync_state (account_id, scope, cursor, remote_identity, updated_at) VALUES ('a', 'INBOX', NULL, NULL, 'u');
INSERT INTO connector_proofs VALUES ('a', '{}');
INSERT INTO mail_seen_pending VALUES ('a', 7, 'v', 'c');
INSERT INTO gmail_api_state VALUES ('a', 'h');
INSERT INTO gmail_api_ids (account_id, message_id) VALUES ('a', 'g');
INSERT INTO send_operations (id, account_id, conversation_id, body, reply_mode, to_json, cc_json, subject, state,
                             created_at, updated_at) VALUES ('op', 'a', 'thread:1', 'b', 'reply', '[]', '[]', 's',
                             'queued', 'c', 'u');
INSERT INTO send_attachments VALUES ('op', 0, 'n', 'm', 1, 'p', 0);
INSERT INTO tasks (id, title, state, time_zone, created_at, updated_at, source_account_id)
  VALUES ('t', 'T', 'open', 'UTC', 'c', 'u', 'a');
INSERT INTO task_runs (task_id, due_date, account_id, state, created_at) VALUES ('t', 'd', 'a', 'sending', 'c');
INSERT INTO prepared_mails VALUES ('p', 't', 'd', 'a', '[]', '[]', 's', 'b', 'ready', 'c');
INSERT INTO mail_rules (id, name, account_id, action, created_at) VALUES ('r1', 'n', 'a', 'read', 'c'),
                                                                         ('r2', 'n', NULL, 'read', 'c');
INSERT INTO tags VALUES ('tag', 'Trabalho', 'c');
INSERT INTO conversation_tags VALUES ('tag', 'a', '1', 'c');
INSERT INTO mail_ai_facts VALUES ('a', 'm1', 'notice', NULL, 0.5, 'm', 1, 0, 'c');
)sql");
    // A single statement: everything checked below has to follow from the schema's cascades and
    // triggers.
    run("DELETE FROM accounts WHERE id = 'a'");
    // send_attachments is counted whole because it is tied to its operation and not to an account.
    // The only attachment here belongs to a's send, so zero is still the right answer.
    for (const char* table : {"conversations", "messages", "drafts", "sync_state", "connector_proofs",
                              "mail_seen_pending", "gmail_api_state", "gmail_api_ids", "send_operations",
                              "send_attachments", "prepared_mails", "conversation_tags", "mail_ai_facts"})
        EXPECT_EQ(count(std::string("SELECT count(*) FROM ") + table + " WHERE " +
                        (std::string(table) == "send_attachments" ? "1" : "account_id = 'a'")),
                  0)
            << table;
    EXPECT_EQ(count("SELECT count(*) FROM mail_search WHERE account_id = 'a'"), 0);
    // One entry is left, that of m9, so the index lost a's message and nothing else.
    EXPECT_EQ(count("SELECT count(*) FROM mail_search"), 1);
    // The draft had a mirror id, so its removal is recorded, and that record must outlast the
    // account that caused it.
    EXPECT_EQ(value("SELECT account_id || ' ' || mirror_id FROM mail_draft_removals"), "a mirror-1");
    // The trigger fills in the time itself, so only its form can be checked: GLOB gives 1 for text
    // such as 2025-01-15T09:00:00Z.
    EXPECT_EQ(value("SELECT created_at GLOB "
                    "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9]Z' "
                    "FROM mail_draft_removals"),
              "1");
    // The task itself is kept and only loses its link to the account, while its run, checked next,
    // even keeps the account id.
    EXPECT_EQ(value("SELECT source_account_id FROM tasks WHERE id = 't'"), "NULL");
    EXPECT_EQ(count("SELECT count(*) FROM task_runs WHERE account_id = 'a'"), 1);
    // The rule bound to a is gone; r2 has no account and stays.
    EXPECT_EQ(value("SELECT group_concat(id) FROM mail_rules"), "r2");
    EXPECT_EQ(count("SELECT count(*) FROM tags"), 1);
}

TEST_F(SchemaBehaviour, OnlyMirroredDraftsLeaveARemovalBehind) {
    // Four drafts, one for each case: no mirror at all, a mirror id with the last column NULL, and
    // two that share the mirror id "same". The first two must leave nothing behind.
    run(R"sql(
INSERT INTO conversations (account_id, id, kind, title, participants_json) VALUES
  ('a', 'thread:2', 'email', 't', '[]'), ('a', 'thread:3', 'email', 't', '[]'), ('a', 'thread:4', 'email', 't', '[]');
INSERT INTO drafts VALUES
  ('a', 'thread:1', 'b', 'reply', '[]', '[]', '[]', 's', 1, 'u', NULL, NULL),
  ('a', 'thread:2', 'b', 'reply', '[]', '[]', '[]', 's', 1, 'u', 'half', NULL),
  ('a', 'thread:3', 'b', 'reply', '[]', '[]', '[]', 's', 2, 'u', 'same', 1),
  ('a', 'thread:4', 'b', 'replyAll', '[]', '[]', '[]', 's', 3, 'u', 'same', 2);
DELETE FROM drafts;
)sql");
    // The shared id is recorded once although two drafts carried it; two records would read
    // "same,same".
    EXPECT_EQ(value("SELECT group_concat(mirror_id) FROM mail_draft_removals"), "same");
}

TEST_F(SchemaBehaviour, ConstraintsRefuseWhatTheColumnsDoNotAllow) {
    run("INSERT INTO tags VALUES ('t1', 'Trabalho', 'c')");
    run("INSERT INTO mail_blocked VALUES ('Spam@X.com', 'c')");
    run("INSERT INTO mail_aliases (account_id, address, created_at) VALUES ('a', 'Eu@X.com', 'c')");
    run("INSERT INTO mail_folder_names VALUES (NULL, '[]', 'c')");
    const std::string send =
        "INSERT INTO send_operations (id, account_id, conversation_id, body, reply_mode, "
        "to_json, cc_json, subject, state, created_at, updated_at) VALUES ";
    const std::string fact = "INSERT INTO mail_ai_facts VALUES ('a', 'm', ";
    // The flag is true where the statement must be refused. Many refusals sit next to an accepted
    // neighbour that shows where the limit lies: the same alias is refused for a but allowed for
    // b, and a value of 1.5 fails where 0 and 1 pass.
    const std::pair<std::string, bool> cases[] = {
        {"INSERT INTO tags VALUES ('t2', 'TRABALHO', 'c')", true},
        {"INSERT INTO mail_blocked VALUES ('spam@x.COM', 'c')", true},
        {"INSERT INTO mail_aliases (account_id, address, created_at) VALUES ('a', 'eu@x.com', 'c')", true},
        {"INSERT INTO mail_aliases (account_id, address, created_at) VALUES ('b', 'eu@x.com', 'c')", false},
        {send + "('s1', 'a', 'thread:1', 'b', 'reply', '[]', '[]', 's', 'draft', 'c', 'u')", true},
        {send + "('s2', 'a', 'thread:1', 'b', 'forward', '[]', '[]', 's', 'queued', 'c', 'u')", true},
        {send + "('s3', 'a', 'thread:1', 'b', 'replyAll', '[]', '[]', 's', 'uncertain', 'c', 'u')", false},
        {fact + "'other', NULL, 0.5, 'm', 1, 0, 'c')", true},
        {fact + "'notice', NULL, 1.5, 'm', 1, 0, 'c')", true},
        {fact + "'signin', NULL, 1, 'm', 1, 0, 'c')", false},
        {fact + "'bill', NULL, 0, 'm', 1, 0, 'c')", false},
        {"INSERT INTO mail_invite_answers VALUES ('a', 'u1', 'tentative', 0, 'c')", true},
        {"INSERT INTO mail_invite_answers VALUES ('a', 'u1', 'maybe', 0, 'c')", false},
        {"INSERT INTO mail_people_scans VALUES ('a', 'archive', 'i', 1, 1, 1, 0, 0)", true},
        {"INSERT INTO mail_people_scans VALUES ('a', 'sent', 'i', 1, 1, 1, 0, 0)", false},
        {"INSERT INTO drafts VALUES ('a', 'thread:1', 'b', 'reply', '[]', '[]', '[]', 's', 0, 'u', NULL, "
         "NULL)",
         true},
        {"INSERT INTO task_events VALUES ('none', 'at', 'k', NULL)", true},
    };
    // The cases run in order on one database and accepted rows stay, so a new case must not clash
    // with an earlier one. Signin and bill for the same message show that one message can hold
    // several facts.
    for (const auto& [sql, refuse] : cases)
        EXPECT_EQ(refused(sql), refuse) << sql;
}

TEST_F(SchemaBehaviour, GmailIdNumbersAreNeverReused) {
    run("INSERT INTO gmail_api_ids (account_id, message_id) VALUES ('a', 'g1'), ('a', 'g2')");
    // Removes the highest number on purpose. A plain rowid is one more than the largest left, so
    // g3 would get 2 again; the number must instead go on to 3.
    run("DELETE FROM gmail_api_ids WHERE uid = 2");
    run("INSERT INTO gmail_api_ids (account_id, message_id) VALUES ('a', 'g3')");
    EXPECT_EQ(value("SELECT uid FROM gmail_api_ids WHERE message_id = 'g3'"), "3");
}

TEST_F(SchemaBehaviour, RemovingATagOrConversationCascades) {
    // Two chains are set off here: the tag takes its conversation link with it, and the
    // conversation takes the send, which in turn takes its attachment and identity. The tag goes
    // first, so its link is removed before the conversation is touched.
    run(R"sql(
INSERT INTO tags VALUES ('tag', 'T', 'c');
INSERT INTO conversation_tags VALUES ('tag', 'a', '1', 'c');
INSERT INTO send_operations (id, account_id, conversation_id, body, reply_mode, to_json, cc_json, subject, state,
                             created_at, updated_at) VALUES ('op', 'a', 'thread:1', 'b', 'reply', '[]', '[]', 's',
                             'queued', 'c', 'u');
INSERT INTO send_attachments VALUES ('op', 0, 'n', 'm', 1, 'p', 0);
INSERT INTO send_identities VALUES ('op', 'eu@x', '', '');
DELETE FROM tags;
DELETE FROM conversations WHERE id = 'thread:1';
)sql");
    EXPECT_EQ(count("SELECT count(*) FROM conversation_tags"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM send_operations"), 0);
    // Attachments and identities name only the operation, so they can vanish only if the cascade
    // carries on past the send.
    EXPECT_EQ(count("SELECT count(*) FROM send_attachments"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM send_identities"), 0);
}

} // namespace
} // namespace corvella::storage
