/*
 * Works out where the keyboard focus ring of one window goes. The event filter records whether a
 * key or a pointer was pressed last, update() derives the ringed item and its rectangle from that
 * and the window's focus, and changed() tells of a different outcome. While a ring shows, a timer
 * repeats update(), because an item that moves or scrolls sends no signal here.
 */
#include "components/FocusRing.h"

#include <QEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <cmath>

namespace corvella::app {

namespace {

constexpr qreal ringWidth = 2;

// An item's opacity() leaves out its parents', so the whole chain is walked: one ancestor at 0
// hides the item.
bool shownOnScreen(const QQuickItem* item) {
    for (const QQuickItem* i = item; i; i = i->parentItem())
        if (!i->isVisible() || i->opacity() <= 0)
            return false;
    return true;
}

} // namespace

FocusRingTracker::FocusRingTracker(QObject* parent) : QObject(parent) {
    follow_.setInterval(150);
    connect(&follow_, &QTimer::timeout, this, &FocusRingTracker::update);
}

FocusRingTracker::~FocusRingTracker() {
    if (window_)
        window_->removeEventFilter(this);
}

void FocusRingTracker::setWindow(QQuickWindow* window) {
    if (window_ == window)
        return;
    if (window_) {
        // Without this the former window's keys and focus changes would still reach the tracker.
        window_->removeEventFilter(this);
        disconnect(window_, nullptr, this, nullptr);
    }
    window_ = window;
    if (window_) {
        window_->installEventFilter(this);
        connect(window_, &QQuickWindow::activeFocusItemChanged, this, &FocusRingTracker::update);
    }
    Q_EMIT windowChanged();
    update();
}

QQuickItem* FocusRingTracker::ringedItem(QQuickItem* focus, const QQuickWindow* window) {
    if (!focus || !window || focus == window->contentItem())
        return nullptr;
    // A list that holds the focus moves its current row with the arrows: the row is what is focused.
    if (QQuickItem* current = focus->property("currentItem").value<QQuickItem*>())
        focus = current;
    if (!shownOnScreen(focus) || focus->width() < 1 || focus->height() < 1)
        return nullptr;
    const QRectF whole(QPointF(0, 0), window->size());
    // An item that covers the whole window gets no ring, since the ring would only trace the
    // window's edge.
    if (focus->mapRectToScene(focus->boundingRect()).contains(whole))
        return nullptr;
    return focus;
}

QRectF FocusRingTracker::ringRect(const QRectF& itemInScene, const QRectF& bounds) {
    // An item at 0,0 of 100 by 20 grows to -2,-2 to 102,22, and the cut to the window leaves 0,0
    // to 102,22.
    const QRectF grown = itemInScene.adjusted(-ringWidth, -ringWidth, ringWidth, ringWidth);
    const QRectF cut = grown.intersected(bounds);
    if (cut.isEmpty())
        return {};
    // The edges are rounded, not the size: 10.4 to 20.6 becomes 10 to 21, a width of 11.
    const qreal left = std::round(cut.left()), top = std::round(cut.top());
    return QRectF(left, top, std::round(cut.right()) - left, std::round(cut.bottom()) - top);
}

bool FocusRingTracker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (!keyboardLeads_) {
                keyboardLeads_ = true;
                // The key moves the focus as it is delivered: the ring follows after it.
                QTimer::singleShot(0, this, &FocusRingTracker::update);
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::TouchBegin:
            if (keyboardLeads_) {
                keyboardLeads_ = false;
                QTimer::singleShot(0, this, &FocusRingTracker::update);
            }
            break;
        default:
            break;
        }
    }
    // False lets the event go on to the window; the filter only watches.
    return false;
}

void FocusRingTracker::update() {
    QQuickItem* item = keyboardLeads_ && window_ ? ringedItem(window_->activeFocusItem(), window_) : nullptr;
    QRectF rect;
    if (item)
        rect = ringRect(item->mapRectToScene(item->boundingRect()), QRectF(QPointF(0, 0), window_->size()));
    const bool shown = item && !rect.isEmpty();
    if (shown)
        follow_.start();
    else
        follow_.stop();
    // The item is compared too, as another one may have the same rectangle.
    if (shown == shown_ && rect == rect_ && item == item_)
        return;
    shown_ = shown;
    rect_ = rect;
    item_ = item;
    Q_EMIT changed();
}

} // namespace corvella::app
