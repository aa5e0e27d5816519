#pragma once

#include "domain/task_record.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace date {
class time_zone;
}

// The arithmetic of moving a repeating task to its next occurrence. Pure: no storage, no clock
// (callers pass "now").
namespace corvella::domain::recurrence {

// An instant in UTC. Microseconds cover every year from -9999 to 9999 and more than the
// millisecond text form needs.
using Instant = std::chrono::sys_time<std::chrono::microseconds>;

struct Date {
    std::int16_t year = 0;
    std::uint8_t month = 1; // 1 to 12
    std::uint8_t day = 1;   // 1 to the month's length

    auto operator<=>(const Date&) const = default;
};

struct NextOccurrence {
    std::string due_date;                 // YYYY-MM-DD
    std::optional<std::string> due_time;  // copied unchanged
    std::optional<std::string> remind_at; // `iso`; present exactly when the task had a reminder
    std::optional<std::string> action_at; // `iso`; present exactly when the task has an action

    bool operator==(const NextOccurrence&) const = default;
};

struct AdvancePlan {
    std::optional<NextOccurrence> next; // absent: the series ends with this advance
    std::uint32_t skipped = 0;          // further occurrences passed over because they lay in the past

    bool operator==(const AdvancePlan&) const = default;
};

// The next date of the rule after `from`; later than `from` for every valid rule.
std::optional<Date> next_date(const Date& from, const task::Repeat& rule);

// Where the task goes next, past `now`, and whether the series has ended; nothing when the task
// cannot be advanced (no rule, unreadable date, time or reminder, unknown zone, ...).
std::optional<AdvancePlan> plan_advance(const task::TaskRecord& task, Instant now);

// YYYY-MM-DDTHH:MM:SS.mmmZ in UTC, milliseconds truncated.
std::string iso(Instant instant);

// The date `months` months after `from` (or before), on `wanted_day` clamped to the month's length.
std::optional<Date> shift_months(const Date& from, std::int64_t months, std::int64_t wanted_day);

// The instant of a local date and "HH:MM" time in `zone`. A time skipped by a forward clock change
// is read with the offset before the change (so it lands the gap later); a time that occurs twice
// is the first of the two (RFC 5545, section 3.3.5).
std::optional<Instant> zoned_instant(const Date& date, std::string_view time, const date::time_zone& zone);

// An ISO calendar date YYYY-MM-DD.
std::optional<Date> parse_date(std::string_view text);

// YYYY-MM-DD.
std::string format_date(const Date& date);

// An RFC 3339 timestamp with offset, such as `iso` writes.
std::optional<Instant> parse_instant(std::string_view text);

} // namespace corvella::domain::recurrence
