// JSON as it crosses corvella-mcp's streams: one value per line, read strictly and written compactly
// with object keys in ascending byte order.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace corvella_mcp::json_line {

// Deepest nesting of arrays and objects that a message may have. Outside input is never allowed
// to grow the value tree without bound.
inline constexpr std::size_t max_depth = 128;

// Parses `text` as exactly one JSON value. Whitespace (space, tab, CR, LF) may surround it; anything
// else before or after it (a NUL byte or a byte order mark included), an empty or blank text, invalid UTF-8
// or a lone surrogate escape inside a string, a number out of double range and nesting deeper than max_depth
// all give nullopt.
std::optional<nlohmann::json> parse(std::string_view text);

// Compact text of `value` (no spaces, no line breaks). nlohmann::json keeps object members in a
// std::map<std::string>, whose order is byte order, so keys come out sorted. Non-ASCII text is
// written as UTF-8. The value must hold only valid UTF-8 strings, as every parsed value does.
std::string write(const nlohmann::json& value);

} // namespace corvella_mcp::json_line
