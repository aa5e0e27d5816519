/*
 * Moves a repeating task on to its next date. plan_advance drives the work: it reads the due date
 * and zone, measures the reminder's lead, steps with next_date until zoned_instant is no longer
 * before now, then tests for the end of the series and writes the texts. Stepping happens on
 * calendar dates, and instants are formed only to compare or to print, so a clock change never
 * shifts the local time of day. Failures travel up as an empty optional, and plan_advance gives up
 * on the first one it meets.
 */
#include "domain/recurrence.h"

#include "base/text/unicode.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <date/tz.h>
#include <fmt/core.h>
#include <limits>

namespace corvella::domain::recurrence {

namespace {

using std::chrono::microseconds;

// An advance passes over at most this many dates, so a task left overdue for years stays cheap.
constexpr std::uint32_t max_dates_per_advance = 1000;

// A due time that is not given: the whole day counts, but an action goes out in the morning.
constexpr std::string_view end_of_day = "23:59";
// Used for the action only. Whether a date without a due time has passed is still judged by 23:59.
constexpr std::string_view action_time = "09:00";

// Years that month arithmetic may produce.
constexpr std::int64_t min_month_year = -9999;
// The range also keeps the cast to the 16-bit year in shift_months from losing anything.
constexpr std::int64_t max_month_year = 9999;

// Expects a real date: a day past the month's end would run on into the next month.
date::sys_days to_days(const Date& d) {
    return date::sys_days{date::year{d.year} / date::month{d.month} / date::day{d.day}};
}

std::optional<Date> from_days(date::sys_days days) {
    date::year_month_day ymd{days};
    int year = static_cast<int>(ymd.year());
    if (year < std::numeric_limits<std::int16_t>::min() || year > std::numeric_limits<std::int16_t>::max() ||
        !ymd.ok()) {
        return std::nullopt;
    }
    return Date{static_cast<std::int16_t>(year),
                static_cast<std::uint8_t>(static_cast<unsigned>(ymd.month())),
                static_cast<std::uint8_t>(static_cast<unsigned>(ymd.day()))};
}

// Crosses month ends by counting days: 2024-02-28 plus 2 gives 2024-03-01.
std::optional<Date> plus_days(const Date& d, std::int64_t days) {
    // date::days counts in int: a sum beyond the dates a Date holds is refused before it is formed,
    // so a huge interval gives no date instead of a wrapped-around one.
    constexpr std::int64_t first = date::sys_days{date::year{-32767} / 1 / 1}.time_since_epoch().count();
    constexpr std::int64_t last = date::sys_days{date::year{32767} / 12 / 31}.time_since_epoch().count();
    const std::int64_t from = to_days(d).time_since_epoch().count();
    // The limits are moved by `from` instead of adding `days` to it, because that sum could itself
    // overflow for an extreme count.
    if (days < first - from || days > last - from) {
        return std::nullopt;
    }
    return from_days(to_days(d) + date::days{days});
}

// 2024 and 2000 are leap years, 1900 is not. The remainders are compared with zero only, so
// negative years work too.
bool is_leap(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, since it indexes the table directly.
std::int64_t month_length(std::int64_t year, unsigned month) {
    static constexpr std::array<std::int64_t, 12> lengths = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : lengths[month - 1];
}

// An optional sign and decimal digits, within a signed 8-bit integer.
std::optional<int> read_small(std::string_view s) {
    bool negative = false;
    // A sign is allowed, so "+9" reads as 9. A negative value gets through here and is left to the
    // caller's range check.
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : s) {
        value = value * 10 + (c - '0');
        // Stopping at once keeps `value` small however long the text is. 128 itself must pass,
        // because with a minus sign it is still in range; the check after the loop refuses +128.
        if (value > 128) {
            return std::nullopt;
        }
    }
    value = negative ? -value : value;
    if (value < std::numeric_limits<std::int8_t>::min() || value > std::numeric_limits<std::int8_t>::max()) {
        return std::nullopt;
    }
    return value;
}

using text::read_digits;

// locate_zone throws for an unknown name, which becomes a null pointer here. A zone that is found
// belongs to the library's database and must not be deleted.
const date::time_zone* find_zone(std::string_view name) {
    try {
        return date::locate_zone(name);
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace

std::string format_date(const Date& d) {
    // The month and day are 8-bit integers, which fmt prints as numbers and not as characters.
    return fmt::format("{:04}-{:02}-{:02}", d.year, d.month, d.day);
}

std::optional<Date> parse_date(std::string_view text) {
    // The length is tested first, so the two index reads stay inside the text.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    auto year = read_digits(text, 0, 4), month = read_digits(text, 5, 2), day = read_digits(text, 8, 2);
    // The month's range must be settled before month_length is called, as it indexes a table
    // there. "2023-02-29" is refused and "2024-02-29" accepted.
    if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 ||
        *day > month_length(*year, static_cast<unsigned>(*month))) {
        return std::nullopt;
    }
    return Date{static_cast<std::int16_t>(*year), static_cast<std::uint8_t>(*month),
                static_cast<std::uint8_t>(*day)};
}

std::optional<Date> shift_months(const Date& from, std::int64_t months, std::int64_t wanted_day) {
    // Months are counted from January of year 0. For 2024-01-31 plus 1 month the total is 24289,
    // which gives year 2024, month 2, and day 31 clamped to 29.
    std::int64_t total = static_cast<std::int64_t>(from.year) * 12 + (from.month - 1) + months;
    // Rounds down for negative totals as well, which keeps the month within 1 to 12: a total of -1
    // gives year -1, month 12, where plain division would give year 0 and month 0.
    std::int64_t year = total >= 0 ? total / 12 : -((-total + 11) / 12);
    auto month = static_cast<unsigned>(total - year * 12 + 1);
    if (year < min_month_year || year > max_month_year) {
        return std::nullopt;
    }
    // Clamping works only downwards; a wanted day of zero or less gives no date.
    std::int64_t day = std::min(wanted_day, month_length(year, month));
    if (day <= 0) {
        return std::nullopt;
    }
    return Date{static_cast<std::int16_t>(year), static_cast<std::uint8_t>(month),
                static_cast<std::uint8_t>(day)};
}

std::optional<Date> next_date(const Date& from, const task::Repeat& rule) {
    const std::int64_t interval = rule.interval;
    // A fixed month_day survives short months: with 31, January 31 goes to February 29 and then
    // March 31. Without it the clamped day carries on, giving March 29.
    const std::int64_t day = rule.month_day ? *rule.month_day : from.day;
    if (rule.frequency == "daily") {
        return plus_days(from, interval);
    }
    if (rule.frequency == "weekly") {
        if (rule.weekdays.empty()) {
            return plus_days(from, 7 * interval);
        }
        std::vector<std::uint8_t> days = rule.weekdays;
        // Sorted order makes the first later weekday in the loop the nearest one, and front() the
        // earliest of the week.
        std::sort(days.begin(), days.end());
        days.erase(std::unique(days.begin(), days.end()), days.end());
        // 0 is Sunday and 6 is Saturday, and the rule's weekdays are compared on that scale.
        const std::int64_t current = date::weekday{to_days(from)}.c_encoding();
        for (std::uint8_t wanted : days) {
            if (wanted > current) {
                return plus_days(from, wanted - current);
            }
        }
        // No wanted day is left in this week, so go back to its Sunday, jump `interval` weeks and
        // take the first wanted day. From a Wednesday (3) with days 1 and 3 and interval 2, that
        // is 14 - 3 + 1 = 12 days, a Monday.
        return plus_days(from, 7 * interval - current + days.front());
    }
    if (rule.frequency == "monthly") {
        return shift_months(from, interval, day);
    }
    if (rule.frequency == "yearly") {
        return shift_months(from, 12 * interval, day);
    }
    return std::nullopt;
}

std::optional<Instant> zoned_instant(const Date& d, std::string_view time, const date::time_zone& zone) {
    std::size_t colon = time.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    // The digits are not counted, so "9:5" is read as 09:05. A text with seconds is refused,
    // because the second colon ends up in the minute part.
    auto hour = read_small(time.substr(0, colon));
    auto minute = read_small(time.substr(colon + 1));
    if (!hour || !minute || *hour < 0 || *hour > 23 || *minute < 0 || *minute > 59) {
        return std::nullopt;
    }
    auto local = date::local_days{date::year{d.year} / date::month{d.month} / date::day{d.day}} +
                 std::chrono::hours{*hour} + std::chrono::minutes{*minute};
    try {
        // For a skipped time `first` is the offset before the jump; for a repeated one it is the
        // offset before the fall back, which picks the earlier of the two instants.
        date::local_info info = zone.get_info(local);
        // UTC is local time minus the offset: 09:00 at -5 hours is 14:00 UTC. A skipped 02:30 at
        // -5 hours becomes 07:30 UTC, which clocks show as 03:30 after the jump.
        return Instant{
            std::chrono::duration_cast<microseconds>(local.time_since_epoch() - info.first.offset)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<Instant> parse_instant(std::string_view s) {
    auto year = read_digits(s, 0, 4), month = read_digits(s, 5, 2), day = read_digits(s, 8, 2);
    auto hour = read_digits(s, 11, 2), minute = read_digits(s, 14, 2), second = read_digits(s, 17, 2);
    // The separators are looked at only after all six numbers were read, the last of them from
    // beyond every separator.
    if (!year || !month || !day || !hour || !minute || !second || s[4] != '-' || s[7] != '-' ||
        (s[10] != 'T' && s[10] != 't') || s[13] != ':' || s[16] != ':') {
        return std::nullopt;
    }
    auto date = parse_date(s.substr(0, 10));
    if (!date || *hour > 23 || *minute > 59 || *second > 60) {
        return std::nullopt;
    }
    std::size_t pos = 19;
    std::int64_t micros = 0;
    if (pos < s.size() && s[pos] == '.') {
        std::size_t first = ++pos;
        // Each digit is worth a tenth of the one before: ".25" gives 200000 + 50000. After six
        // digits the scale is 0, so further digits are accepted but add nothing.
        std::int64_t scale = 100000;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            micros += (s[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == first) {
            return std::nullopt;
        }
    }
    std::int64_t offset_minutes = 0;
    // The length tests make the zone the very end of the text, so anything after it is refused.
    if (pos + 1 == s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
        offset_minutes = 0;
    } else if (pos + 6 == s.size() && (s[pos] == '+' || s[pos] == '-') && s[pos + 3] == ':') {
        auto oh = read_digits(s, pos + 1, 2), om = read_digits(s, pos + 4, 2);
        if (!oh || !om || *oh > 23 || *om > 59) {
            return std::nullopt;
        }
        // The offset is subtracted from the minutes below, so 00:30+02:00 becomes 22:30 UTC on the
        // day before.
        offset_minutes = (*oh * 60 + *om) * (s[pos] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    // A leap second is read as the last second of its minute.
    auto seconds = std::chrono::hours{*hour} + std::chrono::minutes{*minute - offset_minutes} +
                   std::chrono::seconds{std::min(*second, 59)};
    return Instant{to_days(*date).time_since_epoch() + seconds + microseconds{micros}};
}

std::string iso(Instant instant) {
    // Rounding down, not towards zero, keeps the time of day positive before 1970: one millisecond
    // before the epoch prints as 1969-12-31T23:59:59.999Z.
    auto days = date::floor<date::days>(instant);
    date::year_month_day ymd{days};
    date::hh_mm_ss<microseconds> clock{instant - days};
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(clock.subseconds()).count();
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                       clock.hours().count(), clock.minutes().count(), clock.seconds().count(), millis);
}

std::optional<AdvancePlan> plan_advance(const task::TaskRecord& task, Instant now) {
    if (!task.repeat || !task.due_date) {
        return std::nullopt;
    }
    const task::Repeat& rule = *task.repeat;
    std::optional<Date> due = parse_date(*task.due_date);
    const date::time_zone* zone = find_zone(task.time_zone);
    if (!due || zone == nullptr) {
        return std::nullopt;
    }
    const std::string_view time = task.due_time ? std::string_view(*task.due_time) : end_of_day;

    // The reminder keeps its lead over the due instant as an absolute duration, so across a change
    // of daylight-saving time it stays the same number of minutes before the due time.
    std::optional<microseconds> lead;
    if (task.remind_at) {
        std::optional<Instant> due_instant = zoned_instant(*due, time, *zone);
        std::optional<Instant> remind = parse_instant(*task.remind_at);
        if (!due_instant || !remind) {
            return std::nullopt;
        }
        // Measured from the old due date before any step is taken. It is negative when the
        // reminder comes after the due time.
        lead = *due_instant - *remind;
    }

    // The first step is unconditional, so a task due in the future moves on as well.
    std::optional<Date> next = next_date(*due, rule);
    if (!next) {
        return std::nullopt;
    }
    std::optional<Instant> moment = zoned_instant(*next, time, *zone);
    if (!moment) {
        return std::nullopt;
    }
    std::uint32_t steps = 1;
    // Daily at 09:00, due on the 1st, with now at noon on the 4th: the 2nd, 3rd and 4th are passed
    // over and the 5th is kept, so steps is 4 and skipped is 3. At the limit the loop stops even
    // if the date is still before now.
    while (*moment < now && steps < max_dates_per_advance) {
        next = next_date(*next, rule);
        if (!next) {
            return std::nullopt;
        }
        moment = zoned_instant(*next, time, *zone);
        if (!moment) {
            return std::nullopt;
        }
        ++steps;
    }
    AdvancePlan plan;
    plan.skipped = steps - 1;
    // Passed-over dates use up the rule's count too. The sum is formed in 64 bits so that it
    // cannot wrap.
    const std::uint64_t total = static_cast<std::uint64_t>(steps) + task.occurrences;

    std::optional<Date> until = rule.until ? parse_date(*rule.until) : std::nullopt;
    // `until` is inclusive: a date equal to it still takes place.
    bool ends = (until && *next > *until) || (rule.count && total >= *rule.count);
    if (ends) {
        // A plan without `next` means the series has ended, unlike an empty result, which means
        // the task could not be advanced.
        return plan;
    }

    NextOccurrence occurrence;
    if (lead) {
        std::optional<Instant> due_instant = zoned_instant(*next, time, *zone);
        if (!due_instant) {
            return std::nullopt;
        }
        Instant remind = *due_instant - *lead;
        if (!from_days(date::floor<date::days>(remind))) {
            return std::nullopt;
        }
        occurrence.remind_at = iso(remind);
    }
    if (task.has_action) {
        std::optional<Instant> action =
            zoned_instant(*next, task.due_time ? std::string_view(*task.due_time) : action_time, *zone);
        if (!action) {
            return std::nullopt;
        }
        occurrence.action_at = iso(*action);
    }
    occurrence.due_date = format_date(*next);
    occurrence.due_time = task.due_time;
    plan.next = std::move(occurrence);
    return plan;
}

} // namespace corvella::domain::recurrence
