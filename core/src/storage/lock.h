#pragma once

// The instance lock of a data folder: one engine per folder, in this process or any other.

#include "storage/error.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

namespace corvella::storage {

// The open lock file. The advisory lock belongs to this open file description and ends when it is
// closed (the destructor) or the process ends. Move-only.
class LockFile {
public:
    explicit LockFile(int fd) : fd_(fd) {}
    LockFile(LockFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    LockFile& operator=(LockFile&& other) noexcept;
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;
    ~LockFile();

    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// Takes the exclusive lock on `data_dir`/"corvella.lock" (created with mode 0666 before the umask,
// never truncated, never written). Answers the open file while the lock is held, none when another
// open file holds it (another process, or another call in this process), or the operating-system
// error when the file cannot be opened or locked for another reason.
std::expected<std::optional<LockFile>, std::error_code> lock_data_dir(const std::filesystem::path& data_dir);

// Refuses a data folder where a file or folder the engine keeps there is a symbolic link: the lock,
// the database and its "-journal", "-wal" and "-shm" files, the "backups" and "damaged" folders and
// every entry in them. Followed, such a link would have the store made, read or copied wherever it
// points, another user's folder included. Each is looked at with lstat before anything opens it,
// so the opens keep their flags. The file-system error names the link.
StorageResult<void> refuse_planted_links(const std::filesystem::path& data_dir);

// The error that refuses the link at `path`.
StorageError planted_link(const std::filesystem::path& path);

} // namespace corvella::storage
