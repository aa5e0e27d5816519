#pragma once

#include <QString>
#include <expected>

// Where the application keeps its files, by the XDG base directories.
namespace corvella::app::folders {

// CORVELLA_DATA_DIR when set and not empty (unchanged), else $XDG_DATA_HOME/com.corvella.app
// ($HOME/.local/share when XDG_DATA_HOME is unset or not absolute). Fails when no home is known.
std::expected<QString, QString> dataDirectory();
// $XDG_CACHE_HOME/com.corvella.app ($HOME/.cache by default).
std::expected<QString, QString> cacheDirectory();
// $XDG_CONFIG_HOME/com.corvella.app ($HOME/.config by default), where the settings file lives.
std::expected<QString, QString> configDirectory();

// What the application writes names the user's accounts, correspondents and mail: so it is for
// the user alone. Sets the process's umask to 077, before Qt or any library makes a file, so that
// every file is born 0600 and every folder 0700 (a download as well), and takes the group and
// other bits from what an earlier run left in the settings, cache and data folders. Call first
// thing in main().
void keepFilesPrivate();

// The user's XDG download folder (user-dirs.dirs), else $HOME/Downloads.
std::expected<QString, QString> downloadsDirectory();

// Where the program's helpers (corvella-pdf, corvella-llama) are for a program in `applicationDir`:
// <prefix>/libexec/corvella when it is installed as <prefix>/bin/corvella (that folder exists),
// else beside the program, as a build tree has them.
QString helperDirectory(const QString& applicationDir);

} // namespace corvella::app::folders
