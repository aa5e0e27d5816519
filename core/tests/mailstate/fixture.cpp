/*
 * Sets up a mail store on a real SQLite file in a fresh temporary directory, with one account "a"
 * ready for the test. The helpers that add rows build their statements as text and pass them to
 * sql(), which runs them on the store's connection and reports a failure to the test, while
 * scalar() reads a single value back as text. Adding a message adds its conversation first, so a
 * test can name a thread without creating it. The store must be open before any helper runs, and
 * is closed before its directory is removed.
 */
#include "fixture.h"

#include <fmt/core.h>
#include <stdexcept>
#include <unistd.h>

namespace corvella::storage::testing {

namespace fs = std::filesystem;

namespace {

// A missing value becomes the bare keyword NULL, distinct from '' for empty text. Quotes inside
// are doubled, so O'Neil becomes 'O''Neil' and cannot end the literal early.
std::string sql_text(const std::optional<std::string>& text) {
    if (!text)
        return "NULL";
    std::string out = "'";
    for (char c : *text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

} // namespace

MailStoreTest::MailStoreTest() {
    std::string pattern = (fs::temp_directory_path() / "corvella-mailstate-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, so the pattern has to be a mutable
    // string and is the real path only after this call.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    auto connection = open_connection((dir_ / "corvella.sqlite3").string(), kReadWriteFlags);
    if (!connection)
        throw std::runtime_error(connection.error().message());
    auto storage = Storage::from_connection(std::move(*connection));
    if (!storage)
        throw std::runtime_error(storage.error().message());
    storage_.emplace(std::move(*storage));
    add_account("a");
}

MailStoreTest::~MailStoreTest() {
    // Destroying the store first lets go of the database file before its directory is deleted. The
    // error_code overload below keeps a failed removal from throwing out of a destructor.
    storage_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

void MailStoreTest::sql(const std::string& statements) {
    auto done = storage_->with_connection([&](Connection& db) { return db.exec(statements.c_str()); });
    // A fatal assertion returns from this function alone: the test is marked failed, but the
    // helper or test that called goes on.
    ASSERT_TRUE(done.has_value()) << done.error().message() << "\n" << statements;
}

std::string MailStoreTest::scalar(const std::string& query) {
    auto value = storage_->with_connection([&](Connection& db) {
        return db.query_row(query, [](const Row& row) -> StorageResult<std::string> {
            if (row.is_null(0))
                return "NULL";
            auto text = row.text(0);
            if (text)
                return text;
            auto number = row.integer<std::int64_t>(0);
            if (!number)
                return std::unexpected(number.error());
            return std::to_string(*number);
        });
    });
    EXPECT_TRUE(value.has_value()) << (value ? "" : value.error().message()) << "\n" << query;
    if (!value)
        return "<error>";
    return value->value_or("<none>");
}

void MailStoreTest::add_account(const std::string& id) {
    sql(fmt::format("INSERT INTO accounts VALUES ({0}, 'email', 'gmail', {0}, 'Conta', {0} || '@example.com',"
                    " 'blue', 'connected')",
                    sql_text(id)));
}

void MailStoreTest::add_conversation(const std::string& account, const std::string& key,
                                     std::optional<std::string> external_id) {
    // Doing nothing on conflict lets several messages of one thread each ask for the same
    // conversation.
    sql(fmt::format("INSERT INTO conversations (account_id, id, external_id, kind, title, participants_json)"
                    " VALUES ({}, {}, {}, 'email', 'Título', '[]') ON CONFLICT DO NOTHING",
                    sql_text(account), sql_text(key), sql_text(external_id)));
}

void MailStoreTest::add_message(const MessageRow& row) {
    add_conversation(row.account, "thread:" + row.thread, row.thread);
    // Argument {2} fills both id and external_id. The doubled braces are fmt's escape for the
    // literal braces of the JSON.
    sql(fmt::format(
        "INSERT INTO messages (account_id, conversation_id, id, external_id, author_self, sent_at, body, "
        "to_json,"
        " cc_json, attachments_json, scope, remote_uid, subject, sender_name, sender_address, unread)"
        " VALUES ({0}, {1}, {2}, {2}, 0, {3}, {4}, '[{{\"name\":\"Bia\",\"address\":\"bia@example.com\"}}]',"
        " '[]', '[]', {5}, {6}, {7}, {8}, {9}, {10})",
        sql_text(row.account), sql_text("thread:" + row.thread), sql_text(row.id), sql_text(row.sent_at),
        sql_text(row.body), sql_text(row.scope), row.uid ? std::to_string(*row.uid) : "NULL",
        sql_text(row.subject), sql_text(row.sender_name), sql_text(row.sender_address), row.unread ? 1 : 0));
}

void MailStoreTest::set_scope_identity(const std::string& account, const std::string& scope,
                                       std::optional<std::string> identity) {
    // Setting the identity again also puts the cursor back to NULL, while updated_at keeps the
    // value of the first insert.
    sql(fmt::format("INSERT INTO sync_state (account_id, scope, cursor, remote_identity, updated_at)"
                    " VALUES ({}, {}, NULL, {}, '1736933400') ON CONFLICT (account_id, scope) DO UPDATE"
                    " SET cursor = NULL, remote_identity = excluded.remote_identity",
                    sql_text(account), sql_text(scope), sql_text(identity)));
}

} // namespace corvella::storage::testing
