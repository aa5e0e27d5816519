#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

// Time as the application reads it: wall time for what the user sees, and elapsed time on a clock
// that keeps counting while the machine sleeps, for deadlines. Injected everywhere, so that tests
// move time by hand and never sleep.
namespace corvella::app {

class Clock : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QDateTime now() const = 0;
    // Milliseconds on a clock that counts suspend (CLOCK_BOOTTIME).
    virtual qint64 elapsedMs() const = 0;

signals:
    // The wall clock may have jumped (a resume, a clock change): timers kept by wall time must be
    // checked again.
    void jumped();
};

// The machine's clocks. Notices a resume or a wall-clock change by comparing the two clocks every
// few seconds.
class SystemClock : public Clock {
    Q_OBJECT
public:
    explicit SystemClock(QObject* parent = nullptr);
    QDateTime now() const override;
    qint64 elapsedMs() const override;

private:
    void check();
    QTimer watch_;
    qint64 lastWall_ = 0;
    qint64 lastElapsed_ = 0;
};

// A clock that moves only when told to; every move counts as a jump.
class ManualClock : public Clock {
    Q_OBJECT
public:
    explicit ManualClock(QDateTime start, QObject* parent = nullptr)
        : Clock(parent), now_(std::move(start)) {}
    QDateTime now() const override { return now_; }
    qint64 elapsedMs() const override { return elapsed_; }
    void advance(qint64 seconds) {
        now_ = now_.addSecs(seconds);
        elapsed_ += seconds * 1000;
        Q_EMIT jumped();
    }
    // Moves both clocks by milliseconds, for waits shorter than a second.
    void advanceMs(qint64 ms) {
        now_ = now_.addMSecs(ms);
        elapsed_ += ms;
        Q_EMIT jumped();
    }
    void setNow(QDateTime now) {
        now_ = std::move(now);
        Q_EMIT jumped();
    }

private:
    QDateTime now_;
    qint64 elapsed_ = 0;
};

} // namespace corvella::app
