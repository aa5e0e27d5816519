/*
 * Builds the program's icon from the SVG at one resource path.
 */
#include "shell/ProgramIcon.h"

namespace corvella::app {

QString programIconPath() {
    return QStringLiteral(":/Corvella/corvella.svg");
}

QIcon programIcon() {
    return QIcon(programIconPath());
}

} // namespace corvella::app
