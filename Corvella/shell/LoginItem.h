#pragma once

#include <QString>

// Opening at login: an XDG autostart entry that starts Corvella with --login-item, so the launch
// knows to keep its window closed.
namespace corvella::app {

// $XDG_CONFIG_HOME/autostart/corvella.desktop (~/.config when unset).
QString autostartEntryPath();
// Writes or removes the entry; answers whether it is there afterwards. `program` is the path the
// entry starts.
bool setOpenAtLogin(bool open, const QString& program);

} // namespace corvella::app
