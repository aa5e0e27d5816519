// ISO-8601 and Unix-seconds texts of the current time, with the clock pinned.

#include "base/clock.h"

#include <gtest/gtest.h>
#include <limits>

namespace corvella::clock {
namespace {

using namespace std::chrono;

// The instant is captured by value, so the returned clock stays valid after this call and gives
// the same time however often it is read.
Clock at(system_clock::time_point when) {
    return [when] {
        return when;
    };
}

system_clock::time_point utc(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0) {
    return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s};
}

TEST(SyncClock, DropsTheFractionOfTheSecond) {
    // Rounding would give 12:00:01 here; the 750 ms must be cut off.
    auto clock = at(utc(2024, 2, 29, 12) + 750ms);
    EXPECT_EQ(iso_ago(0, clock), "2024-02-29T12:00:00Z");
    EXPECT_EQ(iso_now(0, clock), "2024-02-29T12:00:00Z");
    EXPECT_EQ(iso_in(0, clock), "2024-02-29T12:00:00Z");
    EXPECT_EQ(now(clock), "1709208000");
}

TEST(SyncClock, MovesBackAndForwardOverCalendarEdges) {
    struct Case {
        system_clock::time_point clock;
        const char* ago_one_day;
        std::uint64_t in_seconds;
        const char* in;
    };
    // The second row adds 306 days, the length of March to December, and lands on the new year.
    // The years 2000 and 2100 differ on purpose: only the first has a 29 February.
    const Case cases[] = {
        {utc(2024, 3, 1, 0, 0, 30), "2024-02-29T00:00:30Z", 1, "2024-03-01T00:00:31Z"},
        {utc(2023, 3, 1, 0, 0, 0), "2023-02-28T00:00:00Z", 86'400 * 306, "2024-01-01T00:00:00Z"},
        {utc(2025, 12, 31, 23, 59, 59), "2025-12-30T23:59:59Z", 1, "2026-01-01T00:00:00Z"},
        {utc(2000, 3, 1, 12), "2000-02-29T12:00:00Z", 86'400 * 365, "2001-03-01T12:00:00Z"},
        {utc(2100, 3, 1), "2100-02-28T00:00:00Z", 0, "2100-03-01T00:00:00Z"},
        {utc(1970, 1, 2), "1970-01-01T00:00:00Z", 59, "1970-01-02T00:00:59Z"},
    };
    for (const auto& c : cases) {
        // The first argument of iso_now counts days back, while that of iso_in counts seconds
        // forward.
        EXPECT_EQ(iso_now(1, at(c.clock)), c.ago_one_day);
        EXPECT_EQ(iso_in(c.in_seconds, at(c.clock)), c.in);
    }
}

TEST(SyncClock, ClampsAtTheEpochAndSaturatesInTheFarFuture) {
    auto clock = at(utc(2025, 1, 15, 9, 30));
    EXPECT_EQ(iso_ago(1'000'000'000'000, clock), "1970-01-01T00:00:00Z");
    // This many days turned into seconds does not fit in 64 bits; a product that wrapped round
    // could give an ordinary but wrong date.
    EXPECT_EQ(iso_now(std::numeric_limits<std::uint64_t>::max(), clock), "1970-01-01T00:00:00Z");
    // u64 max seconds is 18446744073709551615: more than four digits of year, no failure.
    EXPECT_EQ(iso_text(std::numeric_limits<std::uint64_t>::max()), "584554051223-11-09T07:00:15Z");
    // The sum with the clock stops at the largest value, so the text equals that of the maximum
    // alone.
    EXPECT_EQ(iso_in(std::numeric_limits<std::uint64_t>::max(), clock), "584554051223-11-09T07:00:15Z");
    EXPECT_EQ(iso_text(253'402'300'799), "9999-12-31T23:59:59Z");
    EXPECT_EQ(iso_text(253'402'300'800), "10000-01-01T00:00:00Z");
}

TEST(SyncClock, AClockBefore1970CountsAsTheEpoch) {
    // The clock is raised to zero before anything is added: 60 seconds later is 00:01:00, not
    // 00:00:59.
    auto clock = at(utc(1969, 12, 31, 23, 59, 59));
    EXPECT_EQ(now(clock), "0");
    EXPECT_EQ(iso_ago(0, clock), "1970-01-01T00:00:00Z");
    EXPECT_EQ(iso_in(60, clock), "1970-01-01T00:01:00Z");
}

} // namespace
} // namespace corvella::clock
