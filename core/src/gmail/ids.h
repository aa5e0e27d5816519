#pragma once
// Gmail names messages and threads by 64-bit numbers in hexadecimal; the store keys them by the same
// numbers in decimal. The two conversions, and the small questions asked of a fetched message: its
// inbox tab, whether it is one of the engine's own internal messages, and whether it carries a
// Message-ID. Pure functions.

#include "gmail/records.h"

#include <expected>
#include <string>
#include <string_view>

namespace corvella::gmail {

// 1 to 16 hexadecimal digits, not zero → the decimal text; else "gmail_invalid_response".
std::expected<std::string, std::string> local_id(std::string_view gmail_id);
// An optional "+" and decimal digits within 64 bits, not zero → lower-case hexadecimal without
// leading zeros; else "message_moved".
std::expected<std::string, std::string> remote_id(std::string_view stored_id);

// "primary", "promotions" or "updates", from the label ids alone.
std::string category(const Message& message);
// Drafts, and the hidden message that carries the snooze state ("X-Corvella-State: snoozes").
bool internal(const Message& message);
// Whether a Message-ID, X-Corvella-Message-ID or X-Google-Original-Message-ID header of the payload
// names `id` (given without angle brackets).
bool matches_message_id(const Message& message, std::string_view id);

// A Message-ID value safe to put into a search: 1 to 973 bytes of ASCII letters, digits and
// "+-./=@_".
bool valid_correlation(std::string_view id);

// ASCII case-insensitive equality.
bool ascii_iequals(std::string_view a, std::string_view b);

} // namespace corvella::gmail
