#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace date {
class time_zone;
}

// Reads the deadline that someone asks of the reader ("pode me mandar o contrato até sexta?",
// "please send the report by tomorrow 3pm"): a day within 120 days of the day the message was
// sent, an optional time of day, and the sentence it came from. Rule-based, Portuguese and English.
namespace corvella::readers::deadline {

struct MailDeadline {
    std::string date;                // YYYY-MM-DD
    std::string excerpt;             // the sentence as written, at most 160 characters
    std::optional<std::string> time; // HH:MM

    bool operator==(const MailDeadline&) const = default;
};

// The deadline as message views carry it under "deadline" ("time" null when absent); a message
// without a deadline carries null.
nlohmann::ordered_json to_json(const std::optional<MailDeadline>& deadline);

// `sent_at` is RFC 3339 text with an offset. The message day is taken in the system's local time
// zone (TZ when it names a zone of the database, else the system's own; UTC when neither reads).
std::optional<MailDeadline> detect(std::string_view subject, std::string_view body, std::string_view sent_at);

// The same with the message day taken in `zone` (UTC when null).
std::optional<MailDeadline> detect(std::string_view subject, std::string_view body, std::string_view sent_at,
                                   const date::time_zone* zone);

// The zone `detect` uses for the message day; null stands for UTC.
const date::time_zone* local_zone();

} // namespace corvella::readers::deadline
