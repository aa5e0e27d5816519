#pragma once

// The resident memory of the benchmark's own process, from /proc/self, in MiB: the peak a call
// reaches and the size it leaves behind.

#include <fstream>
#include <malloc.h>
#include <string>
#include <string_view>

namespace corvella::bench {

// A line of /proc/self/status in MiB ("VmHWM:" the peak since the last reset, "VmRSS:" now).
inline double status_mib(std::string_view key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(key))
            return std::stod(line.substr(key.size())) / 1024.0;
    return 0;
}

inline double peak_mib() {
    return status_mib("VmHWM:");
}

// Writing "5" to clear_refs resets the peak to the present size; answers that size.
inline double reset_peak() {
    ::malloc_trim(0); // hand freed heap back first, so the present size is what is in use
    std::ofstream("/proc/self/clear_refs") << "5";
    return status_mib("VmRSS:");
}

} // namespace corvella::bench
