/*
 * Fills the month and date placeholders of a text from one date. The date is split and read first,
 * and a failure there returns the text as it came. After that each value is built once in the
 * chosen language and put in place of its names, months before dates.
 */
#include "readers/variables.h"

#include "base/text/unicode.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <fmt/core.h>
#include <optional>
#include <vector>

namespace corvella::readers::variables {

namespace {

constexpr std::array<std::string_view, 12> english_months = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December",
};

constexpr std::array<std::string_view, 12> portuguese_months = {
    "janeiro", "fevereiro", "março",    "abril",   "maio",     "junho",
    "julho",   "agosto",    "setembro", "outubro", "novembro", "dezembro",
};

// Each value's names, in the order they are replaced; the Portuguese names also without the accent.
constexpr std::array<std::string_view, 3> previous_month_names = {"{mês anterior}", "{mes anterior}",
                                                                  "{previous month}"};
constexpr std::array<std::string_view, 3> current_month_names = {"{mês atual}", "{mes atual}",
                                                                 "{current month}"};
constexpr std::array<std::string_view, 3> next_month_names = {"{mês seguinte}", "{mes seguinte}",
                                                              "{next month}"};
constexpr std::array<std::string_view, 2> date_names = {"{data}", "{date}"};

using text::read_number;

// Months outside 1 to 12 only reach here from unchecked dates; they read as December.
std::string_view english_month(std::int64_t month) {
    return month >= 1 && month <= 12 ? english_months[static_cast<std::size_t>(month - 1)]
                                     : english_months[11];
}

// Shifts a month by an offset through one running count of months, so year ends need no special
// case. January 2024 with offset -1 gives 2024 * 12 + 0 - 1 = 24287, hence year 2023 and month
// 24287 - 24276 + 1 = 12, December 2023.
std::string month_with_year(std::int64_t year, std::int64_t month, std::int64_t offset, bool english) {
    std::int64_t total = year * 12 + (month - 1) + offset;
    // Rounds down for negative totals too, where plain division would round toward zero. A total
    // of -1 gives year -1 and month 12; this keeps the new month within 1 to 12, which the
    // unchecked Portuguese table index below relies on.
    std::int64_t new_year = total >= 0 ? total / 12 : -((-total + 11) / 12);
    std::int64_t new_month = total - new_year * 12 + 1;
    if (english) {
        return fmt::format("{} {}", english_month(new_month), new_year);
    }
    return fmt::format("{} de {}", portuguese_months[static_cast<std::size_t>(new_month - 1)], new_year);
}

// Matches exact bytes, so a name in other letter case stays in the text. The name must not be
// empty, or the search would match at every position.
void replace_all(std::string& text, std::string_view name, std::string_view value) {
    // The search resumes after the inserted value, so a value that contained its own name could
    // not loop forever.
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) {
        text.replace(at, name.size(), value);
    }
}

} // namespace

std::string render(std::string_view text, std::string_view date, std::string_view locale) {
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
        std::size_t dash = date.find('-', start);
        // Without a further dash the count is npos, which takes the rest of the date.
        pieces.push_back(date.substr(start, dash == std::string_view::npos ? dash : dash - start));
        if (dash == std::string_view::npos) {
            break;
        }
        start = dash + 1;
    }
    // Pieces after the third are ignored; fewer than three leave the text unchanged.
    if (pieces.size() < 3) {
        return std::string(text);
    }
    auto year = read_number<std::int32_t>(pieces[0]);
    auto month = read_number<std::uint32_t>(pieces[1]);
    auto day = read_number<std::uint32_t>(pieces[2]);
    if (!year || !month || !day) {
        return std::string(text);
    }
    // Only the first two characters count and case matters: "en-US" is English, "EN" is not.
    const bool english = locale.size() >= 2 && locale.starts_with("en");

    std::string date_value = english ? fmt::format("{} {}, {}", english_month(*month), *day, *year)
                                     : fmt::format("{:02}/{:02}/{}", *day, *month, *year);
    std::string out(text);
    // The values hold no braces, so an inserted value is never itself a complete placeholder for a
    // later pass.
    for (auto [names, offset] : {std::pair{previous_month_names, -1}, std::pair{current_month_names, 0},
                                 std::pair{next_month_names, 1}}) {
        std::string value = month_with_year(*year, *month, offset, english);
        for (std::string_view name : names) {
            replace_all(out, name, value);
        }
    }
    for (std::string_view name : date_names) {
        replace_all(out, name, date_value);
    }
    return out;
}

} // namespace corvella::readers::variables
