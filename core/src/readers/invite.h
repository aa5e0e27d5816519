#pragma once

#include "domain/invite.h"

#include <chrono>
#include <date/date.h>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

using GMimeMessage = struct _GMimeMessage;

// Calendar invitations in received mail: a subset of iCalendar (RFC 5545) read into the compact
// record that the invitation card shows and the reply repeats. Only the first VEVENT of the first
// calendar part that reads counts; nothing here fails loudly, a part that does not read is skipped.
namespace corvella::readers::invite {

struct Parameter {
    std::string name; // upper-cased
    std::string value;

    bool operator==(const Parameter&) const = default;
};

// One content line of the event, unfolded.
struct Property {
    std::string name; // upper-cased
    std::vector<Parameter> parameters;
    std::string value; // as written, not trimmed
    std::string line;  // the whole unfolded line, without its line break

    // The value of the first parameter of that (upper-case) name.
    std::optional<std::string_view> parameter(std::string_view name) const;
};

// A DTSTART or DTEND as read: a date (all-day), or an instant with the IANA name of the zone it
// was read in (none for UTC and floating times).
struct EventTime {
    std::variant<date::year_month_day, date::sys_seconds> value;
    std::optional<std::string> zone;

    bool all_day() const { return std::holds_alternative<date::year_month_day>(value); }
    bool operator==(const EventTime&) const = default;
};

// The invitation carried by a parsed message: the first "text/calendar" part of the message
// itself (parts of attached messages are not looked at) that gives one. The message stays owned
// by the caller and is only read; GMime must have been initialised.
std::optional<domain::invite::Invite> read(GMimeMessage* message);

// The invitation in the text of one calendar part; none when it has no usable event (no UID, or
// no DTSTART that reads).
std::optional<domain::invite::Invite> parse(std::string_view text);

// A DATE or DATE-TIME value: UTC ("Z"), in the zone its TZID names (IANA or Windows name), or
// floating (the computer's zone). A civil time that falls in a skipped hour gives none; one that
// occurs twice takes the earlier instant.
std::optional<EventTime> read_time(const Property& property);

// The first meeting link (Meet, Teams, Zoom, Whereby, Webex) in the text.
std::optional<std::string> meeting_link(std::string_view text);

// An iCalendar TEXT value as plain text ("\n" a line break, "\x" the character x), trimmed.
std::string unescape_text(std::string_view value);

// A CAL-ADDRESS without its "mailto:" scheme.
std::string strip_mailto(std::string_view value);

// "%Y-%m-%dT%H:%M:%SZ".
std::string utc_text(date::sys_seconds instant);

} // namespace corvella::readers::invite
