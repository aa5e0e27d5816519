// The model's mail operations at 10,000 conversations:
// - move, undoMove and toggleStar, from the call to the updated list model: the command's round trip
//   through the bindings (answered at once by the scripted stand-in with a 10,000-message
//   snapshot), the snapshot's decoding, apply, the rebuild and the list model's signals;
// - the work every rebuild adds for snoozes and follow-ups (the kept notifications and the one
//   wake-up) with 1,000 future times; a rebuild with nothing changed must add or withdraw no
//   request (checked, and reported as counters).
// Run from the release preset: ./build/release/bench/app/app_operations_bench

#include "bindings/scripted/ScriptedEngine.h"
#include "model/AppModel.h"
#include "platform/Clock.h"
#include "platform/Fakes.h"
#include "platform/UserDefaults.h"
#include "support/event_wait.h"
#include "support/percentiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;
using namespace corvella::app;

// Counts what the model asks of the notifications layer.
class CountingNotifications : public FakeNotifications {
public:
    using FakeNotifications::FakeNotifications;
    void add(const NotificationRequest& r) override {
        ++adds;
        FakeNotifications::add(r);
    }
    void removePending(const QStringList& ids) override {
        // Counts the ids, not the calls: a list of three adds 3, an empty one adds nothing.
        removes += int(ids.size());
        FakeNotifications::removePending(ids);
    }
    int adds = 0;
    int removes = 0;
};

// Builds one account with one message per conversation: every message has a thread of its own, so
// the two counts are equal. `future` must lie between 1 and `conversations`, as the step between
// snoozes is their integer quotient.
Json snapshot(int conversations, int future, const QDateTime& now) {
    Json doc = {{"configured", true}, {"outlookConfigured", false}, {"phase", "idle"}};
    doc["accounts"] = Json::array({{{"id", "acc1"},
                                    {"provider", "imap"},
                                    {"name", "Conta"},
                                    {"address", "eu@exemplo.com.br"},
                                    {"color", "anil"},
                                    {"connection_state", "connected"}}});
    Json messages = Json::array();
    Json snoozes = Json::array();
    for (int i = 0; i < conversations; ++i) {
        const std::string id = "m" + std::to_string(i);
        const std::string thread = "t" + std::to_string(i);
        messages.push_back({{"id", id},
                            {"accountId", "acc1"},
                            {"threadId", thread},
                            {"subject", "Assunto " + std::to_string(i)},
                            {"sender", "Ana"},
                            {"senderAddress", "ana@cliente.com"},
                            {"authorSelf", false},
                            {"to", Json::array()},
                            {"cc", Json::array()},
                            {"replyTo", Json::array()},
                            {"at", "2025-03-01T12:00:00Z"},
                            {"body", "Olá"},
                            {"segments", Json::array()},
                            {"truncated", false},
                            {"attachments", Json::array()},
                            {"unread", false},
                            {"flagged", false}});
        // With 10,000 conversations and 1,000 future times the step is 10: i = 0, 10, ... 9,990
        // get a snooze, 1,000 in all. The times differ, from 3,600 s to 13,590 s after `now`, so
        // none is due while the clock stands at `now`.
        if (i % (conversations / future) == 0)
            snoozes.push_back({{"accountId", "acc1"},
                               {"threadId", thread},
                               {"anchor", id},
                               {"until", now.addSecs(3600 + i).toString(Qt::ISODate).toStdString()}});
    }
    doc["messages"] = messages;
    for (const char* key :
         {"outbox", "turns", "subscriptions", "archived", "failedActions", "muted", "paidBills",
          "inviteAnswers", "followups", "tags", "conversationTags", "ai", "coverage", "sync"})
        doc[key] = Json::array();
    doc["snoozes"] = snoozes;
    return doc;
}

void LaterNoticesAndWakePerRebuild(benchmark::State& state) {
    const QDateTime now(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC);
    ManualClock clock(now);
    CountingNotifications notifications;
    // This model is never started: the snapshot is decoded and applied directly, so no scripted
    // engine answer is set up here.
    AppModel model(Platform{&clock, nullptr, &notifications});
    auto decoded = decodeSnapshot(QByteArray::fromStdString(snapshot(10'000, 1'000, now).dump()));
    if (!decoded) {
        state.SkipWithError("snapshot does not decode");
        return;
    }
    model.apply(std::move(*decoded)); // the first pass adds the 1,000 requests
    if (notifications.pending().size() != 1'000) {
        state.SkipWithError("the first pass did not keep 1,000 requests");
        return;
    }
    // The counts of the first pass are dropped, so what is reported comes from the timed passes
    // alone.
    notifications.adds = 0;
    notifications.removes = 0;
    for (auto _ : state) {
        // The two steps are called directly, so the measured time leaves out the rest of a
        // rebuild.
        model.scheduleLaterNotices();
        model.scheduleWake();
    }
    state.counters["conversations"] = double(model.conversationValues().size());
    // These are totals over all the iterations, not averages, so a single request touched in any
    // pass shows up and fails the run below.
    state.counters["added"] = notifications.adds;
    state.counters["withdrawn"] = notifications.removes;
    if (notifications.adds || notifications.removes)
        state.SkipWithError("a pass with nothing changed touched the kept requests");
}
BENCHMARK(LaterNoticesAndWakePerRebuild)->Unit(benchmark::kMillisecond);

// The iterations' times in milliseconds, reported as their 95th percentile.
struct Percentile {
    std::vector<double> ms;
    // Nanoseconds to milliseconds: 2,500,000 ns is kept as 2.5.
    void add(qint64 ns) { ms.push_back(double(ns) / 1e6); }
    double value() const { return corvella::bench::percentiles(ms).p95; }
};

// Runs the event loop until `done` is called.
template <class F> void waitFor(F&& start) {
    QEventLoop loop;
    bool finished = false;
    // The callback refers to this function's locals, so `start` must not let it be called after
    // waitFor has returned.
    start([&] {
        finished = true;
        loop.quit();
    });
    // `start` may call back before it returns. quit() has no effect on a loop that is not running
    // yet, so entering exec() then would wait for a call that has already come.
    if (!finished)
        loop.exec();
}

// The member order matters: the model holds pointers to the clock, the defaults and the
// notifications, and being declared after them it is destroyed before them. The directory comes
// first and so outlives the settings kept in it.
struct StartedModel {
    QTemporaryDir dir;
    ManualClock clock{QDateTime(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC)};
    std::unique_ptr<UserDefaults> defaults;
    FakeNotifications notifications;
    std::unique_ptr<AppModel> model;
    std::string snapshotText;

    StartedModel() {
        namespace s = corvella::scripted;
        // Set before the model exists, so that data and cache paths looked up from here on fall in
        // the temporary directory.
        qputenv("XDG_DATA_HOME", (dir.path() + "/data").toUtf8());
        qputenv("XDG_CACHE_HOME", (dir.path() + "/cache").toUtf8());
        defaults = std::make_unique<UserDefaults>(dir.path() + "/settings.ini");
        snapshotText = snapshot(10'000, 1'000, clock.now()).dump();
        // The script is set through free functions rather than an object of this struct, so each
        // new StartedModel clears it before setting its own answers.
        s::reset();
        s::always("app_set_ai_access", s::answer("null"));
        s::always("task_list", s::answer("[]"));
        s::always("mail_ai_text_status", s::answer(R"("unavailable")"));
        s::always("task_set_locale", s::answer("null"));
        s::always("gmail_start", s::answer(snapshotText));
        // The move's answer wraps the same text as the start's: it still holds all 10,000
        // messages, the moved one included, so every answer costs a full-size decoding.
        s::always("mail_move", s::answer(R"({"action":"a1","snapshot":)" + snapshotText + "}"));
        s::always("mail_undo", s::answer(snapshotText));
        s::always("mail_star", s::answer(snapshotText));
        model = std::make_unique<AppModel>(Platform{&clock, defaults.get(), &notifications});
        model->start();
        // Operations are timed only once the model has left its starting phase, which keeps the
        // first snapshot's work out of them.
        corvella::bench::waitUntil([&] { return model->phase() != AppModel::Phase::Starting; });
    }
};

void MoveToTheListModel(benchmark::State& state) {
    StartedModel m;
    Percentile p95;
    for (auto _ : state) {
        // A copy, so it stays valid when the answer replaces the model's conversations during the
        // move.
        const Conversation c = m.model->conversationValues()[std::size_t(state.iterations()) % 1000];
        QElapsedTimer timer;
        timer.start();
        // The callback's type is a closure made inside waitFor and has no name, hence the `auto`
        // parameter. The timer is read once the model has called it.
        waitFor([&](auto done) { m.model->move(c, {MoveTarget::Kind::trash, {}, {}}, done); });
        p95.add(timer.nsecsElapsed());
    }
    state.counters["conversations"] = double(m.model->conversationValues().size());
    state.counters["p95_ms"] = p95.value();
}
// Each repetition runs the function again, with a newly started model and a 95th percentile of its
// own 40 moves.
BENCHMARK(MoveToTheListModel)->Unit(benchmark::kMillisecond)->Iterations(40)->Repetitions(5);

void UndoMoveToTheListModel(benchmark::State& state) {
    StartedModel m;
    Percentile p95;
    for (auto _ : state) {
        state.PauseTiming();
        const Conversation c = m.model->conversationValues().front();
        // Untimed preparation: undo() is dereferenced next, so the move must have finished and
        // left something to undo.
        waitFor([&](auto done) { m.model->move(c, {MoveTarget::Kind::archive, {}, {}}, done); });
        // Copied out of the model's undo entry, so that the call does not depend on that entry
        // staying in place while it runs.
        const auto run = m.model->undo()->run;
        bool applied = false;
        // `run` takes no callback, so its end is read from the list's change signal. Connecting
        // after the move has finished and before run() leaves out the changes signalled during the
        // move, yet catches one emitted inside run() itself.
        auto connection =
            QObject::connect(m.model.get(), &AppModel::conversationsChanged, [&] { applied = true; });
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        run();
        corvella::bench::waitUntil([&] { return applied; });
        p95.add(timer.nsecsElapsed());
        // The lambda refers to this iteration's `applied`, so the connection must not outlast it.
        QObject::disconnect(connection);
    }
    state.counters["p95_ms"] = p95.value();
}
BENCHMARK(UndoMoveToTheListModel)->Unit(benchmark::kMillisecond)->Iterations(40)->Repetitions(5);

void ToggleStarToTheListModel(benchmark::State& state) {
    StartedModel m;
    Percentile p95;
    for (auto _ : state) {
        const Conversation c = m.model->conversationValues()[std::size_t(state.iterations()) % 1000];
        QElapsedTimer timer;
        timer.start();
        // The scripted answer is the fixed snapshot, with every message unflagged, so the time
        // covers taking in a whole snapshot rather than one changed flag.
        waitFor([&](auto done) { m.model->toggleStar(c, done); });
        p95.add(timer.nsecsElapsed());
    }
    state.counters["p95_ms"] = p95.value();
}
BENCHMARK(ToggleStarToTheListModel)->Unit(benchmark::kMillisecond)->Iterations(40)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    // The event loops the benchmarks run need an application object, so it is created first and
    // lives until they are over.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
