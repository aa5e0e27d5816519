#pragma once

// The longest time another command waits for the storage lock while the benchmark runs: a second
// thread takes the lock over and over with the cheapest operation there is (reading the schema
// version) and keeps the slowest round. That round is one whole hold of the lock by the benchmarked
// operation, plus the probe's own microseconds.

#include "storage/storage.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace corvella::bench {

class LockProbe {
public:
    explicit LockProbe(storage::Storage& storage)
        : thread_([this, &storage] {
              while (!stop_.load(std::memory_order_relaxed)) {
                  auto begin = std::chrono::steady_clock::now();
                  (void)storage.schema_version();
                  auto took =
                      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin);
                  longest_ = std::max(longest_, took.count());
                  std::this_thread::sleep_for(std::chrono::microseconds(200));
              }
          }) {}
    ~LockProbe() { stop(); }
    LockProbe(const LockProbe&) = delete;
    LockProbe& operator=(const LockProbe&) = delete;

    // Stops the probe and answers the longest round in milliseconds.
    double stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        return longest_;
    }

private:
    std::atomic<bool> stop_{false};
    double longest_ = 0;
    std::thread thread_;
};

} // namespace corvella::bench
