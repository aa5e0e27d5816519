#include "base/clock.h"

#include <fmt/core.h>
#include <limits>

namespace corvella::clock {

namespace {

constexpr std::uint64_t kSecondsPerDay = 86'400;

// Whole seconds since the epoch, truncated to the second below; 0 for a clock before 1970.
std::uint64_t whole_seconds(const Clock& clock) {
    auto seconds = std::chrono::floor<std::chrono::seconds>(clock().time_since_epoch()).count();
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

struct CivilDate {
    std::uint64_t year;
    unsigned month;
    unsigned day;
};

// Howard Hinnant's days-to-civil conversion for the proleptic Gregorian calendar, on unsigned
// 64-bit day counts so that far-future instants still come out (days from 1970-01-01, never negative
// here). Shifting by 719468 days counts from 0000-03-01, which puts the leap day at the end of the
// computational year.
CivilDate civil_from_days(std::uint64_t days) {
    const std::uint64_t z = days + 719'468;
    const std::uint64_t era = z / 146'097;
    const std::uint64_t day_of_era = z - era * 146'097; // [0, 146096]
    const std::uint64_t year_of_era =
        (day_of_era - day_of_era / 1'460 + day_of_era / 36'524 - day_of_era / 146'096) / 365; // [0, 399]
    const std::uint64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100); // [0, 365]
    const std::uint64_t shifted_month = (5 * day_of_year + 2) / 153;            // [0, 11]
    const unsigned day = static_cast<unsigned>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
    const unsigned month = static_cast<unsigned>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
    const std::uint64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

} // namespace

std::string iso_text(std::uint64_t unix_seconds) {
    const std::uint64_t days = unix_seconds / kSecondsPerDay;
    const std::uint64_t of_day = unix_seconds % kSecondsPerDay;
    const CivilDate date = civil_from_days(days);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", date.year, date.month, date.day,
                       of_day / 3'600, of_day / 60 % 60, of_day % 60);
}

std::string now(const Clock& clock) {
    return std::to_string(whole_seconds(clock));
}

std::string iso_in(std::uint64_t seconds, const Clock& clock) {
    const std::uint64_t t = whole_seconds(clock);
    const std::uint64_t later = seconds > std::numeric_limits<std::uint64_t>::max() - t
                                    ? std::numeric_limits<std::uint64_t>::max()
                                    : t + seconds;
    return iso_text(later);
}

std::string iso_ago(std::uint64_t seconds, const Clock& clock) {
    const std::uint64_t t = whole_seconds(clock);
    return iso_text(seconds > t ? 0 : t - seconds);
}

std::string iso_now(std::uint64_t days, const Clock& clock) {
    const std::uint64_t seconds = days > std::numeric_limits<std::uint64_t>::max() / kSecondsPerDay
                                      ? std::numeric_limits<std::uint64_t>::max()
                                      : days * kSecondsPerDay;
    return iso_ago(seconds, clock);
}

} // namespace corvella::clock
