// Until the storage core is part of the engine, the lock is taken here and no database is
// opened; the database steps then have nothing to do.

#include "startup_storage.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace corvella::engine {

std::expected<std::optional<std::shared_ptr<void>>, std::error_code>
take_instance_lock(const std::filesystem::path& data_dir) {
    // flock locks belong to the open file description, so a second open in this same
    // process is refused like another process. O_CLOEXEC keeps child processes from
    // inheriting (and so holding) the lock.
    int fd = ::open((data_dir / "corvella.lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return std::unexpected(std::error_code(errno, std::system_category()));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return std::optional<std::shared_ptr<void>>();
        return std::unexpected(std::error_code(error, std::system_category()));
    }
    auto held = std::shared_ptr<void>(new int(fd), [](void* p) {
        auto* descriptor = static_cast<int*>(p);
        ::close(*descriptor);
        delete descriptor;
    });
    return std::optional<std::shared_ptr<void>>(std::move(held));
}

std::expected<OpenedStorage, OpenFailure> open_storage(const std::filesystem::path&) {
    return OpenedStorage{};
}

std::expected<void, std::string> interrupt_pending_sends(storage::Storage*, const std::string&) {
    return {};
}

} // namespace corvella::engine
