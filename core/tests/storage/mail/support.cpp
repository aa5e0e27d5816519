/*
 * Gives mail tests a store over a real SQLite file in a folder of its own, plus helpers that fill
 * and query it. The constructor makes the folder, opens and tunes the connection, then hands it to
 * the store; the destructor undoes this in reverse. SQL helpers run through the store's own
 * transaction call, so they use the same connection as the code under test. Helpers that report
 * with ASSERT return to the test, which carries on after the failure.
 */
#include "support.h"

#include <sqlite3.h>
#include <stdexcept>
#include <unistd.h>

namespace corvella::storage::testing {

namespace fs = std::filesystem;

MailStore::MailStore() {
    std::string pattern = (fs::temp_directory_path() / "corvella-mailstore-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so the path is usable as the folder name
    // after this call and not before.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    auto connection = open_connection((folder_ / "corvella.sqlite3").string(), kReadWriteFlags);
    if (!connection)
        throw std::runtime_error(connection.error().message());
    // Durability against power loss is not under test; without fsync a test runs in milliseconds.
    if (auto fast = Connection(connection->get()).exec("PRAGMA synchronous = OFF"); !fast)
        throw std::runtime_error(fast.error().message());
    auto opened = Storage::from_connection(std::move(*connection));
    if (!opened)
        throw std::runtime_error(opened.error().message());
    store_.emplace(std::move(*opened));
}

MailStore::~MailStore() {
    // Closes the database before its folder goes; left to member destruction, the store would
    // outlive its files. The error_code overload reports a failed removal without throwing from a
    // destructor.
    store_.reset();
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

void MailStore::sql(const std::string& batch) {
    auto done = store().transaction([&](Connection& db) { return db.exec(batch.c_str()); });
    ASSERT_TRUE(done) << done.error().message() << "\n" << batch;
}

std::string MailStore::scalar(const std::string& query) {
    auto value = store().transaction([&](Connection& db) -> StorageResult<std::string> {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db.raw(), query.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            return std::unexpected(last_error(db.raw()));
        std::string text = "<none>";
        int code = sqlite3_step(stmt);
        if (code == SQLITE_ROW) {
            // The pointer belongs to the statement, so the bytes are copied before
            // sqlite3_finalize. A null pointer becomes "NULL", which keeps SQL NULL apart from an
            // empty text.
            auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            text =
                bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0))) : "NULL";
        }
        sqlite3_finalize(stmt);
        if (code != SQLITE_ROW && code != SQLITE_DONE)
            return std::unexpected(last_error(db.raw()));
        return text;
    });
    // EXPECT, because ASSERT cannot be used in a function that returns a value. The "<error>"
    // marker is not a number, so count() throws from std::stoll on it.
    EXPECT_TRUE(value) << (value ? "" : value.error().message()) << "\n" << query;
    return value ? *value : "<error>";
}

void MailStore::add_account(const std::string& id, const std::string& provider) {
    // No column list is given, so the eight values must follow the column order of accounts.
    sql("INSERT INTO accounts VALUES ('" + id + "', 'email', '" + provider + "', '" + id + "@x', 'Label', '" +
        id + "@example.com', 'blue', 'connected')");
}

void MailStore::begin(const std::string& scope, const std::string& identity) {
    auto begun = store().begin_mail_scope("a1", scope, identity, "100");
    ASSERT_TRUE(begun) << begun.error().message();
}

domain::MailRecord message(const std::string& id, const std::string& thread, std::uint32_t uid,
                           const std::string& sent_at) {
    domain::MailRecord record;
    record.id = id;
    record.thread_id = thread;
    record.remote_uid = uid;
    record.sent_at = sent_at;
    record.subject = "Assunto " + id;
    record.sender_name = "Ana";
    record.sender_address = "ana@example.com";
    record.to = {{"Bia", "bia@example.com"}};
    record.body = "Corpo " + id;
    record.segments = "[]";
    return record;
}

} // namespace corvella::storage::testing
