/*
 * Paints the icon that the application carries as its window icon, read afresh at each call;
 * without one, painting leaves the item blank.
 */
#include "accounts/ApplicationIcon.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>

namespace corvella::app {

ApplicationIcon::ApplicationIcon(QQuickItem* parent) : QQuickPaintedItem(parent) {}

bool ApplicationIcon::available() const {
    return !QGuiApplication::windowIcon().isNull();
}

void ApplicationIcon::paint(QPainter* painter) {
    const QIcon icon = QGuiApplication::windowIcon();
    if (!icon.isNull())
        icon.paint(painter, boundingRect().toRect());
}

} // namespace corvella::app
