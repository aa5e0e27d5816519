/*
 * Checks the arithmetic of repeating tasks from the bottom up. First come single steps between
 * dates, month shifts, the turning of a local time into an instant, and the ISO text. The
 * PlanAdvance tests then combine these: plan_advance takes a task and the current instant and
 * gives the next occurrence with the number of dates skipped. Its result has three outcomes: no
 * plan when the task can't be read, a plan without a next occurrence when the series has ended,
 * and a plan with one.
 */
#include "domain/recurrence.h"
#include "pinned_zone.h"

#include <date/tz.h>
#include <gtest/gtest.h>

namespace recurrence_test {
namespace {

using namespace corvella::domain::recurrence;
using corvella::domain::task::Repeat;
using corvella::domain::task::TaskRecord;

// value() throws on unreadable text, so a mistyped date in a test fails loudly.
Date d(const char* text) {
    return parse_date(text).value();
}
Instant at(const char* text) {
    return parse_instant(text).value();
}

Repeat rule(const char* frequency, std::uint32_t interval, std::vector<std::uint8_t> weekdays = {},
            std::optional<std::uint8_t> month_day = {}) {
    Repeat r;
    r.frequency = frequency;
    r.interval = interval;
    r.weekdays = std::move(weekdays);
    r.month_day = month_day;
    return r;
}

// The dates a rule walks through from `from`, `count` steps.
std::vector<std::string> walk(const char* from, const Repeat& r, int count) {
    std::vector<std::string> out;
    std::optional<Date> date = d(from);
    for (int i = 0; i < count && date; ++i) {
        // Each step starts from the previous result, so a day lost to clamping shows in the later
        // steps. When a step gives no date, "none" is added once and the loop ends.
        date = next_date(*date, r);
        out.push_back(date ? format_date(*date) : "none");
    }
    return out;
}

using Dates = std::vector<std::string>;

TEST(NextDate, RulesAndMonthEndClamping) {
    EXPECT_EQ(walk("2026-03-09", rule("daily", 2), 1), (Dates{"2026-03-11"}));
    // Unsorted weekdays with a repeat: the rest of this week, then the first day `interval` weeks on.
    EXPECT_EQ(walk("2026-03-11", rule("weekly", 2, {5, 1, 3, 1}), 2), (Dates{"2026-03-13", "2026-03-23"}));
    // 10 March 2026 is a Tuesday and 1 means Monday: this week's Monday is gone, so the next is
    // the 16th.
    EXPECT_EQ(walk("2026-03-10", rule("weekly", 1, {1}), 1), (Dates{"2026-03-16"}));
    // Without weekdays the rule just adds whole weeks: 3 × 7 = 21 days, from the 10th to the 31st.
    EXPECT_EQ(walk("2026-03-10", rule("weekly", 3), 1), (Dates{"2026-03-31"}));
    // Without a month day the day comes from the current date, so the clamp sticks: once on 28
    // February, the series stays on the 28th.
    EXPECT_EQ(walk("2026-01-31", rule("monthly", 1), 2), (Dates{"2026-02-28", "2026-03-28"}));
    // With the month day kept in the rule, each month is clamped afresh and March gets its 31st
    // back.
    EXPECT_EQ(walk("2026-01-31", rule("monthly", 1, {}, 31), 3),
              (Dates{"2026-02-28", "2026-03-31", "2026-04-30"}));
    EXPECT_EQ(walk("2024-02-29", rule("yearly", 1), 2), (Dates{"2025-02-28", "2026-02-28"}));
    // The same for years: the 29th returns in 2028, the next leap year.
    EXPECT_EQ(walk("2024-02-29", rule("yearly", 1, {}, 29), 4),
              (Dates{"2025-02-28", "2026-02-28", "2027-02-28", "2028-02-29"}));
    EXPECT_EQ(walk("2026-12-15", rule("monthly", 1), 1), (Dates{"2027-01-15"}));
    EXPECT_EQ(walk("9999-12-01", rule("monthly", 1), 1), (Dates{"none"}));
    // Frequencies are matched by exact case.
    EXPECT_EQ(walk("2026-03-09", rule("Daily", 1), 1), (Dates{"none"}));
    // Steps that leave the years a date can hold give no date, never a wrapped-around one.
    EXPECT_EQ(walk("2026-03-09", rule("daily", 20'000'000), 1), (Dates{"none"}));
    // Fits the unsigned 32-bit interval but not a signed 32-bit number.
    EXPECT_EQ(walk("2026-03-09", rule("daily", 4'000'000'000), 1), (Dates{"none"}));
    // A billion weeks are 7,000,000,000 days, more than 32 bits hold even unsigned, so the
    // multiplication needs a wider type.
    EXPECT_EQ(walk("2026-03-09", rule("weekly", 1'000'000'000), 1), (Dates{"none"}));
    EXPECT_EQ(walk("2026-03-09", rule("weekly", 1'000'000'000, {1}), 1), (Dates{"none"}));
}

TEST(ShiftMonths, FloorDivisionAndDayBounds) {
    EXPECT_EQ(shift_months(d("2026-01-15"), -1, 15), (Date{2025, 12, 15}));
    // One month before January of year 0 is month index -1. Division rounding toward zero would
    // leave it in year 0; rounding down gives December of year -1.
    EXPECT_EQ(shift_months(Date{0, 1, 15}, -1, 15), (Date{-1, 12, 15}));
    EXPECT_EQ(shift_months(d("2026-01-15"), 1, 0), std::nullopt);
    // The step would land in year -10000, outside the range of a date.
    EXPECT_EQ(shift_months(Date{-9999, 1, 1}, -1, 1), std::nullopt);
}

TEST(ZonedInstant, GapsAndRepeatsFollowTheCompatibleRule) {
    const date::time_zone& lisbon = *date::locate_zone("Europe/Lisbon");
    struct Case {
        const char* date;
        const char* time;
        std::optional<std::string> iso;
    };
    // A plus sign before a number is accepted, so "+9:+5" reads as 09:05, while a minus is not.
    // 24:00 is refused and not taken as the next day's midnight.
    const Case cases[] = {
        {"2026-03-28", "09:00", "2026-03-28T09:00:00.000Z"},
        {"2026-03-29", "09:00", "2026-03-29T08:00:00.000Z"},
        // 01:30 does not exist on 29 March: read with the winter offset, it is 02:30 summer time.
        {"2026-03-29", "01:30", "2026-03-29T01:30:00.000Z"},
        // 01:30 happens twice on 25 October: the first one, still in summer time.
        {"2026-10-25", "01:30", "2026-10-25T00:30:00.000Z"},
        {"2026-03-28", "+9:+5", "2026-03-28T09:05:00.000Z"},
        {"2026-03-28", "24:00", std::nullopt},
        {"2026-03-28", "25:00", std::nullopt},
        {"2026-03-28", "9h00", std::nullopt},
        {"2026-03-28", "-1:00", std::nullopt},
        {"2026-03-28", "9:60", std::nullopt},
        {"2026-03-28", "128:00", std::nullopt},
        {"2026-03-28", ":30", std::nullopt},
        {"2026-03-28", "9:", std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<Instant> instant = zoned_instant(d(c.date), c.time, lisbon);
        EXPECT_EQ(instant ? std::optional(iso(*instant)) : std::nullopt, c.iso) << c.date << ' ' << c.time;
    }
}

TEST(Iso, MillisecondsTruncatedAndYearPadded) {
    EXPECT_EQ(iso(at("2026-03-09T12:00:00Z")), "2026-03-09T12:00:00.000Z");
    EXPECT_EQ(iso(at("2026-03-09T12:00:00.123999Z")), "2026-03-09T12:00:00.123Z");
    EXPECT_EQ(iso(at("2026-03-09T09:00:00-03:00")), "2026-03-09T12:00:00.000Z");
    // Rounding goes down, not toward zero: one microsecond before 1970 belongs to the last
    // millisecond of 1969.
    EXPECT_EQ(iso(Instant{std::chrono::microseconds{-1}}), "1969-12-31T23:59:59.999Z");
    EXPECT_EQ(iso(at("0005-01-01T00:00:00Z")), "0005-01-01T00:00:00.000Z");
    // Text without Z or an offset names no instant and is refused, as is a space in place of the
    // T.
    EXPECT_FALSE(parse_instant("2026-03-09T12:00:00"));
    EXPECT_FALSE(parse_instant("2026-03-09 12:00:00Z"));
}

// Builds a task with only its schedule; tests set the reminder, action and occurrence count
// themselves.
TaskRecord task(const char* due, std::optional<std::string> time, const char* zone, Repeat r) {
    TaskRecord t;
    t.due_date = due;
    t.due_time = std::move(time);
    t.time_zone = zone;
    t.repeat = std::move(r);
    return t;
}

class PlanAdvance : public testing::Test {
protected:
    // The machine's zone must not matter: tasks carry their own.
    PinnedZone zone_{"Asia/Tokyo"};
};

// Counting starts at the date after the due one, 2 March. At noon on the 5th, the 2nd, 3rd and 4th
// are skipped and a whole-day task stays due on the 5th; with 09:00 the 5th is past too, which
// makes four.
TEST_F(PlanAdvance, SkipsOccurrencesAlreadyPast) {
    struct Case {
        const char* name;
        std::optional<std::string> time;
        const char* now;
        std::string next;
        std::uint32_t skipped;
    };
    // Daily from 1 March in São Paulo (UTC-3); 12:00 local on 5 March is 15:00 UTC.
    const Case cases[] = {
        {"whole day still ahead", std::nullopt, "2026-03-01T13:00:00Z", "2026-03-02", 0},
        {"days before today are past", std::nullopt, "2026-03-05T15:00:00Z", "2026-03-05", 3},
        {"today's due time is past too", "09:00", "2026-03-05T15:00:00Z", "2026-03-06", 4},
        {"exactly now is not past", "12:00", "2026-03-05T15:00:00Z", "2026-03-05", 3},
    };
    for (const Case& c : cases) {
        auto plan =
            plan_advance(task("2026-03-01", c.time, "America/Sao_Paulo", rule("daily", 1)), at(c.now));
        ASSERT_TRUE(plan && plan->next) << c.name;
        EXPECT_EQ(plan->next->due_date, c.next) << c.name;
        EXPECT_EQ(plan->next->due_time, c.time) << c.name;
        EXPECT_EQ(plan->skipped, c.skipped) << c.name;
        // A task with no reminder and no action gets neither in its next occurrence.
        EXPECT_FALSE(plan->next->remind_at);
        EXPECT_FALSE(plan->next->action_at);
    }
    auto plan = plan_advance(task("2026-03-09", {}, "America/Sao_Paulo", rule("daily", 2)),
                             at("2026-03-09T13:00:00Z"));
    EXPECT_EQ(plan, (AdvancePlan{NextOccurrence{"2026-03-11", {}, {}, {}}, 0}));
}

TEST_F(PlanAdvance, CountAndUntilEndTheSeries) {
    const Instant now = at("2026-03-01T00:00:00Z");
    Repeat until = rule("daily", 1);
    until.until = "2026-03-20";
    // The end date is included: from the 19th the 20th is still given, but from the 20th the
    // series is over.
    EXPECT_EQ(plan_advance(task("2026-03-19", {}, "UTC", until), now)->next->due_date, "2026-03-20");
    EXPECT_EQ(plan_advance(task("2026-03-20", {}, "UTC", until), now), (AdvancePlan{std::nullopt, 0}));
    until.until = "20/03/2026"; // unreadable: no end
    EXPECT_TRUE(plan_advance(task("2026-03-20", {}, "UTC", until), now)->next);

    Repeat count = rule("daily", 1);
    count.count = 1;
    EXPECT_EQ(plan_advance(task("2026-03-19", {}, "UTC", count), now), (AdvancePlan{std::nullopt, 0}));
    count.count = 3;
    // `occurrences` counts those before the current one. With a count of 3 and 2 behind it, the
    // current one is the third and last, so nothing follows.
    for (std::uint32_t occurrences : {0u, 1u, 2u}) {
        TaskRecord t = task("2026-03-19", {}, "UTC", count);
        t.occurrences = occurrences;
        EXPECT_EQ(plan_advance(t, now)->next.has_value(), occurrences < 2) << occurrences;
    }
}

TEST_F(PlanAdvance, AtMostOneThousandDatesPerAdvance) {
    const Instant now = at("2026-03-01T00:00:00Z");
    auto plan = plan_advance(task("2000-01-01", {}, "UTC", rule("daily", 1)), now);
    // The walk stops at the 1000th date even though it is still long past: 2000-01-01 plus 1000
    // days is 2002-09-27, with the 999 before it skipped.
    EXPECT_EQ(plan, (AdvancePlan{NextOccurrence{"2002-09-27", {}, {}, {}}, 999}));

    Repeat count = rule("daily", 1);
    count.count = 999;
    // Skipped dates use up the count, so 999 of them leave no next occurrence, yet the plan still
    // tells how many went by.
    EXPECT_EQ(plan_advance(task("2000-01-01", {}, "UTC", count), now), (AdvancePlan{std::nullopt, 999}));
}

TEST_F(PlanAdvance, ReminderKeepsItsLeadAcrossDaylightSaving) {
    // The reminder leads the due time by 30 minutes. On the 29th, 09:00 local is 08:00 UTC, so it
    // moves to 07:30 UTC.
    TaskRecord t = task("2026-03-28", "09:00", "Europe/Lisbon", rule("daily", 1));
    t.remind_at = "2026-03-28T08:30:00.000Z"; // 08:30 local, winter time
    auto plan = plan_advance(t, at("2026-03-28T10:00:00Z"));
    ASSERT_TRUE(plan && plan->next);
    EXPECT_EQ(plan->next->due_date, "2026-03-29");
    EXPECT_EQ(plan->next->remind_at, "2026-03-29T07:30:00.000Z"); // 08:30 local, summer time

    // A due time that the clock change skips is read an hour later.
    t.due_time = "01:30";
    // Again a lead of 30 minutes, now before 01:30 UTC. The next due instant is also 01:30 UTC, so
    // the reminder falls at 01:00 and the action at the due instant itself.
    t.remind_at = "2026-03-28T01:00:00.000Z";
    t.has_action = true;
    plan = plan_advance(t, at("2026-03-28T10:00:00Z"));
    ASSERT_TRUE(plan && plan->next);
    EXPECT_EQ(plan->next->remind_at, "2026-03-29T01:00:00.000Z");
    EXPECT_EQ(plan->next->action_at, "2026-03-29T01:30:00.000Z");
}

TEST_F(PlanAdvance, WithoutDueTimeRemindersCountFromEndOfDayAndActionsRunAtNine) {
    TaskRecord t = task("2026-03-09", {}, "America/Sao_Paulo", rule("daily", 1));
    t.remind_at = "2026-03-09T20:00:00.000Z"; // 6 h 59 min before 23:59 local (02:59 UTC next day)
    t.has_action = true;
    const Instant now = at("2026-03-09T21:00:00Z");
    auto plan = plan_advance(t, now);
    ASSERT_TRUE(plan && plan->next);
    // The next day's 23:59 local is 02:59 UTC on the 11th; less 6 h 59 min, that is 20:00 UTC on
    // the 10th. The action's 09:00 local is 12:00 UTC.
    EXPECT_EQ(*plan->next, (NextOccurrence{"2026-03-10", std::nullopt, "2026-03-10T20:00:00.000Z",
                                           "2026-03-10T12:00:00.000Z"}));
    // The same task gives the same plan whatever the machine's zone is.
    PinnedZone other("America/New_York");
    EXPECT_EQ(plan_advance(t, now), plan);
}

TEST_F(PlanAdvance, TasksThatCannotAdvance) {
    const Instant now = at("2026-03-01T00:00:00Z");
    // Must advance as it stands, so that each refusal below comes from the one field changed on a
    // fresh copy.
    TaskRecord valid = task("2026-03-09", "09:00", "UTC", rule("daily", 1));
    ASSERT_TRUE(plan_advance(valid, now));

    TaskRecord t = valid;
    t.repeat.reset();
    EXPECT_FALSE(plan_advance(t, now));
    t = valid;
    t.due_date.reset();
    EXPECT_FALSE(plan_advance(t, now));
    t = valid;
    t.due_date = "2026-02-31";
    EXPECT_FALSE(plan_advance(t, now));
    t = valid;
    t.time_zone = "Mars/Olympus";
    EXPECT_FALSE(plan_advance(t, now));
    t = valid;
    t.due_time = "24:00";
    EXPECT_FALSE(plan_advance(t, now));
    t = valid;
    // An unreadable reminder refuses the whole plan, unlike an unreadable end date, which is
    // ignored.
    t.remind_at = "amanhã";
    EXPECT_FALSE(plan_advance(t, now));
    t = valid;
    // An unknown frequency gives no plan at all, not a plan whose series has ended.
    t.repeat->frequency = "hourly";
    EXPECT_FALSE(plan_advance(t, now));
}

} // namespace
} // namespace recurrence_test
