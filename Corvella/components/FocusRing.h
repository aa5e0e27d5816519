#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;
class QQuickWindow;

// Where a window's keyboard focus stands, for the one ring that draws it (FocusRing.qml): every
// control that takes the focus, in every feature, its sheets and menus too, shows it the same way,
// so no control has to remember to draw its own.
//
// The ring shows while the keyboard leads (since the last key press) and goes at a mouse press, as
// a click already shows where the person is. It stands around the focused item, or around the
// current row of a focused list; never around an item that covers the whole window (a view holding
// the focus for its children tells nothing) or one that is not shown.
namespace corvella::app {

class FocusRingTracker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    // In the window's coordinates, on whole pixels, kept inside the window.
    Q_PROPERTY(QRectF rect READ rect NOTIFY changed)
    // The item the ring stands around (for tests and the walks' probes).
    Q_PROPERTY(QQuickItem* item READ item NOTIFY changed)
public:
    explicit FocusRingTracker(QObject* parent = nullptr);
    ~FocusRingTracker() override;

    QQuickWindow* window() const { return window_; }
    void setWindow(QQuickWindow* window);
    bool shown() const { return shown_; }
    QRectF rect() const { return rect_; }
    QQuickItem* item() const { return item_; }

    // The item that wears the ring when `focus` has the window's focus, or none.
    static QQuickItem* ringedItem(QQuickItem* focus, const QQuickWindow* window);
    // The ring's rectangle around `item`: its scene rectangle grown by the ring's width, on whole
    // pixels and cut to the window's `bounds`.
    static QRectF ringRect(const QRectF& itemInScene, const QRectF& bounds);

signals:
    void windowChanged();
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update();

    QPointer<QQuickWindow> window_;
    QPointer<QQuickItem> item_;
    bool keyboardLeads_ = false;
    bool shown_ = false;
    QRectF rect_;
    // Items move without the focus moving (a list scrolls, a sheet slides in): while the ring
    // shows, its place is read again a few times a second; a place that did not change draws nothing.
    QTimer follow_;
};

} // namespace corvella::app
