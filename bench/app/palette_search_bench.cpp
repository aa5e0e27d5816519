// The command palette on the engine itself (its test variant) with a 10,000-message store filled
// through its seeding probe: the last keystroke of a word to its hits landing in the palette's rows,
// the pause of 120 ms after typing included (the palette searches once per pause). Each repetition
// types a fresh word so no answer is reused; percentiles over the repetitions.
// Run from the release preset: ./build/release/bench/app/app_palette_search_bench
#include "palette/PaletteModel.h"
#include "platform/Timers.h"
#include "support/engine_model.h"
#include "support/percentiles.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>
#include <benchmark/benchmark.h>

using namespace corvella::app;
using corvella::bench::runUntil;

namespace {

constexpr int kMessages = 10'000;
constexpr int kThreads = 2'500;

struct SeededModel : corvella::bench::EngineModel {
    SeededModel() {
        if (!failure.empty())
            return;
        if (!call(QStringLiteral("engine_probe_seed_mail"),
                  {{"messages", kMessages}, {"threads", kThreads}})) {
            failure = "seeding failed";
            return;
        }
        runUntil([&] { return model->conversationCount() > 0; });
    }
};

// The event loop for `ms`, as the time between two keystrokes.
void idle(int ms) {
    corvella::bench::runFor(ms);
}

void BM_LastKeystrokeToHits(benchmark::State& state) {
    // One store for every repetition, kept to the end: the engine's threads outlive the loop.
    static auto* seeded = new SeededModel;
    if (!seeded->failure.empty()) {
        state.SkipWithError(seeded->failure.c_str());
        return;
    }
    PaletteModel palette(std::make_shared<palette::AppModelPaletteSource>(*seeded->model),
                         SystemTimers::shared());
    int n = 0;
    std::size_t hits = 0;
    for (auto _ : state) {
        // "pedido 1", a typing interval, then the word's last digit: "pedido 13", "pedido 17"…
        const QString word = QStringLiteral("pedido %1").arg(1 + n % 9);
        palette.setQuery(word);
        idle(60);
        const QString last = word + QString::number(n++ % 10);
        QElapsedTimer took;
        took.start();
        palette.setQuery(last);
        runUntil([&] { return !palette.searching(); });
        state.SetIterationTime(double(took.nsecsElapsed()) / 1e9);
        hits = palette.hits().size();
    }
    state.counters["hits"] = double(hits);
}

void addStatistics(benchmark::internal::Benchmark* b) {
    b->UseManualTime()->Iterations(1)->Repetitions(200)->ReportAggregatesOnly(true)->Unit(
        benchmark::kMillisecond);
    b->ComputeStatistics("p95",
                         [](const std::vector<double>& v) { return corvella::bench::percentiles(v).p95; });
}
BENCHMARK(BM_LastKeystrokeToHits)->Apply(addStatistics);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
