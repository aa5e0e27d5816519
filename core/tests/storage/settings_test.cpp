/*
 * Exercises the settings store and the diagnostic counts of a Storage through its public calls.
 * Each test opens its own in-memory database, so nothing carries over from one test to the next.
 * Rows that the setters could not produce are written as raw SQL inside transaction, and the
 * result is then read back through setting or diagnostic_counts. Reads come back as a result
 * around a value, so a missing setting is a successful empty optional, while an unreadable one is
 * an error.
 */
#include "storage/storage.h"
#include "support.h"

#include <gtest/gtest.h>

namespace corvella::storage {
namespace {

TEST(AppSettings, StoreAnyTextUnderAnyKey) {
    auto storage = Storage::in_memory();
    ASSERT_TRUE(storage);
    EXPECT_EQ(storage->setting("locale").value(), std::optional<std::string>{});
    ASSERT_TRUE(storage->set_setting("locale", "pt-BR"));
    ASSERT_TRUE(storage->set_setting("locale", "en"));
    EXPECT_EQ(storage->setting("locale").value(), std::optional<std::string>{"en"});
    // The empty text is a key like another, and an empty value is stored as such, distinct from
    // the empty optional that a missing key gives.
    ASSERT_TRUE(storage->set_setting("", ""));
    EXPECT_EQ(storage->setting("").value(), std::optional<std::string>{""});
    auto rows = storage->transaction([](Connection& db) {
        return db.query_row("SELECT count(*) FROM app_settings",
                            [](const Row& r) { return r.integer<int>(0); });
    });
    // Three writes leave two rows: the second write to locale replaced the first, and the empty
    // key added its own.
    EXPECT_EQ(**rows, 2);
}

TEST(AppSettings, AValueThatIsNotTextFailsTheRead) {
    auto storage = Storage::in_memory();
    ASSERT_TRUE(storage);
    // SQLite never converts a blob literal to text on insert, whatever the column's affinity, so
    // the stored value keeps the BLOB type and the read has to refuse it.
    ASSERT_TRUE(storage->transaction(
        [](Connection& db) { return db.execute("INSERT INTO app_settings VALUES ('n', x'3330')"); }));
    auto value = storage->setting("n");
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().kind, StorageErrorKind::sqlite);
}

TEST(DiagnosticCounts, EmptyDatabase) {
    auto storage = Storage::in_memory();
    ASSERT_TRUE(storage);
    EXPECT_EQ(storage->diagnostic_counts(), DiagnosticCounts{});
}

TEST(DiagnosticCounts, CountsWhatTheDatabaseHolds) {
    auto storage = Storage::in_memory();
    ASSERT_TRUE(storage);
    auto filled = storage->transaction([](Connection& db) -> StorageResult<void> {
        return db.exec(R"sql(
INSERT INTO accounts VALUES
  ('a1', 'email', 'gmail', 'x1', 'A', 'a@x', 'blue', 'connected'),
  ('a2', 'email', 'gmail', 'x2', 'B', 'b@x', 'blue', 'reconnect'),
  ('a3', 'email', 'gmail', 'x3', 'C', 'c@x', 'blue', 'connected'),
  ('a4', 'email', 'imap', 'x4', 'D', 'd@x', 'blue', 'connected');
INSERT INTO conversations (account_id, id, kind, title, participants_json) VALUES
  ('a1', 'thread:1', 'email', 't', '[]'), ('a4', 'thread:2', 'email', 't', '[]');
INSERT INTO messages (account_id, conversation_id, id, author_self, sent_at, body, to_json, cc_json, attachments_json)
  VALUES ('a1', 'thread:1', 'm1', 0, 's', 'b', '[]', '[]', '[]');
INSERT INTO send_operations (id, account_id, conversation_id, body, reply_mode, to_json, cc_json, subject, state,
                             created_at, updated_at) VALUES
  ('s1', 'a1', 'thread:1', 'b', 'reply', '[]', '[]', 's', 'sent', strftime('%Y-%m-%dT%H:%M:%SZ', 'now', '-29 days'), 'u'),
  ('s2', 'a1', 'thread:1', 'b', 'reply', '[]', '[]', 's', 'sent', strftime('%Y-%m-%dT%H:%M:%SZ', 'now', '-31 days'), 'u'),
  ('s3', 'a4', 'thread:2', 'b', 'reply', '[]', '[]', 's', 'failed', strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), 'u');
INSERT INTO tasks (id, title, state, time_zone, created_at, updated_at, action_json) VALUES
  ('t1', 'T', 'open', 'UTC', 'c', 'u', NULL), ('t2', 'T', 'open', 'UTC', 'c', 'u', '{}'),
  ('t3', 'T', 'done', 'UTC', 'c', 'u', '{}');
INSERT INTO task_runs (task_id, due_date, state, created_at, reply_state) VALUES
  ('t1', 'd1', 'sending', 'c', 'failed'), ('t1', 'd2', 'failed', 'c', NULL), ('t1', 'd3', 'sending', 'c', 'ok');
INSERT INTO sync_state (account_id, scope, cursor, remote_identity, updated_at) VALUES ('a1', 'INBOX', NULL, NULL, '2025-01-02T00:00:00Z'),
                              ('a4', 'INBOX', NULL, NULL, '2025-01-03T00:00:00Z');
)sql");
    });
    ASSERT_TRUE(filled) << filled.error().message();
    DiagnosticCounts expected;
    expected.accounts = {{"gmail", "connected", 2}, {"gmail", "reconnect", 1}, {"imap", "connected", 1}};
    // s1, sent 29 days ago, counts, but s2 at 31 days does not, so the age limit lies between the
    // two. The seed dates are relative to now, which keeps this true on any day the test runs.
    expected.sends = {{"gmail", "sent", 1}, {"imap", "failed", 1}};
    expected.conversations = 2;
    expected.messages = 1;
    expected.open_tasks = 2;
    // Of the open tasks t1 and t2, only t2 has an action. t3 has one too, but it is done.
    expected.open_task_actions = 1;
    // A run counts when either its own state or its reply_state is failed: d2 by the first, d1 by
    // the second while still sending. d3 matches neither.
    expected.failed_runs = 2;
    expected.last_sync = "2025-01-03T00:00:00Z";
    EXPECT_EQ(storage->diagnostic_counts(), expected);
}

} // namespace
} // namespace corvella::storage
