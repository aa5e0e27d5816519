/*
 * Builds a throwaway database on disk and fills it through plain SQL. The constructor opens the
 * connection, tunes it and hands it over to the storage, and from then on every helper reaches the
 * database through a storage transaction. The insert helpers all end in exec, and count is scalar
 * with its text turned into a number. Values are pasted into the statements as they are, so test
 * data must not hold a single quote.
 */
#include "support.h"

#include <gtest/gtest.h>
#include <random>

namespace corvella::storage::testing {

// The folder comes first because SQLite creates a missing file but not a missing directory. The
// random suffix keeps fixtures that run side by side apart. Failures are thrown, since a
// constructor has no result to return.
QueueDb::QueueDb() {
    std::random_device random;
    dir_ = std::filesystem::temp_directory_path() / ("corvella-queues-" + std::to_string(random()));
    std::filesystem::create_directories(dir_);
    auto connection = open_connection((dir_ / "corvella.sqlite3").string(), kReadWriteFlags);
    if (!connection)
        throw std::runtime_error(connection.error().message());
    // Durability against power loss is not under test; syncing every commit made each test take a
    // second on a busy disk.
    sqlite3_exec(connection->get(), "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    // The connection is moved away here, so anything to be set on the raw handle has to come
    // before.
    auto opened = Storage::from_connection(std::move(*connection));
    if (!opened)
        throw std::runtime_error(opened.error().message());
    storage_.emplace(std::move(*opened));
}

QueueDb::~QueueDb() {
    // The database must be closed before its files go; Windows refuses to delete a file that is
    // open. The error code overload keeps a failed removal from throwing out of the destructor.
    storage_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

void QueueDb::exec(const std::string& sql) {
    auto done = storage_->transaction([&](Connection& db) { return db.exec(sql.c_str()); });
    // A fatal assertion returns from exec only: the test is marked failed, but the caller carries
    // on.
    ASSERT_TRUE(done) << done.error().message() << "\n" << sql;
}

std::string QueueDb::scalar(const std::string& sql) {
    auto value = storage_->transaction([&](Connection& db) {
        return db.query_row(sql, [](const Row& row) -> StorageResult<std::string> {
            if (row.is_null(0))
                return std::string("NULL");
            auto text = row.text(0);
            if (text)
                return *text;
            // Reached when the column does not read as text, as with COUNT(*): the integer 3 comes
            // back as "3".
            auto number = row.integer<std::int64_t>(0);
            if (!number)
                return std::unexpected(number.error());
            return std::to_string(*number);
        });
    });
    if (!value) {
        ADD_FAILURE() << value.error().message() << "\n" << sql;
        return "<error>";
    }
    // The query itself worked here, so an empty optional means no row matched, which stays
    // distinct from a NULL column.
    return value->value_or("<none>");
}

std::int64_t QueueDb::count(const std::string& sql) {
    return std::stoll(scalar(sql));
}

void QueueDb::add_account(const std::string& id, const std::string& provider) {
    exec("INSERT INTO accounts(id, service, provider, external_identity, name, address, color, "
         "connection_state)"
         " VALUES ('" +
         id + "', 'email', '" + provider + "', '" + id + "', 'Ana', '" + id +
         "@example.com', 'blue', 'connected')");
}

void QueueDb::add_thread(const std::string& account, const std::string& thread_id) {
    exec("INSERT INTO conversations(account_id, id, external_id, kind, title, subject, participants_json)"
         " VALUES ('" +
         account + "', 'thread:" + thread_id + "', '" + thread_id + "', 'email', 'T', 'S', '[]')");
}

namespace {

// Quotes belong to the value, not to the statement around it, so that an absent value becomes the
// keyword NULL and not the text 'NULL'.
std::string literal(const std::optional<std::string>& text) {
    return text ? "'" + *text + "'" : "NULL";
}

} // namespace

void QueueDb::add_message(const std::string& account, const std::string& thread_id, const Message& message) {
    exec("INSERT INTO messages(account_id, conversation_id, id, author_self, sent_at, body, to_json, cc_json,"
         " attachments_json, scope, remote_uid, rfc_message_id, flagged) VALUES ('" +
         account + "', 'thread:" + thread_id + "', '" + message.id + "', " +
         (message.author_self ? "1" : "0") + ", '" + message.sent_at + "', 'body', '[]', '[]', '[]', " +
         literal(message.scope) + ", " + (message.uid ? std::to_string(*message.uid) : "NULL") + ", " +
         literal(message.rfc_message_id) + ", " + (message.flagged ? "1" : "0") + ")");
}

// A second call for the same account updates the existing row, and only its identity; updated_at
// keeps its first value.
void QueueDb::set_inbox_identity(const std::string& account, const std::optional<std::string>& identity) {
    exec("INSERT INTO sync_state(account_id, scope, remote_identity, updated_at) VALUES ('" + account +
         "', 'INBOX', " + literal(identity) +
         ", '2025-01-15T09:00:00Z') ON CONFLICT(account_id, scope)"
         " DO UPDATE SET remote_identity = excluded.remote_identity");
}

} // namespace corvella::storage::testing
