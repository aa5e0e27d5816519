// The connect sheet, under a display, over the scripted engine:
//
// - a tile click until the chosen form's first frame is on screen (the sheet open on the chooser, the
//   tile pressed, the frame after the form came in swapped);
// - a password connect held by the engine beside a stored mailbox of 10,000 messages, while the
//   0.6 s status poll answers that mailbox: the main thread's longest gap between two turns of its
//   event loop (a 1 ms timer), in wall time and in the thread's own CPU time, and the most
//   "gmail_status" calls in flight at once (each answer held a second, longer than the poll's
//   period).
//
// Run: dbus-run-session -- xvfb-run -a ./build/release/bench/app/connect_bench

#include "accounts/ConnectOperations.h"
#include "bindings/scripted/ScriptedEngine.h"
#include "components/Appearance.h"
#include "model/AppModel.h"
#include "platform/Clock.h"
#include "platform/Fakes.h"
#include "platform/UserDefaults.h"
#include "shell/ModelTypes.h"
#include "support/app_world.h"
#include "support/wire_examples.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <ctime>
#include <nlohmann/json.hpp>

Q_IMPORT_QML_PLUGIN(CorvellaPlugin)

namespace {

using Json = nlohmann::json;
using namespace corvella::app;
namespace scripted = corvella::scripted;

constexpr int kMessages = 10'000;

Json mailbox(int messages) {
    Json doc = corvella::bench::wire_example("snapshot.json")["filled"];
    Json message = doc["messages"][0];
    for (const char* key : {"lookalike", "signIn", "alert", "invite", "deadline", "aiFolder"})
        message[key] = nullptr;
    Json list = Json::array();
    for (int i = 0; i < messages; ++i) {
        Json m = message;
        m["id"] = "m" + std::to_string(i);
        m["threadId"] = "t" + std::to_string(i / 3);
        m["subject"] = "Proposta " + std::to_string(i / 3);
        list.push_back(std::move(m));
    }
    doc["accounts"] = Json::array({doc["accounts"][0]});
    doc["messages"] = std::move(list);
    for (const char* key :
         {"outbox", "turns", "subscriptions", "archived", "failedActions", "muted", "paidBills",
          "inviteAnswers", "snoozes", "followups", "conversationTags", "ai", "coverage", "sync"})
        doc[key] = Json::array();
    return doc;
}

struct World : corvella::bench::AppWorld {
    explicit World(const Json& snapshot) {
        scripted::always("gmail_start", scripted::answer(snapshot.dump()));
        startModel();
    }

    QQuickWindow* sheet() {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Corvella\n"
                          "ApplicationWindow { width: 900; height: 820; visible: true\n"
                          "ConnectSheet { objectName: \"sheet\"; target: \"choose\"; visible: true } }",
                          QUrl(QStringLiteral("qrc:/bench/Host.qml")));
        return qobject_cast<QQuickWindow*>(component.create());
    }
};

QQuickItem* findItem(QQuickItem* item, const QString& name) {
    if (!item)
        return nullptr;
    if (item->objectName() == name && item->isVisible())
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

// The calling thread's CPU time so far.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

void waitFor(const std::function<bool()>& done, int ms = 5000) {
    corvella::bench::waitUntil(done, ms);
}

void BM_TileClickToFormFrame(benchmark::State& state) {
    World world(mailbox(0));
    std::unique_ptr<QQuickWindow> window(world.sheet());
    waitFor([&] { return findItem(window->contentItem(), "tile_imap") != nullptr; });
    QObject* sheetState = window->findChild<QObject*>("sheetState");
    for (auto _ : state) {
        QQuickItem* tile = findItem(window->contentItem(), "tile_imap");
        bool swapped = false;
        auto connection = QObject::connect(window.get(), &QQuickWindow::frameSwapped, [&] {
            swapped = findItem(window->contentItem(), "passwordForm") != nullptr ||
                      window->findChild<QObject*>("passwordForm") != nullptr;
        });
        const auto start = std::chrono::steady_clock::now();
        QMetaObject::invokeMethod(tile, "clicked");
        waitFor([&] { return swapped; });
        const auto end = std::chrono::steady_clock::now();
        QObject::disconnect(connection);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        state.PauseTiming();
        QMetaObject::invokeMethod(sheetState, "back");
        waitFor([&] { return findItem(window->contentItem(), "tile_imap") != nullptr; });
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TileClickToFormFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ConnectBesideTenThousandMessages(benchmark::State& state) {
    const Json stored = mailbox(kMessages);
    World world(stored);
    Json polled = stored;
    polled["phase"] = "checking_imap";
    for (auto _ : state) {
        // Each status answer is held a second, longer than the poll's 0.6 s, so a poll sent while
        // another is unanswered would show as two held at once.
        scripted::always("gmail_status", scripted::held(scripted::answer(polled.dump(), 2)));
        scripted::script("mail_connect_password",
                         scripted::held(scripted::commandFailure("password_rejected")));
        PasswordRequest request{"imap",
                                "Casa",
                                "anil",
                                "ana@example.org",
                                "x",
                                {},
                                MailServer{"imap.example.org", 993, "smtp.example.org", 465, "tls"},
                                {}};
        bool answered = false;
        ConnectOperations::forModel(world.model.get())->connect(request, [&](std::optional<QString>) {
            answered = true;
        });
        // The main thread's turns, 1 ms apart when nothing holds it. A gap is also counted in the
        // main thread's own CPU time: on a loaded machine the wall-clock gap includes the time the
        // thread waited for a core, which is not the model's doing.
        qint64 longest = 0;
        double longestCpu = 0;
        QElapsedTimer turn;
        turn.start();
        double lastCpu = threadCpuMs();
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longest = std::max(longest, turn.restart());
            const double cpu = threadCpuMs();
            longestCpu = std::max(longestCpu, cpu - lastCpu);
            lastCpu = cpu;
        });
        ticker.start();
        // Five polls' worth, the held status looked at every 5 ms.
        QElapsedTimer heldFor;
        int mostInFlight = 0;
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const int inFlight = scripted::heldCount("gmail_status");
            mostInFlight = std::max(mostInFlight, inFlight);
            if (inFlight == 0)
                heldFor.invalidate();
            else if (!heldFor.isValid())
                heldFor.start();
            else if (heldFor.elapsed() >= 1000) {
                scripted::release("gmail_status");
                heldFor.invalidate();
            }
        });
        watch.start();
        corvella::bench::runFor(3200);
        watch.stop();
        scripted::release("mail_connect_password");
        // The failure's sentence waits for a last status, answered at once from here on.
        waitFor([&] {
            scripted::release("gmail_status");
            return answered;
        });
        ticker.stop();
        int statusCalls = 0;
        for (const auto& c : scripted::commands())
            statusCalls += c == "gmail_status";
        state.counters["longest_stall_ms"] = double(longest);
        state.counters["longest_stall_cpu_ms"] = longestCpu;
        state.counters["status_calls"] = statusCalls;
        state.counters["most_status_in_flight"] = mostInFlight;
        state.SetIterationTime(double(longest) / 1000.0);
    }
}
BENCHMARK(BM_ConnectBesideTenThousandMessages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
