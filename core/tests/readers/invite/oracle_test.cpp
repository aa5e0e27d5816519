// Cross-checks our iCalendar reader against libical on the fixtures: an independent reader of
// the same text must see the same identifier, texts and start instant.
#include "base/text/unicode.h"
#include "readers/invite.h"
#include "support.h"

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <libical/ical.h>
#include <memory>
#include <string>

namespace invite = corvella::readers::invite;
using invite_test::fixture;
using invite_test::ScopedTz;

namespace {

// Freeing the calendar frees the components inside it, so only the root gets an owner.
struct ComponentFree {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};

// A null text, which libical gives for a property the event lacks, becomes an empty string. That
// matches the value_or("") used on our side, so absent on both sides counts as equal.
std::string trimmed(const char* text) {
    return text ? std::string(corvella::text::trim(text)) : std::string();
}

} // namespace

TEST(InviteOracle, AgreesWithLibical) {
    ScopedTz tz("UTC");
    struct Case {
        const char* name;
        bool compare_start; // only where libical can resolve the zone from the calendar itself
    };
    const Case cases[] = {{"tzid_request.ics", true},
                          {"windows_zone.ics", true},
                          {"all_day.ics", true},
                          {"floating.ics", false}};
    for (const auto& c : cases) {
        const std::string text = fixture(c.name);
        const auto ours = invite::parse(text);
        ASSERT_TRUE(ours.has_value()) << c.name;

        std::unique_ptr<icalcomponent, ComponentFree> calendar(icalparser_parse_string(text.c_str()));
        ASSERT_NE(calendar, nullptr) << c.name;
        // Borrowed from the calendar: it must not be freed here and is valid only while `calendar`
        // lives.
        icalcomponent* event = icalcomponent_get_first_component(calendar.get(), ICAL_VEVENT_COMPONENT);
        ASSERT_NE(event, nullptr) << c.name;

        EXPECT_EQ(ours->uid, trimmed(icalcomponent_get_uid(event))) << c.name;
        EXPECT_EQ(ours->summary, trimmed(icalcomponent_get_summary(event))) << c.name;
        EXPECT_EQ(ours->location.value_or(""), trimmed(icalcomponent_get_location(event))) << c.name;
        const std::string description = trimmed(icalcomponent_get_description(event));
        // Our reader keeps at most 600 characters of a description, so libical's text is trimmed
        // and then cut the same way. A text of 700 characters is compared on its first 600.
        EXPECT_EQ(ours->description.value_or(""), corvella::text::first_chars(description, 600)) << c.name;

        // The texts above are compared for every fixture; only the instant is left out.
        if (!c.compare_start)
            continue;
        const icaltimetype start = icalcomponent_get_dtstart(event);
        // An all-day start has no instant, so it is compared as a plain date such as 2024-03-05,
        // zero-padded.
        if (start.is_date) {
            EXPECT_EQ(ours->start, fmt::format("{:04}-{:02}-{:02}", start.year, start.month, start.day))
                << c.name;
        } else {
            // The start is resolved with the zone libical attached to it, then written by our own
            // utc_text, so a mismatch means another instant and not another format.
            const time_t seconds = icaltime_as_timet_with_zone(start, icaltime_get_timezone(start));
            EXPECT_EQ(ours->start, invite::utc_text(date::sys_seconds{std::chrono::seconds{seconds}}))
                << c.name;
        }
    }
}
