// Actors that meet on one queued move from several threads: exactly one of them takes it, and a
// withdrawn move leaves no archive mark behind.

#include "support.h"

#include <array>
#include <gtest/gtest.h>
#include <latch>
#include <thread>

// A namespace of its own: the suite's files compile together and name their helpers alike.
namespace corvella::storage::testing::actions_race_cases {
namespace {

constexpr std::int64_t kT = 1'736'935'200; // 2025-01-15T10:00:00Z

TEST(ActionRace, ClaimUndoAndRestoreHaveExactlyOneWinner) {
    QueueDb db;
    db.add_account("acc");
    db.set_inbox_identity("acc", "7");
    db.add_thread("acc", "t1");
    db.add_message("acc", "t1", {.id = "m15", .uid = 15, .sent_at = "2025-01-15T09:00:00Z"});
    constexpr int kRounds = 60;
    std::array<int, 3> wins{};
    for (int round = 0; round < kRounds; ++round) {
        db.exec("DELETE FROM mail_actions; DELETE FROM mail_archive");
        actions::MoveRequest request;
        request.id = "a" + std::to_string(round);
        request.account_id = "acc";
        request.thread_id = "t1";
        request.source = "inbox";
        request.target = "archive";
        request.anchor = "m15";
        request.due_at = kT;
        ASSERT_EQ(db.storage().queue_move(request).value(), request.id);

        std::latch start(3);
        std::array<bool, 3> won{};
        std::array<std::string, 3> failures;
        auto actor = [&](int index) {
            start.arrive_and_wait();
            if (index == 0) { // the worker's claim
                auto claimed = db.storage().claim_actions("acc", kT);
                won[index] = claimed && claimed->size() == 1;
                if (!claimed)
                    failures[index] = claimed.error().message();
            } else if (index == 1) { // the user's undo
                auto cancelled = db.storage().cancel_action(request.id);
                won[index] = cancelled && *cancelled;
                if (!cancelled)
                    failures[index] = cancelled.error().message();
            } else { // the thread brought back to the inbox
                auto restored = db.storage().restore_hidden("acc", "t1");
                won[index] = restored && *restored;
                if (!restored)
                    failures[index] = restored.error().message();
            }
        };
        std::vector<std::thread> threads;
        for (int index = 0; index < 3; ++index)
            threads.emplace_back(actor, index);
        for (auto& thread : threads)
            thread.join();

        for (const auto& failure : failures)
            ASSERT_EQ(failure, "");
        ASSERT_EQ(won[0] + won[1] + won[2], 1) << "round " << round;
        for (int index = 0; index < 3; ++index)
            wins[index] += won[index];
        const std::string state = db.scalar("SELECT state FROM mail_actions WHERE id = '" + request.id + "'");
        const std::int64_t marks = db.count("SELECT COUNT(*) FROM mail_archive WHERE thread_id = 't1'");
        if (won[0]) {
            // A claimed move cannot be withdrawn any more, and its mark stays with it.
            EXPECT_EQ(state, "sending") << "round " << round;
        } else {
            EXPECT_EQ(state, "<none>") << "round " << round;
            EXPECT_EQ(marks, 0) << "round " << round;
        }
    }
    EXPECT_EQ(wins[0] + wins[1] + wins[2], kRounds);
}

} // namespace
} // namespace corvella::storage::testing::actions_race_cases
