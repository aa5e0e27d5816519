#pragma once

// Shared fixtures of the storage tests: temporary data folders, a pinned clock, databases stopped at
// a given migration step, and a normalised description of a schema.

#include "storage/sql.h"
#include "storage/storage.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sqlite3.h>
#include <string>

namespace corvella::storage::testing {

// A fresh folder under the system temp folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// 2025-01-15T09:30:00Z, and a clock pinned there.
std::chrono::system_clock::time_point pinned_time();
Clock pinned_clock(std::chrono::system_clock::time_point at = pinned_time());

// An open connection (file or ":memory:") with foreign keys and concat_ws, stopped after `step`
// migration steps, as an engine of that version would have left it.
ConnectionHandle database_at_step(const std::string& path, std::uint32_t step);
// A new in-memory connection, set up as database_at_step's, holding a copy of `db`'s main database.
ConnectionHandle copy_of_database(sqlite3* db);

// Runs a batch and fails the test on error.
void exec(sqlite3* db, const std::string& sql);
// The first column of the first row as text ("NULL" for NULL, "<none>" for no row).
std::string scalar(sqlite3* db, const std::string& sql);
std::int64_t count(sqlite3* db, const std::string& sql);

// Object name -> normalised description (columns with type, NOT NULL, default, key position,
// collation and AUTOINCREMENT; foreign keys; indexes and unique constraints; CHECK clauses; view,
// trigger and virtual table text with blanks and case outside quotes removed).
using SchemaDescription = std::map<std::string, std::string>;
SchemaDescription describe_schema(sqlite3* db);

// A database built from the hand-written golden schema file.
SchemaDescription golden_schema();

// Raw bytes of a file ("<missing>" when it cannot be read).
std::string file_bytes(const std::filesystem::path& path);

} // namespace corvella::storage::testing
