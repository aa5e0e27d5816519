// The search tool's whole round trip on a 10,000-message store: the MCP SDK's client (node) →
// corvella-mcp → the bridge's socket → the main thread of this process → "gmail_search" on the
// engine itself (its test variant, the store filled through its seeding probe) → back. 1,000 calls,
// one after another; p50 and p95 in milliseconds, and the main thread's longest pause meanwhile.
// Run from the release preset: ./build/release/bench/app/mcp_search_bench
// (node and the SDK in tests/mcp-client, which scripts/install-deps installs).
#include "model/access/MCPController.h"
#include "support/engine_model.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>
#include <cstdio>

using namespace corvella::app;
using corvella::bench::runUntil;

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int calls = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;

    // Kept to the end of the process: the engine's threads outlive the measurement.
    auto* seeded = new corvella::bench::EngineModel;
    if (!seeded->failure.empty()) {
        std::fprintf(stderr, "%s\n", seeded->failure.c_str());
        return 1;
    }
    if (!seeded->call(QStringLiteral("engine_probe_seed_mail"), {{"messages", 10'000}, {"threads", 2'500}})) {
        std::fprintf(stderr, "seeding failed\n");
        return 1;
    }
    AppModel& model = *seeded->model;
    runUntil([&] { return model.mailAccount(QStringLiteral("acc1")).has_value(); });
    MCPController& mcp = model.mcp();
    mcp.setEnabled(true);
    mcp.setSharing(QStringLiteral("acc1"), true);
    runUntil([&] { return mcp.running(); });

    // The main thread's longest pause: a 5 ms timer and the widest span between its ticks.
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0, longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - lastTick);
        lastTick = clock.elapsed();
    });

    QProcess client;
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.start(QStringLiteral("node"),
                 {QStringLiteral(CORVELLA_BENCH_SOURCE "/mcp_search_client.mjs"),
                  QStringLiteral(CORVELLA_MCP_CLIENT), QStringLiteral(CORVELLA_MCP_PROGRAM), mcp.socketPath(),
                  QStringLiteral("acc1"), QString::number(calls)});
    lastTick = clock.elapsed();
    ticker.start(5);
    runUntil([&] { return client.state() == QProcess::NotRunning; });
    ticker.stop();
    const QByteArray figures = client.readAllStandardOutput().trimmed();
    std::printf("search tool round trip on 10,000 messages: %s (ms); main thread's longest pause %lld ms\n",
                figures.constData(), static_cast<long long>(longest));
    std::fflush(stdout);
    return client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0 ? 0 : 1;
}
