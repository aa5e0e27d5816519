#pragma once
// Files and folders only their owner may read. The engine keeps the whole mail store, drafts,
// tasks, staged attachments and scratch copies of downloads under the data and cache folders, which
// live in the user's home, where other local users may be able to enter; so every folder it makes
// there is 0700 and every file it writes 0600, whatever the process's umask (which the application
// shares, and which stays as the user set it for files saved into the user's own folders).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace corvella::private_files {

// Creates `folder` and its missing parents as 0700 folders (XDG base folders that do not exist yet
// are to be made 0700); `folder` itself loses every group and other bit when it
// was there already. Parents that exist are left as they are.
std::error_code make_folder(const std::filesystem::path& folder);

// The first `limit` bytes of `path` (all of it by default), read through a close-on-exec
// descriptor: a stream of the C++ library opens without one. None when it cannot be opened or read.
std::optional<std::string> read_file(const std::filesystem::path& path, std::size_t limit = SIZE_MAX);

// Writes `bytes` to `path` as a whole, creating or truncating it, through open_for_writing (a link
// at `path` is refused); the file ends 0600 also when it existed with a wider mode. False when any
// step fails (a partial file may remain).
bool write_file(const std::filesystem::path& path, std::string_view bytes);

// Opens `path` for writing with O_CREAT, O_CLOEXEC, O_NOFOLLOW and `flags` (O_EXCL, O_TRUNC, ...);
// a file it creates is 0600, and one that existed loses its group and other bits. A symbolic link
// at `path` is never followed (ELOOP): a link planted where the engine writes its own files would
// have them written wherever it points. -1 with errno on failure.
int open_for_writing(const std::filesystem::path& path, int flags);

// Whether `path` itself is a symbolic link (lstat: the link is not followed).
bool is_link(const std::filesystem::path& path);

// Takes every group and other bit from `path` (a file or a folder written by a library that used
// the umask, such as SQLite's database and its backups). Symbolic links and another user's files
// are left alone.
void restrict(const std::filesystem::path& path);

// `restrict` on `root` and on everything under it; symbolic links are neither changed nor followed.
// Folders and files that cannot be changed are skipped.
void restrict_tree(const std::filesystem::path& root);

} // namespace corvella::private_files
