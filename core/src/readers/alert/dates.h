#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reads a due date out of a short piece of folded mail text (lower case, no Portuguese accents):
// relative words, month names in Portuguese and English, ISO dates and, in Portuguese text,
// numeric dates written day first. A year left out is inferred from the day the mail was sent.
namespace corvella::readers::alert::dates {

// A proleptic Gregorian calendar date; a value is only made valid through `make`.
struct Date {
    std::int32_t year = 0;
    std::uint32_t month = 1;
    std::uint32_t day = 1;

    static std::optional<Date> make(std::int64_t year, std::uint64_t month, std::uint64_t day);
    static Date from_days(std::int64_t days_since_epoch);
    std::int64_t days_since_epoch() const;
    Date plus_days(std::int64_t days) const { return from_days(days_since_epoch() + days); }
    std::uint32_t weekday() const; // 0 = Sunday
    std::string text() const;      // YYYY-MM-DD, the year zero-padded to at least four digits

    auto operator<=>(const Date&) const = default;
};

bool is_leap_year(std::int64_t year);
std::uint32_t days_in_month(std::int64_t year, std::uint32_t month);

// The maximal runs of letters and digits of a piece.
std::vector<std::string> words(std::string_view piece);

// One or two ASCII digits, optionally followed by "st", "nd", "rd" or "th".
std::optional<std::uint32_t> day_number(std::string_view word);

// The month of an exact month name ("marco", "mar", "march"), if the word is one.
std::optional<std::uint32_t> month_number(std::string_view word);

// The date of a month and day; without a year, the reference year, or the next year when the
// date lies more than 31 days before the reference date.
std::optional<Date> resolve(std::uint32_t month, std::uint32_t day, std::optional<std::int64_t> year,
                            const Date& reference);

// The first ten bytes of `text` read as YYYY-MM-DD and checked against the calendar.
std::optional<Date> iso_date(std::string_view text);

// The first date of the piece, written YYYY-MM-DD; always nothing without a reference date.
std::optional<std::string> due_date(std::string_view piece, const std::optional<Date>& reference,
                                    bool portuguese);

} // namespace corvella::readers::alert::dates
