// The migration steps that change data, each run on a database stopped just before it.

#include "storage/migrations.h"
#include "storage/storage.h"
#include "support.h"

#include <gtest/gtest.h>

namespace corvella::storage {
namespace {

// Holds one in-memory database for a test. A test calls start_at first, fills the tables as they
// stood at that step, then calls migrate_to and compares. The columns used in the inserts must
// therefore exist at the starting step, and a test may climb further in several calls.
class Ladder : public ::testing::Test {
protected:
    void start_at(std::uint32_t step) { connection_ = testing::database_at_step(":memory:", step); }
    // Stops at the given step and confirms that the database records it. A failed ASSERT here
    // leaves only this helper, so the test that called it still runs its remaining lines.
    void migrate_to(std::uint32_t step) {
        // The temporary Connection works on the handle that connection_ keeps, and the same
        // database is read again right after it is gone.
        auto migrated = migrations::run(Connection(db()), step);
        ASSERT_TRUE(migrated) << migrated.error().message();
        ASSERT_EQ(value("PRAGMA user_version"), std::to_string(step));
    }
    sqlite3* db() { return connection_.get(); }
    void run(const std::string& sql) { testing::exec(db(), sql); }
    std::string value(const std::string& sql) { return testing::scalar(db(), sql); }
    std::int64_t count(const std::string& sql) { return testing::count(db(), sql); }

    // An in-memory database lasts only as long as its connection, so this handle must stay open
    // between filling the tables and reading them. Calling start_at again would begin with another
    // database.
    ConnectionHandle connection_;
};

// Account 'a' with conversations 1 to 5; scoped and unscoped messages; a draft and a queued send.
constexpr const char* kEarlyMailStore = R"sql(
INSERT INTO accounts VALUES ('a', 'email', 'gmail', 'x', 'A', 'a@x', 'blue', 'connected');
INSERT INTO conversations (account_id, id, kind, title, participants_json) VALUES
  ('a', 'thread:1', 'email', 't', '[]'), ('a', 'thread:2', 'email', 't', '[]'),
  ('a', 'thread:3', 'email', 't', '[]'), ('a', 'thread:4', 'email', 't', '[]'),
  ('a', 'chat:5', 'chat', 't', '[]');
INSERT INTO messages (account_id, conversation_id, id, author_self, sent_at, body, to_json, cc_json,
                      attachments_json, scope) VALUES
  ('a', 'thread:1', 'm1', 0, 'd', 'b', '[]', '[]', '[]', 'INBOX'),
  ('a', 'thread:2', 'm2', 0, 'd', 'b', '[]', '[]', '[]', 'CONTEXT'),
  ('a', 'thread:3', 'm3', 0, 'd', 'b', '[]', '[]', '[]', 'INBOX'),
  ('a', 'thread:4', 'm4', 0, 'd', 'b', '[]', '[]', '[]', NULL);
INSERT INTO drafts VALUES ('a', 'thread:2', 'b', 'reply', '[]', '[]', '[]', 's', 1, 'u');
INSERT INTO send_operations (id, account_id, conversation_id, body, reply_mode, to_json, cc_json, subject, state,
                             created_at, updated_at)
  VALUES ('op', 'a', 'thread:3', 'b', 'reply', '[]', '[]', 's', 'queued', 'c', 'u');
INSERT INTO sync_state VALUES ('a', 'INBOX', 'c', 'v', 'u'), ('a', 'CONTEXT', 'c', 'v', 'u'),
                              ('a', 'INDEX:all', 'c', 'v', 'u');
)sql";

// Dropping the scoped messages empties threads 1, 2 and 3, but only thread:1 is removed: thread:2
// still has a draft and thread:3 a queued send. Thread:4 keeps the unscoped m4, and chat:5 stays
// although it never had a message.
TEST_F(Ladder, Step4DropsScopedMailButKeepsDraftsAndQueuedSends) {
    start_at(3);
    run(kEarlyMailStore);
    migrate_to(4);
    EXPECT_EQ(value("SELECT group_concat(id) FROM messages"), "m4");
    // The inner select sorts the rows first, so that the joined text has a steady order to compare
    // with.
    EXPECT_EQ(value("SELECT group_concat(scope) FROM (SELECT scope FROM sync_state ORDER BY scope)"),
              "CONTEXT,INDEX:all");
    EXPECT_EQ(value("SELECT group_concat(id) FROM (SELECT id FROM conversations ORDER BY id)"),
              "chat:5,thread:2,thread:3,thread:4");
    EXPECT_EQ(count("SELECT count(*) FROM drafts"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM send_operations"), 1);
}

// The same rows go in after step 4 has run, so step 5 meets scoped messages of its own to drop. It
// clears both the INBOX and the CONTEXT cursors and leaves only INDEX:all.
TEST_F(Ladder, Step5AlsoDropsTheContextScope) {
    start_at(4);
    run(kEarlyMailStore);
    migrate_to(5);
    EXPECT_EQ(value("SELECT group_concat(id) FROM messages"), "m4");
    EXPECT_EQ(value("SELECT group_concat(scope) FROM sync_state"), "INDEX:all");
    EXPECT_EQ(value("SELECT group_concat(id) FROM (SELECT id FROM conversations ORDER BY id)"),
              "chat:5,thread:2,thread:3,thread:4");
    // The queued send was written before these three columns existed. If the step left one of them
    // null, the whole joined value would be null, so this also checks that they were filled.
    EXPECT_EQ(value("SELECT bcc_json || message_id || references_json FROM send_operations"), "[][]");
}

TEST_F(Ladder, Step6IndexesTheScopedMessagesAlreadyStored) {
    start_at(5);
    run(kEarlyMailStore);
    // Giving m4 a scope makes it the fourth row to index, while "loose" below has none and must
    // stay out.
    run("UPDATE messages SET scope = 'INBOX', subject = 'Relatório', sender_address = 's@x' WHERE id = 'm4'");
    run("INSERT INTO messages (account_id, conversation_id, id, author_self, sent_at, body, to_json, "
        "cc_json, "
        "attachments_json) VALUES ('a', 'thread:1', 'loose', 0, 'd', 'b', '[]', '[]', '[]')");
    migrate_to(6);
    EXPECT_EQ(value("SELECT group_concat(message_id) FROM (SELECT message_id FROM mail_search ORDER BY 1)"),
              "m1,m2,m3,m4");
    // An index row must share its rowid with the message it describes, since the two tables are
    // joined on it. A match on message_id alone would not show that.
    EXPECT_EQ(count("SELECT count(*) FROM mail_search AS s JOIN messages AS m ON m.rowid = s.rowid "
                    "AND m.id = s.message_id"),
              4);
    // The stored subject is "Relatório", so this match also needs the index to ignore case and
    // accents.
    EXPECT_EQ(count("SELECT count(*) FROM mail_search WHERE mail_search MATCH 'relatorio'"), 1);
}

// Climbs in three stages on one database: step 8 builds the chat index from stored messages, step
// 18 is reached with the chat tables still there, and step 19 removes them together with the chat
// account.
TEST_F(Ladder, TheChatServiceTablesComeAndGo) {
    start_at(7);
    run(R"sql(
INSERT INTO accounts VALUES ('w', 'chat', 'whatsapp-web', 'x', 'W', '', 'green', 'connected'),
                            ('a', 'email', 'gmail', 'y', 'A', 'a@x', 'blue', 'connected');
INSERT INTO conversations (account_id, id, kind, title, participants_json) VALUES
  ('w', 'c', 'chat', 't', '[]'), ('a', 'thread:1', 'email', 't', '[]');
INSERT INTO messages (account_id, conversation_id, id, author_self, sent_at, body, to_json, cc_json,
                      attachments_json, scope, sender_name) VALUES
  ('w', 'c', 'w1', 0, 'd', 'olá do zap', '[]', '[]', '[]', 'whatsapp', 'Zé'),
  ('a', 'thread:1', 'm1', 0, 'd', 'olá', '[]', '[]', '[]', 'INBOX', 'Ana');
)sql");
    migrate_to(8);
    // The word comes from w1, whose scope is whatsapp. The INBOX message is the one row that
    // mail_search holds, so the two indexes do not mix.
    EXPECT_EQ(count("SELECT count(*) FROM wa_search WHERE wa_search MATCH 'zap'"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM mail_search"), 1);
    migrate_to(18);
    // Puts rows in two of the tables that step 19 drops, so the drop is tried on tables in use.
    run("INSERT INTO wa_reactions VALUES ('w', 'w1', 'r', '+', 1); INSERT INTO wa_contacts (account_id, jid) "
        "VALUES ('w', 'j')");
    migrate_to(19);
    EXPECT_EQ(value("SELECT group_concat(id) FROM accounts"), "a");
    EXPECT_EQ(value("SELECT group_concat(id) FROM messages"), "m1");
    EXPECT_EQ(count("SELECT count(*) FROM mail_search"), 1);
    EXPECT_EQ(
        count("SELECT count(*) FROM sqlite_schema WHERE name IN ('wa_search', 'wa_contacts', "
              "'wa_reactions', 'slack_users', 'wa_search_insert', 'wa_search_update', 'wa_search_delete')"),
        0);
    // Dropping the chat tables does not take these columns off messages: all seven names are still
    // found.
    EXPECT_EQ(
        value("SELECT count(*) FROM pragma_table_info('messages') WHERE name IN ('media_kind', 'edited', "
              "'quote_text', 'receipt', 'reactions_json', 'thread_ts', 'wa_participant')"),
        "7");
}

// Every table checked below starts with a row for account a, and all but mail_trusted_domains also
// have one for s. The step has to tell the accounts apart and not simply empty the tables.
TEST_F(Ladder, Step19RemovesSlackAccountsWithEverythingTheyOwn) {
    start_at(18);
    run(R"sql(
INSERT INTO accounts VALUES ('s', 'chat', 'slack', 'x', 'S', '', 'green', 'connected'),
                            ('a', 'email', 'gmail', 'y', 'A', 'a@x', 'blue', 'connected');
INSERT INTO conversations (account_id, id, kind, title, participants_json) VALUES
  ('s', 'c', 'chat', 't', '[]'), ('a', 'thread:1', 'email', 't', '[]');
INSERT INTO messages (account_id, conversation_id, id, author_self, sent_at, body, to_json, cc_json,
                      attachments_json, scope) VALUES
  ('s', 'c', 's1', 0, 'd', 'b', '[]', '[]', '[]', 'slack'),
  ('a', 'thread:1', 'm1', 0, 'd', 'b', '[]', '[]', '[]', 'INBOX');
INSERT INTO slack_users VALUES ('s', 'u', 'n', NULL);
INSERT INTO sync_state VALUES ('s', 'slack', NULL, NULL, 'u'), ('a', 'INBOX', NULL, NULL, 'u');
INSERT INTO connector_proofs VALUES ('s', '{}'), ('a', '{}');
INSERT INTO mail_trusted_domains VALUES ('a', 'x.com', 't');
)sql");
    migrate_to(19);
    EXPECT_EQ(value("SELECT group_concat(id) FROM accounts"), "a");
    // The result is exactly "a" only when no row of s is left and at least one row of a remains.
    // An emptied table would fail as well.
    for (const char* table :
         {"conversations", "messages", "sync_state", "connector_proofs", "mail_trusted_domains"})
        EXPECT_EQ(value(std::string("SELECT group_concat(DISTINCT account_id) FROM ") + table), "a") << table;
    EXPECT_EQ(value("SELECT group_concat(message_id) FROM mail_search"), "m1");
}

// Every message starts with list_read = 1, so an id shows up in the list only if a step reset it.
// The five rows differ in author, scope and attachments to show which of these each step looks at.
TEST_F(Ladder, Steps39To43ResetListReadOnInboxMailOnly) {
    start_at(38);
    run(R"sql(
INSERT INTO accounts VALUES ('a', 'email', 'gmail', 'y', 'A', 'a@x', 'blue', 'connected');
INSERT INTO conversations (account_id, id, kind, title, participants_json) VALUES ('a', 'thread:1', 'email', 't', '[]');
INSERT INTO messages (account_id, conversation_id, id, author_self, sent_at, body, to_json, cc_json,
                      attachments_json, scope, list_read) VALUES
  ('a', 'thread:1', 'received', 0, 'd', 'b', '[]', '[]', '[]', 'INBOX', 1),
  ('a', 'thread:1', 'own', 1, 'd', 'b', '[]', '[]', '[]', 'INBOX', 1),
  ('a', 'thread:1', 'own-invite', 1, 'd', 'b', '[]', '[]', '[{"name":"convite.ics"}]', 'INBOX', 1),
  ('a', 'thread:1', 'own-calendar', 1, 'd', 'b', '[]', '[]', '[{"mime":"text/calendar"}]', 'INBOX', 1),
  ('a', 'thread:1', 'context', 0, 'd', 'b', '[]', '[]', '[{"name":"x.ics"}]', 'CONTEXT', 1);
)sql");
    // Ids come back sorted by name, which puts own-calendar before own-invite whatever the
    // insertion order.
    auto unread_list = [&] {
        return value(
            "SELECT group_concat(id) FROM (SELECT id FROM messages WHERE list_read = 0 ORDER BY id)");
    };
    migrate_to(39);
    // Step 39 picks mail that is in INBOX and was written by someone else. The account's own
    // messages and the CONTEXT one keep their mark.
    EXPECT_EQ(unread_list(), "received");
    // Marks everything as read again, so the next list shows only what the following step resets
    // and not what is left from the last one.
    run("UPDATE messages SET list_read = 1");
    migrate_to(40);
    // Step 40 picks the account's own INBOX mail with a calendar file, known by an .ics name or by
    // the text/calendar type. "own" has no attachment, and "context" has an .ics file but lies
    // outside INBOX.
    EXPECT_EQ(unread_list(), "own-calendar,own-invite");
    run("UPDATE messages SET list_read = 1");
    // Runs steps 41 to 43 in one go. Taken together they reset the received INBOX message and
    // leave the account's own invitations read.
    migrate_to(43);
    EXPECT_EQ(unread_list(), "received");
}

// The two snoozes have different creation times, so one fixed value written to both rows would not
// pass. IS also counts a null updated_at as different from the time stored in created_at.
TEST_F(Ladder, Step45CopiesEachSnoozesCreationTime) {
    start_at(44);
    run(R"sql(
INSERT INTO accounts VALUES ('a', 'email', 'gmail', 'y', 'A', 'a@x', 'blue', 'connected');
INSERT INTO mail_snoozes VALUES ('a', '1', 'm', '2025-02-01T00:00:00Z', '2025-01-01T10:00:00Z'),
                                ('a', '2', 'm', '2025-02-01T00:00:00Z', '2025-01-02T11:00:00Z');
)sql");
    migrate_to(45);
    EXPECT_EQ(count("SELECT count(*) FROM mail_snoozes WHERE updated_at IS created_at"), 2);
}

TEST_F(Ladder, Steps48To51KeepEveryAiFactAndWidenItsKinds) {
    start_at(47);
    run(R"sql(
INSERT INTO accounts VALUES ('a', 'email', 'gmail', 'y', 'A', 'a@x', 'blue', 'connected');
INSERT INTO mail_ai_facts VALUES ('a', 'm1', 'notice', 'sim', 0.25, 'mod', 10, 1, '2025-01-01T00:00:00Z'),
                                 ('a', 'm1', 'tab', NULL, 1, 'mod', 20, 0, '2025-01-02T00:00:00Z');
)sql");
    // Joins the columns with concat_ws because it skips nulls. With the || operator, the null
    // answer of the "tab" fact would turn its whole row null, and group_concat would then leave
    // that row out of the comparison.
    const std::string all =
        "SELECT group_concat(r, '|') FROM (SELECT concat_ws(',', account_id, message_id, kind, "
        "answer, score, model, sent_chars, dismissed, classified_at) AS r FROM mail_ai_facts "
        "ORDER BY kind)";
    std::string before = value(all);
    // Shows that "bill" is refused before the steps run, so that accepting it later proves a
    // change. The call goes straight to SQLite because here an error is the expected result.
    EXPECT_NE(sqlite3_exec(db(),
                           "INSERT INTO mail_ai_facts VALUES ('a', 'm1', 'bill', NULL, 0, 'm', 1, 0, 'c')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    migrate_to(51);
    EXPECT_EQ(value(all), before);
    // The same "bill" row that was refused at step 47 is now accepted, and so is "signin".
    run("INSERT INTO mail_ai_facts VALUES ('a', 'm1', 'bill', NULL, 0, 'm', 1, 0, 'c'), "
        "('a', 'm1', 'signin', NULL, 0, 'm', 1, 0, 'c')");
    run("DELETE FROM accounts");
    EXPECT_EQ(count("SELECT count(*) FROM mail_ai_facts"), 0) << "the rebuilt table keeps its cascade";
}

TEST_F(Ladder, Step52IndexesTheSameRowsAgainWithPrefixEntries) {
    start_at(51);
    run("INSERT INTO accounts VALUES ('a', 'email', 'gmail', 'x', 'A', 'a@x', 'blue', 'connected');"
        "INSERT INTO conversations (account_id, id, kind, title, participants_json)"
        "  VALUES ('a', 'thread:1', 'email', 't', '[]');"
        "INSERT INTO messages (account_id, conversation_id, id, author_self, sent_at, body, to_json, cc_json,"
        "  attachments_json, scope, subject, sender_address) VALUES"
        "  ('a', 'thread:1', 'm1', 0, 'd1', 'Segue a fatura', '[]', '[]', '[]', 'INBOX', 'Conta', "
        "'ana@loja.com'),"
        "  ('a', 'thread:1', 'm2', 0, 'd2', 'Reunião amanhã', '[]', '[]', '[]', 'CONTEXT', 'Agenda', "
        "'bia@x.org'),"
        "  ('a', 'thread:1', 'm3', 0, 'd3', 'sem escopo', '[]', '[]', '[]', NULL, 'Nada', 'caio@x.com');");
    // Includes the rowid, so a rebuilt index that holds the same text under other rowids would
    // fail. Those numbers tie an entry to its message.
    const std::string all =
        "SELECT group_concat(rowid || ':' || message_id || ':' || people || ':' || body, '|')"
        " FROM (SELECT rowid, * FROM mail_search ORDER BY rowid)";
    const std::string before = value(all);
    migrate_to(52);
    EXPECT_EQ(value(all), before);
    // The expression is placed between single quotes, so it may hold double quotes but no single
    // ones. In the calls below, a star after the quoted text asks for words that begin with it.
    auto matching = [&](const std::string& expression) {
        return value("SELECT group_concat(message_id) FROM mail_search WHERE mail_search MATCH '" +
                     expression + "'");
    };
    // Only m1 has an indexed address ending in "com". The address of m3 does too, but that message
    // has no scope and so is not in the index.
    EXPECT_EQ(matching("\"com\"*"), "m1");
    // Finds "Reunião" without its accent, so prefix search folds letters the same way as whole
    // words.
    EXPECT_EQ(matching("\"reuniao\"*"), "m2");
    // "Segue" in m1 begins with "se". So does "sem" in m3, which would appear here if unscoped
    // mail had been indexed.
    EXPECT_EQ(matching("\"se\"*"), "m1");
    // This is a command to the full-text index and adds no row. SQLite returns an error if the
    // index is inconsistent.
    run("INSERT INTO mail_search (mail_search) VALUES ('integrity-check')");
    EXPECT_EQ(count("SELECT count(*) FROM sqlite_schema WHERE name = 'mail_search_copy'"), 0);
    // The triggers still keep the rebuilt index current.
    run("DELETE FROM messages WHERE id = 'm1'");
    // With no row left, group_concat gives null, which value() returns as the text NULL.
    EXPECT_EQ(matching("\"com\"*"), "NULL");
}

TEST_F(Ladder, Step53IndexesTheStoredMailAndCountsChangesFromThenOn) {
    start_at(52);
    run("INSERT INTO accounts VALUES ('a', 'email', 'imap', 'x', 'A', 'a@x', 'blue', 'connected');"
        "INSERT INTO conversations (account_id, id, kind, title, participants_json)"
        "  VALUES ('a', 'thread:1', 'email', 't', '[]');"
        "INSERT INTO messages (account_id, conversation_id, id, author_self, sent_at, body, to_json, cc_json,"
        "  attachments_json, scope) VALUES"
        "  ('a', 'thread:1', 'm1', 0, 'd1', 'b', '[]', '[]', '[]', 'INBOX'),"
        "  ('a', 'thread:1', 'm2', 1, 'd2', 'b', '[]', '[]', '[]', 'CONTEXT'),"
        "  ('a', 'thread:1', 'm3', 0, 'd3', 'b', '[]', '[]', '[]', NULL);");
    // The null scope of m3 makes its joined value null, and group_concat skips it, so the text
    // compared is m1INBOX,m2CONTEXT.
    const std::string all = "SELECT group_concat(id || scope) FROM (SELECT * FROM messages ORDER BY id)";
    const std::string before = value(all);
    migrate_to(53);
    EXPECT_EQ(value(all), before);
    // The new indexes hold the scoped rows that were already stored.
    EXPECT_EQ(count("SELECT count(*) FROM messages INDEXED BY messages_account_newest_idx"
                    " WHERE account_id = 'a' AND scope IS NOT NULL"),
              2);
    EXPECT_EQ(count("SELECT count(*) FROM messages INDEXED BY messages_conversation_scope_idx"
                    " WHERE account_id = 'a' AND scope IS NOT NULL"),
              2);
    // Counters start with the first change after the step, each only for the rows it follows.
    auto counter = [&](const std::string& kind) {
        return value("SELECT generation FROM mail_generations WHERE account_id = 'a' AND kind = '" + kind +
                     "'");
    };
    // Filling the new indexes does not count as a change, so no counter row exists until the first
    // case that moves one.
    EXPECT_EQ(count("SELECT count(*) FROM mail_generations"), 0);
    struct Case {
        const char* change;
        bool coverage; // whether the change moves that counter
        bool written;
    };
    // The cases run in this order on one database, each working on what the last one left.
    // Coverage moves when a scoped message appears or goes. Written moves with the recipients of
    // the account's own mail, such as m2, and when a send is added, but not for the received m1 or
    // a change of state.
    const Case cases[] = {
        {"UPDATE messages SET unread = 1, body = 'x'", false, false},
        {"INSERT INTO messages (account_id, conversation_id, id, author_self, sent_at, body, to_json, "
         "cc_json,"
         " attachments_json, scope) VALUES ('a', 'thread:1', 'm4', 0, 'd4', 'b', '[]', '[]', '[]', 'INBOX')",
         true, false},
        {"UPDATE messages SET scope = 'INBOX' WHERE id = 'm3'", true, false},
        {"UPDATE messages SET to_json = '[\"b@y\"]' WHERE id = 'm2'", false, true},
        {"UPDATE messages SET to_json = '[\"b@y\"]' WHERE id = 'm1'", false, false},
        {"INSERT INTO send_operations (id, account_id, conversation_id, body, reply_mode, to_json, cc_json,"
         " subject, state, created_at, updated_at) VALUES ('op', 'a', 'thread:1', 'b', 'reply', '[]', '[]',"
         " 's', 'queued', 'c', 'u')",
         false, true},
        {"UPDATE send_operations SET state = 'sent'", false, false},
        {"DELETE FROM messages WHERE id = 'm2'", true, true},
        {"DELETE FROM accounts", true, true}, // the scoped messages and the send go with it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // Reads both counters before the change and afterwards compares only whether they differ,
        // so a case does not depend on how far a counter moves.
        const std::string coverage = counter("coverage");
        const std::string written = counter("written");
        run(c.change);
        EXPECT_EQ(counter("coverage") != coverage, c.coverage);
        EXPECT_EQ(counter("written") != written, c.written);
    }
}

// Inserts the same kind of message before, during and after the mark is held, then looks at where
// it went: into mail_search at once, or into mail_search_pending.
TEST_F(Ladder, Step55KeepsTheIndexAndDefersOnlyWhileTheMarkIsHeld) {
    start_at(54);
    run("INSERT INTO accounts VALUES ('a', 'email', 'imap', 'x', 'A', 'a@x', 'blue', 'connected');"
        "INSERT INTO conversations (account_id, id, kind, title, participants_json)"
        "  VALUES ('a', 'thread:1', 'email', 't', '[]');"
        "INSERT INTO messages (account_id, conversation_id, id, author_self, sent_at, body, to_json, cc_json,"
        "  attachments_json, scope) VALUES ('a', 'thread:1', 'm1', 0, 'd1', 'fatura', '[]', '[]', '[]', "
        "'INBOX');");
    const std::string all = "SELECT group_concat(rowid || ':' || message_id || ':' || body, '|')"
                            " FROM (SELECT rowid, * FROM mail_search ORDER BY rowid)";
    const std::string before = value(all);
    migrate_to(55);
    EXPECT_EQ(value(all), before);
    // The scope is passed as SQL text with its own quotes, while the id gets its quotes here.
    auto insert = [&](const std::string& id, const std::string& scope) {
        run("INSERT INTO messages (account_id, conversation_id, id, author_self, sent_at, body, to_json,"
            " cc_json, attachments_json, scope) VALUES ('a', 'thread:1', '" +
            id + "', 0, 'd', 'b', '[]', '[]', '[]', " + scope + ")");
    };
    // A pending entry holds the rowid of a message, so it is joined to messages to read the id.
    const std::string pending = "SELECT group_concat(m.id) FROM mail_search_pending AS p"
                                " JOIN messages AS m ON m.rowid = p.entry";
    insert("m2", "'INBOX'");
    EXPECT_EQ(count("SELECT count(*) FROM mail_search WHERE message_id = 'm2'"), 1)
        << "no mark: indexed at once";
    EXPECT_EQ(value(pending), "NULL");
    // A row in this table is the mark, and deleting it below ends the deferral.
    run("INSERT INTO mail_search_deferral VALUES (1)");
    insert("m3", "'INBOX'");
    // A message with the whatsapp scope is not noted even while the mark is held, so m3 is the
    // only pending entry.
    insert("w1", "'whatsapp'");
    EXPECT_EQ(count("SELECT count(*) FROM mail_search WHERE message_id = 'm3'"), 0) << "held: noted instead";
    EXPECT_EQ(value(pending), "m3");
    run("DELETE FROM mail_search_deferral");
    insert("m4", "'INBOX'");
    EXPECT_EQ(count("SELECT count(*) FROM mail_search WHERE message_id = 'm4'"), 1);
    // Removing the mark does not index what was noted: m4 goes straight into the index while m3
    // keeps waiting in the pending table.
    EXPECT_EQ(value(pending), "m3");
}

// The three messages differ in layout, list_read, unread and flagged, so each index can be checked
// by the rows and values read through it.
TEST_F(Ladder, Step56IndexesTheStoredRowsMarksAndUnsettledRows) {
    start_at(55);
    run("INSERT INTO accounts VALUES ('a', 'email', 'imap', 'x', 'A', 'a@x', 'blue', 'connected');"
        "INSERT INTO conversations (account_id, id, kind, title, participants_json)"
        "  VALUES ('a', 'thread:1', 'email', 't', '[]');"
        "INSERT INTO messages (account_id, conversation_id, id, author_self, sent_at, body, to_json, cc_json,"
        "  attachments_json, scope, remote_uid, layout, list_read, unread, flagged) VALUES"
        "  ('a', 'thread:1', 'm1', 0, 'd', 'b', '[]', '[]', '[]', 'INBOX', 1, 'chat', 1, 1, 0),"
        "  ('a', 'thread:1', 'm2', 0, 'd', 'b', '[]', '[]', '[]', 'INBOX', 2, NULL, 1, 0, 1),"
        "  ('a', 'thread:1', 'm3', 0, 'd', 'b', '[]', '[]', '[]', 'INBOX', 3, 'chat', 0, 0, 0);");
    const std::string rows = "SELECT group_concat(id || ':' || remote_uid || unread || flagged, ' ')"
                             " FROM (SELECT * FROM messages ORDER BY id)";
    const std::string before = value(rows);
    migrate_to(56);
    EXPECT_EQ(value(rows), before);
    EXPECT_EQ(value("PRAGMA integrity_check"), "ok");
    // Each group is the uid followed by unread and flagged: m1 with uid 1, unread and not flagged
    // gives 110, m2 gives 201 and m3 gives 300. Naming the index makes the query fail if it does
    // not exist.
    EXPECT_EQ(value("SELECT group_concat(remote_uid || unread || flagged, ' ') FROM (SELECT remote_uid,"
                    " unread, flagged FROM messages INDEXED BY messages_scope_marks_idx"
                    " WHERE account_id = 'a' AND scope = 'INBOX' ORDER BY remote_uid)"),
              "110 201 300");
    // A row is unsettled when it has no layout or its list_read is 0. That is m2 for the first
    // reason and m3 for the second, while m1 has a layout and is read, so it is left out.
    EXPECT_EQ(value("SELECT group_concat(remote_uid, ' ') FROM (SELECT remote_uid FROM messages"
                    " INDEXED BY messages_unsettled_idx WHERE account_id = 'a' AND scope = 'INBOX'"
                    " AND (layout IS NULL OR list_read = 0) ORDER BY remote_uid)"),
              "2 3");
    EXPECT_EQ(count("SELECT count(*) FROM sqlite_schema WHERE name = 'messages_scope_uid_idx'"), 0);
}

// The files of sends already queued keep their part: the program's rendering (in the send's
// "-html" folder) and an invitation's answer stay the text's alternatives, and a file the person
// attached, of whatever type, becomes an attachment.
TEST_F(Ladder, Step57ReadsTheOriginOfTheQueuedSendsFiles) {
    // The five files are chosen so that the type alone cannot decide. Files 0 and 3 are both HTML
    // but lie in different folders, and files 1 and 2 are both calendars in the same folder, with
    // method=REPLY only on the second.
    start_at(56);
    run("INSERT INTO accounts VALUES ('a', 'email', 'imap', 'x', 'A', 'a@x', 'blue', 'connected');"
        "INSERT INTO conversations (account_id, id, kind, title, participants_json)"
        "  VALUES ('a', 'thread:new:op', 'email', 't', '[]');"
        "INSERT INTO send_operations (id, account_id, conversation_id, body, reply_mode, to_json, cc_json,"
        "  subject, state, created_at, updated_at) VALUES"
        "  ('op', 'a', 'thread:new:op', 'b', 'reply', '[]', '[]', 's', 'queued', 't', 't');"
        "INSERT INTO send_attachments (operation_id, position, name, mime, size, path) VALUES"
        "  ('op', 0, 'pagina.html', 'text/html', 4, '/d/outgoing/op/0'),"
        "  ('op', 1, 'convite.ics', 'text/calendar', 4, '/d/outgoing/op/1'),"
        "  ('op', 2, 'invite.ics', 'text/calendar; method=REPLY; charset=UTF-8', 4, '/d/outgoing/op/2'),"
        "  ('op', 3, 'mensagem.html', 'text/html; charset=utf-8', 4, '/d/outgoing/op-html/0'),"
        "  ('op', 4, 'nota.pdf', 'application/pdf', 4, '/d/outgoing/op/3');");
    migrate_to(57);
    // Each pair is a position and its alternative flag. Files 2 and 3 get 1, as the reply and the
    // rendering in op-html, and the other three get 0.
    EXPECT_EQ(value("SELECT group_concat(position || ':' || alternative, ' ') FROM"
                    " (SELECT * FROM send_attachments ORDER BY position)"),
              "0:0 1:0 2:1 3:1 4:0");
    EXPECT_EQ(value("PRAGMA integrity_check"), "ok");
}

// One action is queued and the other has failed with an error and five attempts, so the comparison
// covers rows in both states.
TEST_F(Ladder, Step58KeepsTheQueuedActionsAndStartsEveryRowWithoutAWitness) {
    start_at(57);
    run("INSERT INTO accounts VALUES ('a', 'email', 'imap', 'x', 'A', 'a@x', 'blue', 'connected');"
        "INSERT INTO conversations (account_id, id, kind, title, participants_json)"
        "  VALUES ('a', 'thread:1', 'email', 't', '[]');"
        "INSERT INTO messages (account_id, conversation_id, id, author_self, sent_at, body, to_json, cc_json,"
        "  attachments_json, scope, remote_uid) VALUES"
        "  ('a', 'thread:1', 'm1', 0, 'd', 'b', '[]', '[]', '[]', 'INBOX', 1);"
        "INSERT INTO sync_state (account_id, scope, cursor, remote_identity, updated_at)"
        "  VALUES ('a', 'INBOX', '1', '7', 'u');"
        "INSERT INTO mail_actions (id, account_id, thread_id, kind, source, target, folder, validity,"
        "  uids_json, subject, due_at, state, attempts, claimed_at, error, created_at) VALUES"
        "  ('q', 'a', '1', 'move', 'inbox', 'archive', 'INBOX', 7, '[1]', 'Oi', 10, 'queued', 0, NULL, NULL, "
        "'c'),"
        "  ('f', 'a', '1', 'star', 'inbox', '', 'INBOX', 7, '[1]', '', 5, 'failed', 5, NULL, 'x', 'c');");
    // The queued action has a null error, which would make its whole joined row null and drop it
    // from the comparison, hence the COALESCE.
    const std::string actions =
        "SELECT group_concat(id || ' ' || kind || ' ' || state || ' ' || uids_json || ' '"
        " || attempts || ' ' || COALESCE(error, '-'), ', ') FROM (SELECT * FROM mail_actions"
        " ORDER BY id)";
    const std::string before = value(actions);
    migrate_to(58);
    EXPECT_EQ(value(actions), before);
    EXPECT_EQ(value("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(value("SELECT COALESCE(witness, 'none') FROM messages"), "none");
    // The stored cursor must survive the step, and the new recheck_from column starts as null.
    EXPECT_EQ(value("SELECT cursor || ' ' || COALESCE(recheck_from, 'none') FROM sync_state"), "1 none");
    EXPECT_EQ(count("SELECT count(*) FROM sqlite_schema WHERE name = 'mail_actions_kept'"), 0);
    // Leaves out target, subject and attempts, so this insert passes only if the table still fills
    // them or accepts null after the step.
    run("INSERT INTO mail_actions (id, account_id, thread_id, kind, source, folder, validity, uids_json,"
        "  due_at, state, created_at) VALUES ('r', 'a', '1', 'read', 'inbox', 'INBOX', 7, '[1]', 0, "
        "'failed', 'c')");
    run("DELETE FROM accounts");
    EXPECT_EQ(count("SELECT count(*) FROM mail_actions"), 0); // still removed with their account
}

TEST_F(Ladder, AFailingStepIsRolledBackAndStopsTheLadder) {
    start_at(29);
    // A table in the way of step 30: the step fails and the database stays at 29.
    run("CREATE TABLE app_settings (x)");
    // Calls run directly because migrate_to would report the failure this test wants. The target
    // is 51, far past the step that fails, to show that later steps are not tried.
    auto migrated = migrations::run(Connection(db()), 51);
    ASSERT_FALSE(migrated);
    EXPECT_EQ(migrated.error().message(), "erro SQLite: table app_settings already exists");
    EXPECT_EQ(value("PRAGMA user_version"), "29");
    // A transaction belongs to the database handle, so a new Connection on the same handle would
    // still see one left open by the failed step.
    EXPECT_FALSE(Connection(db()).in_transaction());
}

} // namespace
} // namespace corvella::storage
