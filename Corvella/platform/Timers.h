#pragma once

#include "platform/Clock.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

// Repeating and one-shot timers on the main thread, injected like the clock: the application runs
// them on Qt's timers, tests on a ManualClock that they move by hand, so that a poll every 0.6 s or
// a wait of 0.7 s is tested without sleeping.
namespace corvella::app {

class TimerSource {
public:
    virtual ~TimerSource() = default;
    // Calls `fire` after `intervalMs`, again every `intervalMs` when `repeating`, until the answered
    // handle is destroyed (destroying it from inside `fire` is allowed).
    virtual std::unique_ptr<QObject> start(int intervalMs, bool repeating, std::function<void()> fire) = 0;
};

// Qt's timers; holds no state, so one instance serves the whole application.
class SystemTimers : public TimerSource {
public:
    std::unique_ptr<QObject> start(int intervalMs, bool repeating, std::function<void()> fire) override;
    static SystemTimers& shared();
};

// Timers that fire when the clock is moved past their time: a move of 2 s fires a 0.6 s repeating
// timer three times, in order with the other timers due in that move.
class ManualTimers : public QObject, public TimerSource {
    Q_OBJECT
public:
    explicit ManualTimers(ManualClock* clock, QObject* parent = nullptr);
    std::unique_ptr<QObject> start(int intervalMs, bool repeating, std::function<void()> fire) override;
    // How many timers are running.
    int running() const;

private:
    struct Entry {
        QPointer<QObject> handle;
        qint64 due = 0;
        int interval = 0;
        bool repeating = false;
        std::shared_ptr<std::function<void()>> fire;
    };
    void fireDue();
    ManualClock* clock_;
    std::vector<Entry> entries_;
};

} // namespace corvella::app
