#include "platform/Clock.h"

#include <ctime>

namespace corvella::app {

namespace {
// The wall clock and the boot clock drifting apart by more than this means a jump or a resume.
constexpr qint64 jumpToleranceMs = 2000;
constexpr int watchIntervalMs = 5000;
} // namespace

SystemClock::SystemClock(QObject* parent) : Clock(parent) {
    lastWall_ = QDateTime::currentMSecsSinceEpoch();
    lastElapsed_ = elapsedMs();
    watch_.setInterval(watchIntervalMs);
    connect(&watch_, &QTimer::timeout, this, &SystemClock::check);
    watch_.start();
}

QDateTime SystemClock::now() const {
    return QDateTime::currentDateTimeUtc();
}

qint64 SystemClock::elapsedMs() const {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void SystemClock::check() {
    const qint64 wall = QDateTime::currentMSecsSinceEpoch();
    const qint64 elapsed = elapsedMs();
    const qint64 drift = (wall - lastWall_) - (elapsed - lastElapsed_);
    // A timer that fired late (the process was stopped or the machine slept) also counts.
    const bool late = elapsed - lastElapsed_ > watchIntervalMs + jumpToleranceMs;
    lastWall_ = wall;
    lastElapsed_ = elapsed;
    if (drift > jumpToleranceMs || drift < -jumpToleranceMs || late)
        Q_EMIT jumped();
}

} // namespace corvella::app
