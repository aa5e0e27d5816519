#pragma once

// A Google Benchmark case's p50 and p95 as its counters "p50_ms" and "p95_ms".

#include "support/percentiles.h"

#include <benchmark/benchmark.h>
#include <utility>
#include <vector>

namespace corvella::bench {

// `milliseconds` are the case's samples in milliseconds.
inline void report_percentiles(benchmark::State& state, std::vector<double> milliseconds) {
    const Percentiles p = percentiles(std::move(milliseconds));
    state.counters["p50_ms"] = p.p50;
    state.counters["p95_ms"] = p.p95;
}

} // namespace corvella::bench
