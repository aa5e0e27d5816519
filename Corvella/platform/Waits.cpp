#include "platform/Waits.h"

#include <QPointer>
#include <algorithm>
#include <limits>

namespace corvella::app {

namespace {

// One pending wait; it deletes itself once it has answered.
class ClockWait : public QObject {
public:
    ClockWait(Clock* clock, TimerSource* timers, qint64 deadline, std::function<void(bool)> done)
        // A child of the clock: a wait never outlives the clock it reads.
        : QObject(clock), clock_(clock), timers_(timers), deadline_(deadline), done_(std::move(done)) {
        connect(clock_, &Clock::jumped, this, &ClockWait::check);
    }
    void arm() {
        const qint64 left = deadline_ - clock_->elapsedMs();
        if (left <= 0) {
            finish(true);
            return;
        }
        QPointer<ClockWait> self(this);
        timer_ = timers_->start(int(std::min<qint64>(left, std::numeric_limits<int>::max())), false, [self] {
            // A timer that does not count suspended time may fire early on the other clock: wait on.
            if (self && self->done_)
                self->arm();
        });
    }
    // After a resume the deadline may already have passed.
    void check() {
        if (done_ && deadline_ - clock_->elapsedMs() <= 0)
            finish(true);
    }
    void finish(bool ok) {
        if (!done_)
            return;
        auto done = std::move(done_);
        done_ = nullptr;
        disconnect(clock_, nullptr, this, nullptr);
        deleteLater();
        done(ok);
    }

private:
    Clock* clock_;
    TimerSource* timers_;
    qint64 deadline_;
    std::function<void(bool)> done_;
    std::unique_ptr<QObject> timer_;
};

} // namespace

Sleep clockSleep(Clock* clock, TimerSource* timers) {
    return [clock, timers](double seconds, CancelHandle token, std::function<void(bool)> done) {
        if (token && token->cancelled()) {
            done(false);
            return;
        }
        TimerSource* source = timers ? timers : &SystemTimers::shared();
        const qint64 deadline = clock->elapsedMs() + qint64(std::max(0.0, seconds) * 1000.0);
        auto* wait = new ClockWait(clock, source, deadline, std::move(done));
        QPointer<ClockWait> guard(wait);
        if (token)
            token->onCancel([guard] {
                if (guard)
                    guard->finish(false);
            });
        if (guard)
            guard->arm();
    };
}

} // namespace corvella::app
