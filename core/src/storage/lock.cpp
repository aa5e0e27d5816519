#include "storage/lock.h"

#include <cerrno>
#include <fcntl.h>
#include <fmt/core.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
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
    // A lock planted as a link is not followed (ELOOP), and one planted as a FIFO does not hold the
    // start: the open does not wait for a reader (ENXIO without one), and what it opened is looked
    // at before anything else is done with it.
    // Only a regular file of the user's own, with no other name, is taken (and made private).
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return std::unexpected(std::error_code(errno, std::system_category()));
    LockFile file(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::unexpected(std::error_code(errno, std::system_category()));
    if (!S_ISREG(info.st_mode) || info.st_nlink != 1 || info.st_uid != ::geteuid())
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    if ((info.st_mode & 077) != 0)
        (void)::fchmod(fd, info.st_mode & 0700);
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

namespace {

// What the engine keeps at a place: its own file, which it writes (the lock, the store and
// SQLite's side files); its own folder ("backups", "damaged"); or an entry in one of those
// folders, which it reads, renames or deletes but never writes into.
enum class Kind { written_file, folder, kept_entry };

// What, of an entry the engine keeps in the data folder, makes it someone else's or something
// other than the engine's own: a link (followed, the store would go where it points), a FIFO or
// device (opened, it would hold the start without an answer), a written file with a second name
// (a hard link to a file another user reads, which then receives the mail), or another user's
// entry. Looked at with lstat, which never opens, follows or blocks. None for an entry that is
// not there, or that is the engine's own. The text names the entry and the data folder.
std::optional<StorageError> foreign_entry(const fs::path& data_dir, const fs::path& path, Kind kind) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return std::nullopt;
    if (S_ISLNK(info.st_mode))
        return planted_link(path);
    const std::string shown = path.string();
    const std::string folder = data_dir.string();
    const bool regular = S_ISREG(info.st_mode), directory = S_ISDIR(info.st_mode);
    if (kind == Kind::folder && !directory)
        return StorageError::file_system(
            fmt::format("{} não é uma pasta; o Corvella guarda ali só uma pasta sua, na pasta de dados {}",
                        shown, folder));
    if ((kind == Kind::written_file && !regular) || (kind == Kind::kept_entry && !regular && !directory))
        return StorageError::file_system(
            fmt::format("{} não é um arquivo comum; o Corvella guarda os seus dados só em arquivos comuns "
                        "seus, na pasta de dados {}",
                        shown, folder));
    if (info.st_uid != ::geteuid())
        return StorageError::file_system(fmt::format(
            "{} pertence a outro usuário; o Corvella guarda os seus dados só em arquivos seus, na "
            "pasta de dados {}",
            shown, folder));
    if (kind == Kind::written_file && info.st_nlink > 1)
        return StorageError::file_system(
            fmt::format("{} tem mais de um nome (um link físico); o Corvella não grava os seus dados num "
                        "arquivo que outro nome alcança fora da pasta de dados {}",
                        shown, folder));
    return std::nullopt;
}

} // namespace

StorageResult<void> refuse_planted_links(const fs::path& data_dir) {
    for (const char* name : {"corvella.lock", "corvella.sqlite3", "corvella.sqlite3-journal",
                             "corvella.sqlite3-wal", "corvella.sqlite3-shm"})
        if (auto refused = foreign_entry(data_dir, data_dir / name, Kind::written_file))
            return std::unexpected(std::move(*refused));
    for (const char* name : {"backups", "damaged"}) {
        const fs::path folder = data_dir / name;
        if (auto refused = foreign_entry(data_dir, folder, Kind::folder))
            return std::unexpected(std::move(*refused));
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (auto refused = foreign_entry(data_dir, it->path(), Kind::kept_entry))
                return std::unexpected(std::move(*refused));
    }
    return {};
}

} // namespace corvella::storage
