/*
 * Opens a new database file for each test and puts rows into it with SQL run on the store's own
 * connection. Account "a" is there from the start, and adding a message creates its thread's
 * conversation when needed. The helpers bypass the store's mail operations, so a test can set up
 * states that those operations would not produce by themselves.
 */
#include "fixture.h"

#include "support/store_fixture.h"

#include <fmt/core.h>
#include <stdexcept>
#include <unistd.h>

namespace corvella::storage::testing {

namespace fs = std::filesystem;

MailStoreTest::MailStoreTest() {
    dir_ = make_temp_dir("corvella-mailstate");
    storage_.emplace(open_store(dir_ / "corvella.sqlite3"));
    // Needs the open store. The rows the tests add belong to this account unless they name
    // another.
    add_account("a");
}

MailStoreTest::~MailStoreTest() {
    // Closes the database before its folder goes; the member itself would be destroyed only after
    // this body.
    storage_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

void MailStoreTest::sql(const std::string& statements) {
    auto done = storage_->with_connection([&](Connection& db) { return db.exec(statements.c_str()); });
    ASSERT_TRUE(done.has_value()) << done.error().message() << "\n" << statements;
}

std::string MailStoreTest::scalar(const std::string& query) {
    auto value = storage_->with_connection([&](Connection& db) { return db.query_row(query, scalar_text); });
    EXPECT_TRUE(value.has_value()) << (value ? "" : value.error().message()) << "\n" << query;
    if (!value)
        return "<error>";
    return value->value_or("<none>");
}

void MailStoreTest::add_account(const std::string& id) {
    sql(fmt::format("INSERT INTO accounts VALUES ({0}, 'email', 'gmail', {0}, 'Conta', {0} || '@example.com',"
                    " 'blue', 'connected')",
                    sql_literal(id)));
}

void MailStoreTest::add_conversation(const std::string& account, const std::string& key,
                                     std::optional<std::string> external_id) {
    // An existing conversation is kept as it is, including a missing external id, even when a
    // message added later would supply one.
    sql(fmt::format("INSERT INTO conversations (account_id, id, external_id, kind, title, participants_json)"
                    " VALUES ({}, {}, {}, 'email', 'Título', '[]') ON CONFLICT DO NOTHING",
                    sql_literal(account), sql_literal(key), sql_literal(external_id)));
}

void MailStoreTest::add_message(const MessageRow& row) {
    add_conversation(row.account, "thread:" + row.thread, row.thread);
    // The id fills both id columns. Doubled braces are how fmt writes the literal braces of the
    // JSON, and a missing UID goes in as an unquoted NULL.
    sql(fmt::format(
        "INSERT INTO messages (account_id, conversation_id, id, external_id, author_self, sent_at, body, "
        "to_json,"
        " cc_json, attachments_json, scope, remote_uid, subject, sender_name, sender_address, unread)"
        " VALUES ({0}, {1}, {2}, {2}, 0, {3}, {4}, '[{{\"name\":\"Bia\",\"address\":\"bia@example.com\"}}]',"
        " '[]', '[]', {5}, {6}, {7}, {8}, {9}, {10})",
        sql_literal(row.account), sql_literal("thread:" + row.thread), sql_literal(row.id),
        sql_literal(row.sent_at), sql_literal(row.body), sql_literal(row.scope),
        row.uid ? std::to_string(*row.uid) : "NULL", sql_literal(row.subject), sql_literal(row.sender_name),
        sql_literal(row.sender_address), row.unread ? 1 : 0));
}

void MailStoreTest::set_scope_identity(const std::string& account, const std::string& scope,
                                       std::optional<std::string> identity) {
    // Beginning a scope again replaces the identity and drops the cursor, since a position from
    // the old identity means nothing under the new one.
    sql(fmt::format("INSERT INTO sync_state (account_id, scope, cursor, remote_identity, updated_at)"
                    " VALUES ({}, {}, NULL, {}, '1736933400') ON CONFLICT (account_id, scope) DO UPDATE"
                    " SET cursor = NULL, remote_identity = excluded.remote_identity",
                    sql_literal(account), sql_literal(scope), sql_literal(identity)));
}

} // namespace corvella::storage::testing
