// The model's mail operations on the engine itself (its test variant) with a 10,000-message store:
// move, its undo and the star, from the call to the updated list model. Each is the command's
// round trip through the C interface, the engine's work (the queued change and the whole snapshot
// it answers), the snapshot's decoding, apply, the rebuild and the list model's signals.
// The store is filled through the test variant's seeding probe, so no second copy of the engine
// is linked beside it. Run from the release preset:
//   ./build/release/bench/app/app_operations_engine_bench

#include "model/AppModel.h"
#include "support/engine_model.h"
#include "support/percentiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <benchmark/benchmark.h>

namespace {

using namespace corvella::app;

constexpr int kMessages = 10'000;

// The iterations' times in milliseconds, reported as their 95th percentile.
struct Percentile {
    std::vector<double> ms;
    void add(qint64 ns) { ms.push_back(double(ns) / 1e6); }
    double value() const { return corvella::bench::percentiles(ms).p95; }
};

using corvella::bench::runUntil;

// The engine's store filled with 10,000 messages in as many conversations.
struct SeededModel : corvella::bench::EngineModel {
    SeededModel() {
        if (!failure.empty())
            return;
        if (!call(QStringLiteral("engine_probe_seed_mail"),
                  {{"messages", kMessages}, {"threads", kMessages}})) {
            failure = "seeding failed";
            return;
        }
        // The snapshot shows the newest conversations of the store, not all 10,000.
        runUntil([&] { return model->conversationCount() > 0; });
    }
};

// A conversation still in the list: moved ones stay in the model, hidden, and a move of those
// would measure nothing.
Conversation shownConversation(const AppModel& model, std::size_t skip) {
    std::vector<const Conversation*> shown;
    for (const auto& c : model.conversationValues())
        if (!c.hidden)
            shown.push_back(&c);
    return shown.empty() ? Conversation{} : *shown[skip % shown.size()];
}

template <class F> void waitFor(F&& start) {
    bool finished = false;
    start([&] { finished = true; });
    runUntil([&] { return finished; });
}

void MoveOnTheEngine(benchmark::State& state) {
    SeededModel m;
    if (!m.failure.empty())
        return state.SkipWithError(m.failure.c_str());
    Percentile p95;
    for (auto _ : state) {
        const Conversation c = shownConversation(*m.model, 0);
        QElapsedTimer timer;
        timer.start();
        waitFor([&](auto done) { m.model->move(c, {MoveTarget::Kind::archive, {}, {}}, done); });
        if (m.model->notice())
            return state.SkipWithError(m.model->notice()->text.toUtf8().constData());
        p95.add(timer.nsecsElapsed());
    }
    state.counters["shown"] = double(m.model->conversationCount());
    state.counters["p95_ms"] = p95.value();
}
BENCHMARK(MoveOnTheEngine)->Unit(benchmark::kMillisecond)->Iterations(40)->Repetitions(3);

void UndoMoveOnTheEngine(benchmark::State& state) {
    SeededModel m;
    if (!m.failure.empty())
        return state.SkipWithError(m.failure.c_str());
    Percentile p95;
    for (auto _ : state) {
        state.PauseTiming();
        const Conversation c = shownConversation(*m.model, 0);
        waitFor([&](auto done) { m.model->move(c, {MoveTarget::Kind::archive, {}, {}}, done); });
        const auto run = m.model->undo()->run;
        bool applied = false;
        auto connection =
            QObject::connect(m.model.get(), &AppModel::conversationsChanged, [&] { applied = true; });
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        run();
        runUntil([&] { return applied; });
        p95.add(timer.nsecsElapsed());
        QObject::disconnect(connection);
    }
    state.counters["p95_ms"] = p95.value();
}
BENCHMARK(UndoMoveOnTheEngine)->Unit(benchmark::kMillisecond)->Iterations(40)->Repetitions(3);

void ToggleStarOnTheEngine(benchmark::State& state) {
    SeededModel m;
    if (!m.failure.empty())
        return state.SkipWithError(m.failure.c_str());
    Percentile p95;
    for (auto _ : state) {
        const Conversation c = shownConversation(*m.model, std::size_t(state.iterations()));
        QElapsedTimer timer;
        timer.start();
        waitFor([&](auto done) { m.model->toggleStar(c, done); });
        if (m.model->notice())
            return state.SkipWithError(m.model->notice()->text.toUtf8().constData());
        p95.add(timer.nsecsElapsed());
    }
    state.counters["p95_ms"] = p95.value();
}
BENCHMARK(ToggleStarOnTheEngine)->Unit(benchmark::kMillisecond)->Iterations(40)->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
