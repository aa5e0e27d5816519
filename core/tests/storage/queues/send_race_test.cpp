// Actors that meet on one send from several threads: exactly one of them gets it.

#include "support.h"

#include <array>
#include <atomic>
#include <gtest/gtest.h>
#include <latch>
#include <thread>

// A namespace of its own: the suite's files compile together and name their helpers alike.
namespace corvella::storage::testing::send_race_cases {
namespace {

using domain::SendOperation;

// The submit, the claims, the take-back and the discard all get this one instant, so the clock
// never decides which actor wins; only the order in which the storage serves them does.
constexpr const char* kNow = "2025-01-15T10:00:00Z";

TEST(SendRace, ClaimTakeBackAndDiscardHaveExactlyOneWinner) {
    QueueDb db;
    db.add_account("acc");
    db.add_thread("acc", "t1");
    // One round may fall out the same way by chance of scheduling, so the race is run again with a
    // fresh operation each time.
    constexpr int kRounds = 60;
    std::array<int, 4> wins{};
    for (int round = 0; round < kRounds; ++round) {
        SendOperation op;
        op.id = "op" + std::to_string(round);
        op.account_id = "acc";
        op.conversation_id = "thread:t1";
        op.reply_mode = "reply";
        op.message_id = op.id + "@corvella";
        op.created_at = op.updated_at = "2025-01-15T09:00:00Z";
        // Held until now: due for the claim, still undoable, and discardable while queued.
        ASSERT_TRUE(db.storage().submit_send_with(op, {{"a.txt", "text/plain", 1, "/a"}}, std::nullopt, kNow,
                                                  std::nullopt));

        // The count must equal the number of threads started below: with fewer arrivals they would
        // all wait for good. A latch cannot be reset, so each round builds its own.
        std::latch start(4);
        // Each thread writes only the element at its own index, and the elements are separate
        // objects, so no lock is needed. The main thread reads them after the joins.
        std::array<bool, 4> won{};
        std::array<std::string, 4> failures;
        auto actor = [&](int index) {
            start.arrive_and_wait();
            bool ok = false;
            if (index < 2) { // the hold timer and the due-send pass both claim
                auto claimed = db.storage().claim_send(op.id, kNow);
                // Two layers: the outer result tells whether the storage call worked, the inner
                // optional whether this actor got the send. Losing is a success with an empty
                // optional.
                ok = claimed && claimed->has_value();
                if (!claimed)
                    failures[index] = claimed.error().message();
            } else if (index == 2) {
                auto taken = db.storage().take_back_send(op.id, kNow);
                ok = taken && taken->has_value();
                if (!taken)
                    failures[index] = taken.error().message();
            } else {
                auto discarded = db.storage().discard_send(op.id, kNow);
                ok = discarded && discarded->has_value();
                if (!discarded)
                    failures[index] = discarded.error().message();
            }
            won[index] = ok;
        };
        std::vector<std::thread> threads;
        for (int index = 0; index < 4; ++index)
            threads.emplace_back(actor, index);
        for (auto& thread : threads)
            thread.join();

        // Errors are checked here because a fatal assertion inside the lambda would leave only the
        // lambda, not the test.
        for (const auto& failure : failures)
            ASSERT_EQ(failure, "");
        int winners = 0;
        for (int index = 0; index < 4; ++index) {
            winners += won[index];
            wins[index] += won[index];
        }
        ASSERT_EQ(winners, 1) << "round " << round;
        const std::string state = db.scalar("SELECT state FROM send_operations WHERE id = '" + op.id + "'");
        const std::string attempts =
            db.scalar("SELECT attempts FROM send_operations WHERE id = '" + op.id + "'");
        if (won[0] || won[1]) {
            EXPECT_EQ(state, "pending");
            EXPECT_EQ(attempts, "1");
        } else {
            EXPECT_EQ(state, "<none>");
            EXPECT_EQ(db.count("SELECT COUNT(*) FROM send_attachments WHERE operation_id = '" + op.id + "'"),
                      0);
        }
        // Every round uses the conversation thread:t1, so a draft left by one round would still be
        // there in the next.
        db.exec("DELETE FROM drafts");
    }
    EXPECT_EQ(wins[0] + wins[1] + wins[2] + wins[3], kRounds);
}

} // namespace
} // namespace corvella::storage::testing::send_race_cases
