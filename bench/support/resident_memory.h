#pragma once

// The resident memory of the benchmark's own process, from /proc/self, in MiB: the peak a call
// reaches and the size it leaves behind; and the proportional set size of a process with all its
// descendants (the web engine's processes are children of the program).

#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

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

// A process and all its descendants, from the parent field of each /proc/<pid>/stat.
inline std::vector<pid_t> process_family(pid_t root) {
    std::vector<std::pair<pid_t, pid_t>> parents; // (pid, parent)
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(entry.path() / "stat");
        std::string line;
        if (!std::getline(in, line))
            continue;
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(line.substr(close + 2));
        std::string state;
        pid_t parent = 0;
        fields >> state >> parent;
        parents.emplace_back(pid_t(std::stol(name)), parent);
    }
    std::vector<pid_t> family{root};
    for (std::size_t i = 0; i < family.size(); ++i)
        for (const auto& [pid, parent] : parents)
            if (parent == family[i])
                family.push_back(pid);
    return family;
}

// The proportional set size in MiB of a process and its descendants, or of the process alone: pages
// shared between the program and its web engine processes count once in all.
// `field` picks one part of it: "Pss_Anon:" counts the heap and other private memory alone, without
// the pages of shared files, whose share also moves as other programs map the same libraries.
inline double pss_mib(pid_t root, bool descendants = true, std::string_view field = "Pss:") {
    double kib = 0;
    for (pid_t pid : descendants ? process_family(root) : std::vector<pid_t>{root}) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
        std::string line;
        while (std::getline(in, line))
            if (line.starts_with(field))
                kib += std::stod(line.substr(field.size()));
    }
    return kib / 1024.0;
}

} // namespace corvella::bench
