// The store line: jobs run in the order handed in, on a thread other than the caller's; a failed
// job ends the line; a dropped line drops what still waits.
#include "support/net_peers.h"
#include "sync/store_line.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace corvella::sync {
namespace {

using namespace std::chrono_literals;

TEST(StoreLine, RunsJobsInOrderAwayFromTheCallerAndAnswersWhenDrained) {
    asio::io_context io;
    StoreLine line;
    std::vector<int> ran;
    std::atomic<bool> elsewhere = true;
    const auto caller = std::this_thread::get_id();
    for (int i = 0; i < 50; ++i)
        line.push([&, i] {
            if (i % 10 == 0)
                std::this_thread::sleep_for(1ms); // later jobs queue behind a slow one
            elsewhere = elsewhere && std::this_thread::get_id() != caller;
            ran.push_back(i);
            return true;
        });
    EXPECT_TRUE(testing::run(io, line.drained()));
    std::vector<int> expected;
    for (int i = 0; i < 50; ++i)
        expected.push_back(i);
    EXPECT_EQ(ran, expected);
    EXPECT_TRUE(elsewhere);
    // Drained with nothing waiting answers at once, and the line takes more.
    EXPECT_TRUE(testing::run(io, line.drained()));
    line.push([&] {
        ran.push_back(50);
        return true;
    });
    EXPECT_TRUE(testing::run(io, line.drained()));
    EXPECT_EQ(ran.size(), 51u);
}

TEST(StoreLine, AFailedJobEndsTheLine) {
    asio::io_context io;
    StoreLine line;
    std::vector<int> ran;
    for (int i = 0; i < 5; ++i)
        line.push([&, i] {
            ran.push_back(i);
            return i != 2;
        });
    EXPECT_FALSE(testing::run(io, line.drained()));
    EXPECT_TRUE(line.failed());
    line.push([&] {
        ran.push_back(9);
        return true;
    });
    EXPECT_FALSE(testing::run(io, line.drained()));
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
}

TEST(StoreLine, ADroppedLineFinishesTheRunningJobAndDropsTheRest) {
    std::atomic<bool> started = false;
    std::atomic<bool> finished = false;
    std::atomic<int> later = 0;
    {
        StoreLine line;
        line.push([&] {
            started = true;
            std::this_thread::sleep_for(50ms);
            finished = true;
            return true;
        });
        for (int i = 0; i < 3; ++i)
            line.push([&] {
                ++later;
                return true;
            });
        while (!started)
            std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(finished);
    EXPECT_EQ(later, 0);
}

} // namespace
} // namespace corvella::sync
