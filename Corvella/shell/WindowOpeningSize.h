#pragma once

#include <QObject>
#include <QRect>
#include <QtQml/qqmlregistration.h>

class QWindow;

// The size a main window opens at: never taller than the screen's free area minus 80, nor than
// 760 plus the window's chrome, nor shorter than its minimum height; it keeps its vertical centre as
// far as margins of 40 above and below allow (the bottom margin wins). Applied once per window, the
// first time it is shown on a screen; later sizes chosen by the user are left alone. Qt's y grows
// downwards.
namespace corvella::app {

// `frame` includes the frame margins; `chrome` is their height. Returns the new frame (equal to
// `frame` when nothing changes).
QRect openingFrame(const QRect& frame, int chrome, const QRect& visible, int minimumHeight);

class WindowOpeningSize : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // Sizes the window unless it was sized before, is on no screen, or is full screen.
    Q_INVOKABLE static void apply(QWindow* window);
    static constexpr int contentHeight = 760;
};

} // namespace corvella::app
