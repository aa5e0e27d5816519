/*
 * Runs delayed work in two ways: with one single-shot QTimer per delay, or when a manual clock
 * jumps. Both hand out rising ids, forget an entry before its work runs, and skip the work if its
 * context has been destroyed.
 */
#include "platform/DelayTimers.h"

#include <algorithm>

namespace corvella::app {

DelayTimers::Id SystemDelayTimers::start(qint64 ms, QObject* context, std::function<void()> work) {
    const Id id = next_++;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QPointer<QObject> guard(context);
    connect(timer, &QTimer::timeout, this, [this, id, timer, guard, work = std::move(work)] {
        // Forgotten first, so work that cancels its own id finds nothing. The timer is deleted
        // later because this code runs inside its signal.
        running_.erase(id);
        timer->deleteLater();
        if (guard)
            work();
    });
    running_[id] = timer;
    timer->start(int(std::max<qint64>(0, ms)));
    return id;
}

void SystemDelayTimers::cancel(Id id) {
    const auto it = running_.find(id);
    if (it == running_.end())
        return;
    if (QTimer* timer = it->second) {
        timer->stop();
        timer->deleteLater();
    }
    running_.erase(it);
}

ManualDelayTimers::ManualDelayTimers(ManualClock& clock, QObject* parent) : DelayTimers(parent), clock_(clock) {
    connect(&clock_, &Clock::jumped, this, &ManualDelayTimers::fireDue);
}

DelayTimers::Id ManualDelayTimers::start(qint64 ms, QObject* context, std::function<void()> work) {
    const Id id = next_++;
    pending_[id] = {clock_.elapsedMs() + ms, context, std::move(work)};
    return id;
}

void ManualDelayTimers::cancel(Id id) {
    pending_.erase(id);
}

void ManualDelayTimers::fireDue() {
    // In the order they were started; work may start or cancel others meanwhile.
    for (;;) {
        // The map is ordered by id, so with delays of 200 and 100 ms and a jump of 300, the one
        // started first runs first. The search begins afresh each round because work can change
        // the map; a zero delay started by work fires in this same pass.
        auto it = std::find_if(pending_.begin(), pending_.end(),
                               [&](const auto& entry) { return entry.second.due <= clock_.elapsedMs(); });
        if (it == pending_.end())
            return;
        Pending due = std::move(it->second);
        pending_.erase(it);
        if (due.context)
            due.work();
    }
}

} // namespace corvella::app
