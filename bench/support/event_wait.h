#pragma once

// Waiting as the program waits: a benchmark sleeps in Qt's event loop until an event comes, as the
// program's own loop does. Qt drops WaitForMoreEvents when processEvents is given a time, and a
// loop of `processEvents(flags, ms)` asks for events again and again: the main thread spins, takes
// a pinned core away from the engine it measures, and the benchmark times its own waiting.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

namespace corvella::bench {

// Runs the event loop until `ready` holds, at most `ms` (no limit when negative); whether it holds.
// `ready` is asked after each turn of the loop, so what it reads must change on this thread (an
// answer handed to it, a signal, a timer), as everything the program's main thread reads does.
template <class Ready> bool waitUntil(Ready&& ready, int ms = -1) {
    if (ready())
        return true;
    QElapsedTimer waited;
    waited.start();
    // Only its firing matters: it wakes the sleeping loop at the limit.
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
    while (!ready()) {
        if (ms >= 0) {
            const qint64 left = ms - waited.elapsed();
            if (left <= 0)
                return false;
            if (!limit.isActive())
                limit.start(int(std::max<qint64>(1, left)));
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs the event loop for `ms`, sleeping while there is nothing to do.
inline void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace corvella::bench
