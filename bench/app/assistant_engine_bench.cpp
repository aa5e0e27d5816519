// The local model's requests through the engine itself (its test variant) to the scripted text
// program, a process started for each request:
//   - SummaryAtOnce: a conversation's summary, from the call to the text, with a program that
//     answers at once; its 95th percentile, and the main thread's longest gap meanwhile.
//   - SlowModel: with a program that waits 3 s before each answer, the status refresh, a question
//     the assistant routes through the model's plan, a summary, quick replies and a rewrite, each
//     measured by the main thread's longest gap while it runs (a 10 ms timer's longest interval).
// The store is filled through the test variant's seeding probe. Run from the release preset:
//   ./build/release/bench/app/app_assistant_engine_bench

#include "model/AppModel.h"
#include "model/AssistantSession.h"
#include "platform/ProcessTextModel.h"
#include "support/engine_model.h"
#include "support/percentiles.h"

#include <QElapsedTimer>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace {

using namespace corvella::app;
using corvella::bench::runUntil;

// The longest interval between two ticks of a 10 ms timer on the main thread.
struct GapMeter {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    GapMeter() {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
    }
    void start() {
        clock.start();
        last = 0;
        longest = 0;
        timer.start();
    }
    double stopMs() {
        timer.stop();
        longest = std::max(longest, clock.nsecsElapsed() - last);
        return double(longest) / 1e6;
    }
};

// One model for the whole program: the engine keeps the first text model a process hands it.
struct Model : corvella::bench::EngineModel {
    static Model& get() {
        static Model* m = [] {
            static ProcessTextModel program(QStringLiteral(CORVELLA_TEST_PEERS "/corvella-ai"));
            qputenv("FAKE_TEXT_STATUS", "available");
            corvella::bench::EngineHostLayers::get().textModelOverride = &program;
            return new Model();
        }();
        return *m;
    }
    Model() {
        if (!failure.empty())
            return;
        if (!call(QStringLiteral("engine_probe_seed_mail"), {{"messages", 20}, {"threads", 20}})) {
            failure = "seeding failed";
            return;
        }
        runUntil([&] { return model->conversationCount() > 0; });
    }
    Conversation first() const { return model->conversationValues().front(); }
};

void SummaryAtOnce(benchmark::State& state) {
    Model& m = Model::get();
    if (!m.failure.empty())
        return state.SkipWithError(m.failure.c_str());
    qunsetenv("FAKE_TEXT_DELAY");
    const Conversation c = m.first();
    std::vector<double> ms;
    GapMeter gaps;
    double longest = 0;
    for (auto _ : state) {
        std::optional<TextResult> result;
        QElapsedTimer timer;
        gaps.start();
        timer.start();
        m.model->summarize(c, [&](TextResult r) { result = std::move(r); });
        runUntil([&] { return result.has_value(); });
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        longest = std::max(longest, gaps.stopMs());
        if (!*result)
            return state.SkipWithError(("summary failed: " + result->error().code).toStdString().c_str());
    }
    state.counters["p95_ms"] = corvella::bench::percentiles(ms).p95;
    state.counters["longest_gap_ms"] = longest;
}
BENCHMARK(SummaryAtOnce)->Unit(benchmark::kMillisecond)->Iterations(40);

// The main thread's longest gap while `start` runs until it calls its `done`.
template <class F> double gapWhile(F&& start) {
    GapMeter gaps;
    bool finished = false;
    gaps.start();
    start([&] { finished = true; });
    runUntil([&] { return finished; });
    return gaps.stopMs();
}

void SlowModel(benchmark::State& state) {
    Model& m = Model::get();
    if (!m.failure.empty())
        return state.SkipWithError(m.failure.c_str());
    qputenv("FAKE_TEXT_DELAY", "3");
    qputenv("FAKE_TEXT_PLAN", R"({"intent":"search","terms":"Feira"})");
    const Conversation c = m.first();
    for (auto _ : state) {
        QMetaObject::Connection answered;
        state.counters["question_gap_ms"] = gapWhile([&](auto done) {
            AssistantSession& s = m.model->assistant();
            answered = QObject::connect(&s, &AssistantSession::changed, m.model.get(), [&s, done] {
                if (!s.busy())
                    done();
            });
            s.submit(QStringLiteral("o que chegou da Bia sobre a feira"), std::nullopt, *m.model, false, {});
        });
        QObject::disconnect(answered);
        state.counters["summary_gap_ms"] =
            gapWhile([&](auto done) { m.model->summarize(c, [done](TextResult) { done(); }); });
        state.counters["quick_replies_gap_ms"] =
            gapWhile([&](auto done) { m.model->quickReplies(c, [done](QStringList) { done(); }); });
        state.counters["rewrite_gap_ms"] = gapWhile([&](auto done) {
            m.model->rewrite(QStringLiteral("Oi, tudo certo para sexta?"), RewriteStyle::english,
                             [done](TextResult) { done(); });
        });
        // Last, as the word must change for the refresh to be seen: the model becomes "notReady".
        qputenv("FAKE_TEXT_STATUS", "notReady");
        state.counters["status_gap_ms"] = gapWhile([&](auto done) {
            QObject::connect(m.model.get(), &AppModel::textModelChanged, m.model.get(), done,
                             Qt::SingleShotConnection);
            m.model->refreshTextStatus();
        });
        qputenv("FAKE_TEXT_STATUS", "available");
    }
    qunsetenv("FAKE_TEXT_DELAY");
}
BENCHMARK(SlowModel)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
