#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QtQml/qqmlregistration.h>
#include <optional>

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

// Where a main window reopens: the frame it had when last moved or resized, kept when a 100 by 40
// part of it still lies on one of the screens (their free areas); then made no larger than that
// screen's area, no smaller than `minimum`, and moved wholly onto it. None for a frame with no such
// part (a screen since unplugged) or an empty one: the window then opens at its own size.
std::optional<QRect> keptFrame(const QRect& saved, const QList<QRect>& screens, const QSize& minimum);

class WindowOpeningSize : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // Sizes the window unless it was sized before, is on no screen, or is full screen.
    Q_INVOKABLE static void apply(QWindow* window);
    // Puts the window at the place and size the last main window had (keptFrame), which it is then
    // not resized from, and keeps each later move or resize in the settings for the next start.
    Q_INVOKABLE static void follow(QWindow* window);
    static constexpr const char* frameKey = "mainWindowFrame";
    static constexpr int contentHeight = 760;
};

} // namespace corvella::app
