/*
 * Turns the calendar part of a mail message into one invitation record. read walks the MIME tree,
 * part_text brings a text/calendar part to UTF-8, and parse does the rest: content_lines unfolds
 * the text, split_line cuts a line into a Property, and the properties of the first event are
 * collected before their values are interpreted. Fields are then looked up in that list by name,
 * with read_time and read_duration supplying the times and meeting_link a link when the event
 * names no conference itself. A failure travels upward as an empty optional, and read then tries
 * the next part.
 */
#include "readers/invite.h"

#include "base/text/unicode.h"
#include "base/text/utf8.h"
#include "readers/invite/zones.h"

#include <array>
#include <cstdint>
#include <date/tz.h>
#include <fmt/core.h>
#include <gmime/gmime.h>
#include <limits>
#include <memory>

namespace corvella::readers::invite {

namespace {

using domain::invite::Attendee;
using domain::invite::Invite;
using domain::invite::Person;

constexpr std::size_t max_attendees = 100;
constexpr std::size_t max_description_chars = 600;

// Host names of the meeting services whose links the invitation card offers, in the order they
// are looked for: Google Meet, Microsoft Teams (work, then personal accounts), Zoom, Whereby, Webex.
constexpr std::array<std::string_view, 6> meeting_hosts{
    "meet.google.com", "teams.microsoft.com", "teams.live.com", "zoom.us", "whereby.com", "webex.com",
};

// Dates and times are written with four-digit years; anything outside is treated as overflow.
constexpr int last_year = 9999;

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && text::ascii_upper(a) == text::ascii_upper(b);
}

// Digits only, exactly `count` of them, starting at `at`.
std::optional<int> read_digits(std::string_view text, std::size_t at, std::size_t count) {
    // The text's length is not checked here, so callers test it first: read_date insists on 8
    // characters and read_civil on 15. With at most four digits the value cannot overflow.
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// "%Y%m%d": exactly eight digits naming a real date.
std::optional<date::year_month_day> read_date(std::string_view text) {
    if (text.size() != 8)
        return std::nullopt;
    const auto year = read_digits(text, 0, 4);
    const auto month = read_digits(text, 4, 2);
    const auto day = read_digits(text, 6, 2);
    if (!year || !month || !day)
        return std::nullopt;
    const date::year_month_day ymd{date::year{*year}, date::month{static_cast<unsigned>(*month)},
                                   date::day{static_cast<unsigned>(*day)}};
    // Digits alone do not make a date: 20230229 passes everything above and is refused here, as
    // 2023 has no 29 February.
    if (!ymd.ok())
        return std::nullopt;
    return ymd;
}

// "%Y%m%dT%H%M%S" as a civil (zone-less) time.
std::optional<date::local_seconds> read_civil(std::string_view text) {
    // The size test also makes the fixed offsets below valid: 20240105T093000 has its T at 8,
    // hours at 9, minutes at 11 and seconds at 13.
    if (text.size() != 15 || text[8] != 'T')
        return std::nullopt;
    const auto day = read_date(text.substr(0, 8));
    const auto hour = read_digits(text, 9, 2);
    const auto minute = read_digits(text, 11, 2);
    const auto second = read_digits(text, 13, 2);
    if (!day || !hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    return date::local_days{*day} + std::chrono::hours{*hour} + std::chrono::minutes{*minute} +
           std::chrono::seconds{*second};
}

// Civil time minus the zone's offset is the instant: 10:00 at offset -3 h is 13:00 UTC. When
// clocks go back, first is the period before the change, so 02:30 in Europe/Berlin on 27 October
// 2024 uses +2 h and gives 00:30 UTC, not 01:30. When they go forward, 02:30 on 31 March 2024 does
// not exist there and gives nothing.
std::optional<date::sys_seconds> to_instant(const date::time_zone* zone, date::local_seconds civil) {
    const auto info = zone->get_info(civil);
    switch (info.result) {
    case date::local_info::unique:
    case date::local_info::ambiguous: // the earlier of the two instants
        return date::sys_seconds{civil.time_since_epoch() - info.first.offset};
    case date::local_info::nonexistent:
        break;
    }
    return std::nullopt;
}

// Keeps the year in the range that fits the four-digit field of utc_text. Rounding down, not
// towards zero, puts an instant before 1970 on its proper day.
bool within_years(date::sys_seconds instant) {
    const auto year = date::year_month_day{date::floor<date::days>(instant)}.year();
    return year >= date::year{0} && year <= date::year{last_year};
}

// RFC 5545 DURATION without a sign: "P", then weeks/days, then "T" and hours/minutes/seconds.
std::optional<std::int64_t> read_duration(std::string_view value) {
    // Digits build up a running number that the next unit letter closes and adds to the total.
    // P1DT2H30M gives 86400 + 7200 + 1800 = 95400 seconds.
    value = text::trim(value);
    if (!value.starts_with('P'))
        return std::nullopt;
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max();
    std::int64_t total = 0;
    std::int64_t number = 0;
    bool have_digits = false;
    bool time_part = false;
    for (const char c : value.substr(1)) {
        if (c >= '0' && c <= '9') {
            // Tested before multiplying, since signed overflow is undefined: number * 10 + digit
            // fits exactly when number is at most (limit - digit) / 10.
            if (number > (limit - (c - '0')) / 10)
                return std::nullopt;
            number = number * 10 + (c - '0');
            have_digits = true;
            continue;
        }
        if (c == 'T') {
            time_part = true;
            continue;
        }
        // The T decides what M means: after it, minutes; before it, months, which have no fixed
        // length, so the unit stays 0 and the value is refused.
        std::int64_t unit = 0;
        if (!time_part && c == 'W')
            unit = 604800;
        else if (!time_part && c == 'D')
            unit = 86400;
        else if (time_part && c == 'H')
            unit = 3600;
        else if (time_part && c == 'M')
            unit = 60;
        else if (time_part && c == 'S')
            unit = 1;
        // A unit letter needs digits of its own, which is why have_digits is cleared after each
        // unit: P1DTH fails at the H.
        if (unit == 0 || !have_digits)
            return std::nullopt;
        if (number > (limit - total) / unit)
            return std::nullopt;
        total += number * unit;
        number = 0;
        have_digits = false;
    }
    return total;
}

// An end that would leave the four-digit years is not an error: the copy of start comes back
// unchanged, so the event ends when it starts. The copy also carries the zone over to the end.
EventTime add_duration(const EventTime& start, std::int64_t seconds) {
    EventTime end = start;
    if (const auto* day = std::get_if<date::year_month_day>(&start.value)) {
        // An all-day event moves by whole days and the remainder is dropped: 172800 seconds add
        // two days, 43200 add none.
        const date::year_month_day moved{date::sys_days{*day} + date::days{seconds / 86400}};
        if (moved.ok() && moved.year() <= date::year{last_year})
            end.value = moved;
        return end;
    }
    const auto instant = std::get<date::sys_seconds>(start.value);
    constexpr auto max_seconds = std::numeric_limits<std::int64_t>::max();
    // The check comes before the addition because the sum itself could overflow. It relies on
    // seconds not being negative, which holds because read_duration accepts no sign.
    if (instant.time_since_epoch().count() <= max_seconds - seconds) {
        const date::sys_seconds moved = instant + std::chrono::seconds{seconds};
        if (within_years(moved))
            end.value = moved;
    }
    return end;
}

std::string time_text(const EventTime& time) {
    if (const auto* day = std::get_if<date::year_month_day>(&time.value))
        return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(day->year()),
                           static_cast<unsigned>(day->month()), static_cast<unsigned>(day->day()));
    return utc_text(std::get<date::sys_seconds>(time.value));
}

std::optional<std::uint32_t> read_sequence(std::string_view value) {
    value = text::trim(value);
    if (value.starts_with('+'))
        value.remove_prefix(1);
    if (value.empty())
        return std::nullopt;
    // The limit is tested after each digit, so number stays far below the 64-bit range and cannot
    // wrap, however long the run of digits. 4294967295 is accepted, 4294967296 is refused.
    std::uint64_t number = 0;
    for (const char c : value) {
        if (c < '0' || c > '9')
            return std::nullopt;
        number = number * 10 + static_cast<std::uint64_t>(c - '0');
        if (number > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(number);
}

// Kept lines are repeated verbatim in the reply: a stray CR or other control character would
// break its line structure there, so they are left out.
std::string without_controls(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t begin = at;
        if (!text::is_control(text::next_char(line, at)))
            out.append(line.substr(begin, at - begin));
    }
    return out;
}

std::string trim_quotes(std::string_view value) {
    while (value.starts_with('"'))
        value.remove_prefix(1);
    while (value.ends_with('"'))
        value.remove_suffix(1);
    return std::string(value);
}

// Steps 4 and 5 of reading a content line: name, parameters and value. None without a colon
// outside double quotes.
std::optional<Property> split_line(std::string_view line) {
    // Only a colon outside quotes ends the head, so CN="Team: sales" does not cut the line early,
    // and later colons stay in the value. DTSTART;TZID=Europe/Berlin:20240105T100000 gives the
    // name DTSTART, the parameter TZID and the value 20240105T100000.
    std::size_t colon = std::string_view::npos;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon == std::string_view::npos)
        return std::nullopt;
    Property property;
    property.value = std::string(line.substr(colon + 1));
    property.line = std::string(line);
    const std::string_view head = line.substr(0, colon);
    std::size_t start = 0;
    bool first = true;
    while (true) {
        const std::size_t semicolon = head.find(';', start);
        const std::string_view piece =
            head.substr(start, semicolon == std::string_view::npos ? head.npos : semicolon - start);
        if (first) {
            property.name = text::ascii_upper(text::trim(piece));
            first = false;
        } else if (const std::size_t equals = piece.find('='); equals != std::string_view::npos) {
            property.parameters.push_back({text::ascii_upper(text::trim(piece.substr(0, equals))),
                                           trim_quotes(text::trim(piece.substr(equals + 1)))});
        }
        if (semicolon == std::string_view::npos)
            break;
        start = semicolon + 1;
    }
    return property;
}

// Steps 1 to 3: CR LF pairs become LF, folded lines are joined, blank lines dropped.
std::vector<std::string> content_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t feed = text.find('\n', start);
        const bool last = feed == std::string_view::npos;
        if (last)
            feed = text.size();
        std::string_view raw = text.substr(start, feed - start);
        if (!last && raw.ends_with('\r'))
            raw.remove_suffix(1);
        // Folding inserts a line break and one blank, so exactly one character is removed:
        // "SUMMARY:Plan" and " ning" join to "SUMMARY:Planning". A blank at the start of the text
        // has no line to continue, so that line stands on its own.
        if ((raw.starts_with(' ') || raw.starts_with('\t')) && !lines.empty())
            lines.back().append(raw.substr(1));
        else
            lines.emplace_back(raw);
        if (last)
            break;
        start = feed + 1;
    }
    std::erase_if(lines, [](const std::string& line) { return text::trim(line).empty(); });
    return lines;
}

// The returned pointer reaches into the vector, so the vector must not change while the pointer is
// in use. Among duplicates the first wins.
const Property* first_of(const std::vector<Property>& properties, std::string_view name) {
    for (const auto& property : properties) {
        if (property.name == name)
            return &property;
    }
    return nullptr;
}

std::optional<std::string> non_empty(std::string text) {
    if (text.empty())
        return std::nullopt;
    return text;
}

// The part's text: its content converted from the declared charset; without a charset GMime
// can convert from, the transfer-decoded bytes themselves when they are UTF-8.
std::optional<std::string> part_text(GMimePart* part) {
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (!content)
        return std::nullopt;
    std::unique_ptr<GMimeStream, decltype(&g_object_unref)> stream(g_mime_stream_mem_new(), &g_object_unref);
    if (g_mime_data_wrapper_write_to_stream(content, stream.get()) < 0)
        return std::nullopt;
    GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
    const std::string bytes(reinterpret_cast<const char*>(array->data), array->len);

    const char* charset = g_mime_object_get_content_type_parameter(GMIME_OBJECT(part), "charset");
    if (charset && *charset) {
        const char* canonical = g_mime_charset_canon_name(charset);
        if (canonical &&
            (g_ascii_strcasecmp(canonical, "utf-8") == 0 || g_ascii_strcasecmp(canonical, "us-ascii") == 0))
            return text::to_valid_utf8(bytes);
        iconv_t converter = g_mime_iconv_open("UTF-8", charset);
        // iconv reports failure as -1, not as null. A charset it cannot open or a failed
        // conversion falls through to the bytes themselves, which are taken only if they are valid
        // UTF-8.
        if (converter != reinterpret_cast<iconv_t>(-1)) {
            char* converted = g_mime_iconv_strndup(converter, bytes.data(), bytes.size());
            g_mime_iconv_close(converter);
            if (converted) {
                std::string result = text::to_valid_utf8(converted);
                g_free(converted);
                return result;
            }
        }
    }
    if (text::is_valid_utf8(bytes))
        return bytes;
    return std::nullopt;
}

} // namespace

std::optional<std::string_view> Property::parameter(std::string_view wanted) const {
    for (const auto& p : parameters) {
        if (p.name == wanted)
            return p.value;
    }
    return std::nullopt;
}

std::string utc_text(date::sys_seconds instant) {
    // Rounding down keeps the time of day from going negative before 1970: one second before the
    // epoch gives 1969-12-31 and 23:59:59.
    const auto day = date::floor<date::days>(instant);
    const date::year_month_day ymd{day};
    const date::hh_mm_ss<std::chrono::seconds> time{instant - day};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                       time.hours().count(), time.minutes().count(), time.seconds().count());
}

std::string unescape_text(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            out += value[i];
            continue;
        }
        // A backslash at the very end escapes nothing and is dropped; the test also stops the read
        // below from running past the value.
        if (++i == value.size())
            break;
        out += (value[i] == 'n' || value[i] == 'N') ? '\n' : value[i];
    }
    return std::string(text::trim(out));
}

std::string strip_mailto(std::string_view value) {
    value = text::trim(value);
    if (value.starts_with("mailto:") || value.starts_with("MAILTO:"))
        value.remove_prefix(7);
    return std::string(text::trim(value));
}

std::optional<std::string> meeting_link(std::string_view text) {
    // Goes through the text token by token. Quotes and angle brackets separate tokens just as
    // white space does, so a link inside an HTML href attribute comes out bare.
    std::size_t at = 0;
    while (at < text.size()) {
        // Skip separators, then take one token.
        std::size_t token_begin = at;
        std::size_t token_end = at;
        bool in_token = false;
        while (at < text.size()) {
            const std::size_t here = at;
            const char32_t c = text::next_char(text, at);
            const bool separator = text::is_white_space(c) || c == '"' || c == '<' || c == '>';
            if (separator && in_token) {
                at = here;
                break;
            }
            if (!separator && !in_token) {
                in_token = true;
                token_begin = here;
            }
            token_end = at;
        }
        if (!in_token)
            break;
        std::string_view token = text.substr(token_begin, token_end - token_begin);
        // Sentence punctuation clinging to a link is not part of it. The loop takes off several
        // characters in turn, so a link followed by ")." loses both.
        while (!token.empty() &&
               (token.back() == ',' || token.back() == '.' || token.back() == ')' || token.back() == ';'))
            token.remove_suffix(1);
        if (token.starts_with("https://")) {
            for (const auto host : meeting_hosts) {
                if (token.find(host) != std::string_view::npos)
                    return std::string(token);
            }
        }
    }
    return std::nullopt;
}

std::optional<EventTime> read_time(const Property& property) {
    const std::string_view value = text::trim(property.value);
    const auto kind = property.parameter("VALUE");
    if ((kind && equals_ignoring_ascii_case(*kind, "DATE")) || value.size() == 8) {
        const auto day = read_date(value);
        if (!day)
            return std::nullopt;
        return EventTime{*day, std::nullopt};
    }
    // A trailing Z settles the zone, so TZID is not consulted. Civil time in UTC has the same
    // second count as the instant and needs no conversion.
    if (value.ends_with('Z')) {
        const auto civil = read_civil(value.substr(0, value.size() - 1));
        if (!civil)
            return std::nullopt;
        return EventTime{date::sys_seconds{civil->time_since_epoch()}, std::nullopt};
    }
    const auto civil = read_civil(value);
    if (!civil)
        return std::nullopt;

    // The name is tried as written, then through its Windows translation: "/Europe/Berlin" loses
    // its slash and is found directly, "W. Europe Standard Time" is found as Europe/Berlin.
    // zone_name is set only on success, so a TZID that neither lookup knows is treated like a
    // floating time and reports no zone.
    const date::time_zone* zone = nullptr;
    std::optional<std::string> zone_name;
    if (auto tzid = property.parameter("TZID")) {
        std::string_view name = *tzid;
        while (name.starts_with('/'))
            name.remove_prefix(1);
        if ((zone = zones::find(name))) {
            zone_name = std::string(name);
        } else if (const auto iana = zones::windows_to_iana(name)) {
            zone = zones::find(*iana);
            if (zone)
                zone_name = std::string(*iana);
        }
    }
    if (!zone)
        zone = zones::local();
    const auto instant = to_instant(zone, *civil);
    if (!instant)
        return std::nullopt;
    return EventTime{*instant, std::move(zone_name)};
}

std::optional<Invite> parse(std::string_view input) {
    // input may be made to point at repaired, so repaired is declared outside the block and lives
    // as long as the parse.
    std::string repaired;
    if (!text::is_valid_utf8(input)) {
        repaired = text::to_valid_utf8(input);
        input = repaired;
    }

    std::optional<std::string> method;
    // The nesting decides where a property belongs. With VCALENDAR, VEVENT and VALARM open, a
    // DESCRIPTION is the alarm's and is ignored, because only lines directly inside VEVENT are
    // collected.
    std::vector<std::string> open_components;
    std::vector<Property> collected;
    bool event_finished = false;
    for (const std::string& line : content_lines(input)) {
        auto property = split_line(line);
        if (!property)
            continue;
        if (property->name == "BEGIN") {
            open_components.push_back(text::ascii_upper(text::trim(property->value)));
        } else if (property->name == "END") {
            if (open_components.empty())
                continue;
            const std::string closed = std::move(open_components.back());
            open_components.pop_back();
            // An event without properties does not use up the chance: the next VEVENT is still
            // read. Once set, the flag closes the list, so a second event cannot mix its fields
            // into the first.
            if (closed == "VEVENT" && !collected.empty())
                event_finished = true;
        } else if (property->name == "METHOD") {
            if (open_components.size() == 1)
                method = text::ascii_upper(text::trim(property->value));
        } else if (!event_finished && !open_components.empty() && open_components.back() == "VEVENT") {
            collected.push_back(std::move(*property));
        }
    }

    // collected is not changed from here on, which keeps the pointers from first_of valid to the
    // end.
    const Property* uid = first_of(collected, "UID");
    const Property* dtstart = first_of(collected, "DTSTART");
    if (!uid || !dtstart)
        return std::nullopt;
    const auto start = read_time(*dtstart);
    if (!start)
        return std::nullopt;

    Invite invite;
    invite.method = method.value_or("PUBLISH");
    invite.uid = unescape_text(uid->value);

    std::optional<EventTime> end;
    const Property* dtend = first_of(collected, "DTEND");
    if (dtend)
        end = read_time(*dtend);
    // DURATION steps in when DTEND is absent and also when it does not read. A start of 10:00 with
    // PT90M, 5400 seconds, ends at 11:30. With neither usable, the invite has no end.
    if (!end) {
        if (const Property* duration = first_of(collected, "DURATION")) {
            if (const auto seconds = read_duration(duration->value))
                end = add_duration(*start, *seconds);
        }
    }

    std::string location;
    if (const Property* p = first_of(collected, "LOCATION"))
        location = unescape_text(p->value);
    std::string description;
    if (const Property* p = first_of(collected, "DESCRIPTION"))
        description = unescape_text(p->value);

    // The event's own conference field comes first, then the place, then the description. The
    // description is searched in full, before it is shortened below, so a link near its end still
    // counts.
    if (const Property* p = first_of(collected, "X-GOOGLE-CONFERENCE"))
        invite.conference = std::string(text::trim(p->value));
    else if (auto link = meeting_link(location))
        invite.conference = std::move(link);
    else
        invite.conference = meeting_link(description);

    if (const Property* p = first_of(collected, "ORGANIZER"))
        invite.organizer = Person{std::string(p->parameter("CN").value_or("")), strip_mailto(p->value)};
    for (const auto& p : collected) {
        if (p.name != "ATTENDEE")
            continue;
        if (invite.attendees.size() == max_attendees)
            break;
        // In iCalendar an absent PARTSTAT means the attendee has not answered, hence the
        // NEEDS-ACTION default.
        const auto status = p.parameter("PARTSTAT");
        invite.attendees.push_back(
            Attendee{std::string(p.parameter("CN").value_or("")), strip_mailto(p.value),
                     status ? text::ascii_upper(*status) : std::string("NEEDS-ACTION")});
    }

    if (const Property* p = first_of(collected, "SEQUENCE"))
        invite.sequence = read_sequence(p->value).value_or(0);
    if (const Property* p = first_of(collected, "SUMMARY"))
        invite.summary = unescape_text(p->value);
    invite.location = non_empty(std::move(location));
    invite.description = non_empty(std::string(text::first_chars(description, max_description_chars)));
    invite.recurring = first_of(collected, "RRULE") != nullptr;

    // These lines come from the properties as written, not from the values computed above, so a
    // DTEND that did not read is still kept for the reply.
    invite.lines.dtstart = without_controls(dtstart->line);
    if (dtend)
        invite.lines.dtend = without_controls(dtend->line);
    if (const Property* p = first_of(collected, "ORGANIZER"))
        invite.lines.organizer = without_controls(p->line);
    if (const Property* p = first_of(collected, "RECURRENCE-ID"))
        invite.lines.recurrence_id = without_controls(p->line);

    invite.start = time_text(*start);
    if (end)
        invite.end = time_text(*end);
    invite.all_day = start->all_day();
    invite.time_zone = start->zone;
    return invite;
}

std::optional<Invite> read(GMimeMessage* message) {
    if (!message)
        return std::nullopt;
    GMimeObject* root = g_mime_message_get_mime_part(message);
    if (!root)
        return std::nullopt;
    // Depth-first, in document order, with an explicit stack: hostile nesting costs memory in
    // proportion to the parts GMime already built, never stack depth.
    std::vector<GMimeObject*> pending{root};
    while (!pending.empty()) {
        GMimeObject* object = pending.back();
        pending.pop_back();
        if (GMIME_IS_MULTIPART(object)) {
            GMimeMultipart* multipart = GMIME_MULTIPART(object);
            // Pushed last to first, so the first child is on top and comes out next. As the first
            // part that reads wins, this order decides the result. The pointers are borrowed from
            // the message and are not released here.
            for (int i = g_mime_multipart_get_count(multipart) - 1; i >= 0; --i)
                pending.push_back(g_mime_multipart_get_part(multipart, i));
            continue;
        }
        if (!GMIME_IS_PART(object))
            continue; // an attached message is its own message, not a part of this one
        GMimeContentType* type = g_mime_object_get_content_type(object);
        if (!type || !g_mime_content_type_is_type(type, "text", "calendar"))
            continue;
        const auto text = part_text(GMIME_PART(object));
        if (!text)
            continue;
        if (auto invite = parse(*text))
            return invite;
    }
    return std::nullopt;
}

} // namespace corvella::readers::invite
