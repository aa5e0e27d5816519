#pragma once

// The p50 and p95 of a run's samples, read the one way every benchmark here reports them: the
// sample at rank p × n of the sorted samples (the nearest rank below, never past the last).

#include <algorithm>
#include <cstddef>
#include <vector>

namespace corvella::bench {

struct Percentiles {
    double p50 = 0;
    double p95 = 0;
};

// The sample at rank p × n of samples already sorted; zero for none.
inline double sortedPercentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty())
        return 0;
    return sorted[std::min(sorted.size() - 1,
                           static_cast<std::size_t>(p * static_cast<double>(sorted.size())))];
}

// Any one percentile (a p99, say), the same way. Takes the samples by value: they are sorted.
inline double percentile(std::vector<double> samples, double p) {
    std::ranges::sort(samples);
    return sortedPercentile(samples, p);
}

// Takes the samples by value: they are sorted. No samples give zeros.
inline Percentiles percentiles(std::vector<double> samples) {
    std::ranges::sort(samples);
    return {sortedPercentile(samples, 0.50), sortedPercentile(samples, 0.95)};
}

} // namespace corvella::bench
