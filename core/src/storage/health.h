#pragma once

// Health check of database files, the backups folder and the making of one backup.

#include "storage/error.h"
#include "storage/sql.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::storage::health {

// After each new backup all but this many of the newest are deleted.
inline constexpr std::size_t kBackupsKept = 3;

struct FileHealth {
    enum class State {
        missing,     // the file does not exist
        healthy,     // passes "PRAGMA quick_check"; `version` holds its user_version
        damaged,     // SQLite calls it corrupt or not a database, or quick_check finds a fault
        unavailable, // it cannot be read now (busy, locked, permission, I/O): `problem` says why
    };
    State state = State::missing;
    std::uint32_t version = 0;
    std::string problem{}; // unavailable: SQLite's or the system's text

    friend bool operator==(const FileHealth&, const FileHealth&) = default;
};

// Checks one database file on a short-lived read-only connection. A hot rollback journal left by a
// writer that died mid-transaction is rolled back first (on a short-lived read-write connection), so
// a crash is never mistaken for damage. Only what proves the bytes wrong counts as damage: a file
// that another process holds locked, that may not be read or whose reads fail is unavailable, since
// replacing it would lose data that is still good.
FileHealth check(const std::filesystem::path& file);

// The backups in `data_dir`/backups (every entry whose extension is exactly "sqlite3"), newest first
// (file names compared byte by byte, greatest first). Empty when the folder cannot be read.
std::vector<std::filesystem::path> backup_list(const std::filesystem::path& data_dir);

// The file names of backup_list, newest first; names that are not UTF-8 are repaired with U+FFFD.
std::vector<std::string> backup_names(const std::filesystem::path& data_dir);

// The fifteen-character UTC stamp of backups and damaged files, e.g. 20250115T093000.
// Times before 1970 count as 1970-01-01T00:00:00Z; sub-second parts are dropped.
std::string stamp(std::chrono::system_clock::time_point now);

// Writes a compacted copy of the connection's database to `data_dir`/backups/"{stamp}-{label}.sqlite3"
// with VACUUM INTO (which refuses an existing non-empty file), then deletes all but the kBackupsKept
// newest backups (deletion failures ignored). Answers the new backup's path. The connection must not
// be inside a transaction.
StorageResult<std::filesystem::path> backup(Connection db, const std::filesystem::path& data_dir,
                                            std::string_view label,
                                            std::chrono::system_clock::time_point now);

} // namespace corvella::storage::health
