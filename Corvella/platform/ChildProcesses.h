#pragma once

#include <QString>
#include <QStringList>

// What a program started by the application receives. A library may open a descriptor without
// close-on-exec (libcurl's wake-up pair, a plug-in), and one such descriptor is enough to hand the
// live mail connection or the database to whatever the desktop opens a file with. So every road
// that starts a program closes, in the child, everything but its standard channels.
namespace corvella::app::children {

// Starts `program` (searched on PATH) with `arguments` and does not wait for it: its standard
// channels on /dev/null, no other descriptor, a session of its own, reaped by a thread of its own
// when it ends. False when it cannot be started.
bool launchDetached(const QString& program, const QStringList& arguments);

// For a child between fork and exec (QProcess's child modifier): every descriptor from 3 up becomes
// close-on-exec, so that the program starts with its standard channels alone. Async-signal-safe.
void keepOnlyStandardChannels() noexcept;

} // namespace corvella::app::children
