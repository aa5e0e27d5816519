#include "shell/WindowOpeningSize.h"

#include <QScreen>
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
    const int target = std::max(height, minimumHeight);
    if (frame.height() <= target)
        return frame;
    // Worked with y growing upwards (bottom edges), as the margins are stated, then turned back.
    const int visBottom = -(visible.y() + visible.height());
    const int visTop = -visible.y();
    const double centre = -(frame.y() + frame.height() / 2.0);
    const double bottom = std::min<double>(std::max(visBottom + 40, visTop - 40 - target),
                                           std::max(centre - target / 2.0, double(visBottom + 40)));
    const int top = int(std::lround(-(bottom + target)));
    return QRect(frame.x(), top, frame.width(), target);
}

void WindowOpeningSize::apply(QWindow* window) {
    if (!window || !window->screen())
        return;
    if (window->property(sizedMarker).toBool())
        return;
    window->setProperty(sizedMarker, true);
    if (window->windowStates() & Qt::WindowFullScreen)
        return;
    const QMargins m = window->frameMargins();
    const QRect frame = window->frameGeometry();
    const int minimum = window->minimumHeight() + m.top() + m.bottom();
    const QRect next =
        openingFrame(frame, m.top() + m.bottom(), window->screen()->availableGeometry(), minimum);
    if (next != frame)
        window->setGeometry(next.marginsRemoved(m));
}

} // namespace corvella::app
