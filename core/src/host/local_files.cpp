/*
 * Turns the name a sender suggests into one fit for the local disk, tells which names must not be
 * opened, and creates, fills and prunes files in a folder. The name rules work on decoded code
 * points, so cuts and comparisons never split a character. Both ways of saving draw names from
 * candidate_name and let the kernel refuse a taken one, so no separate existence check can race.
 * write_new writes under the final name at once, while NewFile goes through create, write and keep
 * and shows the name only at the end. Failures come back as FileError values built from errno.
 */
#include "host/local_files.h"

#include "base/private_files.h"
#include "base/text/shown.h"
#include "base/text/unicode.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace corvella::host::local_files {

namespace {

// Executable, script, installer, macro-enabled document and shortcut types on the platforms our users
// share files with; opening any of them can run code.
constexpr std::array<std::string_view, 87> kBlocked = {
    "action",       "app",     "appimage", "application", "applescript",
    "appref-ms",    "bash",    "bat",      "bin",         "chm",
    "cmd",          "com",     "command",  "cpl",         "csh",
    "deb",          "desktop", "dmg",      "docm",        "dotm",
    "exe",          "fileloc", "gadget",   "hta",         "img",
    "inetloc",      "inf",     "iso",      "jar",         "jnlp",
    "js",           "jse",     "ksh",      "library-ms",  "lnk",
    "mobileconfig", "mpkg",    "msc",      "msi",         "msix",
    "msp",          "osax",    "php",      "pif",         "pkg",
    "pl",           "potm",    "ppam",     "ppsm",        "pptm",
    "ps1",          "ps1xml",  "psm1",     "py",          "pyw",
    "rb",           "reg",     "rpm",      "run",         "scf",
    "scpt",         "scptd",   "scr",      "sct",         "settingcontent-ms",
    "sh",           "shb",     "sldm",     "terminal",    "tool",
    "url",          "vb",      "vbe",      "vbs",         "vhd",
    "vhdx",         "webloc",  "workflow", "ws",          "wsc",
    "wsf",          "wsh",     "xlam",     "xll",         "xlsm",
    "xltm",         "zsh",
};

// Counted in code points, not bytes: 16 of them take at most 64 bytes of UTF-8, which keeps the
// stem's budget in safe_name positive.
constexpr std::size_t kExtensionChars = 16;
// The whole name's byte budget; the "." joining stem and extension always counts.
constexpr std::size_t kNameBytes = 200;

// Characters that would hide or reorder what a name shows: controls and bidirectional marks,
// embeddings, overrides and isolates (a right-to-left override can make "exe.pdf" read "fdp.exe").
bool dropped(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool path_special(char32_t c) {
    return c == '"' || c == '*' || c == '/' || c == ':' || c == '<' || c == '>' || c == '?' || c == '\\' ||
           c == '|';
}

// Shared by safe_name and risky, so both agree on where a name ends: "a.exe. " is judged by "exe".
bool trimmed_away(char32_t c) {
    return c == '.' || text::is_white_space(c);
}

using text::append_utf8;

std::size_t utf8_length(char32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// `b` must be ASCII. A code point of 0x80 or more fails before the cast to char, which would
// otherwise cut it down to an unrelated letter.
bool equals_ignoring_ascii_case(std::u32string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] >= 0x80 || ascii_lower(static_cast<char>(a[i])) != ascii_lower(b[i]))
            return false;
    }
    return true;
}

// CON, PRN, AUX, NUL, COM0-COM9 and LPT0-LPT9 name devices on Windows whatever the extension, so a
// file shared on from this disk could not be created there.
bool reserved_stem(std::u32string_view stem) {
    for (std::string_view word : {"con", "prn", "aux", "nul"})
        if (equals_ignoring_ascii_case(stem, word))
            return true;
    // Exactly four characters: "com1" is reserved, "com10" and "com" are not.
    if (stem.size() == 4 && stem[3] >= '0' && stem[3] <= '9')
        return equals_ignoring_ascii_case(stem.substr(0, 3), "com") ||
               equals_ignoring_ascii_case(stem.substr(0, 3), "lpt");
    return false;
}

} // namespace

std::string safe_name(std::string_view suggested, std::string_view fallback) {
    std::u32string chars;
    // There is no increment here because next_char moves `at` past the character it decodes.
    for (std::size_t at = 0; at < suggested.size();) {
        char32_t c = text::next_char(suggested, at);
        // Dropped characters leave no gap, unlike path characters, which become "_": a tab in
        // "a\tb" gives "ab", while "a/b" gives "a_b".
        if (dropped(c))
            continue;
        chars += path_special(c) ? U'_' : c;
    }
    std::size_t first = 0, last = chars.size();
    while (first < last && trimmed_away(chars[first]))
        ++first;
    while (last > first && trimmed_away(chars[last - 1]))
        --last;
    // The fallback skips every rule below, so the caller must pass a name that already fits them.
    if (first == last)
        return std::string(fallback);
    std::u32string_view name(chars.data() + first, last - first);

    std::u32string stem(name), extension;
    // Trimming has removed dots at both ends, so the last dot leaves text on both sides:
    // "archive.tar.gz" splits into "archive.tar" and "gz".
    if (auto dot = name.rfind(U'.'); dot != std::u32string_view::npos) {
        stem = name.substr(0, dot);
        extension = name.substr(dot + 1, kExtensionChars);
    }
    // Comes before the byte cut so that the added "_" counts towards the budget; "con.txt" becomes
    // "_con.txt".
    if (reserved_stem(stem))
        stem.insert(stem.begin(), U'_');

    std::string extension_text;
    for (char32_t c : extension)
        append_utf8(extension_text, c);
    // With "pdf" the stem may take 200 - 3 - 1 = 196 bytes. Only the stem is shortened from here
    // on, so a long name keeps its extension.
    const std::size_t budget = kNameBytes - extension_text.size() - 1;
    std::string out;
    for (char32_t c : stem) {
        // Measured before appending: with 195 of 196 bytes used, a two-byte character ends the
        // stem at 195 instead of being split.
        if (out.size() + utf8_length(c) > budget)
            break;
        append_utf8(out, c);
    }
    if (!extension_text.empty())
        out += "." + extension_text;
    return out;
}

bool risky(std::string_view name) {
    std::u32string chars;
    for (std::size_t at = 0; at < name.size();)
        chars += text::next_char(name, at);
    while (!chars.empty() && trimmed_away(chars.back()))
        chars.pop_back();
    auto dot = chars.rfind(U'.');
    // A name whose only dot comes first counts as a hidden file without an extension, as in
    // candidate_name.
    if (dot == std::u32string::npos || dot == 0)
        return false;
    std::u32string_view extension = std::u32string_view(chars).substr(dot + 1);
    return std::ranges::any_of(
        kBlocked, [&](std::string_view type) { return equals_ignoring_ascii_case(extension, type); });
}

bool reads_as_risky(std::string_view name) {
    // The raw name needs its own check: a zero-width space before ".sh" puts the dot at index 1,
    // so it is risky here, but once that space is removed the dot is at 0 and risky answers false.
    if (risky(name))
        return true;
    std::string shown;
    for (std::size_t at = 0; at < name.size();) {
        const char32_t c = text::next_char(name, at);
        if (!text::draws_nothing(c))
            append_utf8(shown, c);
    }
    return risky(shown);
}

// Judges the name as it would be saved, since cleaning can join up a blocked type: "x.e", a
// right-to-left override and "xe" are saved as "x.exe".
bool openable(std::string_view name) {
    return !reads_as_risky(safe_name(name, "anexo"));
}

namespace {

// Numbered alternatives tried after the name itself.
constexpr int kAlternatives = 999;

FileError os_error(int number) {
    std::error_code code(number, std::system_category());
    return FileError{code, code.message()};
}

// Writes every byte, repeating writes a signal interrupted.
std::expected<void, FileError> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(os_error(errno));
        }
        // A write of no bytes sets no error and makes no progress, so going on could loop forever.
        if (written == 0)
            return std::unexpected(
                FileError{std::make_error_code(std::errc::io_error), "failed to write whole buffer"});
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// `name` itself for 0, else its numbered alternative "stem (n).ext" or "stem (n)". A leading dot is
// a hidden file's name, not an extension; a trailing dot leaves no extension.
std::string candidate_name(std::string_view name, int number) {
    if (number == 0)
        return std::string(name);
    std::string_view stem = name, extension;
    // "a.tar.gz" with 2 gives "a.tar (2).gz", and ".profile" with 1 gives ".profile (1)".
    if (auto dot = name.rfind('.'); dot != std::string_view::npos && dot != 0) {
        stem = name.substr(0, dot);
        extension = name.substr(dot + 1);
    }
    return extension.empty() ? fmt::format("{} ({})", stem, number)
                             : fmt::format("{} ({}).{}", stem, number, extension);
}

FileError names_used_up() {
    return FileError{std::make_error_code(std::errc::file_exists), "nomes esgotados"};
}

std::expected<void, FileError> make_folder(const std::filesystem::path& folder, Access access) {
    std::error_code created;
    if (access == Access::owner_only)
        created = private_files::make_folder(folder);
    else
        std::filesystem::create_directories(folder, created);
    if (created)
        return std::unexpected(FileError{created, created.message()});
    return {};
}

} // namespace

std::expected<std::filesystem::path, FileError>
write_new(const std::filesystem::path& folder, std::string_view name, std::string_view bytes, Access access) {
    if (auto made = make_folder(folder, access); !made)
        return std::unexpected(made.error());
    for (int number = 0; number <= kAlternatives; ++number) {
        std::filesystem::path path = folder / candidate_name(name, number);
        int fd;
        do {
            // O_EXCL makes the check for an existing name and the creation one step, so two
            // writers can't both get the same file.
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                        access == Access::owner_only ? 0600 : 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            // Only a taken name is worth another number; errors such as a full disk or a missing
            // permission are reported at once.
            if (errno == EEXIST)
                continue;
            return std::unexpected(os_error(errno));
        }
        auto written = write_all(fd, bytes);
        // close runs whatever the write gave, but its error counts only after a good write, so the
        // first failure is the one reported.
        if (::close(fd) != 0 && written)
            written = std::unexpected(os_error(errno));
        if (!written)
            return std::unexpected(written.error());
        return path;
    }
    return std::unexpected(names_used_up());
}

std::expected<NewFile, FileError> NewFile::create(const std::filesystem::path& folder, Access access) {
    if (auto made = make_folder(folder, access); !made)
        return std::unexpected(made.error());
    int fd;
    do {
        fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, access == Access::owner_only ? 0600 : 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0)
        return NewFile(folder, fd, {});
    // These errors mean that unnamed files are not supported here; EISDIR comes from kernels that
    // ignore the flag and see a folder opened for writing. Others are real failures.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return std::unexpected(os_error(errno));
    // No unnamed files on this file system: a hidden name that no download is ever saved under.
    std::string pattern = (folder / ".corvella-download-XXXXXX").string();
    // mkostemp replaces the X's in `pattern` itself, so afterwards it holds the real path that
    // NewFile must unlink.
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(os_error(errno));
    return NewFile(folder, fd, pattern);
}

NewFile::NewFile(NewFile&& other) noexcept
    : folder_(std::move(other.folder_)), fd_(std::exchange(other.fd_, -1)),
      temporary_(std::move(other.temporary_)) {
    // A moved-from path has no guaranteed content; clearing it keeps the old object's destructor
    // from unlinking the file the new one owns.
    other.temporary_.clear();
}

// Closing the last descriptor of an unnamed file frees it, while a hidden temporary must be
// unlinked by name. After a successful keep neither branch runs.
NewFile::~NewFile() {
    if (fd_ >= 0)
        ::close(fd_);
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
}

std::expected<void, FileError> NewFile::write(std::string_view bytes) {
    if (fd_ < 0)
        return std::unexpected(os_error(EBADF));
    return write_all(fd_, bytes);
}

std::expected<std::filesystem::path, FileError> NewFile::keep(std::string_view name) {
    if (fd_ < 0)
        return std::unexpected(os_error(EBADF));
    // An unnamed file is linked through its descriptor's entry in /proc, which needs no privilege
    // (linkat's AT_EMPTY_PATH would). A link never replaces an existing name: EEXIST moves on.
    const std::string source =
        temporary_.empty() ? fmt::format("/proc/self/fd/{}", fd_) : temporary_.string();
    for (int number = 0; number <= kAlternatives; ++number) {
        std::filesystem::path path = folder_ / candidate_name(name, number);
        // The /proc entry is a symbolic link, so it must be followed to reach the file itself; the
        // hidden temporary is a plain name and needs no flag. A failed link leaves the descriptor
        // open, so keep can be called again.
        if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, path.c_str(),
                     temporary_.empty() ? AT_SYMLINK_FOLLOW : 0) != 0) {
            if (errno == EEXIST)
                continue;
            return std::unexpected(os_error(errno));
        }
        // Given up before closing, so the destructor can't close the number again after another
        // thread has been handed it.
        const int fd = std::exchange(fd_, -1);
        // On Linux an interrupted close has already released the descriptor, so EINTR does not
        // undo the save.
        if (::close(fd) != 0 && errno != EINTR) {
            // Saved first, because unlink may overwrite errno.
            const int number_closed = errno;
            ::unlink(path.c_str());
            return std::unexpected(os_error(number_closed));
        }
        // The temporary name and the kept one are two links to one file, so removing the first
        // leaves the content in place.
        if (!temporary_.empty()) {
            ::unlink(temporary_.c_str());
            temporary_.clear();
        }
        return path;
    }
    return std::unexpected(names_used_up());
}

void prune(const std::filesystem::path& folder, std::chrono::nanoseconds age,
           std::chrono::system_clock::time_point now) {
    namespace fs = std::filesystem;
    const auto now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    std::int64_t cutoff;
    // A negative age would put the cutoff after `now` and remove fresh files. With `now` at 1000
    // and an age of 300 the cutoff is 700: an entry from 699 goes, one from 700 stays.
    if (age.count() < 0 || __builtin_sub_overflow(now_ns, age.count(), &cutoff))
        return;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            return;
        // lstat: a link is judged and removed as itself, never followed out of the folder.
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0)
            continue;
        const std::int64_t modified =
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
        if (modified >= cutoff)
            continue;
        std::error_code ignored;
        // A sub-folder is judged by its own modification time, which changes when entries are
        // added or removed, not when a file inside is rewritten.
        if (S_ISDIR(info.st_mode))
            fs::remove_all(it->path(), ignored);
        else
            fs::remove(it->path(), ignored);
    }
}

} // namespace corvella::host::local_files
