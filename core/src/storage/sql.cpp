/*
 * Opens SQLite connections and turns the library's codes, messages and column values into
 * StorageResult values. A Statement comes either from a fresh compile or from the connection's
 * StatementCache; it is bound, stepped and read through Row, and on destruction goes back to that
 * cache or is finalised. Bind failures wait inside the Statement until the next step reports them.
 * A statement taken from the cache belongs to its Statement alone until it is handed back, and the
 * cache's lock guards only its own list and index.
 */
#include "storage/sql.h"

#include "base/private_files.h"

#include <fmt/core.h>

namespace corvella::storage {

namespace {

// Names the storage class for wrong_type's message; SQLITE_NULL falls to the default.
const char* type_name(int type) {
    switch (type) {
    case SQLITE_INTEGER:
        return "INTEGER";
    case SQLITE_FLOAT:
        return "REAL";
    case SQLITE_TEXT:
        return "TEXT";
    case SQLITE_BLOB:
        return "BLOB";
    default:
        return "NULL";
    }
}

} // namespace

StorageResult<ConnectionHandle> open_connection(const std::string& path, int flags) {
    sqlite3* raw = nullptr;
    int code = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    // sqlite3_open_v2 hands back a handle even on failure (for the message); it must still be closed.
    ConnectionHandle db(raw);
    if (code != SQLITE_OK) {
        // The handle is null only when SQLite could not allocate it; the message then has to come
        // from the code.
        if (!db)
            return std::unexpected(StorageError::sqlite(sqlite3_errstr(code)));
        return std::unexpected(last_error(db.get()));
    }
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    // SQLite creates the database with the umask's mode and gives its journal the database's mode:
    // the store is made private here, before anything is written to it.
    if ((flags & SQLITE_OPEN_READWRITE) != 0 && !path.empty() && path != ":memory:" &&
        !path.starts_with("file:"))
        private_files::restrict(path);
    return db;
}

// SQLite keeps one current message per connection and later calls replace it, so this must run
// right after the call that failed.
StorageError last_error(sqlite3* db) {
    return StorageError::sqlite(db ? sqlite3_errmsg(db) : "out of memory");
}

StorageResult<std::string> Row::text(int column) const {
    // The type is checked before the value is fetched: sqlite3_column_text would convert a number
    // to text instead of failing.
    if (sqlite3_column_type(stmt_, column) != SQLITE_TEXT)
        return std::unexpected(wrong_type(column, "TEXT"));
    // The text is fetched before its length, so that the byte count belongs to the UTF-8 form.
    // Using the count rather than a terminator keeps embedded zero bytes.
    auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

StorageResult<std::optional<std::string>> Row::optional_text(int column) const {
    if (is_null(column))
        return std::optional<std::string>{};
    auto value = text(column);
    if (!value)
        return std::unexpected(value.error());
    return std::optional<std::string>{std::move(*value)};
}

StorageResult<double> Row::real(int column) const {
    // A whole number may be stored as INTEGER, so 3 reads as 3.0. Integers beyond 2^53 can lose
    // their last digits.
    int type = sqlite3_column_type(stmt_, column);
    if (type != SQLITE_FLOAT && type != SQLITE_INTEGER)
        return std::unexpected(wrong_type(column, "REAL"));
    return sqlite3_column_double(stmt_, column);
}

StorageResult<nlohmann::json> Row::json(int column) const {
    // An SQL NULL fails here, while the text "null" parses to a JSON null and succeeds.
    auto value = text(column);
    if (!value)
        return std::unexpected(value.error());
    try {
        return nlohmann::json::parse(*value);
    } catch (const nlohmann::json::exception& e) {
        const char* name = sqlite3_column_name(stmt_, column);
        return std::unexpected(StorageError::sqlite(fmt::format(
            "conversion error from type TEXT at column {} ({}): {}", column, name ? name : "?", e.what())));
    }
}

StorageResult<std::int64_t> Row::raw_integer(int column) const {
    // Without this check SQLite would convert quietly: NULL would read as 0 and the text "12abc"
    // as 12. Row::integer then applies the target type's range.
    if (sqlite3_column_type(stmt_, column) != SQLITE_INTEGER)
        return std::unexpected(wrong_type(column, "INTEGER"));
    return sqlite3_column_int64(stmt_, column);
}

StorageError Row::wrong_type(int column, const char* expected) const {
    // SQLite answers a null name when it runs out of memory, hence the "?". A typical message:
    // invalid column type NULL at column 1 (removed_at), expected TEXT.
    const char* name = sqlite3_column_name(stmt_, column);
    return StorageError::sqlite(fmt::format("invalid column type {} at column {} ({}), expected {}",
                                            type_name(sqlite3_column_type(stmt_, column)), column,
                                            name ? name : "?", expected));
}

StorageError Row::out_of_range(int column, std::int64_t value) const {
    const char* name = sqlite3_column_name(stmt_, column);
    return StorageError::sqlite(
        fmt::format("integer {} out of range at column {} ({})", value, column, name ? name : "?"));
}

StorageResult<std::string> json_text(const nlohmann::json& value) {
    try {
        return value.dump();
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(StorageError::serialization(e.what()));
    }
}

namespace {

// One statement of `sql` compiled, or the connection's error; an SQL text with no statement in it
// is an error too.
StorageResult<sqlite3_stmt*> compile_statement(sqlite3* db, std::string_view sql, unsigned flags) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    // The length is passed because a string_view need not end in a zero byte.
    int code = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), flags, &stmt, &tail);
    if (code != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return std::unexpected(last_error(db));
    }
    // SQLite reports success with a null statement for a text holding only white space or
    // comments.
    if (stmt == nullptr)
        return std::unexpected(StorageError::sqlite("empty statement"));
    return stmt;
}

} // namespace

// Finalises only what is kept. A Statement still in use holds a pointer to this cache and hands
// back through it, so it must be gone first.
StatementCache::~StatementCache() {
    for (auto& kept : order_)
        sqlite3_finalize(kept.stmt);
}

// Ownership passes to the caller. While the statement is out, a second take of the same text
// answers null, and Statement::prepare compiles another.
sqlite3_stmt* StatementCache::take(std::string_view sql) {
    std::lock_guard guard(lock_);
    auto found = index_.find(sql);
    if (found == index_.end())
        return nullptr;
    auto entry = found->second;
    sqlite3_stmt* stmt = entry->stmt;
    // The index key is a view into the list entry's own string, so the index entry must go before
    // the list entry.
    index_.erase(found);
    order_.erase(entry);
    return stmt;
}

void StatementCache::give_back(std::string sql, sqlite3_stmt* stmt) noexcept {
    // A statement stopped midway still holds its read of the database until it is reset.
    sqlite3_reset(stmt);
    // A reset alone keeps the bound values; a parameter left unbound by the next user would then
    // see the old one instead of NULL.
    sqlite3_clear_bindings(stmt);
    sqlite3_stmt* surplus = nullptr;
    try {
        std::lock_guard guard(lock_);
        // Two statements of one text were out at once: the first one back is kept, this one is
        // finalised.
        if (index_.contains(sql)) {
            surplus = stmt;
        } else {
            // The text moves into the list entry first, and the index then views it there. List
            // entries never change address, so views and iterators stay valid as others come and
            // go.
            order_.push_front(Kept{std::move(sql), stmt});
            index_.emplace(order_.front().sql, order_.begin());
            // The 129th text pushes out the one at the back, the least recently handed back.
            if (order_.size() > kCapacity) {
                surplus = order_.back().stmt;
                index_.erase(order_.back().sql);
                order_.pop_back();
            }
        }
    } catch (...) {
        // Out of memory: the statement is not kept.
        surplus = stmt;
    }
    // Runs after the lock is released; finalising null does nothing, which is the usual case.
    sqlite3_finalize(surplus);
}

std::size_t StatementCache::size() const {
    std::lock_guard guard(lock_);
    return order_.size();
}

StorageResult<Statement> Statement::prepare(sqlite3* db, std::string_view sql, StatementCache* cache) {
    if (!cache)
        return prepare(db, sql);
    // give_back has already reset it and cleared its bindings, so it can be bound at once. The
    // text is copied because the hand-back needs it after the caller's view may be gone.
    if (sqlite3_stmt* kept = cache->take(sql))
        return Statement(db, kept, cache, std::string(sql));
    // PERSISTENT: the statement is meant to live long, so SQLite takes its memory from the heap
    // rather than from the connection's small lookaside pool.
    auto stmt = compile_statement(db, sql, SQLITE_PREPARE_PERSISTENT);
    if (!stmt)
        return std::unexpected(stmt.error());
    return Statement(db, *stmt, cache, std::string(sql));
}

StorageResult<Statement> Statement::prepare(sqlite3* db, std::string_view sql) {
    auto stmt = compile_statement(db, sql, 0);
    if (!stmt)
        return std::unexpected(stmt.error());
    return Statement(db, *stmt);
}

void Statement::bind_at(int index, std::string_view text) {
    // SQLite binds a null pointer as NULL, and an empty string_view may well carry one (a default-
    // constructed view does): the empty text must stay a text, or a NOT NULL column refuses it and
    // '' = NULL comparisons silently match nothing.
    const char* bytes = text.data() ? text.data() : "";
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view need only last for this call.
    check_bind(sqlite3_bind_text64(stmt_.get(), index, bytes, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

// remember keeps the first error only, so a later bind cannot hide the original cause.
void Statement::check_bind(int code) {
    if (code != SQLITE_OK)
        remember(last_error(db_));
}

StorageResult<bool> Statement::step() {
    // A statement with a failed bind must not run: the parameter would count as NULL and the
    // statement could change the wrong rows. The error stays until reset().
    if (bind_error_)
        return std::unexpected(*bind_error_);
    int code = sqlite3_step(stmt_.get());
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    return std::unexpected(last_error(db_));
}

// Rows produced on the way are passed over. sqlite3_changes tells of the latest INSERT, UPDATE or
// DELETE on the connection, so the count means something only after one of those.
StorageResult<int> Statement::run() {
    for (;;) {
        auto has_row = step();
        if (!has_row)
            return std::unexpected(has_row.error());
        if (!*has_row)
            return sqlite3_changes(db_);
    }
}

void Statement::reset() {
    // sqlite3_reset repeats the error of the last step, which step() has already reported, so its
    // result is not used.
    sqlite3_reset(stmt_.get());
    sqlite3_clear_bindings(stmt_.get());
    bind_error_.reset();
}

// Stops at the first statement that fails; those before it keep their effect unless an enclosing
// transaction is rolled back.
StorageResult<void> Connection::exec(const char* sql) const {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        // The message is SQLite's own allocation: it is copied before being freed, and freeing
        // null does nothing.
        std::string text = message ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        return std::unexpected(StorageError::sqlite(std::move(text)));
    }
    return {};
}

StorageResult<std::uint32_t> Connection::user_version() const {
    // SQLite stores this as a signed 32-bit number, so a negative version fails as out of range
    // rather than wrapping.
    auto version =
        query_row("PRAGMA user_version", [](const Row& row) { return row.integer<std::uint32_t>(0); });
    if (!version)
        return std::unexpected(version.error());
    if (!*version)
        return std::unexpected(StorageError::sqlite("PRAGMA user_version returned no row"));
    return **version;
}

} // namespace corvella::storage
