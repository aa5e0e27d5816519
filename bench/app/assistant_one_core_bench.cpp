// The window while the assistant's plan runs, on one core under Qt's software renderer: a window
// of the default size (1240 × 760) repainting all of itself every frame (large fills), a 10 ms timer on the
// main thread, and a plan asked of the local model's helper with a model made here. The table gives, for a
// plan asked from Qt's shared pool (as the assistant asked it before) and from the program's model pool (as
// it asks it now), the plan's time and the main thread's longest gap between two ticks, with how many gaps
// passed 100 ms.
//
// Run it pinned to one core, with the software backend, from the release preset:
//   QT_QUICK_BACKEND=software taskset -c 3 xvfb-run -a ./build/release/bench/app/assistant_one_core_bench
//   (after it, tiny-gguf.py's size options: --embed 1792 --ff 7168 --blocks 1)
// The model's size follows tiny-gguf.py's options (1792/7168/1: about 205 MB; --blocks 2: about 410 MB).

#include "platform/LlamaTextModel.h"
#include "platform/WorkPool.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

using namespace corvella::app;

const QByteArray kSchema =
    R"({"type":"object","properties":{"intent":{"type":"string","enum":["today","mine","theirs","search",)"
    R"("proposeClearTurn","unsupported"]},"terms":{"type":"string"}},"required":["intent","terms"],)"
    R"("additionalProperties":false})";

const char kInstructions[] =
    "Classify the user's request about their mail into one intent and copy literal search terms from it. "
    "today: the overview of the day. mine: conversations waiting for the user's reply. theirs: "
    "conversations where the user waits for a reply. search: messages by subject or sender words. "
    "proposeClearTurn: conversations whose turn the user wants to clear. unsupported: anything else.";

// A window that repaints all of itself on every frame: its background and three large translucent
// panes (the list, the reading view, the sidebar; the program's shades and hovers are translucent
// too) whose colours move, so that each frame blends large areas.
const char kWindow[] = R"(
import QtQuick
Window {
    id: window
    width: 1240; height: 760; visible: true
    property real phase: 0
    NumberAnimation on phase { from: 0; to: 1; duration: 1000; loops: Animation.Infinite }
    color: Qt.hsla(window.phase, 0.3, 0.8, 1)
    Row {
        Repeater {
            model: 3
            Rectangle { width: 1240 / 3; height: 760; color: Qt.hsla((index / 3 + window.phase) % 1, 0.5, 0.6, 0.5) }
        }
    }
}
)";

struct Row {
    const char* road;
    double planSeconds = 0;
    double longestGap = 0;
    int over100 = 0;
    bool answered = false;
};

Row measure(const char* road, QThreadPool* pool, LlamaTextModel& model, int i) {
    Row row{road};
    std::atomic<bool> done = false;
    QElapsedTimer plan;
    plan.start();
    pool->start([&] {
        const auto reply = model.plan(QString::fromLatin1(kInstructions),
                                      QStringLiteral("faturas de março da Ana %1").arg(i), kSchema);
        row.answered = !reply.error && reply.text;
        row.planSeconds = double(plan.nsecsElapsed()) / 1e9;
        done = true;
    });
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double gap = double(now - last) / 1e6;
        row.longestGap = std::max(row.longestGap, gap);
        row.over100 += gap > 100;
        last = now;
        if (done)
            QCoreApplication::exit(0);
    });
    tick.start(10);
    QCoreApplication::exec();
    pool->waitForDone();
    return row;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QStringList options;
    for (int i = 1; i < argc; ++i)
        options << QString::fromLocal8Bit(argv[i]);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("model.gguf"));
    if (QProcess::execute(QStringLiteral(CORVELLA_TEST_PEERS "/tiny-gguf.py"),
                          QStringList{file, QStringLiteral("--context"), QStringLiteral("2048")} + options) !=
        0)
        return 1;
    std::printf("model %.0f MB, %d processor(s) for Qt, Qt's shared pool %d thread(s), backend %s\n",
                double(QFileInfo(file).size()) / 1e6, QThread::idealThreadCount(),
                QThreadPool::globalInstance()->maxThreadCount(),
                qPrintable(QQuickWindow::sceneGraphBackend().isEmpty() ? QStringLiteral("default")
                                                                       : QQuickWindow::sceneGraphBackend()));
    LlamaTextModel model(QStringLiteral(CORVELLA_LLAMA_HELPER), [&] { return file; });
    // Loaded before the window, and one plan to warm it: what is measured is a question to a
    // loaded model, as the assistant asks it.
    QElapsedTimer load;
    load.start();
    while (model.availability() == QLatin1String("notReady") && load.elapsed() < 300'000)
        QThread::msleep(100);
    if (model.availability() != QLatin1String("available"))
        return 2;
    (void)model.plan(QString::fromLatin1(kInstructions), QStringLiteral("hoje"), kSchema);
    QQmlApplicationEngine engine;
    engine.loadData(kWindow);
    if (engine.rootObjects().isEmpty())
        return 3;
    std::vector<Row> rows;
    for (int i = 0; i < 3; ++i) {
        rows.push_back(measure("Qt's shared pool (before)", QThreadPool::globalInstance(), model, i));
        rows.push_back(measure("the model pool (now)", &modelPool(), model, i));
    }
    std::printf("| road | plan (s) | longest gap (ms) | gaps > 100 ms | answered |\n|---|---|---|---|---|\n");
    for (const Row& row : rows)
        std::printf("| %s | %.2f | %.0f | %d | %s |\n", row.road, row.planSeconds, row.longestGap,
                    row.over100, row.answered ? "yes" : "no");
    return 0;
}
