// The sign shown while the local model works, in a 1240×760 window under a software renderer, on
// one core beside the llama.cpp helper with a 2k-context test model written at run time:
//
// - the program's own CPU (the main and render threads) while each sign shows for 5 s: Qt's
//   BusyIndicator, which the waiting rows showed before, and WaitingDots, which they show now;
// - a generation (a summary-sized prompt) timed alone, then while each sign shows, alternated, with
//   the main thread's longest gap while it runs (a 4 ms timer's largest interval).
//
// Run from the release preset, pinned to one core, with each software renderer:
//   LIBGL_ALWAYS_SOFTWARE=1 taskset -c 7 xvfb-run -a -s "-screen 0 1440x900x24"
//   ./build/release/bench/app/waiting_sign_bench QT_QUICK_BACKEND=software taskset -c 7 xvfb-run -a -s
//   "-screen 0 1440x900x24" ./build/release/bench/app/waiting_sign_bench

#include "platform/LlamaTextModel.h"
#include "support/event_wait.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <future>
#include <sys/resource.h>

Q_IMPORT_QML_PLUGIN(CorvellaPlugin)

namespace {

using namespace corvella::app;

constexpr char kScene[] = R"QML(
import QtQuick
import QtQuick.Controls
import Corvella
Rectangle {
    width: 1240; height: 760; color: "white"
    property string sign: "none"
    Column {
        anchors.centerIn: parent
        spacing: 12
        Repeater { model: 20; Label { text: "Linha de uma conversa comum, com algum texto " + index } }
        Row {
            spacing: 6
            BusyIndicator { visible: sign === "busy"; running: visible; implicitWidth: 16; implicitHeight: 16; padding: 0 }
            WaitingDots { visible: sign === "dots"; size: 16 }
            Label { text: "Resumindo neste computador…" }
        }
    }
}
)QML";

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop for `ms`, with nothing else to do.
void idle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done` or `ms`, answering the longest interval between 4 ms timer
// ticks: the main thread's longest gap.
qint64 spin(int ms, const std::function<bool()>& done = {}) {
    QElapsedTimer clock, since;
    clock.start();
    since.start();
    qint64 longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] { longest = std::max(longest, since.restart()); });
    tick.start(4);
    corvella::bench::waitUntil([&] { return done && done(); }, ms);
    return longest;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QString model = dir.filePath("tiny.gguf");
    if (QProcess::execute(CORVELLA_TEST_PEERS "/tiny-gguf.py", {model, "--context", "2048"}) != 0)
        return 1;
    const QString scene = dir.filePath("Scene.qml");
    QFile file(scene);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(kScene);
    file.close();

    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.setSource(QUrl::fromLocalFile(scene));
    if (view.status() != QQuickView::Ready)
        return 1;
    view.show();
    idle(1000);

    std::printf("renderer: %s\n",
                qPrintable(qEnvironmentVariable("QT_QUICK_BACKEND", "default") +
                           " LIBGL_ALWAYS_SOFTWARE=" + qEnvironmentVariable("LIBGL_ALWAYS_SOFTWARE", "-")));
    for (const char* sign : {"none", "busy", "dots"}) {
        view.rootObject()->setProperty("sign", QString::fromLatin1(sign));
        idle(500);
        const double before = cpuSeconds();
        idle(5000);
        std::printf("sign %-5s the program's CPU while it shows: %5.1f %% of a core\n", sign,
                    (cpuSeconds() - before) / 5.0 * 100.0);
    }

    LlamaTextModel local(CORVELLA_LLAMA_HELPER, [&] { return model; });
    // Loaded before anything is timed.
    while (std::async(std::launch::async, [&] { return local.availability(); }).get() == "notReady")
        idle(100);
    const QString prompt = QStringLiteral("De: Joana Prado\nAssunto: Reunião de orçamento\n\n") +
                           QString("Podemos remarcar a reunião de orçamento para sexta às dez? ").repeated(8);
    for (int round = 0; round < 2; ++round) {
        for (const char* sign : {"none", "busy", "dots"}) {
            view.rootObject()->setProperty("sign", QString::fromLatin1(sign));
            idle(300);
            QElapsedTimer clock;
            clock.start();
            auto reply = std::async(std::launch::async, [&] {
                return local.generate(QStringLiteral("Resuma a conversa em português."), prompt);
            });
            const qint64 gap = spin(120'000, [&] {
                return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            });
            const auto answer = reply.get();
            std::printf("round %d sign %-5s generation %6lld ms%s, main thread's longest gap %3lld ms\n",
                        round, sign, static_cast<long long>(clock.elapsed()), answer.text ? "" : " (no text)",
                        static_cast<long long>(gap));
        }
    }
    return 0;
}
