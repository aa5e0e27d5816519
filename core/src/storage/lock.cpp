#include "storage/lock.h"

#include "base/private_files.h"

#include <cerrno>
#include <fcntl.h>
#include <fmt/core.h>
#include <sys/file.h>
#include <unistd.h>

namespace corvella::storage {

LockFile& LockFile::operator=(LockFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

LockFile::~LockFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::expected<std::optional<LockFile>, std::error_code> lock_data_dir(const std::filesystem::path& data_dir) {
    // flock, not fcntl: fcntl locks belong to the process, so a second engine in the same process
    // would be granted the lock again. A BSD lock belongs to the open file and refuses a second open
    // of the same file even here. O_CLOEXEC keeps helper processes from inheriting the lock.
    auto path = data_dir / "corvella.lock";
    // A lock planted as a link is not followed (ELOOP).
    int fd;
    do {
        fd = private_files::open_for_writing(path, 0);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return std::unexpected(std::error_code(errno, std::system_category()));
    LockFile file(fd);
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0)
        return std::optional<LockFile>(std::move(file));
    if (errno == EWOULDBLOCK)
        return std::optional<LockFile>{};
    return std::unexpected(std::error_code(errno, std::system_category()));
}

namespace fs = std::filesystem;

StorageError planted_link(const fs::path& path) {
    return StorageError::file_system(fmt::format(
        "{} é um link simbólico; o Corvella não segue links no lugar dos seus arquivos", path.string()));
}

StorageResult<void> refuse_planted_links(const fs::path& data_dir) {
    for (const char* name : {"corvella.lock", "corvella.sqlite3", "corvella.sqlite3-journal",
                             "corvella.sqlite3-wal", "corvella.sqlite3-shm"})
        if (private_files::is_link(data_dir / name))
            return std::unexpected(planted_link(data_dir / name));
    for (const char* name : {"backups", "damaged"}) {
        const fs::path folder = data_dir / name;
        if (private_files::is_link(folder))
            return std::unexpected(planted_link(folder));
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (private_files::is_link(it->path()))
                return std::unexpected(planted_link(it->path()));
    }
    return {};
}

} // namespace corvella::storage
