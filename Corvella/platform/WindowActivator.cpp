/*
 * Tracks the last focused window and raises a visible main window or, failing that, the tracked
 * one if it still exists and is visible.
 */
#include "platform/WindowActivator.h"

#include <QGuiApplication>

namespace corvella::app {

QtWindowActivator::QtWindowActivator(QObject* parent) : QObject(parent) {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::focusWindowChanged, this, [this](QWindow* w) {
            // Focus becomes null when the application loses it; skipping null keeps the earlier
            // window.
            if (w)
                lastActive_ = w;
        });
}

bool QtWindowActivator::raiseMainWindow() {
    // Without a GUI application there are no windows to ask for.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        if (w->isVisible() && w->objectName().startsWith(QLatin1String("main"))) {
            w->raise();
            w->requestActivate();
            return true;
        }
    }
    if (lastActive_ && lastActive_->isVisible()) {
        lastActive_->raise();
        lastActive_->requestActivate();
        return true;
    }
    return false;
}

} // namespace corvella::app
