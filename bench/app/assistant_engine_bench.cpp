// The local model's requests through the engine itself (its test variant) to the scripted text
// program, a process started for each request:
//   - SummaryAtOnce: a conversation's summary, from the call to the text, with a program that
//     answers at once; its 95th percentile, and the main thread's longest gap meanwhile.
//   - SlowModel: with a program that waits 3 s before each answer, the status refresh, a question
//     the assistant routes through the model's plan, a summary, quick replies and a rewrite, each
//     measured by the main thread's longest gap while it runs (a 10 ms timer's longest interval).
// The summary also reports the program's own run apart (program_p95_ms). CORVELLA_BENCH_TEXT_PROGRAM
// names another program to run in place of the scripted one.
// The store is filled through the test variant's seeding probe. Run from the release preset:
//   ./build/release/bench/app/app_assistant_engine_bench

#include "model/AppModel.h"
#include "model/assistant/AssistantSession.h"
#include "platform/ProcessTextModel.h"
#include "support/engine_model.h"
#include "support/percentiles.h"

#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <benchmark/benchmark.h>
#include <ctime>

namespace {

using namespace corvella::app;

using corvella::bench::waitUntil;

// The main thread's own CPU time.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The longest interval between two ticks of a 10 ms timer on the main thread, and the most CPU time
// the main thread itself spent within one interval: on a loaded machine an interval can be long
// while the thread only waited for its core.
struct GapMeter {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    double lastCpu = 0;
    double busiest = 0;
    GapMeter() {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            const double cpu = threadCpuMs();
            longest = std::max(longest, now - last);
            busiest = std::max(busiest, cpu - lastCpu);
            last = now;
            lastCpu = cpu;
        });
    }
    void start() {
        clock.start();
        last = 0;
        longest = 0;
        lastCpu = threadCpuMs();
        timer.start();
    }
    double stopMs() {
        timer.stop();
        longest = std::max(longest, clock.nsecsElapsed() - last);
        busiest = std::max(busiest, threadCpuMs() - lastCpu);
        return double(longest) / 1e6;
    }
};

// The program's model, timing each generation from the engine's question to the program's reaped
// answer: what the summary's time spends in the program, apart from the rest of the way.
class TimedTextModel : public TextModel {
public:
    explicit TimedTextModel(TextModel& inner) : inner_(inner) {}
    QString availability() override { return inner_.availability(); }
    corvella::ffi::TextReply generate(const QString& instructions, const QString& prompt) override {
        QElapsedTimer timer;
        timer.start();
        auto reply = inner_.generate(instructions, prompt);
        lastMs.store(double(timer.nsecsElapsed()) / 1e6);
        return reply;
    }
    corvella::ffi::TextReply plan(const QString& instructions, const QString& prompt,
                                  const QByteArray& schema) override {
        return inner_.plan(instructions, prompt, schema);
    }
    std::atomic<double> lastMs{0};

private:
    TextModel& inner_;
};

// The program used: the scripted one, or the one named by CORVELLA_BENCH_TEXT_PROGRAM.
QString programPath() {
    const QString named = qEnvironmentVariable("CORVELLA_BENCH_TEXT_PROGRAM");
    return named.isEmpty() ? QStringLiteral(CORVELLA_TEST_PEERS "/corvella-ai") : named;
}

TimedTextModel& timedModel() {
    static ProcessTextModel program(programPath());
    static TimedTextModel timed(program);
    return timed;
}

// One model for the whole program: the engine keeps the first text model a process hands it.
struct Model : corvella::bench::EngineModel {
    static Model& get() {
        static Model* m = [] {
            qputenv("FAKE_TEXT_STATUS", "available");
            corvella::bench::EngineHostLayers::get().textModelOverride = &timedModel();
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
        corvella::bench::runUntil([&] { return model->conversationCount() > 0; });
    }
    Conversation first() const { return model->conversationValues().front(); }
};

void SummaryAtOnce(benchmark::State& state) {
    Model& m = Model::get();
    if (!m.failure.empty())
        return state.SkipWithError(m.failure.c_str());
    qunsetenv("FAKE_TEXT_DELAY");
    const Conversation c = m.first();
    std::vector<double> ms, programMs;
    GapMeter gaps;
    double longest = 0, busiest = 0;
    for (auto _ : state) {
        std::optional<TextResult> result;
        QElapsedTimer timer;
        gaps.start();
        timer.start();
        m.model->summarize(c, [&](TextResult r) { result = std::move(r); });
        waitUntil([&] { return result.has_value(); });
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        programMs.push_back(timedModel().lastMs.load());
        longest = std::max(longest, gaps.stopMs());
        busiest = std::max(busiest, gaps.busiest);
        if (!*result)
            return state.SkipWithError(("summary failed: " + result->error().code).toStdString().c_str());
    }
    state.counters["p95_ms"] = corvella::bench::percentiles(ms).p95;
    state.counters["median_ms"] = corvella::bench::percentiles(ms).p50;
    // The program's own run (start, answer, exit), within each summary.
    state.counters["program_p95_ms"] = corvella::bench::percentiles(programMs).p95;
    state.counters["longest_gap_ms"] = longest;
    state.counters["gap_busy_ms"] = busiest;
}
BENCHMARK(SummaryAtOnce)->Unit(benchmark::kMillisecond)->Iterations(40);

// The main thread's longest gap while `start` runs until it calls its `done`; `busy` gets the most
// CPU time the thread itself spent within one interval.
template <class F> double gapWhile(F&& start, double& busy) {
    GapMeter gaps;
    bool finished = false;
    gaps.start();
    start([&] { finished = true; });
    waitUntil([&] { return finished; });
    const double gap = gaps.stopMs();
    busy = std::max(busy, gaps.busiest);
    return gap;
}

void SlowModel(benchmark::State& state) {
    Model& m = Model::get();
    if (!m.failure.empty())
        return state.SkipWithError(m.failure.c_str());
    qputenv("FAKE_TEXT_DELAY", "3");
    qputenv("FAKE_TEXT_PLAN", R"({"intent":"search","terms":"Feira"})");
    const Conversation c = m.first();
    double busy = 0;
    for (auto _ : state) {
        QMetaObject::Connection answered;
        state.counters["question_gap_ms"] = gapWhile(
            [&](auto done) {
                AssistantSession& s = m.model->assistant();
                answered = QObject::connect(&s, &AssistantSession::changed, m.model.get(), [&s, done] {
                    if (!s.busy())
                        done();
                });
                s.submit(QStringLiteral("o que chegou da Bia sobre a feira"), std::nullopt, *m.model, false,
                         {});
            },
            busy);
        QObject::disconnect(answered);
        state.counters["summary_gap_ms"] =
            gapWhile([&](auto done) { m.model->summarize(c, [done](TextResult) { done(); }); }, busy);
        state.counters["quick_replies_gap_ms"] =
            gapWhile([&](auto done) { m.model->quickReplies(c, [done](QStringList) { done(); }); }, busy);
        state.counters["rewrite_gap_ms"] = gapWhile(
            [&](auto done) {
                m.model->rewrite(QStringLiteral("Oi, tudo certo para sexta?"), RewriteStyle::english,
                                 [done](TextResult) { done(); });
            },
            busy);
        // Last, as the word must change for the refresh to be seen: the model becomes "notReady".
        qputenv("FAKE_TEXT_STATUS", "notReady");
        state.counters["status_gap_ms"] = gapWhile(
            [&](auto done) {
                QObject::connect(m.model.get(), &AppModel::textModelChanged, m.model.get(), done,
                                 Qt::SingleShotConnection);
                m.model->refreshTextStatus();
            },
            busy);
        qputenv("FAKE_TEXT_STATUS", "available");
    }
    state.counters["gap_busy_ms"] = busy;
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
