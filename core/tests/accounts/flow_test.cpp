/*
 * Tests the gate that lets one account job run at a time, the cancel signal of a sign-in, and the
 * commands that show or change the selected account. AccountFlow::begin hands out a guard, and the
 * gate stays shut until that guard is destroyed or ended. Coroutines run on an io_context local to
 * the test, which therefore decides when they advance. The gmail_status command shows the phase
 * and the selection held in the flow.
 */
#include "engine.h"
#include "host/account_flow.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>

namespace corvella::accounts {
namespace {

using host::AccountFlow;
using host::Phase;
using nlohmann::json;

TEST(AccountGate, ASecondJobIsRefusedWhileOneRunsAndTheSnapshotShowsItsPhase) {
    testing::Engine engine;
    auto& flow = engine.core->account_flow;
    {
        // The guard needs a name: a temporary would be destroyed at the end of the statement and
        // open the gate again.
        auto running = flow.begin(Phase::refreshing);
        ASSERT_TRUE(running);
        EXPECT_EQ(flow.begin(Phase::sending), std::unexpected(std::string("busy")));
        EXPECT_EQ(engine.ok("gmail_status")["phase"], "refreshing");
        // Changes the phase of the running job directly, since a second begin would be refused as
        // busy.
        flow.phase(Phase::reading);
        EXPECT_EQ(engine.ok("gmail_status")["phase"], "reading");
    }
    // The guard went with the block above, so the phase is JSON null and the next begin succeeds.
    EXPECT_EQ(engine.ok("gmail_status")["phase"], nullptr);
    auto next = flow.begin(Phase::disconnecting);
    EXPECT_TRUE(next);
}

// A job the way the account commands run one: the guard lives in the coroutine's frame.
asio::awaitable<Outcome<void>> job(AccountFlow* flow, bool fail, asio::steady_timer* hold) {
    // Each way out of this coroutine, whether a co_return or the destruction of its suspended
    // frame, destroys the guard and frees the gate, so no path has to release it by hand.
    auto running = flow->begin(Phase::checking_imap);
    if (!running)
        co_return std::unexpected(running.error());
    // A null timer lets the job run straight through; with a timer it is suspended here while it
    // holds the gate.
    if (hold)
        co_await hold->async_wait(asio::use_awaitable);
    if (fail)
        co_return std::unexpected(std::string("imap_unreachable"));
    co_return Outcome<void>();
}

TEST(AccountGate, IsFreeAfterAJobSucceedsFailsOrIsDropped) {
    testing::Engine engine;
    auto& flow = engine.core->account_flow;
    for (bool fail : {false, true}) {
        asio::io_context io;
        // io.run() returns once the coroutine is done, so done.get() finds its result ready and
        // does not block the thread.
        auto done = asio::co_spawn(io, job(&flow, fail, nullptr), asio::use_future);
        io.run();
        EXPECT_EQ(done.get().has_value(), !fail);
        EXPECT_FALSE(flow.view().phase);
        // This guard is a temporary and gone after the statement, so the next round starts with a
        // free gate.
        EXPECT_TRUE(flow.begin(Phase::reading)) << "after fail=" << fail;
    }
    {
        // The timer is declared after the io_context and so is destroyed first. That aborts its
        // wait, but nothing runs the context again, so the job never resumes; destroying the
        // context drops the pending handler and with it the coroutine's frame and guard.
        asio::io_context io;
        asio::steady_timer forever(io, std::chrono::hours(24));
        asio::co_spawn(io, job(&flow, false, &forever), asio::detached);
        // Enough time to reach the wait and far short of the 24 hours, so the job is still
        // suspended during the checks.
        io.run_for(std::chrono::milliseconds(20));
        EXPECT_EQ(flow.view().phase, Phase::checking_imap);
        EXPECT_EQ(flow.begin(Phase::reading), std::unexpected(std::string("busy")));
    } // the io_context goes with the job's task, unfinished
    EXPECT_FALSE(flow.view().phase);
    EXPECT_TRUE(flow.begin(Phase::reading));
}

// Records how the wait ended: true for a cancel, false when the signal went away without one. The
// coroutine holds bare pointers, so the receiver and the vector must outlive it.
asio::awaitable<void> wait_for_cancel(host::CancelReceiver* receiver, std::vector<bool>* seen) {
    seen->push_back(co_await receiver->changed());
}

TEST(CancelSignal, WakesAWaitingSignInOnceAndNothingAfterItsWaitEnded) {
    testing::Engine engine;
    auto& flow = engine.core->account_flow;
    auto running = flow.begin(Phase::authorizing);
    ASSERT_TRUE(running);
    auto receiver = flow.install_cancel();
    std::vector<bool> seen;
    {
        asio::io_context io;
        asio::co_spawn(io, wait_for_cancel(&receiver, &seen), asio::detached);
        // Takes the coroutine up to its wait and comes back, so both cancels arrive while it is
        // waiting.
        io.poll();
        EXPECT_TRUE(seen.empty());
        EXPECT_EQ(engine.ok("gmail_cancel"), nullptr);
        EXPECT_EQ(engine.ok("gmail_cancel"), nullptr); // the second finds the job already told
        io.run();
    }
    EXPECT_EQ(seen, std::vector<bool>{true});

    // The sign-in's authorization ended: a later cancel reaches nothing, and the receiver only
    // learns that the signal is gone.
    flow.take_cancel();
    EXPECT_EQ(engine.ok("gmail_cancel"), nullptr);
    {
        asio::io_context io;
        asio::co_spawn(io, wait_for_cancel(&receiver, &seen), asio::detached);
        io.run();
    }
    // The earlier cancel is used up: the second wait adds false and does not see true again.
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST(CancelSignal, EndingTheJobClosesTheSignal) {
    AccountFlow flow;
    auto running = flow.begin(Phase::authorizing);
    ASSERT_TRUE(running);
    auto receiver = flow.install_cancel();
    std::vector<bool> seen;
    asio::io_context io;
    asio::co_spawn(io, wait_for_cancel(&receiver, &seen), asio::detached);
    io.poll();
    // Ends the job while the guard object still exists. The waiting coroutine then gets false, as
    // no cancel was sent.
    running->end();
    io.run();
    EXPECT_EQ(seen, std::vector<bool>{false});
    flow.cancel(); // no sign-in waits: nothing happens
    EXPECT_FALSE(flow.view().phase);
}

TEST(CancelSignal, ANewSignInReplacesTheSignalOfTheOldOne) {
    AccountFlow flow;
    auto old_receiver = flow.install_cancel();
    auto new_receiver = flow.install_cancel();
    // The cancel comes before either receiver waits, so the new one must find it kept and not miss
    // it.
    flow.cancel();
    std::vector<bool> old_seen, new_seen;
    asio::io_context io;
    asio::co_spawn(io, wait_for_cancel(&old_receiver, &old_seen), asio::detached);
    asio::co_spawn(io, wait_for_cancel(&new_receiver, &new_seen), asio::detached);
    io.run();
    EXPECT_EQ(old_seen, std::vector<bool>{false});
    EXPECT_EQ(new_seen, std::vector<bool>{true});
}

TEST(AccountCommands, StartOnAnEmptyStoreAnswersASnapshotWithoutAccounts) {
    testing::Engine engine;
    json snapshot = engine.ok("gmail_start");
    // The count catches a key that is added or dropped, which the lookups below would not show.
    EXPECT_EQ(snapshot.size(), 23u);
    EXPECT_EQ(snapshot["accounts"], json::array());
    EXPECT_EQ(snapshot["selectedAccountId"], nullptr);
    EXPECT_EQ(snapshot["account"], nullptr);
    EXPECT_EQ(snapshot["report"], nullptr);
    EXPECT_EQ(snapshot["phase"], nullptr);
    EXPECT_EQ(snapshot["configured"], false);
    EXPECT_EQ(snapshot["outlookConfigured"], false);
    EXPECT_EQ(engine.ok("gmail_start"), snapshot);
    EXPECT_EQ(engine.ok("gmail_nudge"), nullptr);
}

TEST(AccountCommands, SelectKeepsTheSelectionWhenTheAccountIsMissing) {
    testing::Engine engine;
    engine.add_account("a1", "imap", "a@exemplo.com.br");
    engine.add_account("b2", "fastmail", "b@exemplo.com.br", "reconnect");
    EXPECT_EQ(engine.ok("gmail_status")["selectedAccountId"], "a1");

    json selected = engine.ok("gmail_select", {{"accountId", "b2"}});
    EXPECT_EQ(selected["selectedAccountId"], "b2");
    EXPECT_EQ(selected["account"]["connection_state"], "reconnect");

    // b2 is not the account shown by default, so a selection lost through the failed command would
    // show as a1 below.
    EXPECT_EQ(engine.code("gmail_select", {{"accountId", "zz"}}), "not_connected");
    EXPECT_EQ(engine.core->account_flow.view().selected, "b2");
    EXPECT_EQ(engine.ok("gmail_status")["selectedAccountId"], "b2");
}

TEST(AccountCommands, AStaleSelectionShowsTheFirstAccount) {
    testing::Engine engine;
    engine.add_account("b2", "imap", "b@exemplo.com.br");
    engine.add_account("a1", "imap", "a@exemplo.com.br");
    // Sets the id directly, because gmail_select refuses an unknown one. a1 was added second yet
    // is listed first, so the first account is not simply the first one added.
    engine.core->account_flow.activate("gone");
    json snapshot = engine.ok("gmail_status");
    EXPECT_EQ(snapshot["selectedAccountId"], "a1");
    EXPECT_EQ(snapshot["account"]["id"], "a1");
    EXPECT_EQ(snapshot["accounts"][0]["id"], "a1");
    EXPECT_EQ(snapshot["accounts"][1]["id"], "b2");
}

} // namespace
} // namespace corvella::accounts
