#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Money amounts in folded mail text. An amount always carries a currency sign; the digits keep the
// writer's separators (R$ 1.234,56, US$ 1,234.56) and only the number read from them is normalised.
namespace corvella::readers::alert::amounts {

struct Amount {
    std::string text;      // display prefix of the sign + digits as written: "R$ 1.234,56", "$20.00", "€10"
    double value = 0;      // 1234.56
    std::size_t start = 0; // byte offset of the currency sign
    std::size_t end = 0;   // byte offset just after the last digit kept

    bool operator==(const Amount&) const = default;
};

// Every amount of the text, in text order.
std::vector<Amount> scan(std::string_view text);

// A run of digits, "," and "." read whatever the separator convention: a lone kind of separator
// followed by exactly three digits groups thousands, otherwise the last separator is the decimal mark.
std::optional<double> parse_number(std::string_view run);

} // namespace corvella::readers::alert::amounts
