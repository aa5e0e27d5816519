#include "storage/health.h"

#include "base/private_files.h"
#include "base/text/utf8.h"
#include "storage/lock.h"

#include <algorithm>
#include <fmt/core.h>
#include <fstream>
#include <system_error>

namespace corvella::storage::health {

namespace fs = std::filesystem;

namespace {

bool metadata_readable(const fs::path& path) {
    std::error_code ec;
    auto status = fs::status(path, ec);
    return !ec && status.type() != fs::file_type::not_found;
}

bool has_sqlite_header(const fs::path& file) {
    static constexpr char kHeader[] = "SQLite format 3"; // 16 bytes with its terminating NUL
    const auto bytes = private_files::read_file(file, sizeof kHeader);
    return bytes && bytes->size() == sizeof kHeader && std::equal(bytes->begin(), bytes->end(), kHeader);
}

// SQLITE_CORRUPT and SQLITE_NOTADB say the bytes are wrong; every other failure (BUSY, LOCKED,
// CANTOPEN, PERM, IOERR, NOMEM, READONLY_ROLLBACK ...) says only that they cannot be read now.
FileHealth failure(sqlite3* db, int code, int& primary) {
    primary = code & 0xFF;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
        return {FileHealth::State::damaged};
    return {FileHealth::State::unavailable, 0, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code)};
}

// `primary` is set to SQLite's primary result code of the failure (SQLITE_OK when there was none).
FileHealth check_read_only(const fs::path& file, int& primary) {
    primary = SQLITE_OK;
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    ConnectionHandle connection(raw);
    if (opened != SQLITE_OK)
        return failure(connection.get(), opened, primary);
    sqlite3_extended_result_codes(connection.get(), 1);
    sqlite3_busy_timeout(connection.get(), kBusyTimeoutMs);
    Connection db(connection.get());
    auto verdict = db.query_row("PRAGMA quick_check", [](const Row& row) { return row.text(0); });
    if (!verdict)
        return failure(connection.get(), sqlite3_extended_errcode(connection.get()), primary);
    if (!*verdict || **verdict != "ok")
        return {FileHealth::State::damaged};
    auto version = db.user_version();
    if (!version)
        return failure(connection.get(), sqlite3_extended_errcode(connection.get()), primary);
    return {FileHealth::State::healthy, *version};
}

// A writer that died mid-transaction leaves a hot rollback journal. SQLite rolls it back only on a
// connection that may write; on a read-only one every statement fails (SQLITE_READONLY_ROLLBACK), so
// a plain crash would look like damage and the live database would be swapped for an older backup.
// One read on a read-write connection that creates nothing lets SQLite restore the last committed
// state. Only a file that starts like a database gets that connection: on anything else SQLite
// deletes the journal and "-wal"/"-shm" files it cannot use, and those belong in "damaged".
bool roll_back_hot_journal(const fs::path& file) {
    if (!metadata_readable(fs::path(file.string() + "-journal")) || !has_sqlite_header(file))
        return false;
    auto connection = open_connection(file.string(), SQLITE_OPEN_READWRITE);
    if (!connection)
        return false;
    (void)Connection(connection->get()).query_row("SELECT count(*) FROM sqlite_schema", [](const Row& row) {
        return row.integer<std::int64_t>(0);
    });
    return true;
}

} // namespace

// Whether the file starts with something other than a database header: such a file is damaged
// whatever SQLite answers about it (with stray "-wal" and "-shm" files beside it, a read-only
// connection fails with a READONLY code before it ever looks at the header). An empty file is an
// empty database; a file that cannot be read is left for SQLite to report.
bool foreign_bytes(const fs::path& file) {
    static constexpr char kHeader[] = "SQLite format 3"; // 16 bytes with its terminating NUL
    const auto bytes = private_files::read_file(file, sizeof kHeader);
    if (!bytes)
        return false;
    const auto got = bytes->size();
    return got > 0 && (got < sizeof kHeader || !std::equal(bytes->begin(), bytes->end(), kHeader));
}

FileHealth check(const fs::path& file) {
    std::error_code ec;
    const auto status = fs::status(file, ec);
    if (status.type() == fs::file_type::not_found)
        return {FileHealth::State::missing};
    if (ec)
        return {FileHealth::State::unavailable, 0, fmt::format("{}: {}", file.string(), ec.message())};
    if (foreign_bytes(file))
        return {FileHealth::State::damaged};
    int primary = SQLITE_OK;
    auto health = check_read_only(file, primary);
    // A file that another connection holds locked has no hot journal to roll back: its journal
    // belongs to a live writer.
    const bool held = primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
    if (health.state != FileHealth::State::healthy && !held && roll_back_hot_journal(file))
        health = check_read_only(file, primary);
    return health;
}

std::vector<fs::path> backup_list(const fs::path& data_dir) {
    std::vector<fs::path> backups;
    std::error_code ec;
    fs::directory_iterator it(data_dir / "backups", ec);
    if (ec)
        return backups;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        if (it->path().extension() == ".sqlite3")
            backups.push_back(it->path());
    }
    std::ranges::sort(backups, [](const fs::path& a, const fs::path& b) {
        return a.filename().native() > b.filename().native();
    });
    return backups;
}

std::vector<std::string> backup_names(const fs::path& data_dir) {
    std::vector<std::string> names;
    for (const auto& path : backup_list(data_dir))
        names.push_back(text::to_valid_utf8(path.filename().native()));
    return names;
}

std::string stamp(std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    auto seconds = floor<std::chrono::seconds>(now);
    if (seconds.time_since_epoch().count() < 0)
        seconds = sys_seconds{};
    auto day = floor<days>(seconds);
    year_month_day date{day};
    hh_mm_ss time{seconds - day};
    return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                       time.hours().count(), time.minutes().count(), time.seconds().count());
}

StorageResult<fs::path> backup(Connection db, const fs::path& data_dir, std::string_view label,
                               std::chrono::system_clock::time_point now) {
    fs::path folder = data_dir / "backups";
    std::error_code ec = private_files::make_folder(folder);
    if (ec)
        return std::unexpected(
            StorageError::file_system(fmt::format("{}: {}", folder.string(), ec.message())));
    fs::path target = folder / fmt::format("{}-{}.sqlite3", stamp(now), label);
    // VACUUM INTO would write the whole store wherever a link planted under that name points.
    if (private_files::is_link(target))
        return std::unexpected(planted_link(target));
    auto written = db.execute("VACUUM INTO ?1", target.string());
    if (!written)
        return std::unexpected(written.error());
    // SQLite creates the copy with the umask's mode; it holds the whole mail store.
    private_files::restrict(target);
    auto backups = backup_list(data_dir);
    for (std::size_t i = kBackupsKept; i < backups.size(); ++i)
        fs::remove(backups[i], ec);
    return target;
}

} // namespace corvella::storage::health
