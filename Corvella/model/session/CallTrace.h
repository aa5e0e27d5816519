#pragma once

#include <QString>
#include <functional>

// Where the time of one engine call went, for benchmarks that need more than its end to end.
namespace corvella::app {

struct CallTrace {
    QString command;
    double roundTripMs = 0; // sent until the engine's reply
    double prepareMs = 0;   // the reply's decoding (and assembly) on the background thread
    double waitMs = 0;      // until the main thread takes it
    double finishMs = 0;    // the reply's work on the main thread
};

// Set once before any call (a benchmark's set-up); it then sees each call's trace on the main
// thread, after the call's own work there. Unset, the calls take no clock readings.
void setCallTraceObserver(std::function<void(const CallTrace&)> observer);

} // namespace corvella::app
