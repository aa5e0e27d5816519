/*
 * Hands out timers as handles whose destruction stops them: Qt's own timers, or entries that fire
 * when a clock is moved by hand. ManualTimers holds a weak pointer to each handle, and the clock's
 * jumped signal runs fireDue, which takes due entries earliest first.
 */
#include "platform/Timers.h"

#include <algorithm>

namespace corvella::app {

std::unique_ptr<QObject> SystemTimers::start(int intervalMs, bool repeating, std::function<void()> fire) {
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(intervalMs);
    timer->setSingleShot(!repeating);
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), std::move(fire));
    timer->start();
    return timer;
}

SystemTimers& SystemTimers::shared() {
    static SystemTimers timers;
    return timers;
}

ManualTimers::ManualTimers(ManualClock* clock, QObject* parent) : QObject(parent), clock_(clock) {
    connect(clock_, &Clock::jumped, this, &ManualTimers::fireDue);
}

std::unique_ptr<QObject> ManualTimers::start(int intervalMs, bool repeating, std::function<void()> fire) {
    auto handle = std::make_unique<QObject>();
    // An interval of 0 is kept as 1, since a repeating entry whose due time never advanced would
    // keep fireDue looping.
    entries_.push_back({handle.get(), clock_->elapsedMs() + intervalMs, std::max(intervalMs, 1), repeating,
                        std::make_shared<std::function<void()>>(std::move(fire))});
    return handle;
}

int ManualTimers::running() const {
    return int(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.handle.isNull(); }));
}

void ManualTimers::fireDue() {
    const qint64 now = clock_->elapsedMs();
    for (;;) {
        // Repeated each round, because the last callback may have destroyed handles.
        std::erase_if(entries_, [](const Entry& e) { return e.handle.isNull(); });
        auto next = std::min_element(entries_.begin(), entries_.end(),
                                     [](const Entry& a, const Entry& b) { return a.due < b.due; });
        if (next == entries_.end() || next->due > now)
            return;
        // The shared copy keeps the callback alive if it starts timers and so reallocates
        // entries_.
        auto fire = next->fire;
        if (next->repeating)
            next->due += next->interval;
        else
            next->handle.clear(); // fired once: gone, whatever its owner does with the handle
        (*fire)();
    }
}

} // namespace corvella::app
