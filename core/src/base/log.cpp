#include "base/log.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace corvella::log {
namespace {

std::mutex& guard() {
    static std::mutex mutex;
    return mutex;
}

Sink& current() {
    static Sink sink;
    return sink;
}

} // namespace

void write(std::string_view line) {
    std::string clean;
    clean.reserve(line.size());
    for (char c : line)
        clean.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c);
    std::lock_guard lock(guard());
    if (current()) {
        current()(clean);
        return;
    }
    std::fprintf(stderr, "corvella: %s\n", clean.c_str());
}

Sink set_sink(Sink sink) {
    std::lock_guard lock(guard());
    return std::exchange(current(), std::move(sink));
}

} // namespace corvella::log
