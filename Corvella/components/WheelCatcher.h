#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqml.h>

namespace corvella::app {

// The mouse wheel over an item, taken at its window before Qt Quick delivers it. Qt 6.4's overlay
// eats a wheel event over a popup opened from inside a modal sheet (the sheet counts as in the way),
// so a wheel handler inside such a popup never sees the wheel: the catcher reads it first.
class WheelCatcher : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)
public:
    using QObject::QObject;
    QQuickItem* target() const { return target_; }
    void setTarget(QQuickItem* target);

Q_SIGNALS:
    void targetChanged();
    // Each vertical turn over the visible, enabled target, in eighths of a degree (120 a notch).
    void turned(int angleDelta);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QQuickWindow* window);

    QPointer<QQuickItem> target_;
    QPointer<QQuickWindow> window_;
};

} // namespace corvella::app
