#pragma once

#include "platform/Clock.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <map>

// Delays measured on the elapsed clock: short waits such as the pause before a draft is saved.
// One source serves the whole application; tests drive theirs with a ManualClock and never sleep.
namespace corvella::app {

class DelayTimers : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    using Id = quint64;
    // Runs `work` on the main thread after `ms` milliseconds, unless cancelled first or the context
    // is gone by then.
    virtual Id start(qint64 ms, QObject* context, std::function<void()> work) = 0;
    // Cancelling an id that already fired, or was cancelled, does nothing.
    virtual void cancel(Id id) = 0;
};

class SystemDelayTimers : public DelayTimers {
    Q_OBJECT
public:
    using DelayTimers::DelayTimers;
    Id start(qint64 ms, QObject* context, std::function<void()> work) override;
    void cancel(Id id) override;

private:
    Id next_ = 1;
    std::map<Id, QPointer<QTimer>> running_;
};

// Fires what is due whenever the manual clock moves.
class ManualDelayTimers : public DelayTimers {
    Q_OBJECT
public:
    explicit ManualDelayTimers(ManualClock& clock, QObject* parent = nullptr);
    Id start(qint64 ms, QObject* context, std::function<void()> work) override;
    void cancel(Id id) override;
    int pending() const { return int(pending_.size()); }

private:
    struct Pending {
        qint64 due;
        QPointer<QObject> context;
        std::function<void()> work;
    };
    void fireDue();
    ManualClock& clock_;
    Id next_ = 1;
    std::map<Id, Pending> pending_;
};

} // namespace corvella::app
