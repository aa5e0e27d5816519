// The quota on a fake clock: spacing by units, no saved-up burst, deferrals that only push later and
// are bounded, the shared table, and the cost table.
#include "gmail/quota.h"
#include "support/net_peers.h"

#include <asio/io_context.hpp>
#include <gtest/gtest.h>

namespace corvella::gmail {
namespace {

using namespace std::chrono_literals;

// One object serves as clock and sleep log for both the quota and the test. The quota's own sleeps
// move `now`, so no test waits in real time.
struct FakeTime {
    Quota::Instant now{};
    std::vector<Quota::Instant> sleeps;
};

// Both callbacks capture the shared pointer by value, so the clock lives as long as the quota that
// reads it.
std::shared_ptr<Quota> fake_quota(std::shared_ptr<FakeTime> time) {
    return std::make_shared<Quota>([time] { return time->now; },
                                   [time](Quota::Instant until) -> asio::awaitable<void> {
                                       time->sleeps.push_back(until);
                                       // The max keeps the clock from running backwards when the
                                       // quota sleeps until an instant already past.
                                       time->now = std::max(time->now, until);
                                       co_return;
                                   });
}

// The quota is taken by value: the coroutine frame then holds its own reference for as long as it
// is suspended.
asio::awaitable<bool> acquire(std::shared_ptr<Quota> q, std::uint32_t cost) {
    co_await q->acquire(cost);
    co_return true;
}

TEST(GmailQuota, SpacesByUnitsWithoutBurst) {
    auto time = std::make_shared<FakeTime>();
    auto q = fake_quota(time);
    asio::io_context io;
    const auto start = time->now;
    // The first call passes at once and pays by moving the next slot: 60 units at 12.5 ms each
    // make 750 ms.
    corvella::testing::run(io, acquire(q, 60));
    EXPECT_EQ(time->now, start);
    EXPECT_EQ(q->next(), start + 750ms);
    // The wait for the 60 units falls on this call. It sleeps to start + 750 ms, then moves the
    // slot on by 5 × 12.5 = 62.5 ms.
    corvella::testing::run(io, acquire(q, 5));
    EXPECT_EQ(time->now, start + 750ms);
    EXPECT_EQ(q->next(), start + 750ms + 62500us);

    time->now += 1h; // long idle: no burst saved up
    const auto idle = time->now;
    // After the idle hour the first call goes through at `idle` and reserves 250 ms, and the
    // second has to wait them out. Had the hour been saved up, both would have passed without a
    // sleep.
    corvella::testing::run(io, acquire(q, 20));
    corvella::testing::run(io, acquire(q, 20));
    EXPECT_EQ(time->now, idle + 250ms);
    // 60 + 5 + 20 + 20: the count of units runs on over the idle time.
    EXPECT_EQ(q->spent(), 105u);
}

TEST(GmailQuota, DeferralsOnlyPushLaterAndAreBounded) {
    auto time = std::make_shared<FakeTime>();
    auto q = fake_quota(time);
    asio::io_context io;
    corvella::testing::run(io, acquire(q, 160)); // next 2 s ahead
    // One second from now lies before the two already reserved, so the slot stays where it is.
    q->defer(1s);
    EXPECT_EQ(q->next(), time->now + 2s);
    q->defer(10s);
    EXPECT_EQ(q->next(), time->now + 10s);
    // The largest unsigned 64-bit count does not fit a signed 64-bit tick count, so it has to end
    // at the one-hour bound rather than wrap to an instant in the past.
    q->defer_seconds(18446744073709551615ull);
    EXPECT_EQ(q->next(), time->now + 1h);
    // A second oversized deferral does not add to the first: the hour is counted from now.
    q->defer(Quota::Duration::max());
    EXPECT_EQ(q->next(), time->now + 1h);
}

// Blanks around the address and the case of its letters do not matter, so two spellings of one
// account draw on the same quota.
TEST(GmailQuota, TableSharesByAddress) {
    EXPECT_EQ(quota::for_account("  Ana@Example.ORG "), quota::for_account("ana@example.org"));
    EXPECT_NE(quota::for_account("ana@example.org"), quota::for_account("bo@example.org"));
}

TEST(GmailQuota, Units) {
    struct Case {
        const char* method;
        const char* path;
        QueryPairs query;
        std::uint32_t cost;
    };
    // The price follows method, path and query together. For one message, `metadata` and `minimal`
    // cost 20 and the other forms, a missing format included, 60; a thread costs double. A format
    // written into the path is not read as a query, so that row stays at 60. Matching is exact in
    // case and in the number of segments: "get", "Profile" and "trash/more" all end at 120, the
    // highest price in the table.
    const Case cases[] = {
        {"GET", "profile", {}, 1},
        {"GET", "history", {{"startHistoryId", "1"}}, 2},
        {"GET", "labels", {}, 1},
        {"GET", "labels/L1", {}, 1},
        {"GET", "messages", {}, 5},
        {"GET", "drafts", {}, 5},
        {"GET", "threads", {}, 10},
        {"GET", "messages/1a", {{"format", "metadata"}}, 20},
        {"GET", "messages/1a", {{"format", "minimal"}}, 20},
        {"GET", "messages/1a", {{"format", "full"}}, 60},
        {"GET", "messages/1a", {{"format", "raw"}}, 60},
        {"GET", "messages/1a", {}, 60},
        {"GET", "messages/1a?format=metadata", {}, 60},
        {"GET", "messages/", {}, 60},
        {"GET", "drafts/d", {{"format", "metadata"}}, 20},
        {"GET", "threads/t", {{"format", "full"}}, 120},
        {"GET", "threads/t", {{"format", "metadata"}}, 40},
        {"GET", "messages/1a/attachments/h", {}, 20},
        {"POST", "drafts", {}, 10},
        {"POST", "labels", {}, 5},
        {"POST", "drafts/send", {}, 100},
        {"POST", "messages/send", {}, 100},
        {"POST", "messages/import", {}, 25},
        {"POST", "messages/insert", {}, 25},
        {"POST", "messages/batchModify", {}, 50},
        {"POST", "messages/batchDelete", {}, 50},
        {"POST", "messages/1/trash", {}, 20},
        {"POST", "messages/1/trash/more", {}, 120},
        {"POST", "messages/1/untrash", {}, 5},
        {"POST", "messages/1/modify", {}, 5},
        {"POST", "threads/1/trash", {}, 20},
        {"POST", "threads/1/untrash", {}, 10},
        {"POST", "threads/1/modify", {}, 10},
        {"PUT", "drafts/d", {}, 15},
        {"PUT", "labels/l", {}, 5},
        {"PATCH", "labels/l", {}, 5},
        {"DELETE", "labels/l", {}, 5},
        {"DELETE", "drafts/d", {}, 10},
        {"DELETE", "messages/1", {}, 120},
        {"HEAD", "profile", {}, 120},
        {"get", "profile", {}, 120},
        {"GET", "Profile", {}, 120},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quota::units(c.method, c.path, c.query), c.cost) << c.method << " " << c.path;
}

} // namespace
} // namespace corvella::gmail
