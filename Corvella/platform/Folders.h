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
// The user's XDG download folder (user-dirs.dirs), else $HOME/Downloads.
std::expected<QString, QString> downloadsDirectory();

} // namespace corvella::app::folders
