/*
 * Filters the events of the window that holds the target and reports vertical wheel turns over it.
 * A new target and a move of the target to another window both go through watch, which keeps the
 * filter on one window at a time.
 */
#include "components/WheelCatcher.h"

#include <QQuickWindow>
#include <QWheelEvent>

namespace corvella::app {

void WheelCatcher::setTarget(QQuickItem* target) {
    if (target_ == target)
        return;
    // Without this, a later move of the old item would shift the filter to that item's window.
    if (target_)
        disconnect(target_, nullptr, this, nullptr);
    target_ = target;
    watch(target ? target->window() : nullptr);
    if (target)
        connect(target, &QQuickItem::windowChanged, this, &WheelCatcher::watch);
    Q_EMIT targetChanged();
}

void WheelCatcher::watch(QQuickWindow* window) {
    if (window_ == window)
        return;
    if (window_)
        window_->removeEventFilter(this);
    window_ = window;
    // Filters installed last run first: this one runs before the overlay's.
    if (window)
        window->installEventFilter(this);
}

bool WheelCatcher::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_ || event->type() != QEvent::Wheel || !target_ || !target_->isVisible() ||
        !target_->isEnabled())
        return false;
    const auto* wheel = static_cast<QWheelEvent*>(event);
    if (!target_->contains(target_->mapFromScene(wheel->position())))
        return false;
    // A purely horizontal turn emits nothing but is still consumed below.
    if (const int turn = wheel->angleDelta().y(); turn != 0)
        Q_EMIT turned(turn);
    return true;
}

} // namespace corvella::app
