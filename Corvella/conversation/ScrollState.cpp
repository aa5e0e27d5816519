/*
 * Turns ids, waits and user scrolling into scrollTo requests, sent by anchor() and again by
 * contentSizeChanged() while an anchor holds. The opening and focus waits share one single-shot
 * timer, and check() compares their deadlines with the elapsed time, so it can run on the timer or
 * on a clock jump. Until shown(), the setters only store ids and signal the change. A user scroll
 * cancels the opening placement, but a focus request or a new reply still moves the column.
 */
#include "conversation/ScrollState.h"

#include "model/AppModel.h"
#include "platform/Clock.h"

#include <QDateTime>

namespace corvella::app {

ScrollState::ScrollState(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &ScrollState::check);
}

void ScrollState::setClock(Clock* clock) {
    if (clock_)
        disconnect(clock_, nullptr, this, nullptr);
    clock_ = clock;
    if (clock_)
        connect(clock_, &Clock::jumped, this, &ScrollState::check);
}

void ScrollState::useClockOf(QObject* appModel) {
    if (auto* model = qobject_cast<AppModel*>(appModel))
        setClock(model->platform().clock);
}

qint64 ScrollState::elapsed() const {
    return clock_ ? clock_->elapsedMs() : QDateTime::currentMSecsSinceEpoch();
}

void ScrollState::setLatestMessageId(const QString& id) {
    if (id == latest_)
        return;
    latest_ = id; // a later newest message never restarts the opening placement
    Q_EMIT changed();
}

void ScrollState::setOutgoingMessageId(const QString& id) {
    if (id == outgoing_)
        return;
    outgoing_ = id;
    Q_EMIT changed();
    // The value present when the view is shown does not move it; a later one does, unless a focus
    // request is pending.
    if (!isShown_ || !focus_.isEmpty() || id.isEmpty())
        return;
    anchor(id, true);
}

void ScrollState::setFocusMessage(const QString& id) {
    // A repeated id does not restart its wait. check() empties focus_ after serving it, so the
    // same message can be requested again later.
    if (id == focus_)
        return;
    focus_ = id;
    Q_EMIT focusMessageChanged();
    if (isShown_)
        restartFocusWait();
}

void ScrollState::shown() {
    if (isShown_)
        return;
    isShown_ = true;
    startOpening();
}

void ScrollState::conversationChanged(const QString& latest, const QString& outgoing) {
    // Both ids are the new conversation's own: neither is a reply that has just shown up.
    latest_ = latest;
    // Written straight to the field: setOutgoingMessageId() would glide to a non-empty id while
    // the view is shown.
    outgoing_ = outgoing;
    userScrolled_ = false;
    anchored_.reset();
    // startOpening() leaves opening_ alone when a focus request is pending or there is no newest
    // message, so a wait for the previous conversation would survive without this reset.
    opening_.reset();
    if (isShown_)
        startOpening();
    Q_EMIT changed();
}

void ScrollState::startOpening() {
    if (focus_.isEmpty() && !latest_.isEmpty())
        opening_ = Wait{elapsed() + waitMs, latest_};
    restartFocusWait();
}

void ScrollState::restartFocusWait() {
    focusWait_.reset();
    if (!focus_.isEmpty())
        focusWait_ = Wait{elapsed() + waitMs, focus_};
    timer_.start(int(waitMs));
}

void ScrollState::userScrollStarted() {
    // Read before the fields change, so a continuing scroll signals only once.
    const bool change = !userScrolled_ || anchored_;
    userScrolled_ = true;
    anchored_.reset();
    if (change)
        Q_EMIT changed();
}

void ScrollState::contentSizeChanged() {
    if (anchored_)
        Q_EMIT scrollTo(*anchored_, false);
}

void ScrollState::anchor(const QString& id, bool animated) {
    anchored_ = id;
    Q_EMIT changed();
    Q_EMIT scrollTo(id, animated);
}

void ScrollState::check() {
    const qint64 now = elapsed();
    if (opening_ && now >= opening_->deadline) {
        const QString id = opening_->value;
        opening_.reset();
        // Tested before the focus wait is served, while focus_ is still set. If both are due at
        // once, the request wins and the opening placement is dropped.
        if (!userScrolled_ && focus_.isEmpty())
            anchor(id, false);
    }
    if (focusWait_ && now >= focusWait_->deadline) {
        const QString request = focusWait_->value;
        focusWait_.reset();
        if (focus_ == request) {
            anchor(request, true);
            setFocusMessage(QString()); // serves the request; the restart finds none
        }
    }
    // The timer may fire before the clock reaches a deadline: with 150 due and 148 elapsed, it is
    // armed again for 2 ms. A timer already running is left alone.
    if ((opening_ || focusWait_) && !timer_.isActive()) {
        const qint64 next = std::min(opening_ ? opening_->deadline : LLONG_MAX,
                                     focusWait_ ? focusWait_->deadline : LLONG_MAX);
        timer_.start(int(std::max<qint64>(1, next - now)));
    }
}

} // namespace corvella::app
