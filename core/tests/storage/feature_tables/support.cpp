/*
 * Gives each test a storage on its own temporary database file and fills it with SQL text built by
 * the helpers. SetUp makes the folder, opens the database and hands it to the storage, which the
 * other helpers then need; TearDown closes it and deletes the folder. The insert helpers build one
 * statement with quoted() and run it through sql(), while scalar() and count() read results back
 * through the same storage.
 */
#include "support.h"

#include <cstdlib>
#include <stdexcept>

namespace corvella::storage::testing {

namespace fs = std::filesystem;

// Goes byte by byte and writes each quote twice, so it's becomes 'it''s'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

// A missing value becomes the bare keyword NULL, while an empty string becomes '', so the two stay
// distinct in the table.
std::string quoted(const std::optional<std::string>& text) {
    return text ? quoted(*text) : "NULL";
}

void FeatureStore::SetUp() {
    std::string pattern = (fs::temp_directory_path() / "corvella-features2-XXXXXX").string();
    // mkdtemp writes the real name over the X's in place, so dir_ can only be taken from pattern
    // afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    auto connection = open_connection((dir_ / "corvella.sqlite3").string(), kReadWriteFlags);
    ASSERT_TRUE(connection) << connection.error().message();
    // The file is thrown away after the test: waiting for the disk would only slow the suite down.
    ASSERT_TRUE(Connection(connection->get()).exec("PRAGMA synchronous = OFF"));
    auto opened = Storage::from_connection(std::move(*connection));
    ASSERT_TRUE(opened) << opened.error().message();
    storage_.emplace(std::move(*opened));
    // Goes through sql() and so needs storage_ filled; a1 is also the default account of
    // MessageRow.
    add_account("a1", "me@example.com");
}

void FeatureStore::TearDown() {
    // The storage goes first so that the database is closed before its files are deleted.
    storage_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

void FeatureStore::sql(const std::string& statements) {
    auto done = storage_->transaction([&](Connection& db) { return db.exec(statements.c_str()); });
    ASSERT_TRUE(done) << done.error().message() << "\n" << statements;
}

std::string FeatureStore::scalar(const std::string& query) {
    // Stays "<error>" when the query cannot be prepared or the step gives neither a row nor the
    // end.
    std::string out = "<error>";
    auto done = storage_->with_connection([&](Connection& db) -> StorageResult<void> {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db.raw(), query.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            return std::unexpected(last_error(db.raw()));
        int code = sqlite3_step(statement);
        // NULL is tested before the text is read, because sqlite3_column_text gives a null pointer
        // for it, which a std::string cannot take.
        if (code == SQLITE_DONE)
            out = "<none>";
        else if (code == SQLITE_ROW && sqlite3_column_type(statement, 0) == SQLITE_NULL)
            out = "NULL";
        else if (code == SQLITE_ROW)
            out = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        // Finalizing frees the column text, so it waits until out holds a copy.
        sqlite3_finalize(statement);
        return {};
    });
    EXPECT_TRUE(done) << done.error().message() << "\n" << query;
    return out;
}

std::int64_t FeatureStore::count(const std::string& query) {
    return std::stoll(scalar(query));
}

void FeatureStore::add_account(const std::string& id, const std::string& address,
                               const std::string& service) {
    sql("INSERT INTO accounts VALUES (" + quoted(id) + ", " + quoted(service) + ", 'imap', " + quoted(id) +
        ", 'Conta', " + quoted(address) + ", 'blue', 'connected')");
}

void FeatureStore::add_conversation(const std::string& account, const std::string& thread,
                                    bool with_external_id) {
    // A row that already exists is left as it is, so a conversation with a null external id must
    // be added before its first message.
    sql("INSERT OR IGNORE INTO conversations(account_id, id, external_id, kind, title, participants_json) "
        "VALUES (" +
        quoted(account) + ", " + quoted("thread:" + thread) + ", " +
        (with_external_id ? quoted(thread) : std::string("NULL")) + ", 'email', 'c', '[]')");
}

void FeatureStore::add_message(const MessageRow& m) {
    add_conversation(m.account, m.thread);
    // Messages stored from a server folder always carry their UID there.
    const std::optional<std::int64_t> uid = m.no_uid       ? std::nullopt
                                            : m.remote_uid ? m.remote_uid
                                                           : std::optional<std::int64_t>(next_uid_++);
    sql("INSERT INTO messages(account_id, conversation_id, id, author_self, sent_at, body, to_json, cc_json,"
        " attachments_json, scope, remote_uid, subject, sender_name, sender_address, list_id, "
        "list_unsubscribe,"
        " list_read, category) VALUES (" +
        quoted(m.account) + ", " + quoted("thread:" + m.thread) + ", " + quoted(m.id) + ", " +
        (m.author_self ? "1" : "0") + ", " + quoted(m.sent_at) + ", " + quoted(m.body) + ", " +
        quoted(m.to_json) + ", " + quoted(m.cc_json) + ", '[]', " + quoted(m.scope) + ", " +
        (uid ? std::to_string(*uid) : std::string("NULL")) + ", " + quoted(m.subject) + ", " +
        quoted(m.sender_name) + ", " + quoted(m.sender_address) + ", " + quoted(m.list_id) + ", " +
        quoted(m.list_unsubscribe) + ", " + (m.list_read ? "1" : "0") + ", " + quoted(m.category) + ")");
}

} // namespace corvella::storage::testing
