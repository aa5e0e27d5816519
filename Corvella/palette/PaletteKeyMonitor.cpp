#include "palette/PaletteKeyMonitor.h"

#include "palette/PaletteModel.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace corvella::app {

PaletteKeyMonitor::PaletteKeyMonitor(QObject* parent) : QObject(parent) {}

PaletteKeyMonitor::~PaletteKeyMonitor() {
    setActive(false);
}

void PaletteKeyMonitor::setPalette(PaletteModel* palette) {
    if (palette_ == palette)
        return;
    palette_ = palette;
    Q_EMIT changed();
}

void PaletteKeyMonitor::setActive(bool active) {
    if (active_ == active)
        return;
    active_ = active;
    if (auto* app = QCoreApplication::instance()) {
        if (active)
            app->installEventFilter(this);
        else
            app->removeEventFilter(this);
    }
    Q_EMIT changed();
}

namespace {
bool paletteKey(int key) {
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Return || key == Qt::Key_Enter ||
           key == Qt::Key_Escape;
}
} // namespace

bool PaletteKeyMonitor::eventFilter(QObject* watched, QEvent* event) {
    if (!palette_)
        return QObject::eventFilter(watched, event);
    // A window shortcut on one of these keys (Escape, Return) must not take it first: accepting the
    // override makes Qt deliver the key press instead.
    if (event->type() == QEvent::ShortcutOverride && paletteKey(static_cast<QKeyEvent*>(event)->key())) {
        event->accept();
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    // The same key press reaches the application's filter once per receiver it is delivered to
    // (the window, then the focused item): only the window's delivery is taken, once.
    if (!watched->isWindowType())
        return QObject::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (!paletteKey(key))
        return QObject::eventFilter(watched, event);
    return palette_->handleKey(key);
}

} // namespace corvella::app
