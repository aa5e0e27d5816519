/*
 * Reads one due date out of a short text and returns it as a string, trying three passes in a
 * fixed order: relative words, month names, then numeric tokens. An earlier pass wins wherever its
 * date stands in the text. The first two passes work on the split word list; the numeric pass
 * reads the raw piece, because splitting loses the hyphens and slashes it needs. Relative words
 * are plain day arithmetic on the reference date, while written dates are checked against the
 * calendar, so an impossible one gives nothing. No state is kept between calls.
 */
#include "readers/alert/dates.h"

#include "base/text/unicode.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fmt/core.h>

namespace corvella::readers::alert::dates {

namespace {

struct MonthName {
    std::string_view word;
    std::uint32_t month;
};

// Exact words only: the Portuguese short forms mai, ago, set, out and dez are ordinary words
// ("mais", "set", "out", ...) far too often to be read as months.
constexpr std::array<MonthName, 38> month_names = {{
    {"january", 1},   {"janeiro", 1},   {"jan", 1},       {"february", 2},  {"fevereiro", 2},
    {"feb", 2},       {"fev", 2},       {"march", 3},     {"marco", 3},     {"mar", 3},
    {"april", 4},     {"abril", 4},     {"apr", 4},       {"abr", 4},       {"may", 5},
    {"maio", 5},      {"june", 6},      {"junho", 6},     {"jun", 6},       {"july", 7},
    {"julho", 7},     {"jul", 7},       {"august", 8},    {"agosto", 8},    {"aug", 8},
    {"september", 9}, {"setembro", 9},  {"sept", 9},      {"sep", 9},       {"october", 10},
    {"outubro", 10},  {"oct", 10},      {"november", 11}, {"novembro", 11}, {"nov", 11},
    {"december", 12}, {"dezembro", 12}, {"dec", 12},
}};

constexpr std::array<std::string_view, 2> today_words = {"hoje", "today"};
constexpr std::array<std::string_view, 4> day_unit_words = {"days", "dias", "day", "dia"};
constexpr std::array<std::string_view, 3> in_words = {"in", "em", "within"};

// "em 5 dias" and the like reach at most this far ahead.
constexpr std::uint64_t max_relative_days = 90;

// A year written next to a month name counts only inside this range.
constexpr std::int64_t min_written_year = 2000;
constexpr std::int64_t max_written_year = 2099;

// How far back a date without a year may lie before it is read as next year's.
constexpr std::int64_t past_tolerance_days = 31;

// An empty string is refused, which lets numeric_pass reject a token with an empty part, such as
// "10//2025".
bool all_ascii_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

template <typename Table> bool contains(const Table& table, std::string_view word) {
    return std::find(table.begin(), table.end(), word) != table.end();
}

using text::read_number;

// An empty result means that no year was written, so resolve infers one. The length test keeps a
// nearby day or amount from being taken as a year, and also keeps std::stoi within range.
std::optional<std::int64_t> written_year(std::string_view word) {
    if (word.size() != 4 || !all_ascii_digits(word)) {
        return std::nullopt;
    }
    std::int64_t year = std::stoi(std::string(word));
    if (year < min_written_year || year > max_written_year) {
        return std::nullopt;
    }
    return year;
}

// Scans left to right and stops at the first hit. A count needs a unit after it and a lead-in
// before it: "em 5 dias" and "dentro de 5 dias" both give the reference plus 5 days, while a bare
// "5 dias" is passed over. A count above the limit, as in "em 120 dias", does not end the scan.
std::optional<Date> relative_words(const std::vector<std::string>& w, const Date& reference) {
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (contains(today_words, w[i])) {
            return reference;
        }
        if (w[i] == "amanha" || w[i] == "tomorrow") {
            return reference.plus_days(1);
        }
        if (all_ascii_digits(w[i]) && i + 1 < w.size() && contains(day_unit_words, w[i + 1])) {
            bool preceded = (i >= 1 && contains(in_words, w[i - 1])) ||
                            (i >= 2 && w[i - 1] == "de" && w[i - 2] == "dentro");
            auto n = read_number<std::uint64_t>(w[i]);
            if (preceded && n && *n <= max_relative_days) {
                return reference.plus_days(static_cast<std::int64_t>(*n));
            }
        }
    }
    return std::nullopt;
}

// Ends at the first month-and-day pair, even when that pair is no real date.
std::optional<std::optional<Date>> month_names_pass(const std::vector<std::string>& w,
                                                    const Date& reference) {
    // Past the end this gives an empty word, which is no month, day or year, so the look-ahead
    // below needs no bounds checks.
    auto at = [&](std::size_t i) -> std::string_view {
        return i < w.size() ? std::string_view(w[i]) : "";
    };
    for (std::size_t i = 0; i < w.size(); ++i) {
        // Month first, as in "may 5 2025", with the year looked for two words on. A year such as
        // "2025" straight after the month is not mistaken for a day, since day_number refuses more
        // than two digits.
        if (auto month = month_number(w[i]); month && i + 1 < w.size()) {
            if (auto day = day_number(w[i + 1])) {
                return resolve(*month, *day, written_year(at(i + 2)), reference);
            }
        }
        auto day = day_number(w[i]);
        if (!day) {
            continue;
        }
        std::optional<std::uint32_t> month;
        std::size_t year_at = 0;
        // Day first, with or without "de". In "5 de maio de 2025" the month is at i + 2 and
        // year_at starts at i + 3, where the second "de" moves it on to the year; in "5 may 2025"
        // the year is looked for at i + 2.
        if (at(i + 1) == "de" && month_number(at(i + 2))) {
            month = month_number(at(i + 2));
            year_at = i + 3;
        } else if (month_number(at(i + 1))) {
            month = month_number(at(i + 1));
            year_at = i + 2;
        } else {
            continue;
        }
        if (at(year_at) == "de") {
            ++year_at;
        }
        return resolve(*month, *day, written_year(at(year_at)), reference);
    }
    return std::nullopt;
}

// Cuts the piece at white space, parentheses and commas only, so a date keeps its hyphens or
// slashes within one token. ISO dates are tried in any text, slash dates only when `portuguese` is
// set.
std::optional<Date> numeric_pass(std::string_view piece, const Date& reference, bool portuguese) {
    auto separator = [](char32_t c) {
        return text::is_white_space(c) || c == '(' || c == ')' || c == ',';
    };
    std::size_t pos = 0;
    while (pos < piece.size()) {
        std::size_t length = 0;
        if (separator(text::char_at(piece, pos, &length))) {
            pos += length;
            continue;
        }
        std::size_t end = pos;
        while (end < piece.size() && !separator(text::char_at(piece, end, &length))) {
            end += length;
        }
        std::string_view token = piece.substr(pos, end - pos);
        pos = end;
        // A date closing a sentence, "2025-03-10.", must lose its full stop here or it would fail
        // the length test below.
        while (!token.empty() && (token.back() == '.' || token.back() == ':' || token.back() == ';')) {
            token.remove_suffix(1);
        }
        // The exact length matters because iso_date looks at the first ten bytes only and would
        // accept a longer token by its head.
        if (token.size() == 10) {
            if (auto date = iso_date(token)) {
                return date;
            }
        }
        if (!portuguese) {
            continue;
        }
        // Splits at every slash: "10/03" gives two parts, and a token without a slash gives one,
        // which the count test then drops.
        std::vector<std::string_view> parts;
        for (std::size_t start = 0;;) {
            std::size_t slash = token.find('/', start);
            parts.push_back(token.substr(start, slash == std::string_view::npos ? slash : slash - start));
            if (slash == std::string_view::npos) {
                break;
            }
            start = slash + 1;
        }
        if (parts.size() < 2 || parts.size() > 3 ||
            !std::all_of(parts.begin(), parts.end(),
                         [](std::string_view p) { return all_ascii_digits(p); })) {
            continue;
        }
        auto day = read_number<std::uint32_t>(parts[0]);
        auto month = read_number<std::uint32_t>(parts[1]);
        std::optional<std::int64_t> year;
        if (parts.size() == 3) {
            auto y = read_number<std::int32_t>(parts[2]);
            if (!y) {
                continue;
            }
            year = *y;
        }
        if (day && month) {
            // A pair that is no real date, such as "45/13", does not end the pass; later tokens
            // are still tried. month_names_pass, by contrast, stops at its first pair.
            if (auto date = resolve(*month, *day, year, reference)) {
                return date;
            }
        }
    }
    return std::nullopt;
}

} // namespace

// Century years are leap years only when divisible by 400: 2000 is one, 2100 is not.
bool is_leap_year(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12. Zero would wrap to a huge index, and `at` throws on any index outside
// the table.
std::uint32_t days_in_month(std::int64_t year, std::uint32_t month) {
    static constexpr std::array<std::uint32_t, 12> lengths = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && is_leap_year(year)) {
        return 29;
    }
    return lengths.at(month - 1);
}

// The arguments are wider than the fields so that nothing is narrowed before it is checked. The
// month test must stay ahead of days_in_month, which relies on it through the short-circuit of the
// condition.
std::optional<Date> Date::make(std::int64_t year, std::uint64_t month, std::uint64_t day) {
    if (year < INT32_MIN || year > INT32_MAX || month < 1 || month > 12 || day < 1 ||
        day > days_in_month(year, static_cast<std::uint32_t>(month))) {
        return std::nullopt;
    }
    return Date{static_cast<std::int32_t>(year), static_cast<std::uint32_t>(month),
                static_cast<std::uint32_t>(day)};
}

// Days from and to the civil calendar after H. Hinnant's well-known algorithms, on 64-bit
// integers so every 32-bit year fits.
std::int64_t Date::days_since_epoch() const {
    // Years are counted from March, which puts the leap day at the very end of the year; January
    // and February therefore belong to the year before.
    std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
    // Subtracting 399 first makes the division round down for negative years, so yoe stays within
    // 0 to 399.
    std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    std::int64_t yoe = y - era * 400;
    std::int64_t mp = (static_cast<std::int64_t>(month) + 9) % 12;
    // The fraction gives the days before month mp, counted from March as 0: 31 for mp 1 and 61 for
    // mp 2.
    std::int64_t doy = (153 * mp + 2) / 5 + static_cast<std::int64_t>(day) - 1;
    std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A 400-year era has 146097 days, and the last constant puts 1970-01-01 at zero: era 4 gives
    // 584388, doe is 135080, and their sum is 719468.
    return era * 146097 + doe - 719468;
}

// The exact inverse of days_since_epoch, which plus_days relies on. Day 0 gives era 4, doe 135080,
// yoe 369, doy 306 and mp 10, hence 1970-01-01. The year is narrowed without a check, so callers
// must keep the count within 32-bit years.
Date Date::from_days(std::int64_t z) {
    z += 719468;
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    std::int64_t doe = z - era * 146097;
    // Takes out the leap days already passed in the era, so that dividing by 365 lands on the
    // right year even at its edges.
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return Date{static_cast<std::int32_t>(y), static_cast<std::uint32_t>(m), static_cast<std::uint32_t>(d)};
}

std::uint32_t Date::weekday() const {
    std::int64_t z = days_since_epoch();
    // Day 0 was a Thursday, hence the 4. The second remainder repairs negative days: -5 gives -1,
    // then 6, a Saturday.
    return static_cast<std::uint32_t>(((z + 4) % 7 + 7) % 7);
}

std::string Date::text() const {
    // The sign is printed apart so that the padding still yields four digits, as in "-0005".
    // Widening comes before negation because the smallest 32-bit year has no positive counterpart.
    if (year < 0) {
        return fmt::format("-{:04}-{:02}-{:02}", -static_cast<std::int64_t>(year), month, day);
    }
    return fmt::format("{:04}-{:02}-{:02}", year, month, day);
}

// Hyphens and slashes separate words like any other non-alphanumeric character, so "2025-03-10"
// becomes "2025", "03" and "10". Runs of separators add no empty words.
std::vector<std::string> words(std::string_view piece) {
    std::vector<std::string> out;
    std::string current;
    for (std::size_t pos = 0, length = 0; pos < piece.size(); pos += length) {
        char32_t c = text::char_at(piece, pos, &length);
        if (text::is_alphanumeric(c)) {
            current.append(piece.substr(pos, length));
        } else if (!current.empty()) {
            out.push_back(std::move(current));
            current.clear();
        }
    }
    if (!current.empty()) {
        out.push_back(std::move(current));
    }
    return out;
}

// Counts up to three digits so that "100" or "2025" is refused instead of being read as its first
// two. Values from 0 to 99 pass; the calendar check is left to Date::make.
std::optional<std::uint32_t> day_number(std::string_view word) {
    std::size_t digits = 0;
    while (digits < word.size() && digits < 3 && word[digits] >= '0' && word[digits] <= '9') {
        ++digits;
    }
    if (digits == 0 || digits > 2) {
        return std::nullopt;
    }
    std::string_view ending = word.substr(digits);
    if (!ending.empty() && ending != "st" && ending != "nd" && ending != "rd" && ending != "th") {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        value = value * 10 + static_cast<std::uint32_t>(word[i] - '0');
    }
    return value;
}

std::optional<std::uint32_t> month_number(std::string_view word) {
    for (const MonthName& name : month_names) {
        if (name.word == word) {
            return name.month;
        }
    }
    return std::nullopt;
}

std::optional<Date> resolve(std::uint32_t month, std::uint32_t day, std::optional<std::int64_t> year,
                            const Date& reference) {
    if (year) {
        return Date::make(*year, month, day);
    }
    auto date = Date::make(reference.year, month, day);
    if (!date) {
        return std::nullopt;
    }
    // With reference 2025-12-20 the cut-off is 2025-11-19: "10 jan" falls before it and becomes
    // 2026-01-10, while "1 dec" stays in 2025. The date is made anew because 29 February may not
    // exist in the following year.
    if (*date < reference.plus_days(-past_tolerance_days)) {
        return Date::make(static_cast<std::int64_t>(reference.year) + 1, month, day);
    }
    return date;
}

std::optional<Date> iso_date(std::string_view text) {
    // The boundary test keeps the ten-byte cut from splitting a multi-byte character.
    if (text.size() < 10 || !text::is_char_boundary(text, 10)) {
        return std::nullopt;
    }
    std::string_view head = text.substr(0, 10);
    std::array<std::string_view, 3> parts;
    std::size_t start = 0;
    // Two hyphens are required; the last part runs to the end of the head unless a third hyphen
    // cuts it short.
    for (std::size_t i = 0; i < 3; ++i) {
        std::size_t dash = head.find('-', start);
        if (dash == std::string_view::npos) {
            if (i < 2) {
                return std::nullopt;
            }
            parts[i] = head.substr(start);
        } else {
            parts[i] = head.substr(start, dash - start);
            start = dash + 1;
        }
    }
    auto year = read_number<std::int32_t>(parts[0]);
    auto month = read_number<std::uint32_t>(parts[1]);
    auto day = read_number<std::uint32_t>(parts[2]);
    if (!year || !month || !day) {
        return std::nullopt;
    }
    return Date::make(*year, *month, *day);
}

std::optional<std::string> due_date(std::string_view piece, const std::optional<Date>& reference,
                                    bool portuguese) {
    if (!reference) {
        return std::nullopt;
    }
    std::vector<std::string> w = words(piece);
    if (auto date = relative_words(w, *reference)) {
        return date->text();
    }
    // Both levels are tested: a month-and-day pair that is no real date fills only the outer one,
    // and the numeric pass then gets its turn.
    if (auto found = month_names_pass(w, *reference); found && *found) {
        return (*found)->text();
    }
    if (auto date = numeric_pass(piece, *reference, portuguese)) {
        return date->text();
    }
    return std::nullopt;
}

} // namespace corvella::readers::alert::dates
