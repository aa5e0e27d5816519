#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

// Rules for files that come out of mail: the name a file gets on the local disk and which file
// types are never opened directly.
namespace corvella::host::local_files {

// The file-system-safe form of a sender's suggested name: control and direction-override characters
// dropped, characters that are special in paths replaced by "_", white space and dots trimmed from
// both ends, reserved device stems prefixed with "_", the extension cut to 16 characters and the whole
// name to 200 UTF-8 bytes on a character boundary. When nothing is left, `fallback` unchanged.
std::string safe_name(std::string_view suggested, std::string_view fallback);

// True when the name's extension (after dropping trailing white space and dots) is a blocked
// executable or script type, compared without ASCII case.
bool risky(std::string_view name);

// `risky`, or risky once the characters that draw nothing are taken away ("x.jar" followed by a
// zero-width space shows as "x.jar"): the name read as the window shows it.
bool reads_as_risky(std::string_view name);

// True when a download of `name` would not be of a blocked type, nor show as one (fallback name
// "anexo").
bool openable(std::string_view name);

// A failed file operation: the operating system's error (or std::errc::file_exists when every free
// name is used up) and its text.
struct FileError {
    std::error_code code;
    std::string text;

    bool operator==(const FileError&) const = default;
};

// Creates `folder` (with its parents) and a file in it that did not exist before, named `name` or,
// when that is taken, "stem (1).ext" ... "stem (999).ext" ("stem (n)" without an extension), and
// writes `bytes` into it. Never replaces, truncates or appends to an existing file, so concurrent
// writers of one name get different files. Answers the new file's full path; "nomes esgotados" when
// all 1000 names are taken. After a write error the partly written file stays.
// Who may read the result: `shared` keeps the user's umask (a file saved into the user's own
// folders); `owner_only` makes missing folders 0700 and the file 0600 (the engine's cache).
enum class Access { shared, owner_only };
std::expected<std::filesystem::path, FileError> write_new(const std::filesystem::path& folder,
                                                          std::string_view name, std::string_view bytes,
                                                          Access access = Access::shared);

// A file written in `folder` that nobody sees until it is complete: it has no name while it is
// written (or, where the file system cannot make unnamed files, a hidden temporary one), and
// `keep` gives it the first free name as write_new picks it, never replacing a file. Dropped
// without `keep`, nothing of it stays, so a download cut off midway leaves no part of itself
// under the name the user would open.
class NewFile {
public:
    // Creates `folder` (with its parents) and the unnamed file in it.
    static std::expected<NewFile, FileError> create(const std::filesystem::path& folder,
                                                   Access access = Access::shared);
    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&&) = delete;
    ~NewFile();

    // Appends every byte of `bytes`.
    std::expected<void, FileError> write(std::string_view bytes);
    // Names the complete file `name`, or "stem (n).ext" when taken ("nomes esgotados" once all 1000
    // are), and closes it. Answers the full path.
    std::expected<std::filesystem::path, FileError> keep(std::string_view name);

private:
    NewFile(std::filesystem::path folder, int fd, std::filesystem::path temporary)
        : folder_(std::move(folder)), fd_(fd), temporary_(std::move(temporary)) {}

    std::filesystem::path folder_;
    int fd_ = -1;
    std::filesystem::path temporary_; // empty for an unnamed file
};

// Removes every entry of `folder` (a sub-folder with everything in it) last modified strictly before
// `now` - `age`. A folder that cannot be listed, entries that cannot be examined and failed removals
// are passed over; an age reaching before the clock's range removes nothing.
void prune(const std::filesystem::path& folder, std::chrono::nanoseconds age,
           std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

} // namespace corvella::host::local_files
