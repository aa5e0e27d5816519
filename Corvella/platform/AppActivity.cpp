/*
 * Asks Qt for the application's state once the running instance proves to be a GUI one.
 */
#include "platform/AppActivity.h"

#include <QGuiApplication>

namespace corvella::app {

bool GuiAppActivity::isActive() const {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
           QGuiApplication::applicationState() == Qt::ApplicationActive;
}

} // namespace corvella::app
