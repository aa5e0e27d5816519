/*
 * Finds currency signs followed by digits in folded text and turns each into a display text, a
 * number and a byte range. `scan` walks the text once, collects the run of digits and separators
 * after a sign, and hands it to `parse_number`, which decides what the separators mean. A run that
 * cannot be read is dropped without ending the scan.
 */
#include "readers/alert/amounts.h"

#include "base/text/unicode.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <span>

namespace corvella::readers::alert::amounts {

namespace {

// `sign` has to be in folded form, lower case included, since `scan` compares it byte for byte.
struct CurrencySign {
    std::string_view sign;   // as it stands in folded text
    std::string_view prefix; // as the amount is shown
};

// Tried in this order at every position: "us$" before "r$", and both before the bare "$".
constexpr std::array<CurrencySign, 5> currency_signs = {{
    {"us$", "US$ "},
    {"r$", "R$ "},
    {"$", "$"},
    {"\u20ac", "\u20ac"},
    {"\u00a3", "\u00a3"},
}};

// A plain range test, because the library's `isdigit` is undefined for negative values, which
// bytes of multi-byte characters can be where `char` is signed.
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_separator(char c) {
    return c == ',' || c == '.';
}

// `from_chars` ignores the locale and expects a point as decimal mark. The whole string has to be
// consumed; a value out of range gives none.
std::optional<double> read_decimal(const std::string& digits) {
    double value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<double> parse_number(std::string_view run) {
    // The run must begin and end with a digit, so ".50" and "20." are refused.
    if (run.empty() || !is_digit(run.front()) || !is_digit(run.back()) ||
        !std::all_of(run.begin(), run.end(), [](char c) { return is_digit(c) || is_separator(c); })) {
        return std::nullopt;
    }
    std::size_t last = run.find_last_of(",.");
    if (last == std::string_view::npos) {
        return read_decimal(std::string(run));
    }
    bool has_comma = run.find(',') != std::string_view::npos;
    bool has_point = run.find('.') != std::string_view::npos;
    std::string digits;
    // One kind of separator with three digits after the last: "1.234" and "1,234,567" become 1234
    // and 1234567. Having both kinds rules this out, so "1,234.567" stays a decimal.
    if (run.size() - last - 1 == 3 && has_comma != has_point) {
        std::copy_if(run.begin(), run.end(), std::back_inserter(digits), is_digit);
        return read_decimal(digits);
    }
    // The last separator is the decimal mark and earlier ones are dropped: "1.234,56" and
    // "1,234.56" both become "1234.56".
    std::copy_if(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(last), std::back_inserter(digits),
                 is_digit);
    digits.push_back('.');
    digits.append(run.substr(last + 1));
    return read_decimal(digits);
}

std::vector<Amount> scan(std::string_view text) {
    std::vector<Amount> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const CurrencySign* found = nullptr;
        const char lead = text[pos];
        // Most bytes start no sign at all; skip them without comparing every sign.
        const bool may_start_sign =
            lead == 'u' || lead == 'r' || lead == '$' || lead == '\xE2' || lead == '\xC2';
        for (const CurrencySign& sign :
             may_start_sign ? std::span(currency_signs) : std::span<const CurrencySign>()) {
            if (text.substr(pos).starts_with(sign.sign)) {
                found = &sign;
                break;
            }
        }
        if (found == nullptr) {
            std::size_t length = 1;
            text::char_at(text, pos, &length);
            pos += length;
            continue;
        }
        std::size_t run_start = pos + found->sign.size();
        for (std::size_t length = 0; run_start < text.size(); run_start += length) {
            if (!text::is_white_space(text::char_at(text, run_start, &length))) {
                break;
            }
        }
        std::size_t run_end = run_start;
        while (run_end < text.size() && (is_digit(text[run_end]) || is_separator(text[run_end]))) {
            ++run_end;
        }
        std::size_t collected_end = run_end;
        // Punctuation after the amount is not part of it: "$20.00." keeps "20.00", and `end`
        // points just after the last zero.
        while (run_end > run_start && is_separator(text[run_end - 1])) {
            --run_end;
        }
        std::string_view run = text.substr(run_start, run_end - run_start);
        if (!run.empty() && is_digit(run.front())) {
            if (auto value = parse_number(run)) {
                // The white space between sign and digits is not copied, so "r$   10,00" is shown
                // as "R$ 10,00".
                out.push_back({std::string(found->prefix) + std::string(run), *value, pos, run_end});
            }
        }
        // Continues after everything collected, trailing separators included. This is past the
        // sign even when no digits followed, so the loop advances, and the "$" inside "us$" is not
        // counted a second time.
        pos = collected_end;
    }
    return out;
}

} // namespace corvella::readers::alert::amounts
