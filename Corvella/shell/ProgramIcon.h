#pragma once

#include <QIcon>
#include <QString>

// The program's own icon: the window's, the welcome's and, installed beside the desktop entry by
// scripts/run under the name `programIconName`, the launcher's.
namespace corvella::app {

inline constexpr auto programIconName = "corvella";
QString programIconPath();
QIcon programIcon();

} // namespace corvella::app
