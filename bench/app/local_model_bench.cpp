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
#include <atomic>
#include <functional>
#include <future>
#include <benchmark/benchmark.h>
#include <thread>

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

// The longest gap between two ticks of a 1 ms timer on the main thread's event loop, run until
// `done` says so.
double longestGap(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(1);
    QElapsedTimer clock;
    double longest = 0;
    qint64 last = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, double(now - last) / 1e6);
        last = now;
        if (done())
            loop.quit();
    });
    clock.start();
    tick.start();
    loop.exec();
    return longest;
}

// The main thread's event loop runs a 1 ms timer while a cold question (helper start, model load,
// answer) runs on another thread; the longest gap between two ticks is what a window would feel.
// The same loop for as long with nothing asked is the machine's own share of it.
void MainThreadGapWhileAsking(benchmark::State& state) {
    const QString model = tinyModel();
    double asking = 0, idle = 0;
    for (auto _ : state) {
        LlamaTextModel local(QStringLiteral(CORVELLA_LLAMA_HELPER), [&] { return model; });
        std::atomic<bool> done{false};
        QElapsedTimer took;
        took.start();
        std::thread question([&] {
            local.plan(QStringLiteral("Classifique o pedido."), QStringLiteral("faturas"), kSchema);
            done = true;
        });
        asking = std::max(asking, longestGap([&] { return done.load(); }));
        question.join();
        const qint64 span = took.elapsed();
        QElapsedTimer quiet;
        quiet.start();
        idle = std::max(idle, longestGap([&] { return quiet.elapsed() >= span; }));
    }
    state.counters["longest_gap_ms"] = asking;
    state.counters["idle_longest_gap_ms"] = idle;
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
