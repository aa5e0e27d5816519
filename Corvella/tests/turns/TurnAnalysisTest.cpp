#include "model/turns/TurnAnalysis.h"

#include <deque>
#include <gtest/gtest.h>

using namespace corvella::app;

namespace {

using Kind = TurnAnalysis::State::Kind;
using Result = TurnAnalysis::Result;

Result failed(const char* code) {
    return {0, false, QString::fromLatin1(code)};
}
Result busy() {
    return {0, true, std::nullopt};
}
Result processed(int n) {
    return {n, false, std::nullopt};
}

// Waits that the test ends by hand, in order; each remembers how long it was asked to last.
struct HeldSleeps {
    struct Wait {
        double seconds;
        CancelHandle token;
        std::function<void(bool)> done;
    };
    std::vector<double> asked;
    std::deque<Wait> pending;
    Sleep sleep() {
        return [this](double s, CancelHandle token, std::function<void(bool)> done) {
            asked.push_back(s);
            token->onCancel([this, token] {
                for (auto it = pending.begin(); it != pending.end(); ++it)
                    if (it->token == token) {
                        auto d = std::move(it->done);
                        pending.erase(it);
                        d(false);
                        return;
                    }
            });
            pending.push_back({s, token, std::move(done)});
        };
    }
    void release(bool ok = true) {
        ASSERT_FALSE(pending.empty());
        auto wait = std::move(pending.front());
        pending.pop_front();
        wait.done(ok);
    }
};

// Passes that answer from a script, each remembering the key it ran for.
struct ScriptedWork {
    std::deque<Result> script;
    std::vector<QString> ranWith;
    std::vector<std::function<void(Result)>> held; // passes the test answers later
    bool hold = false;
    TurnAnalysis::Work work(const QString& tag) {
        return [this, tag](CancelHandle, std::function<void(Result)> done) {
            ranWith.push_back(tag);
            if (hold) {
                held.push_back(std::move(done));
                return;
            }
            Result r = script.empty() ? Result{} : script.front();
            if (!script.empty())
                script.pop_front();
            done(r);
        };
    }
};

Sleep instantSleep(std::vector<double>* asked) {
    return [asked](double s, CancelHandle token, std::function<void(bool)> done) {
        asked->push_back(s);
        done(!token->cancelled());
    };
}

} // namespace

// Failures back off by attempt; quota and credential failures have their own waits; a busy answer
// leaves the count alone and a productive pass starts it again.
TEST(TurnAnalysis, WaitsBetweenPasses) {
    struct Case {
        const char* name;
        std::vector<Result> script;
        std::vector<double> waits;
    };
    const std::vector<Case> table{
        {"six failures",
         {failed("x"), failed("x"), failed("x"), failed("x"), failed("x"), failed("x")},
         {2.5, 30, 120, 600, 1800, 1800, 1800}},
        {"busy between failures", {failed("x"), busy(), failed("x")}, {2.5, 30, 5, 120}},
        {"busy without limit", {busy(), busy(), busy()}, {2.5, 5, 5, 5}},
        {"productive pass resets",
         {failed("x"), failed("x"), processed(3), failed("x")},
         {2.5, 30, 120, 1, 30}},
        {"quota", {failed("x"), failed("ai_quota")}, {2.5, 30, 3600}},
        {"credential first", {failed("ai_auth")}, {2.5, 1800}},
        {"nothing to do", {}, {2.5}},
    };
    for (const auto& c : table) {
        TurnAnalysis analysis;
        std::vector<double> asked;
        analysis.sleep = instantSleep(&asked);
        ScriptedWork work;
        work.script.assign(c.script.begin(), c.script.end());
        analysis.request(QStringLiteral("k"), true, work.work(QStringLiteral("w")));
        EXPECT_EQ(asked, c.waits) << c.name;
        EXPECT_EQ(analysis.state().kind, Kind::idle) << c.name;
        EXPECT_EQ(analysis.completedKey(), QStringLiteral("k")) << c.name;
        EXPECT_FALSE(analysis.hasLoop()) << c.name;
    }
}

TEST(TurnAnalysis, StatesAlongTheWay) {
    HeldSleeps sleeps; // outlives the analysis, which cancels its wait when destroyed
    TurnAnalysis analysis;
    analysis.sleep = sleeps.sleep();
    ScriptedWork work;
    work.script = {failed("ai_quota"), busy(), processed(2)};
    int notified = 0;
    QObject::connect(&analysis, &TurnAnalysis::stateChanged, [&] { ++notified; });

    analysis.request(QStringLiteral("k"), true, work.work(QStringLiteral("w")));
    EXPECT_EQ(analysis.state().kind, Kind::queued);
    sleeps.release(); // 2.5 s
    EXPECT_EQ(analysis.state(), TurnAnalysis::State::retrying(QStringLiteral("ai_quota")));
    EXPECT_EQ(analysis.stateCode(), QStringLiteral("ai_quota"));
    sleeps.release(); // 3600 s
    EXPECT_EQ(analysis.state().kind, Kind::queued);
    sleeps.release();                                // 5 s
    EXPECT_EQ(analysis.state().kind, Kind::running); // processed: stays running for the next pass
    const int before = notified;
    sleeps.release(); // 1 s, then nothing left
    EXPECT_EQ(analysis.state().kind, Kind::idle);
    EXPECT_EQ(notified, before + 1); // running → running notifies nobody
    EXPECT_EQ(sleeps.asked, (std::vector<double>{2.5, 3600, 5, 1}));
}

TEST(TurnAnalysis, RequestsDuringTheFirstWaitShareOnePass) {
    HeldSleeps sleeps; // outlives the analysis, which cancels its wait when destroyed
    TurnAnalysis analysis;
    analysis.sleep = sleeps.sleep();
    ScriptedWork work;
    analysis.request(QStringLiteral("k1"), true, work.work(QStringLiteral("first")));
    analysis.request(QStringLiteral("k2"), true, work.work(QStringLiteral("second")));
    EXPECT_EQ(sleeps.pending.size(), 1u);
    sleeps.release();
    EXPECT_EQ(work.ranWith, (std::vector<QString>{QStringLiteral("second")}));
    EXPECT_EQ(analysis.completedKey(), QStringLiteral("k2"));

    // The key of the last complete run, with no loop: nothing starts.
    analysis.request(QStringLiteral("k2"), true, work.work(QStringLiteral("third")));
    EXPECT_FALSE(analysis.hasLoop());
    EXPECT_TRUE(sleeps.pending.empty());
    EXPECT_EQ(analysis.state().kind, Kind::idle);
}

TEST(TurnAnalysis, ANewKeyDuringAPassAsksAgain) {
    HeldSleeps sleeps; // outlives the analysis, which cancels its wait when destroyed
    TurnAnalysis analysis;
    analysis.sleep = sleeps.sleep();
    ScriptedWork work;
    work.hold = true;
    analysis.request(QStringLiteral("k1"), true, work.work(QStringLiteral("first")));
    sleeps.release();
    ASSERT_EQ(work.held.size(), 1u);
    analysis.request(QStringLiteral("k2"), true, work.work(QStringLiteral("second")));
    work.held.back()(Result{}); // nothing processed, but the key moved on
    EXPECT_EQ(analysis.state().kind, Kind::running);
    EXPECT_EQ(sleeps.asked.back(), 1);
    EXPECT_FALSE(analysis.completedKey());
    sleeps.release();
    ASSERT_EQ(work.held.size(), 2u);
    EXPECT_EQ(work.ranWith.back(), QStringLiteral("second"));
    work.held.back()(Result{});
    EXPECT_EQ(analysis.state().kind, Kind::idle);
    EXPECT_EQ(analysis.completedKey(), QStringLiteral("k2"));
}

TEST(TurnAnalysis, DisablingCancelsABackOffAtOnce) {
    HeldSleeps sleeps; // outlives the analysis, which cancels its wait when destroyed
    TurnAnalysis analysis;
    analysis.sleep = sleeps.sleep();
    ScriptedWork work;
    work.script = {failed("x"), failed("x"), failed("x")};
    analysis.request(QStringLiteral("k"), true, work.work(QStringLiteral("w")));
    sleeps.release(); // 2.5
    sleeps.release(); // 30
    sleeps.release(); // 120
    ASSERT_EQ(sleeps.asked.back(), 600);
    analysis.request(QStringLiteral("k"), false, work.work(QStringLiteral("w")));
    EXPECT_TRUE(sleeps.pending.empty());
    EXPECT_EQ(analysis.state().kind, Kind::idle);
    EXPECT_FALSE(analysis.requestedKey());
    EXPECT_FALSE(analysis.completedKey());
    EXPECT_FALSE(analysis.hasLoop());
}

TEST(TurnAnalysis, RetryNowActsOnlyWhileRetrying) {
    HeldSleeps sleeps; // outlives the analysis, which cancels its wait when destroyed
    TurnAnalysis analysis;
    analysis.sleep = sleeps.sleep();
    ScriptedWork work;
    work.hold = true;

    analysis.retryNow(); // idle
    EXPECT_EQ(analysis.state().kind, Kind::idle);
    analysis.request(QStringLiteral("k"), true, work.work(QStringLiteral("w")));
    const qint64 generation = analysis.generation();
    analysis.retryNow(); // queued
    sleeps.release();
    analysis.retryNow(); // running
    EXPECT_EQ(analysis.generation(), generation);
    EXPECT_EQ(analysis.state().kind, Kind::running);

    work.held.back()(failed("ai_unreachable"));
    EXPECT_EQ(analysis.state().kind, Kind::retrying);
    analysis.retryNow();
    EXPECT_EQ(analysis.state().kind, Kind::queued);
    EXPECT_EQ(analysis.requestedKey(), QStringLiteral("k"));
    ASSERT_EQ(sleeps.pending.size(), 1u); // the back-off was cancelled, the new loop waits 2.5 s
    EXPECT_EQ(sleeps.pending.front().seconds, 2.5);
    sleeps.release();
    EXPECT_EQ(work.held.size(), 2u);
    // A failure in the new loop starts again from the first step.
    work.held.back()(failed("x"));
    EXPECT_EQ(sleeps.asked.back(), 30);
}

TEST(TurnAnalysis, AFailingWaitEndsTheLoopQuietly) {
    TurnAnalysis analysis;
    analysis.sleep = [](double, CancelHandle, std::function<void(bool)> done) {
        done(false);
    };
    ScriptedWork work;
    analysis.request(QStringLiteral("k"), true, work.work(QStringLiteral("w")));
    EXPECT_TRUE(work.ranWith.empty());
    EXPECT_EQ(analysis.state().kind, Kind::queued); // left as it was
    EXPECT_FALSE(analysis.hasLoop());
}

TEST(TurnAnalysis, AStaleLoopNeverTouchesANewerOne) {
    HeldSleeps sleeps; // outlives the analysis, which cancels its wait when destroyed
    TurnAnalysis analysis;
    analysis.sleep = sleeps.sleep();
    ScriptedWork work;
    work.hold = true;
    analysis.request(QStringLiteral("k1"), true, work.work(QStringLiteral("old")));
    sleeps.release();
    ASSERT_EQ(work.held.size(), 1u);
    analysis.reset();
    analysis.request(QStringLiteral("k2"), true, work.work(QStringLiteral("new")));
    ASSERT_TRUE(analysis.hasLoop());
    work.held.front()(Result{}); // the old pass answers late: ignored
    EXPECT_TRUE(analysis.hasLoop());
    EXPECT_EQ(analysis.state().kind, Kind::queued);
    EXPECT_FALSE(analysis.completedKey());
    work.held.front()(failed("x")); // and a second answer of one pass too
    EXPECT_EQ(analysis.state().kind, Kind::queued);
    sleeps.release();
    work.held.back()(Result{});
    EXPECT_EQ(analysis.completedKey(), QStringLiteral("k2"));
}
