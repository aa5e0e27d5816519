/*
 * Turns a symbol name into a qrc address, after checking that the SVG is bundled.
 */
#include "components/Symbols.h"

#include <QFile>

namespace corvella::app {

QString Symbols::source(const QString& name) {
    const QString path = QStringLiteral(":/Corvella/symbols/") + name + QStringLiteral(".svg");
    // QFile knows resources as ":/...", QML as "qrc:/...", so the prefix is added after the check.
    return QFile::exists(path) ? QStringLiteral("qrc") + path : QString();
}

} // namespace corvella::app
