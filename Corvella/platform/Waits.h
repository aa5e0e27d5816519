#pragma once

#include "platform/Clock.h"
#include "platform/Timers.h"

#include <functional>
#include <memory>
#include <vector>

// Cancellable waits on the clock that keeps counting while the machine sleeps. A loop that waits
// and then acts holds a CancelToken; cancelling it ends the pending wait at once with `false`, so a
// cancelled loop never acts again. Main thread.
namespace corvella::app {

class CancelToken {
public:
    bool cancelled() const { return cancelled_; }
    void cancel() {
        if (cancelled_)
            return;
        cancelled_ = true;
        auto hooks = std::move(hooks_);
        hooks_.clear();
        for (auto& hook : hooks)
            hook();
    }
    // Runs `hook` when the token is cancelled (at once when it already is).
    void onCancel(std::function<void()> hook) {
        if (cancelled_)
            hook();
        else
            hooks_.push_back(std::move(hook));
    }

private:
    bool cancelled_ = false;
    std::vector<std::function<void()>> hooks_;
};
using CancelHandle = std::shared_ptr<CancelToken>;

// Waits the given seconds, then calls `done(true)`; calls `done(false)` instead as soon as the token
// is cancelled. `done` runs once, on the main thread.
using Sleep = std::function<void(double seconds, CancelHandle token, std::function<void(bool)> done)>;

// The application's wait: a timer from `timers`, checked against the clock's suspend-counting
// elapsed time when it fires and whenever the clock jumps (a resume), so that time spent asleep
// counts towards the wait.
Sleep clockSleep(Clock* clock, TimerSource* timers);

} // namespace corvella::app
