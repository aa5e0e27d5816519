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

// Takes the samples by value: they are sorted. No samples give zeros.
inline Percentiles percentiles(std::vector<double> samples) {
    if (samples.empty())
        return {};
    std::ranges::sort(samples);
    auto at = [&](double p) {
        return samples[std::min(samples.size() - 1,
                                static_cast<std::size_t>(p * static_cast<double>(samples.size())))];
    };
    return {at(0.50), at(0.95)};
}

} // namespace corvella::bench
