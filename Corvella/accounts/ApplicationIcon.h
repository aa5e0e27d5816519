#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The running application's own icon, drawn at the item's size; `available` is false when the
// application has none, and the welcome view then shows the envelope symbol instead.
namespace corvella::app {

class ApplicationIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool available READ available CONSTANT)
public:
    explicit ApplicationIcon(QQuickItem* parent = nullptr);
    bool available() const;
    void paint(QPainter* painter) override;
};

} // namespace corvella::app
