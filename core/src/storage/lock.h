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

// Takes the exclusive lock on `data_dir`/"corvella.lock" (created 0600, never truncated, never
// written). Answers the open file while the lock is held, none when another open file holds it
// (another process, or another call in this process), or the operating-system error when the file
// cannot be opened or locked for another reason. The open neither follows a link (ELOOP) nor waits
// on a FIFO; what it opened must be a regular file of the user's with one name (else EINVAL).
std::expected<std::optional<LockFile>, std::error_code> lock_data_dir(const std::filesystem::path& data_dir);

// Refuses a data folder where a file or folder the engine keeps there was planted: the lock, the
// database and its "-journal", "-wal" and "-shm" files, the "backups" and "damaged" folders and
// every entry in them. Planted means a symbolic link (followed, it would have the store made, read
// or copied wherever it points, another user's folder included), something other than a regular
// file (a FIFO would hold the start without an answer) or folder where one belongs, another
// user's entry, or a file the engine writes that has a second name (a hard link elsewhere would
// let its other reader have the mail). Each is looked at with lstat before anything opens it: the
// check never blocks, and the opens keep their flags. The file-system error names the entry and
// the data folder. A data folder reached through a link is the user's own choice and stays allowed.
StorageResult<void> refuse_planted_links(const std::filesystem::path& data_dir);

// The error that refuses the link at `path`.
StorageError planted_link(const std::filesystem::path& path);

} // namespace corvella::storage
