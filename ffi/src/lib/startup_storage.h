#pragma once
// What the engine's start needs of storage, in one place: the instance lock, the safe
// opening of the database and the recovery of sends a previous run left half done.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace corvella::storage {
class Storage;
}

namespace corvella::engine {

// What the safe opening reports when the database failed its check: a new empty database
// ("fresh") or a healthy backup put in its place ("restored", with the backup's file name,
// which stays inside the engine).
struct StartupNotice {
    enum class Kind { Fresh, Restored };
    Kind kind;
    std::string backup;
};

struct OpenedStorage {
    std::shared_ptr<storage::Storage> storage;
    std::optional<StartupNotice> notice;
};

struct OpenFailure {
    bool schema_too_new = false; // the database was written by a newer build
    std::string message;         // the storage error's text
};

// Takes the data folder's instance lock: the held lock (released when the last reference
// goes), nothing when another holder has it, or the operating system's error.
std::expected<std::optional<std::shared_ptr<void>>, std::error_code>
take_instance_lock(const std::filesystem::path& data_dir);

// Checks, repairs, migrates and opens the database of the data folder.
std::expected<OpenedStorage, OpenFailure> open_storage(const std::filesystem::path& data_dir);

// Turns every send left pending into an uncertain one, stamped `now` (ISO-8601 UTC).
std::expected<void, std::string> interrupt_pending_sends(storage::Storage* storage, const std::string& now);

} // namespace corvella::engine
