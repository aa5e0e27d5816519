// What the application adds around the local model, with the tiny llama model the tests write (its
// own work is next to nothing, so what is left is the helper's): from nothing running to the first
// answer, a question to a helper that has the model loaded, the main thread's longest gap while a
// question runs on another thread, and the helper's resident memory beside the model file's size.
// Run from the release preset: ./build/release/bench/app/local_model_bench

#include "platform/LlamaTextModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <ctime>
#include <functional>
#include <future>
#include <benchmark/benchmark.h>
#include <thread>
#include <vector>

namespace {

using namespace corvella::app;

const QByteArray kSchema =
    R"({"type":"object","properties":{"intent":{"type":"string","enum":["today","mine","theirs","search",)"
    R"("proposeClearTurn","unsupported"]},"terms":{"type":"string"}},"required":["intent","terms"],)"
    R"("additionalProperties":false})";

const QString& tinyModel() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("tiny.gguf"));
        QProcess::execute(QStringLiteral(CORVELLA_TEST_PEERS "/tiny-gguf.py"),
                          {file, QStringLiteral("--context"), QStringLiteral("4096")});
        return file;
    }();
    return path;
}

// One short plan, asked from a thread of its own as the engine's threads ask (the main thread never
// may); a thread start is microseconds beside what is measured.
bool answered(LlamaTextModel& model, int i) {
    return std::async(std::launch::async, [&] {
               const auto reply = model.plan(QStringLiteral("Classifique o pedido."),
                                             QStringLiteral("faturas %1").arg(i), kSchema);
               return !reply.error && reply.text;
           })
        .get();
}

long residentKiB(pid_t pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// A new helper each time: starting Node, loading llama.cpp and the model, and one short plan.
void StartToFirstAnswer(benchmark::State& state) {
    const QString model = tinyModel();
    int i = 0;
    for (auto _ : state) {
        LlamaTextModel local(QStringLiteral(CORVELLA_LLAMA_HELPER), [&] { return model; });
        if (!answered(local, ++i))
            state.SkipWithError("no answer");
    }
}
BENCHMARK(StartToFirstAnswer)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// One plan to a helper that has the model loaded.
void WarmQuestion(benchmark::State& state) {
    const QString model = tinyModel();
    LlamaTextModel local(QStringLiteral(CORVELLA_LLAMA_HELPER), [&] { return model; });
    if (!answered(local, 0))
        state.SkipWithError("no answer");
    int i = 0;
    for (auto _ : state)
        if (!answered(local, ++i))
            state.SkipWithError("no answer");
    state.counters["helper_rss_MiB"] = double(residentKiB(local.helperProcess())) / 1024;
    state.counters["model_KiB"] = double(QFileInfo(model).size()) / 1024;
}
BENCHMARK(WarmQuestion)->Unit(benchmark::kMillisecond)->UseRealTime();

// The gaps between two ticks of a 1 ms timer on the main thread's event loop, run until `done`
// says so: the longest, how much of it the main thread itself spent on a processor (its own work:
// timers, events, anything the product does there), how many gaps passed 16 ms, and the 99th
// percentile. A long gap with next to no processor time of its own is the thread waiting to be
// scheduled, not work of the program.
struct Gaps {
    double longest = 0;
    double longestOwnWork = 0;
    double longestEndedAt = 0; // ms from the loop's start: which phase of a question it fell in
    int over16 = 0;
    double p99 = 0;
};

double threadCpuMillis() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

Gaps gapsUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(1);
    tick.setTimerType(Qt::PreciseTimer);
    QElapsedTimer clock;
    Gaps gaps;
    std::vector<double> all;
    qint64 last = 0;
    double lastCpu = threadCpuMillis();
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double cpu = threadCpuMillis();
        const double gap = double(now - last) / 1e6;
        all.push_back(gap);
        if (gap > gaps.longest) {
            gaps.longest = gap;
            gaps.longestOwnWork = cpu - lastCpu;
            gaps.longestEndedAt = double(now) / 1e6;
        }
        if (gap > 16)
            ++gaps.over16;
        last = now;
        lastCpu = cpu;
        if (done())
            loop.quit();
    });
    clock.start();
    tick.start();
    loop.exec();
    if (!all.empty()) {
        std::sort(all.begin(), all.end());
        gaps.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    }
    return gaps;
}

// The main thread's event loop runs a 1 ms timer while a cold question (helper start, model load,
// answer) runs on another thread; the longest gap between two ticks is what a window would feel.
// The same loop for as long with nothing asked is the machine's own share of it.
void MainThreadGapWhileAsking(benchmark::State& state) {
    const QString model = tinyModel();
    Gaps asking, idle;
    double askingSpan = 0;
    for (auto _ : state) {
        LlamaTextModel local(QStringLiteral(CORVELLA_LLAMA_HELPER), [&] { return model; });
        std::atomic<bool> done{false};
        QElapsedTimer took;
        took.start();
        std::thread question([&] {
            local.plan(QStringLiteral("Classifique o pedido."), QStringLiteral("faturas"), kSchema);
            done = true;
        });
        const Gaps a = gapsUntil([&] { return done.load(); });
        question.join();
        const qint64 span = took.elapsed();
        QElapsedTimer quiet;
        quiet.start();
        const Gaps i = gapsUntil([&] { return quiet.elapsed() >= span; });
        if (a.longest > asking.longest) {
            asking = a;
            askingSpan = double(span);
        }
        if (i.longest > idle.longest)
            idle = i;
    }
    state.counters["longest_gap_ms"] = asking.longest;
    state.counters["longest_gap_own_ms"] = asking.longestOwnWork;
    state.counters["longest_gap_at_ms"] = asking.longestEndedAt;
    state.counters["question_ms"] = askingSpan;
    state.counters["gap_p99_ms"] = asking.p99;
    state.counters["gaps_over_16ms"] = asking.over16;
    state.counters["idle_longest_gap_ms"] = idle.longest;
    state.counters["idle_longest_gap_own_ms"] = idle.longestOwnWork;
    state.counters["idle_gap_p99_ms"] = idle.p99;
    state.counters["idle_gaps_over_16ms"] = idle.over16;
}
BENCHMARK(MainThreadGapWhileAsking)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
