#pragma once

// The current time as the texts the engine stores: ISO-8601 UTC ("2025-01-31T09:05:00Z") for
// database columns, whole Unix seconds in decimal for some sync settings and records.
//
// Every function reads the time from a Clock so tests can pin it; the default is the system clock.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace corvella::clock {

using Clock = std::function<std::chrono::system_clock::time_point()>;
inline std::chrono::system_clock::time_point system_now() {
    return std::chrono::system_clock::now();
}

// Whole seconds since 1970-01-01T00:00:00Z in decimal; a clock set before 1970 gives "0".
std::string now(const Clock& clock = system_now);

// The ISO text of now plus `seconds` (saturating at the largest 64-bit second; years past 9999
// simply get more digits).
std::string iso_in(std::uint64_t seconds, const Clock& clock = system_now);

// The ISO text of now minus `seconds`; 1970-01-01T00:00:00Z when that lies before 1970.
std::string iso_ago(std::uint64_t seconds, const Clock& clock = system_now);

// iso_ago of `days` whole days (0: the present moment).
std::string iso_now(std::uint64_t days, const Clock& clock = system_now);

// The ISO text of `unix_seconds` seconds after 1970-01-01T00:00:00Z: YYYY-MM-DDTHH:MM:SSZ, the year
// zero-padded to at least four digits.
std::string iso_text(std::uint64_t unix_seconds);

} // namespace corvella::clock
