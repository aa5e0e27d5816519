#pragma once

// One folder for the QML engine's compiled documents through the whole of a test program.

#include <QTemporaryDir>
#include <QtGlobal>

namespace corvella::app::test {

// Each case points XDG_CACHE_HOME at a folder of its own, so that what the program caches stays the
// case's; the QML engine keeps the documents it compiles under that folder too, and where the views
// are not compiled ahead of time (the sanitizer build) every case's new engine compiled every view
// again. Their compilations are kept here instead, for the program's cases; Qt's own checks (its
// version, each document's source) decide what is reused.
inline void shareQmlCompilations() {
    static QTemporaryDir folder; // removed as the program ends
    if (folder.isValid() && qEnvironmentVariableIsEmpty("QML_DISK_CACHE_PATH"))
        qputenv("QML_DISK_CACHE_PATH", folder.path().toUtf8());
}

} // namespace corvella::app::test
