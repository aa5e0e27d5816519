#include "storage/health.h"

#include "base/text/utf8.h"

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
    char bytes[sizeof kHeader] = {};
    std::ifstream in(file, std::ios::binary);
    return in.read(bytes, sizeof bytes) && std::equal(bytes, bytes + sizeof bytes, kHeader);
}

FileHealth check_read_only(const fs::path& file) {
    auto connection = open_connection(file.string(), SQLITE_OPEN_READONLY);
    if (!connection)
        return {FileHealth::State::damaged};
    Connection db(connection->get());
    auto verdict = db.query_row("PRAGMA quick_check", [](const Row& row) { return row.text(0); });
    if (!verdict || !*verdict || **verdict != "ok")
        return {FileHealth::State::damaged};
    auto version = db.user_version();
    if (!version)
        return {FileHealth::State::damaged};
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

FileHealth check(const fs::path& file) {
    if (!metadata_readable(file))
        return {FileHealth::State::missing};
    auto health = check_read_only(file);
    if (health.state == FileHealth::State::damaged && roll_back_hot_journal(file))
        health = check_read_only(file);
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
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        return std::unexpected(
            StorageError::file_system(fmt::format("{}: {}", folder.string(), ec.message())));
    fs::path target = folder / fmt::format("{}-{}.sqlite3", stamp(now), label);
    auto written = db.execute("VACUUM INTO ?1", target.string());
    if (!written)
        return std::unexpected(written.error());
    auto backups = backup_list(data_dir);
    for (std::size_t i = kBackupsKept; i < backups.size(); ++i)
        fs::remove(backups[i], ec);
    return target;
}

} // namespace corvella::storage::health
