#pragma once

// Small statement, bind and row helpers over the SQLite C interface, shared by every storage module.
//
// Every failure comes back as the SQLite kind of StorageError carrying the library's message, so a
// module body reads as a straight line of `if (!r) return std::unexpected(r.error());` steps:
//
//     auto changed = db.execute("UPDATE messages SET unread = 0 WHERE account_id = ?1 AND id = ?2",
//                               account, id);
//     auto name = db.query_row("SELECT name FROM accounts WHERE id = ?1",
//                              [](const Row& row) { return row.text(0); }, account);
//
// Values bind to ?1, ?2, ... in argument order: text (std::string, std::string_view, const char*),
// integers (any width; an unsigned value above INT64_MAX fails), bool (0 or 1), double, nullptr
// (NULL) and std::optional of any of these (NULL when empty). Column readers check the stored type
// and the target range; a mismatch fails like a library error, naming the column.

#include "storage/error.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvella::storage {

struct ConnectionCloser {
    void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
// Owns one SQLite connection; closing it is dropping it.
using ConnectionHandle = std::unique_ptr<sqlite3, ConnectionCloser>;

// The flags of every read-write connection of the engine. NOMUTEX: the Storage lock serialises all
// use of the one connection, so SQLite's own per-connection mutex would only cost time.
inline constexpr int kReadWriteFlags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
// How long a connection waits for a database locked by another connection before failing.
inline constexpr int kBusyTimeoutMs = 5000;

// Opens `path` with `flags`, turns on extended result codes and sets the busy timeout.
// On failure nothing stays open.
StorageResult<ConnectionHandle> open_connection(const std::string& path, int flags);

// The SQLite kind of StorageError with the connection's last error message.
StorageError last_error(sqlite3* db);

// One row of a stepped Statement; valid until the statement steps again or is destroyed.
class Row {
public:
    explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}

    bool is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

    // TEXT only (a NULL, number or blob fails).
    StorageResult<std::string> text(int column) const;
    StorageResult<std::optional<std::string>> optional_text(int column) const;

    // INTEGER only, and within T's range.
    template <std::integral T> StorageResult<T> integer(int column) const {
        auto value = raw_integer(column);
        if (!value)
            return std::unexpected(value.error());
        if constexpr (std::is_same_v<T, bool>) {
            return *value != 0;
        } else {
            if (!std::in_range<T>(*value))
                return std::unexpected(out_of_range(column, *value));
            return static_cast<T>(*value);
        }
    }
    template <std::integral T> StorageResult<std::optional<T>> optional_integer(int column) const {
        if (is_null(column))
            return std::optional<T>{};
        auto value = integer<T>(column);
        if (!value)
            return std::unexpected(value.error());
        return std::optional<T>{*value};
    }

    // REAL, or INTEGER widened.
    StorageResult<double> real(int column) const;

    // A TEXT column decoded as JSON; a decoding failure is the SQLite kind, as a conversion failure.
    StorageResult<nlohmann::json> json(int column) const;

private:
    StorageResult<std::int64_t> raw_integer(int column) const;
    StorageError wrong_type(int column, const char* expected) const;
    StorageError out_of_range(int column, std::int64_t value) const;

    sqlite3_stmt* stmt_;
};

// The prepared statements of one connection kept for the next operation that runs the same SQL
// text: compiling a statement costs more than running most of the engine's, and the status snapshot
// alone runs a few dozen of them per account. A statement is out of the cache while it is used;
// handed back, it is reset and its bindings cleared, so a kept statement holds no lock and no value.
// At most kCapacity texts are kept, the least recently handed back going first. Must be destroyed
// before its connection is closed.
class StatementCache {
public:
    static constexpr std::size_t kCapacity = 128;

    StatementCache() = default;
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;
    ~StatementCache();

    // A kept statement of exactly this text, taken out of the cache; null when none is kept.
    sqlite3_stmt* take(std::string_view sql);
    // Resets `stmt` and keeps it under `sql` (or finalises it when that text is already kept).
    void give_back(std::string sql, sqlite3_stmt* stmt) noexcept;
    std::size_t size() const;

private:
    struct Kept {
        std::string sql;
        sqlite3_stmt* stmt;
    };
    mutable std::mutex lock_;
    std::list<Kept> order_; // most recently handed back first
    std::unordered_map<std::string_view, std::list<Kept>::iterator> index_;
};

// One prepared statement. Binding failures are remembered and reported by the next step, so binds
// chain without checks in between.
class Statement {
public:
    static StorageResult<Statement> prepare(sqlite3* db, std::string_view sql);
    // Through `cache` (when not null): a kept statement of the same text is reused, and this one is
    // handed back to the cache instead of being finalised.
    static StorageResult<Statement> prepare(sqlite3* db, std::string_view sql, StatementCache* cache);

    // Binds `args` to ?1, ?2, ... in order.
    template <class... Args> Statement& bind(const Args&... args) {
        int index = 1;
        (bind_at(index++, args), ...);
        return *this;
    }

    void bind_at(int index, std::nullptr_t) { check_bind(sqlite3_bind_null(stmt_.get(), index)); }
    void bind_at(int index, std::string_view text);
    void bind_at(int index, const std::string& text) { bind_at(index, std::string_view(text)); }
    // A null pointer binds NULL (a string_view of it would be undefined).
    void bind_at(int index, const char* text) {
        if (text)
            bind_at(index, std::string_view(text));
        else
            bind_at(index, nullptr);
    }
    void bind_at(int index, double value) { check_bind(sqlite3_bind_double(stmt_.get(), index, value)); }
    void bind_at(int index, bool value) { check_bind(sqlite3_bind_int64(stmt_.get(), index, value ? 1 : 0)); }
    template <std::integral T>
    requires(!std::is_same_v<T, bool>) void bind_at(int index, T value) {
        if (!std::in_range<sqlite3_int64>(value)) {
            remember(StorageError::sqlite("integer too large to bind to parameter " + std::to_string(index)));
            return;
        }
        check_bind(sqlite3_bind_int64(stmt_.get(), index, static_cast<sqlite3_int64>(value)));
    }
    template <class T> void bind_at(int index, const std::optional<T>& value) {
        if (value)
            bind_at(index, *value);
        else
            bind_at(index, nullptr);
    }

    // Steps once: true when a row is ready (read it with row()), false when the statement is done.
    StorageResult<bool> step();
    Row row() const { return Row(stmt_.get()); }

    // Steps to the end and answers the number of rows changed.
    StorageResult<int> run();

    // Makes the statement ready to run again with new bindings.
    void reset();

private:
    struct Finalizer {
        StatementCache* home = nullptr;
        std::string sql;
        void operator()(sqlite3_stmt* s) noexcept {
            if (home)
                home->give_back(std::move(sql), s);
            else
                sqlite3_finalize(s);
        }
    };
    Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt, Finalizer{nullptr, {}}) {}
    Statement(sqlite3* db, sqlite3_stmt* stmt, StatementCache* home, std::string sql)
        : db_(db), stmt_(stmt, Finalizer{home, std::move(sql)}) {}
    void check_bind(int code);
    void remember(StorageError error) {
        if (!bind_error_)
            bind_error_ = std::move(error);
    }

    sqlite3* db_;
    std::unique_ptr<sqlite3_stmt, Finalizer> stmt_;
    std::optional<StorageError> bind_error_;
};

// `value` as compact JSON text for a JSON column. A value that cannot be written (a text that is not
// UTF-8) fails with the serialisation kind instead of throwing: an exception escaping an operation
// would poison the storage lock.
StorageResult<std::string> json_text(const nlohmann::json& value);

// A borrowed connection, as the Storage hands it to an operation. Cheap to copy.
class Connection {
public:
    explicit Connection(sqlite3* db) : db_(db) {}
    // Statements prepared through this connection are kept in `statements` for reuse.
    Connection(sqlite3* db, StatementCache* statements) : db_(db), statements_(statements) {}
    sqlite3* raw() const { return db_; }

    // Runs a batch of statements without parameters (schema steps, pragmas).
    StorageResult<void> exec(const char* sql) const;

    StorageResult<Statement> prepare(std::string_view sql) const {
        return Statement::prepare(db_, sql, statements_);
    }

    // Runs one statement with `args` bound; answers the number of rows changed.
    template <class... Args> StorageResult<int> execute(std::string_view sql, const Args&... args) const {
        auto statement = prepare(sql);
        if (!statement)
            return std::unexpected(statement.error());
        statement->bind(args...);
        return statement->run();
    }

    // The first row mapped by `map` (a callable taking `const Row&` and answering StorageResult<T>),
    // or none when the statement yields no row.
    template <class Map, class... Args>
    auto query_row(std::string_view sql, Map&& map, const Args&... args) const
        -> StorageResult<std::optional<typename std::invoke_result_t<Map, const Row&>::value_type>> {
        using T = typename std::invoke_result_t<Map, const Row&>::value_type;
        auto statement = prepare(sql);
        if (!statement)
            return std::unexpected(statement.error());
        statement->bind(args...);
        auto has_row = statement->step();
        if (!has_row)
            return std::unexpected(has_row.error());
        if (!*has_row)
            return std::optional<T>{};
        auto value = map(statement->row());
        if (!value)
            return std::unexpected(value.error());
        return std::optional<T>{std::move(*value)};
    }

    // Every row mapped by `map`, in the statement's order.
    template <class Map, class... Args>
    auto query_rows(std::string_view sql, Map&& map, const Args&... args) const
        -> StorageResult<std::vector<typename std::invoke_result_t<Map, const Row&>::value_type>> {
        using T = typename std::invoke_result_t<Map, const Row&>::value_type;
        auto statement = prepare(sql);
        if (!statement)
            return std::unexpected(statement.error());
        statement->bind(args...);
        std::vector<T> rows;
        for (;;) {
            auto has_row = statement->step();
            if (!has_row)
                return std::unexpected(has_row.error());
            if (!*has_row)
                return rows;
            auto value = map(statement->row());
            if (!value)
                return std::unexpected(value.error());
            rows.push_back(std::move(*value));
        }
    }

    // PRAGMA user_version as an unsigned 32-bit number.
    StorageResult<std::uint32_t> user_version() const;

    // True while an explicit transaction is open.
    bool in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

private:
    sqlite3* db_;
    StatementCache* statements_ = nullptr;
};

// Runs one statement with `args` bound, for writers that do not need the count of rows changed.
template <class... Args>
StorageResult<void> run(const Connection& db, std::string_view sql, const Args&... args) {
    auto done = db.execute(sql, args...);
    if (!done)
        return std::unexpected(done.error());
    return {};
}

} // namespace corvella::storage
