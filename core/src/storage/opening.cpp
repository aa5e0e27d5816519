// Safe opening of the data folder's database and the daily backup.

#include "base/private_files.h"
#include "storage/health.h"
#include "storage/lock.h"
#include "storage/storage.h"

#include <fmt/core.h>
#include <system_error>

namespace corvella::storage {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDatabaseName = "corvella.sqlite3";
// Moved aside together with a damaged database. The rollback journal must go with it: left beside a
// restored backup, SQLite would play it back into the restored file as if it were the crashed one.
constexpr const char* kSideSuffixes[] = {"", "-journal", "-wal", "-shm"};
constexpr std::chrono::seconds kDailyBackupAge{86'400};

bool metadata_readable(const fs::path& path) {
    std::error_code ec;
    auto status = fs::status(path, ec);
    return !ec && status.type() != fs::file_type::not_found;
}

StorageError file_error(const fs::path& path, const std::error_code& ec) {
    return StorageError::file_system(fmt::format("{}: {}", path.string(), ec.message()));
}

// Moves the damaged database and its side files into "damaged" and puts the newest healthy backup in
// its place. Answers what the engine must be told.
StorageResult<StartupNotice> replace_damaged(const fs::path& db, const fs::path& data_dir,
                                             std::chrono::system_clock::time_point now) {
    fs::path damaged = data_dir / "damaged";
    std::error_code ec = private_files::make_folder(damaged);
    if (ec)
        return std::unexpected(file_error(damaged, ec));
    std::string when = health::stamp(now);
    for (const char* suffix : kSideSuffixes) {
        fs::path source = db.string() + suffix;
        if (!metadata_readable(source))
            continue;
        fs::path target = damaged / fmt::format("{}-{}{}", when, kDatabaseName, suffix);
        fs::rename(source, target, ec);
        if (ec)
            return std::unexpected(file_error(source, ec));
    }
    for (const auto& candidate : health::backup_list(data_dir)) {
        auto found = health::check(candidate);
        if (found.state != health::FileHealth::State::healthy || found.version > kSupportedSchemaVersion)
            continue;
        fs::copy_file(candidate, db, ec);
        if (ec) {
            // A half-written copy must not be opened as the database.
            fs::remove(db, ec);
            return StartupNotice{StartupNotice::Kind::fresh, {}};
        }
        return StartupNotice{StartupNotice::Kind::restored, candidate.filename().string()};
    }
    return StartupNotice{StartupNotice::Kind::fresh, {}};
}

} // namespace

StorageResult<OpenedStorage> Storage::open_safely(const fs::path& data_dir, const Clock& clock) {
    if (auto refused = refuse_planted_links(data_dir); !refused)
        return std::unexpected(refused.error());
    fs::path db = data_dir / kDatabaseName;
    std::optional<StartupNotice> notice;
    auto found = health::check(db);
    switch (found.state) {
    case health::FileHealth::State::healthy:
        if (found.version > kSupportedSchemaVersion)
            return std::unexpected(StorageError::schema_too_new(found.version, kSupportedSchemaVersion));
        if (found.version >= 1 && found.version < kSupportedSchemaVersion) {
            auto connection = open_connection(db.string(), kReadWriteFlags);
            if (!connection)
                return std::unexpected(connection.error());
            auto copy = health::backup(Connection(connection->get()), data_dir,
                                       fmt::format("v{}-before-update", found.version), clock());
            if (!copy)
                return std::unexpected(copy.error());
        }
        break;
    case health::FileHealth::State::missing:
        break;
    case health::FileHealth::State::unavailable:
        // Locked by another process, not readable by us, or failing to read: the file may be
        // perfectly good, so it is neither moved nor replaced.
        return std::unexpected(StorageError::sqlite(std::move(found.problem)));
    case health::FileHealth::State::damaged: {
        auto replaced = replace_damaged(db, data_dir, clock());
        if (!replaced)
            return std::unexpected(replaced.error());
        notice = std::move(*replaced);
        break;
    }
    }

    auto connection = open_connection(db.string(), kReadWriteFlags);
    if (!connection)
        return std::unexpected(connection.error());
    auto storage = from_connection(std::move(*connection));
    if (!storage)
        return std::unexpected(storage.error());
    storage->daily_backup(data_dir, clock);
    return OpenedStorage{std::move(*storage), std::move(notice)};
}

void Storage::daily_backup(const fs::path& data_dir, const Clock& clock) {
    auto now = clock();
    auto backups = health::backup_list(data_dir);
    if (!backups.empty()) {
        std::error_code ec;
        auto modified = fs::last_write_time(backups.front(), ec);
        if (!ec) {
            auto modified_at = std::chrono::file_clock::to_sys(modified);
            if (modified_at <= now && now - modified_at < kDailyBackupAge)
                return;
        }
    }
    std::lock_guard guard(state_->lock);
    if (state_->poisoned)
        return;
    Connection db(state_->connection.get());
    auto version = db.user_version();
    (void)health::backup(db, data_dir, fmt::format("v{}-daily", version ? *version : 0), now);
}

} // namespace corvella::storage
