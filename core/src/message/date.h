#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The Date header field (RFC 5322 section 3.3, with the obsolete forms mail still carries) read by
// the MIME parser.
namespace corvella::message {

// Unix seconds of the date, or none when it does not read as one.
std::optional<std::int64_t> header_date(std::string_view value);

} // namespace corvella::message
