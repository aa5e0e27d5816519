/*
 * Checks how calendar invitations are read, from a single time property up to a whole event. Times
 * are tested on hand-built properties, complete events on stored .ics fixtures, and rarer input on
 * small calendars assembled in the tests. The text helpers for escapes, mail addresses, meeting
 * links and UTC output are then tested alone. Times without a zone depend on the zone of the
 * process, so tests that read times set it first through ScopedTz.
 */
#include "readers/invite.h"
#include "support.h"

#include <gtest/gtest.h>
#include <string>

namespace invite = corvella::readers::invite;
using corvella::domain::invite::Attendee;
using corvella::domain::invite::Person;
using invite_test::calendar;
using invite_test::fixture;
using invite_test::ScopedTz;

namespace {

// Cuts the line at its first colon, then splits the head at semicolons:
// "DTSTART;TZID=Europe/Berlin:20240315T100000" gives the name DTSTART, one parameter TZID with
// value Europe/Berlin, and the rest as value. Quotes have no meaning here, so a colon or semicolon
// inside a quoted parameter would split it; test such lines through parse instead. The line must
// contain a colon.
invite::Property property(const std::string& line) {
    // Reuse the reader itself: the event's DTSTART is the property under test.
    invite::Property p;
    const auto colon = line.find(':');
    std::string head = line.substr(0, colon);
    p.value = line.substr(colon + 1);
    p.line = line;
    std::size_t start = 0;
    bool first = true;
    while (true) {
        const auto semi = head.find(';', start);
        const std::string piece =
            head.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        // The first piece is the property name and later ones are parameters. A parameter without
        // "=" would get the whole piece as both name and value, because npos + 1 wraps to 0.
        if (first)
            p.name = piece, first = false;
        else
            p.parameters.push_back({piece.substr(0, piece.find('=')), piece.substr(piece.find('=') + 1)});
        if (semi == std::string::npos)
            break;
        start = semi + 1;
    }
    return p;
}

// Flattens a result into one string so that a table can compare kind, instant and zone together. A
// date prints without a clock time, an instant as UTC, and the zone name follows only when one was
// recorded.
std::string time_text(const std::optional<invite::EventTime>& time) {
    if (!time)
        return "none";
    std::string text;
    if (const auto* day = std::get_if<date::year_month_day>(&time->value))
        text = date::format("%F", *day);
    else
        text = invite::utc_text(std::get<date::sys_seconds>(time->value));
    return text + (time->zone ? " " + *time->zone : "");
}

} // namespace

TEST(InviteReadTime, DatesUtcNamedZonesAndFloatingTimes) {
    ScopedTz tz("Asia/Tokyo"); // floating times read here: UTC+9, no summer time
    struct Case {
        std::string line;
        std::string expected;
    };
    // Eight digits read as a date even without VALUE=DATE, but VALUE=DATE with a clock time is
    // refused. A trailing Z wins over TZID, and no zone is then recorded. Leading slashes are
    // dropped from zone names, and Windows names are reported by their IANA name, while an alias
    // such as US/Eastern stays as written. Floating 10:00 in Tokyo becomes 01:00 UTC, which is how
    // the rows with unknown zones show that they fell back.
    const Case cases[] = {
        {"DTSTART;VALUE=DATE:20240320", "2024-03-20"},
        {"DTSTART;VALUE=date:20240320", "2024-03-20"},
        {"DTSTART:20240320", "2024-03-20"},
        {"DTSTART: 20240320 ", "2024-03-20"},
        {"DTSTART;VALUE=DATE:20240320T100000", "none"},
        {"DTSTART:20240230", "none"},
        {"DTSTART:20240315T130000Z", "2024-03-15T13:00:00Z"},
        {"DTSTART;TZID=Europe/Berlin:20240315T130000Z", "2024-03-15T13:00:00Z"},
        {"DTSTART:20240315T130000Z;", "none"},
        {"DTSTART:20240315T250000Z", "none"},
        {"DTSTART:20240315 130000", "none"},
        {"DTSTART;TZID=America/Sao_Paulo:20240315T100000", "2024-03-15T13:00:00Z America/Sao_Paulo"},
        {"DTSTART;TZID=/America/Sao_Paulo:20240315T100000", "2024-03-15T13:00:00Z America/Sao_Paulo"},
        {"DTSTART;TZID=//America/Sao_Paulo:20240315T100000", "2024-03-15T13:00:00Z America/Sao_Paulo"},
        {"DTSTART;TZID=US/Eastern:20240701T090000", "2024-07-01T13:00:00Z US/Eastern"},
        {"DTSTART;TZID=E. South America Standard Time:20240315T100000",
         "2024-03-15T13:00:00Z America/Sao_Paulo"},
        {"DTSTART;TZID=Pacific Standard Time:20240701T090000", "2024-07-01T16:00:00Z America/Los_Angeles"},
        {"DTSTART;TZID=W. Europe Standard Time:20240110T090000", "2024-01-10T08:00:00Z Europe/Berlin"},
        {"DTSTART;TZID=GTB Standard Time:20240110T100000", "2024-01-10T08:00:00Z Europe/Bucharest"},
        {"DTSTART;TZID=Coordinated Universal Time:20240110T100000", "2024-01-10T10:00:00Z UTC"},
        {"DTSTART;TZID=India Standard Time:20240110T100000", "2024-01-10T04:30:00Z Asia/Kolkata"},
        // Names found nowhere (Windows names are matched with their own letter case) read as floating.
        {"DTSTART;TZID=e. south america standard time:20240315T100000", "2024-03-15T01:00:00Z"},
        {"DTSTART;TZID=Unknown/Zone:20240315T100000", "2024-03-15T01:00:00Z"},
        {"DTSTART;TZID=../../../etc/passwd:20240315T100000", "2024-03-15T01:00:00Z"},
        {"DTSTART:20240315T100000", "2024-03-15T01:00:00Z"},
        // A skipped hour does not convert; a repeated one takes the earlier instant.
        {"DTSTART;TZID=America/New_York:20240310T023000", "none"},
        {"DTSTART;TZID=America/New_York:20241103T013000", "2024-11-03T05:30:00Z America/New_York"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(time_text(invite::read_time(property(c.line))), c.expected) << c.line;
}

// One property is read under several zones, so the zone must be looked up on each call and not
// remembered. 09:00 in July is 07:00 UTC in Berlin (UTC+2) and 12:00 UTC in São Paulo (UTC-3). A
// leading colon in TZ is accepted.
TEST(InviteReadTime, FloatingTimesFollowTheComputersZone) {
    const auto floating = property("DTSTART:20240705T090000");
    {
        ScopedTz tz("Europe/Berlin");
        EXPECT_EQ(time_text(invite::read_time(floating)), "2024-07-05T07:00:00Z");
    }
    {
        ScopedTz tz(":America/Sao_Paulo");
        EXPECT_EQ(time_text(invite::read_time(floating)), "2024-07-05T12:00:00Z");
    }
    {
        ScopedTz tz("Not/A_Zone"); // the C library reads an unknown TZ as UTC
        EXPECT_EQ(time_text(invite::read_time(floating)), "2024-07-05T09:00:00Z");
    }
    {
        ScopedTz tz("");
        EXPECT_EQ(time_text(invite::read_time(floating)), "2024-07-05T09:00:00Z");
    }
}

TEST(InviteFixtures, TzidRequestWithEveryField) {
    ScopedTz tz("UTC");
    const auto invite = invite::parse(fixture("tzid_request.ics"));
    ASSERT_TRUE(invite.has_value());
    EXPECT_EQ(invite->method, "REQUEST"); // the METHOD inside the event is not the calendar's
    EXPECT_EQ(invite->uid, "evt-2024-q1,review@example.com");
    EXPECT_EQ(invite->sequence, 3u);
    EXPECT_EQ(invite->summary, "Revisão trimestral, Q1; equipe \\ produto");
    EXPECT_EQ(invite->start, "2024-03-15T13:00:00Z");
    EXPECT_EQ(invite->end, "2024-03-15T14:00:00Z");
    EXPECT_FALSE(invite->all_day);
    EXPECT_EQ(invite->time_zone, "America/Sao_Paulo");
    EXPECT_EQ(invite->location, "Sala 3 – Av. Paulista, 1000");
    // The folded line is joined; the alarm's description does not replace the event's.
    EXPECT_EQ(invite->description, "Pauta:\n1. Números\n2. Próximos passos\nEntre pela chamada em "
                                   "https://meet.google.com/abc-defg-hij.");
    // The link loses the full stop that ends the sentence, while the description above keeps it.
    EXPECT_EQ(invite->conference, "https://meet.google.com/abc-defg-hij");
    EXPECT_EQ(invite->organizer, (Person{"Souza, Ana", "ana@example.com"}));
    // A missing name or reply status gives an empty string, and the attendee is still listed.
    EXPECT_EQ(invite->attendees, (std::vector<Attendee>{{"Bruno", "bruno@example.com", "ACCEPTED"},
                                                        {"", "carla@example.com", "NEEDS-ACTION"},
                                                        {"Dora", "dora@example.com", ""}}));
    EXPECT_TRUE(invite->recurring);
    // The kept lines stay as the sender wrote them, including the slash before the zone and the
    // quotes around the name, although the parsed fields above are cleaned of both.
    EXPECT_EQ(invite->lines.dtstart, "DTSTART;TZID=America/Sao_Paulo:20240315T100000");
    EXPECT_EQ(invite->lines.dtend, "DTEND;TZID=/America/Sao_Paulo:20240315T110000");
    EXPECT_EQ(invite->lines.organizer, R"(ORGANIZER;CN="Souza, Ana":mailto:ana@example.com)");
    EXPECT_EQ(invite->lines.recurrence_id, std::nullopt); // only in the second event
}

TEST(InviteFixtures, WindowsZoneNameFromExchange) {
    ScopedTz tz("UTC");
    const auto invite = invite::parse(fixture("windows_zone.ics"));
    ASSERT_TRUE(invite.has_value());
    EXPECT_EQ(invite->start, "2024-03-15T13:00:00Z");
    EXPECT_EQ(invite->end, "2024-03-15T13:30:00Z");
    EXPECT_EQ(invite->time_zone, "America/Sao_Paulo");
    EXPECT_EQ(invite->conference,
              "https://teams.microsoft.com/l/meetup-join/19%3ameeting_X%40thread.v2/0?context=%7b%7d");
    EXPECT_EQ(invite->organizer, (Person{"Eva Lima", "eva@corp.example"}));
    // The kept line still carries the Windows zone name in quotes, while time_zone reports the
    // IANA name.
    EXPECT_EQ(invite->lines.recurrence_id,
              R"(RECURRENCE-ID;TZID="E. South America Standard Time":20240315T100000)");
    EXPECT_EQ(invite->sequence, 0u);
    EXPECT_FALSE(invite->recurring);
}

TEST(InviteFixtures, FloatingTimeWithDurationAndDefaults) {
    ScopedTz tz("Europe/Berlin");
    const auto invite = invite::parse(fixture("floating.ics"));
    ASSERT_TRUE(invite.has_value());
    EXPECT_EQ(invite->method, "PUBLISH");
    EXPECT_EQ(invite->sequence, 0u);
    EXPECT_EQ(invite->start, "2024-07-05T07:00:00Z");
    EXPECT_EQ(invite->end, "2024-07-05T08:30:00Z");
    // Berlin was used to convert the time but is not reported, since the zone came from the
    // computer and not from the invitation.
    EXPECT_EQ(invite->time_zone, std::nullopt);
    EXPECT_EQ(invite->conference, "https://zoom.us/j/123456789"); // from the location
    EXPECT_EQ(invite->organizer, std::nullopt);
    EXPECT_EQ(invite->lines.dtend, std::nullopt);
}

// Both ends stay plain dates. The zone behind UTC is set on purpose: turning the dates into
// instants and back could move them by a day.
TEST(InviteFixtures, AllDayEvent) {
    ScopedTz tz("America/Sao_Paulo");
    const auto invite = invite::parse(fixture("all_day.ics"));
    ASSERT_TRUE(invite.has_value());
    EXPECT_TRUE(invite->all_day);
    EXPECT_EQ(invite->start, "2024-12-31");
    EXPECT_EQ(invite->end, "2025-01-01");
    EXPECT_EQ(invite->time_zone, std::nullopt);
    EXPECT_EQ(invite->description, std::nullopt); // blank counts as absent
    EXPECT_EQ(invite->sequence, 0u);              // "-1" does not read
    EXPECT_EQ(invite->lines.dtstart, "DTSTART;VALUE=DATE:20241231");
}

TEST(InviteFixtures, KeptLinesCarryNoControlCharacters) {
    ScopedTz tz("UTC");
    const auto invite = invite::parse(fixture("lone_cr.ics"));
    ASSERT_TRUE(invite.has_value());
    EXPECT_EQ(invite->start, "2024-01-10T08:00:00Z");
    EXPECT_EQ(invite->end, "2024-01-10T09:00:00Z");
    EXPECT_EQ(invite->lines.dtstart, "DTSTART;TZID=Europe/Berlin:20240110T090000");
    EXPECT_EQ(invite->lines.dtend, "DTEND;X-NOTE=;TZID=Europe/Berlin:20240110T100000");
    // The CR would have let "BCC:..." start a line of its own in the reply.
    EXPECT_EQ(invite->lines.organizer, "ORGANIZER;CN=AnaBCC:mailto:ana@example.com");
    EXPECT_EQ(invite->lines.recurrence_id, "RECURRENCE-ID;TZID=Europe/Berlin:20240110T090000");
    for (const auto& line : {invite->lines.dtstart, *invite->lines.dtend, *invite->lines.organizer}) {
        // The cast is needed where char is signed: bytes of accented letters would be negative
        // there and wrongly count as below 0x20.
        for (const char c : line)
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << line;
    }
}

TEST(InviteParse, EndFromDtendOrDuration) {
    ScopedTz tz("UTC");
    struct Case {
        std::string lines;
        std::optional<std::string> end;
    };
    // P1W2DT3H4M5S adds 9 days and 3:04:05, giving 10 January at 13:04:05. Days and weeks belong
    // before the T and hours after it, so P1H and PT1D are refused, as are signs and numbers too
    // large to hold. A duration with no complete part, such as PT5, counts as zero. For a date
    // start only whole days count, so PT23H ends on the same date. A readable DTEND wins over
    // DURATION; an unreadable one gives way to it.
    const Case cases[] = {
        {"DTSTART:20240101T100000Z\nDURATION:PT1H30M", "2024-01-01T11:30:00Z"},
        {"DTSTART:20240101T100000Z\nDURATION:P1W2DT3H4M5S", "2024-01-10T13:04:05Z"},
        {"DTSTART:20240101T100000Z\nDURATION: P ", "2024-01-01T10:00:00Z"},
        {"DTSTART:20240101T100000Z\nDURATION:PT", "2024-01-01T10:00:00Z"},
        {"DTSTART:20240101T100000Z\nDURATION:PT5", "2024-01-01T10:00:00Z"},
        {"DTSTART:20240101T100000Z\nDURATION:-PT1H", std::nullopt},
        {"DTSTART:20240101T100000Z\nDURATION:+PT1H", std::nullopt},
        {"DTSTART:20240101T100000Z\nDURATION:P1H", std::nullopt},
        {"DTSTART:20240101T100000Z\nDURATION:PT1D", std::nullopt},
        {"DTSTART:20240101T100000Z\nDURATION:PTH", std::nullopt},
        {"DTSTART:20240101T100000Z\nDURATION:P1X", std::nullopt},
        {"DTSTART:20240101T100000Z\nDURATION:P99999999999999999999D", std::nullopt},
        // Past the last writable year the end stays at the start.
        {"DTSTART:20240101T100000Z\nDURATION:P999999W", "2024-01-01T10:00:00Z"},
        {"DTSTART;VALUE=DATE:20240229\nDURATION:P1D", "2024-03-01"},
        {"DTSTART;VALUE=DATE:20240229\nDURATION:PT23H", "2024-02-29"},
        {"DTSTART;VALUE=DATE:20240229\nDURATION:P999999W", "2024-02-29"},
        {"DTSTART:20240101T100000Z\nDTEND:20240102\nDURATION:PT1H", "2024-01-02"},
        {"DTSTART:20240101T100000Z\nDTEND:garbage\nDURATION:PT1H", "2024-01-01T11:00:00Z"},
        {"DTSTART:20240101T100000Z", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto invite = invite::parse(calendar("UID:u\n" + c.lines));
        ASSERT_TRUE(invite.has_value()) << c.lines;
        EXPECT_EQ(invite->end, c.end) << c.lines;
    }
}

// A UID and a readable start are both required, and each must stand inside an event. Bad input
// gives an empty result, not an exception.
TEST(InviteParse, EventsWithoutUidOrReadableStartGiveNothing) {
    ScopedTz tz("UTC");
    const std::string texts[] = {
        "",
        "not a calendar at all",
        calendar("DTSTART:20240101T100000Z"),
        calendar("UID:u"),
        calendar("UID:u\nDTSTART:20240101T100000Z;"),
        calendar("UID:u\nDTSTART:tomorrow"),
        // Properties outside any event do not count.
        "BEGIN:VCALENDAR\r\nUID:u\r\nDTSTART:20240101T100000Z\r\nEND:VCALENDAR\r\n",
    };
    for (const auto& text : texts)
        EXPECT_FALSE(invite::parse(text).has_value()) << text;
}

TEST(InviteParse, ContentLineDetails) {
    ScopedTz tz("UTC");
    // Tab folding, a colon inside a quoted parameter, lower-case names, an unterminated event.
    const std::string text = "BEGIN:VCALENDAR\nbegin:vevent\nuid:  u-1  \nSUMMARY:Hello\n\tWorld\n   \n"
                             "dtstart:20240101T100000Z\norganizer;cn=\"Team: Ops\":MAILTO: ops@example.com \n"
                             "no colon here\nX-GOOGLE-CONFERENCE:  \nLOCATION:https://zoom.us/j/1\n";
    const auto invite = invite::parse(text);
    ASSERT_TRUE(invite.has_value());
    EXPECT_EQ(invite->uid, "u-1");
    // Unfolding removes the line break and one blank, so no space is left between the words. The
    // line of three spaces is a continuation as well; what it adds is trimmed from the end.
    EXPECT_EQ(invite->summary, "HelloWorld");
    EXPECT_EQ(invite->organizer, (Person{"Team: Ops", "ops@example.com"}));
    EXPECT_EQ(invite->conference, ""); // the Google conference line wins even when empty
}

TEST(InviteParse, MethodAndSequence) {
    ScopedTz tz("UTC");
    const std::string event = "UID:u\nDTSTART:20240101T100000Z\n";
    struct Case {
        std::string calendar_lines;
        std::string event_lines;
        std::string method;
        std::uint32_t sequence;
    };
    // The method is taken from the calendar level only and put in upper case. PUBLISH stands in
    // when the line is absent, but an empty METHOD stays empty. A sequence may have a plus sign
    // and surrounding spaces. Anything else unreadable gives 0, including 4294967296, one more
    // than 32 bits can hold. The first of two SEQUENCE lines counts.
    const Case cases[] = {
        {"", "", "PUBLISH", 0},
        {"METHOD:request\r\n", "SEQUENCE:+3", "REQUEST", 3},
        {"METHOD: Cancel \r\n", "SEQUENCE: 7 ", "CANCEL", 7},
        {"METHOD:\r\n", "SEQUENCE:+", "", 0},
        {"", "METHOD:REQUEST\nSEQUENCE:-2", "PUBLISH", 0},
        {"BEGIN:VTIMEZONE\r\nMETHOD:REQUEST\r\nEND:VTIMEZONE\r\n", "SEQUENCE:3a", "PUBLISH", 0},
        {"", "SEQUENCE:4294967295", "PUBLISH", 4294967295u},
        {"", "SEQUENCE:4294967296", "PUBLISH", 0},
        {"", "SEQUENCE:2\nSEQUENCE:5", "PUBLISH", 2},
    };
    for (const auto& c : cases) {
        const auto invite = invite::parse(calendar(event + c.event_lines, c.calendar_lines));
        ASSERT_TRUE(invite.has_value()) << c.calendar_lines << c.event_lines;
        EXPECT_EQ(invite->method, c.method) << c.calendar_lines << c.event_lines;
        EXPECT_EQ(invite->sequence, c.sequence) << c.calendar_lines << c.event_lines;
    }
}

TEST(InviteParse, AttendeesStopAtOneHundredAndDescriptionAtSixHundredCharacters) {
    ScopedTz tz("UTC");
    std::string lines = "UID:u\nDTSTART:20240101T100000Z\nDESCRIPTION:";
    for (int i = 0; i < 700; ++i)
        lines += "é";
    lines += "\n";
    for (int i = 0; i < 101; ++i)
        lines += "ATTENDEE;CN=P" + std::to_string(i) + ":mailto:p" + std::to_string(i) + "@example.com\n";
    const auto invite = invite::parse(calendar(lines));
    ASSERT_TRUE(invite.has_value());
    // 101 attendees go in, numbered from 0, and the first 100 are kept in file order, so the last
    // is p99. The size is asserted first because front and back are undefined on an empty vector.
    ASSERT_EQ(invite->attendees.size(), 100u);
    EXPECT_EQ(invite->attendees.front().address, "p0@example.com");
    EXPECT_EQ(invite->attendees.back().address, "p99@example.com");
    EXPECT_EQ(invite->description->size(), 600u * 2); // 600 two-byte characters
}

// The link starts after 700 characters, past the point where the description is cut. Searching the
// shortened text would miss it, so the search must come before the cut.
TEST(InviteParse, MeetingLinkIsLookedForInTheWholeDescription) {
    ScopedTz tz("UTC");
    std::string lines =
        "UID:u\nDTSTART:20240101T100000Z\nLOCATION:Sala 1\nDESCRIPTION:" + std::string(700, 'x') +
        " https://acme.webex.com/meet/room.\n";
    const auto invite = invite::parse(calendar(lines));
    ASSERT_TRUE(invite.has_value());
    EXPECT_EQ(invite->conference, "https://acme.webex.com/meet/room");
    EXPECT_EQ(invite->description->size(), 600u);
}

// Trimming comes after unescaping, since the escaped line break at the end of "padded" is removed
// too. An unknown escape keeps its character without the backslash, and a lone backslash at the
// end is dropped. An escaped backslash is used up as a pair, so the d after it stays a plain
// letter.
TEST(InviteHelpers, UnescapeText) {
    const std::pair<std::string, std::string> cases[] = {
        {R"(a\,b\;c\\d)", R"(a,b;c\d)"}, {R"(line\nnext\Nlast)", "line\nnext\nlast"},
        {R"(\x\"q)", R"(x"q)"},          {"  padded \\n ", "padded"},
        {"trailing\\", "trailing"},      {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(invite::unescape_text(in), out) << in;
}

// The prefix is recognised all in lower case or all in upper case only; "Mailto:" is left in
// place. Spaces around the address are removed.
TEST(InviteHelpers, StripMailto) {
    const std::pair<std::string, std::string> cases[] = {
        {"mailto:a@b.c", "a@b.c"},
        {" MAILTO: a@b.c ", "a@b.c"},
        {"Mailto:a@b.c", "Mailto:a@b.c"},
        {"a@b.c", "a@b.c"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(invite::strip_mailto(in), out) << in;
}

// The text is searched word by word, and a no-break space separates words too. Angle brackets,
// quotes and closing punctuation around a link are dropped, but an opening round bracket is not,
// so that link is missed. The scheme must be https and the host in lower case. A link to another
// site is passed over and the search goes on.
TEST(InviteHelpers, MeetingLink) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"Join: https://meet.google.com/abc-defg-hij.", "https://meet.google.com/abc-defg-hij"},
        {"<https://teams.live.com/meet/9>", "https://teams.live.com/meet/9"},
        {"see https://example.com/x then https://whereby.com/room;,", "https://whereby.com/room"},
        {"\"https://acme.webex.com/meet/x\"", "https://acme.webex.com/meet/x"},
        {"a\u00a0https://zoom.us/j/2)", "https://zoom.us/j/2"},
        {"(https://zoom.us/j/1)", std::nullopt},
        {"http://meet.google.com/x", std::nullopt},
        {"https://MEET.GOOGLE.COM/x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(invite::meeting_link(in), out) << in;
}

// Every field is padded to full width, so 9 seconds print as 09. Time zero checks the start of the
// count.
TEST(InviteHelpers, UtcText) {
    using namespace std::chrono;
    EXPECT_EQ(
        invite::utc_text(date::sys_days{date::year{2024} / 2 / 29} + hours{23} + minutes{5} + seconds{9}),
        "2024-02-29T23:05:09Z");
    EXPECT_EQ(invite::utc_text(date::sys_seconds{seconds{0}}), "1970-01-01T00:00:00Z");
}
