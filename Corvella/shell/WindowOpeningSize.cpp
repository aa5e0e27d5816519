/*
 * Chooses a main window's geometry when it opens and remembers where the user leaves it. follow()
 * restores the saved rectangle through keptFrame() and marks the window with a property; apply()
 * skips a marked window and otherwise shrinks it through openingFrame(). A restored size therefore
 * survives only if follow() runs before apply(). The two rectangle functions touch no window or
 * settings.
 */
#include "shell/WindowOpeningSize.h"

#include "model/AppModel.h"
#include "platform/UserDefaults.h"
#include "shell/ModelTypes.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace corvella::app {

namespace {
constexpr const char* sizedMarker = "corvellaOpeningSized";
} // namespace

QRect openingFrame(const QRect& frame, int chrome, const QRect& visible, int minimumHeight) {
    const int height =
        std::min(std::max(visible.height() - 80, 0), std::max(chrome, 0) + WindowOpeningSize::contentHeight);
    // With a free height of 1000, chrome of 40 and a minimum of 500, the target is min(920, 800) =
    // 800. Frames already that low are returned as they are, so this step only ever shrinks.
    const int target = std::max(height, minimumHeight);
    if (frame.height() <= target)
        return frame;
    // Worked with y growing upwards (bottom edges), as the margins are stated, then turned back.
    const int visBottom = -(visible.y() + visible.height());
    const int visTop = -visible.y();
    const double centre = -(frame.y() + frame.height() / 2.0);
    // For a free area from y 0 to 1000 and a frame at y 100, height 900, shrunk to 800: the centre
    // is -550, the wanted bottom -950, the limits -960 and -840, so the new top is 150. In an area
    // too short for both margins the upper limit becomes the lower one, which pins the bottom
    // edge.
    const double bottom = std::min<double>(std::max(visBottom + 40, visTop - 40 - target),
                                           std::max(centre - target / 2.0, double(visBottom + 40)));
    const int top = int(std::lround(-(bottom + target)));
    return QRect(frame.x(), top, frame.width(), target);
}

std::optional<QRect> keptFrame(const QRect& saved, const QList<QRect>& screens, const QSize& minimum) {
    if (saved.isEmpty())
        return std::nullopt;
    const QRect* best = nullptr;
    qint64 bestArea = 0;
    for (const QRect& screen : screens) {
        const QRect shared = saved.intersected(screen);
        const qint64 area = qint64(shared.width()) * shared.height();
        // The strict comparison keeps the earlier screen when two share equal areas.
        if (shared.width() >= 100 && shared.height() >= 40 && area > bestArea) {
            best = &screen;
            bestArea = area;
        }
    }
    if (!best)
        return std::nullopt;
    const QRect& screen = *best;
    const int width = std::max(std::min(saved.width(), screen.width()), minimum.width());
    const int height = std::max(std::min(saved.height(), screen.height()), minimum.height());
    // QRect::right() is x + width - 1, hence the + 1. On a 1920 wide screen at x 0, a window 800
    // wide saved at 1500 moves to 1120. The outer max keeps the left edge on the screen when the
    // minimum width exceeds it.
    const int x = std::max(std::min(saved.x(), screen.right() + 1 - width), screen.x());
    const int y = std::max(std::min(saved.y(), screen.bottom() + 1 - height), screen.y());
    return QRect(x, y, width, height);
}

void WindowOpeningSize::follow(QWindow* window) {
    AppModel* model = AppModelType::instance();
    UserDefaults* defaults = model ? model->platform().defaults : nullptr;
    if (!window || !defaults)
        return;
    QList<QRect> screens;
    for (QScreen* screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    // A value that is not a rectangle converts to an empty one, for which keptFrame() gives none.
    const QRect saved = defaults->value(QString::fromLatin1(frameKey)).toRect();
    if (const auto frame = keptFrame(saved, screens, window->minimumSize())) {
        // A kept size is the user's own choice: the opening size leaves it alone.
        window->setProperty(sizedMarker, true);
        window->setGeometry(*frame);
    }
    // A drag moves the window many times a second: the place is written once it has rested.
    auto* rest = new QTimer(window);
    rest->setSingleShot(true);
    rest->setInterval(400);
    QPointer<QWindow> watched(window);
    QPointer<AppModel> owner(model);
    QObject::connect(rest, &QTimer::timeout, window, [watched, owner] {
        // Full-screen, minimized and maximized geometry is not stored, so the last normal place
        // stays in the settings.
        if (!watched || !owner || !owner->platform().defaults || !watched->isVisible() ||
            watched->windowStates() & (Qt::WindowFullScreen | Qt::WindowMinimized | Qt::WindowMaximized))
            return;
        owner->platform().defaults->setValue(QString::fromLatin1(frameKey), watched->geometry());
    });
    for (auto signal :
         {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
        QObject::connect(window, signal, rest, qOverload<>(&QTimer::start));
}

void WindowOpeningSize::apply(QWindow* window) {
    if (!window || !window->screen())
        return;
    if (window->property(sizedMarker).toBool())
        return;
    // Marked before the full-screen test, so a window first seen full screen is not resized by a
    // later call either.
    window->setProperty(sizedMarker, true);
    if (window->windowStates() & Qt::WindowFullScreen)
        return;
    const QMargins m = window->frameMargins();
    const QRect frame = window->frameGeometry();
    const int minimum = window->minimumHeight() + m.top() + m.bottom();
    const QRect next =
        openingFrame(frame, m.top() + m.bottom(), window->screen()->availableGeometry(), minimum);
    // setGeometry() takes the area inside the frame, so the margins counted in above come off
    // again.
    if (next != frame)
        window->setGeometry(next.marginsRemoved(m));
}

} // namespace corvella::app
