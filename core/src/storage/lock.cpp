#include "storage/lock.h"

#include "base/private_files.h"

#include <cerrno>
#include <fcntl.h>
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

} // namespace corvella::storage
