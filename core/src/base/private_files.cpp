#include "base/private_files.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace corvella::private_files {

namespace fs = std::filesystem;

namespace {

constexpr fs::perms kShared = fs::perms::group_all | fs::perms::others_all;

} // namespace

std::error_code make_folder(const fs::path& folder) {
    std::error_code ec;
    // The missing folders, innermost first.
    std::vector<fs::path> missing;
    for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
        if (fs::exists(fs::symlink_status(at, ec)))
            break;
        missing.push_back(at);
        if (at == at.parent_path())
            break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST)
            return std::error_code(errno, std::system_category());
    }
    if (!fs::is_directory(folder, ec))
        return ec ? ec : std::make_error_code(std::errc::not_a_directory);
    restrict(folder);
    return {};
}

std::optional<std::string> read_file(const fs::path& path, std::size_t limit) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return std::nullopt;
    std::string bytes;
    char chunk[65536];
    while (bytes.size() < limit) {
        const ssize_t got = ::read(fd, chunk, std::min(sizeof chunk, limit - bytes.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        bytes.append(chunk, std::size_t(got));
    }
    ::close(fd);
    return bytes;
}

int open_for_writing(const fs::path& path, int flags) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | flags, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    // The mode of open() applies only to a file it creates.
    struct stat info {};
    if (::fstat(fd, &info) == 0 && (info.st_mode & 077) != 0)
        (void)::fchmod(fd, info.st_mode & 0700);
    return fd;
}

bool write_file(const fs::path& path, std::string_view bytes) {
    const int fd = open_for_writing(path, O_TRUNC);
    if (fd < 0)
        return false;
    bool ok = true;
    while (ok && !bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        ok = written > 0;
        if (ok)
            bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return ::close(fd) == 0 && ok;
}

bool is_link(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

void restrict(const fs::path& path) {
    // Another user's file (a second name of it planted among the user's, say) keeps its mode:
    // only root could change it, and it is not the user's to change.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 077) == 0)
        return;
    std::error_code ec;
    fs::permissions(path, kShared, fs::perm_options::remove, ec);
}

void restrict_tree(const fs::path& root) {
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(root, ec)) || !fs::exists(root, ec))
        return;
    restrict(root);
    // Without following links: a link inside the data folder may point anywhere.
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        restrict(it->path());
}

} // namespace corvella::private_files
