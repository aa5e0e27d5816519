// The command palette's view under a display with Qt Quick's software renderer, over the scripted
// engine with 10,000 conversations in two accounts: one keystroke in the search field to the next
// frame on screen, for the recent list with an account filter (the term erased), a term (one letter
// more or less; the search's 30 hits answered at once after the typing pause) and command mode.
// Each keystroke is measured once the previous one's search has landed. Median and p99 over the
// repetitions.
// Run from the release preset: dbus-run-session -- xvfb-run -a ./build/release/bench/app/palette_frame_bench
#include "bindings/scripted/ScriptedEngine.h"
#include "components/Appearance.h"
#include "model/AppModel.h"
#include "palette/PaletteModel.h"
#include "platform/Clock.h"
#include "platform/Fakes.h"
#include "platform/UserDefaults.h"
#include "shell/ModelTypes.h"
#include "support/event_wait.h"
#include "support/percentiles.h"
#include "support/wire_examples.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>

// Pulls the statically linked QML module into the program; without it the linker may drop the
// plugin and "import Corvella" would fail.
Q_IMPORT_QML_PLUGIN(CorvellaPlugin)

namespace {

using Json = nlohmann::json;
using namespace corvella::app;
namespace scripted = corvella::scripted;

constexpr int kConversations = 10'000;

// Builds the snapshot that gmail_start answers, by repeating one message of the wire example, so
// each entry keeps the full shape the decoder expects.
Json mailbox() {
    Json doc = corvella::bench::wire_example("snapshot.json")["filled"];
    // A copy, so it stays valid when doc["messages"] is replaced below.
    Json message = doc["messages"][0];
    for (const char* key : {"lookalike", "signIn", "alert", "invite", "deadline", "aiFolder"})
        message[key] = nullptr;
    Json first = doc["accounts"][0];
    // The second account differs from the first in id and name only.
    Json second = first;
    second["id"] = "acc-casa";
    second["name"] = "Casa";
    doc["accounts"] = Json::array({first, second});
    Json list = Json::array();
    // Odd messages go to the first account and even ones to acc-casa, 5,000 each. Each has its own
    // thread, so there are as many conversations as messages; fields not set here repeat the
    // template's.
    for (int i = 0; i < kConversations; ++i) {
        Json m = message;
        m["id"] = "m" + std::to_string(i);
        m["accountId"] = i % 2 ? first["id"] : second["id"];
        m["threadId"] = "t" + std::to_string(i);
        m["subject"] = "Fatura " + std::to_string(i);
        list.push_back(std::move(m));
    }
    doc["messages"] = std::move(list);
    // Emptied so that the example's own entries under these keys add nothing to the snapshot.
    for (const char* key :
         {"outbox", "turns", "subscriptions", "archived", "failedActions", "muted", "paidBills",
          "inviteAnswers", "snoozes", "followups", "conversationTags", "ai", "coverage", "sync"})
        doc[key] = Json::array();
    return doc;
}

// The ids follow the scheme of mailbox(): i = 4 gives t28 and m28, an even number, hence acc-casa
// there as well. The odd hits match loaded conversations as long as the example's first account is
// acc-gmail; change both together.
Json searchHits() {
    Json hits = Json::array();
    for (int i = 0; i < 30; ++i)
        hits.push_back({{"accountId", i % 2 ? "acc-gmail" : "acc-casa"},
                        {"threadId", "t" + std::to_string(i * 7)},
                        {"messageId", "m" + std::to_string(i * 7)},
                        {"at", "2025-03-04T12:30:00Z"},
                        {"subject", "Fatura"},
                        {"sender", "Loja"},
                        {"snippet", "sua \u0002fatura\u0003 de março"},
                        {"inInbox", true}});
    return hits;
}

// The root must be a Window, since World casts the created object to QQuickWindow. The object name
// "palette" is how World finds the view, so it has to stay in step with the findItem call.
const char* paletteWindow = R"(
import QtQuick
import Corvella
Window {
    width: 720; height: 760; visible: true
    color: Appearance.background
    CommandPalette {
        objectName: "palette"
        x: 40; y: 40
        hasConversation: true
        actions: [
            { id: "mail-new", title: "Novo e-mail", symbol: "square.and.pencil", shortcut: "N" },
            { id: "archive", title: "Arquivar", symbol: "archivebox", shortcut: "E", needsConversation: true },
            { id: "trash", title: "Mover para a Lixeira", symbol: "trash", needsConversation: true },
            { id: "spam", title: "Denunciar spam", symbol: "xmark.bin", needsConversation: true },
            { id: "settings", title: "Ajustes", symbol: "gearshape", shortcut: "Ctrl+," },
            { id: "shortcuts", title: "Atalhos de teclado", symbol: "keyboard", shortcut: "Ctrl+/" }
        ]
    }
})";

void waitFor(const std::function<bool()>& done, int ms = 5000) {
    corvella::bench::waitUntil(done, ms);
}

// Depth-first search through the visual tree, the item itself included. The first match wins, and
// a null item or no match gives nullptr.
QQuickItem* findItem(QQuickItem* item, const QString& name) {
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

// Everything one running palette needs, from settings to window. Members are destroyed in reverse
// order, so the window goes before the QML engine, and both before the model, which in turn goes
// before the fakes it points to. Keep that order when adding members.
struct World {
    QTemporaryDir dir;
    ManualClock clock{QDateTime(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC)};
    std::unique_ptr<UserDefaults> defaults;
    FakeNotifications notifications;
    FakeBadge badge;
    FakeWorkspace workspace;
    UnavailableTextModel textModel;
    FakeWindowActivator windows;
    std::unique_ptr<AppModel> model;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    // Borrowed from the view, which must outlive its use; never deleted here.
    PaletteModel* palette = nullptr;
    // The part of the last keystroke spent before its event returned (the model and the bindings).
    double handled = 0;
    // The main thread's CPU time from the keystroke to the frame (the software renderer draws on
    // it): what the keystroke costs, apart from the wait for a core on a loaded machine.
    double frameCpu = 0;

    // The order matters: the data paths and the scripted answers come before the model starts, and
    // the model and settings are registered before the QML that reads them is created. It ends
    // once the search field can take keys.
    World() {
        qputenv("XDG_DATA_HOME", (dir.path() + "/data").toUtf8());
        qputenv("XDG_CACHE_HOME", (dir.path() + "/cache").toUtf8());
        scripted::reset();
        scripted::always("app_set_ai_access", scripted::answer("null"));
        scripted::always("task_list", scripted::answer("[]"));
        scripted::always("mail_ai_text_status", scripted::answer(R"("unavailable")"));
        scripted::always("task_set_locale", scripted::answer("null"));
        // The snapshot is turned into text once, here, so building it is never part of a measured
        // keystroke.
        scripted::always("gmail_start", scripted::answer(mailbox().dump()));
        scripted::always("gmail_nudge", scripted::answer("null"));
        scripted::always("gmail_search", scripted::answer(searchHits().dump()));
        defaults = std::make_unique<UserDefaults>(dir.path() + "/settings.ini");
        // The model receives addresses of this object's members, so World must not be moved or
        // copied.
        model = std::make_unique<AppModel>(
            Platform{&clock, defaults.get(), &notifications, &badge, &workspace, &textModel, &windows});
        AppModelType::setInstance(model.get());
        Appearance::setDefaults(defaults.get());
        model->start();
        // Given 20 seconds instead of the usual 5, because the start has to take in the snapshot
        // of 10,000 messages.
        waitFor([&] { return model->phase() != AppModel::Phase::Starting; }, 20000);
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        // The window's source is text in memory; the URL serves as its base address and appears in
        // error messages.
        component.setData(paletteWindow, QUrl(QStringLiteral("qrc:/bench/PaletteHost.qml")));
        // create() hands over ownership, which the unique_ptr takes. A failed load or another root
        // type gives null, and qFatal then ends the program with the QML errors.
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        if (!window)
            qFatal("palette window: %s", qPrintable(component.errorString()));
        window->requestActivate();
        QQuickItem* view = findItem(window->contentItem(), "palette");
        palette = view->property("palette").value<PaletteModel*>();
        QQuickItem* field = findItem(window->contentItem(), "paletteField");
        // Key events sent to a window go to the item with active focus, and an item has that only
        // while its window is active. Typing before this point would not reach the field.
        waitFor([&] { return field && field->hasActiveFocus(); });
    }
    // Runs before the members are destroyed, so the registered instance is cleared while the model
    // still exists.
    ~World() { AppModelType::setInstance(nullptr); }

    // sendEvent delivers directly and returns after the handlers have run; keyToFrame relies on
    // this to measure the handling time.
    void send(int key, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(window.get(), &press);
        QCoreApplication::sendEvent(window.get(), &release);
    }
    // The field and the query emptied, as before the first keystroke.
    void clear() {
        // The benchmarks share one World, so each begins by removing what the previous one typed,
        // and waits so that no old search lands in its measurements.
        findItem(window->contentItem(), QStringLiteral("paletteField"))->setProperty("text", QString());
        palette->setQuery(QString());
        waitFor([&] { return !palette->searching(); });
    }
    // Key code 0 is enough for letters, since a text field inserts the event's text; Backspace
    // carries no text and needs its real code.
    void type(const QString& text) {
        for (const QChar c : text)
            send(0, QString(c));
    }
    // One keystroke to the frame that follows it, in seconds; then its search lands, untimed.
    static double threadCpu() {
        // Counts only the calling thread, so both readings of a pair must come from the main
        // thread. 2 s and 500,000,000 ns give 2.5.
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    }
    // Sends one key and returns the wall time up to the next frame, leaving the two partial
    // figures in handled and frameCpu. Callers read those before the next call overwrites them.
    double keyToFrame(int key, const QString& text) {
        bool swapped = false;
        double swappedCpu = 0;
        // Only the first frame after the key sets the CPU reading; a later one must not stretch
        // it. The lambda refers to local variables, so it is disconnected before the function
        // returns.
        auto connection = QObject::connect(window.get(), &QQuickWindow::frameSwapped, [&] {
            if (!swapped)
                swappedCpu = threadCpu();
            swapped = true;
        });
        const double startCpu = threadCpu();
        const auto start = std::chrono::steady_clock::now();
        send(key, text);
        handled = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Sleeps while idle (no polling), so the thread's CPU time is the keystroke's own work.
        if (!swapped) {
            // Reached only if no frame was shown during send(); otherwise the loop would wait for
            // a second frame.
            QEventLoop loop;
            // Queued, so the loop ends after the handlers of the frame signal have finished, not
            // in the middle of them.
            QObject::connect(window.get(), &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit,
                             Qt::QueuedConnection);
            // An upper bound: a key that changes nothing on screen brings no frame, and the loop
            // would otherwise never end.
            QTimer::singleShot(5000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        // Taken before the wait for the search, which therefore stays out of the result.
        const auto end = std::chrono::steady_clock::now();
        QObject::disconnect(connection);
        frameCpu = swappedCpu - startCpu;
        // Leaves the palette at rest, so that the next keystroke does not pay for this one's hits.
        waitFor([&] { return !palette->searching(); });
        return std::chrono::duration<double>(end - start).count();
    }
};

World& world() {
    static auto* made = new World; // kept to the end: the engine's threads outlive the benchmarks
    return *made;
}

// Measures the way back from a one-letter term to the recent list of one account. The letter is
// typed and its search finished beforehand, so the Backspace is the only pending work.
void BM_RecentWithFilterToFrame(benchmark::State& state) {
    World& w = world();
    w.clear();
    w.palette->setAccountId(QStringLiteral("acc-casa"));
    w.type(QStringLiteral("f"));
    waitFor([&] { return !w.palette->searching(); });
    for (auto _ : state) {
        // With manual time the reported figure is exactly the value passed here, whatever else the
        // loop does.
        state.SetIterationTime(w.keyToFrame(Qt::Key_Backspace, QString())); // back to the recent list
        state.counters["handled_ms"] = w.handled * 1000;
        state.counters["frame_cpu_ms"] = w.frameCpu * 1000;
        state.PauseTiming();
        // Puts the letter back, so that another Backspace would again have something to erase.
        w.type(QStringLiteral("f"));
        waitFor([&] { return !w.palette->searching(); });
        state.ResumeTiming();
    }
    // The palette outlives this benchmark; a filter left on would narrow the lists of the next
    // ones.
    w.palette->setAccountId(std::nullopt);
}

void BM_TermToFrame(benchmark::State& state) {
    World& w = world();
    w.clear();
    w.type(QStringLiteral("fatur"));
    waitFor([&] { return !w.palette->searching(); });
    int n = 0;
    for (auto _ : state) {
        // Even counts add a letter and odd ones remove it: n = 0 turns "fatur" into "fatura", n =
        // 1 returns to "fatur". The text never grows, so the cost stays comparable.
        state.SetIterationTime(n++ % 2 ? w.keyToFrame(Qt::Key_Backspace, QString())
                                       : w.keyToFrame(0, QStringLiteral("a")));
        // World keeps seconds and the counters show milliseconds: 0.004 becomes 4.
        state.counters["handled_ms"] = w.handled * 1000;
        state.counters["frame_cpu_ms"] = w.frameCpu * 1000;
    }
}

void BM_CommandModeToFrame(benchmark::State& state) {
    World& w = world();
    w.clear();
    w.type(QStringLiteral(">a"));
    int n = 0;
    for (auto _ : state) {
        // Same alternation as in the term benchmark, here between ">a" and ">ar"; the leading ">"
        // keeps the palette in command mode throughout.
        state.SetIterationTime(n++ % 2 ? w.keyToFrame(Qt::Key_Backspace, QString())
                                       : w.keyToFrame(0, QStringLiteral("r")));
        state.counters["handled_ms"] = w.handled * 1000;
        state.counters["frame_cpu_ms"] = w.frameCpu * 1000;
    }
}

void addStatistics(benchmark::internal::Benchmark* b) {
    // UseManualTime makes the library report the times from keyToFrame instead of its own, and one
    // iteration per repetition keeps each of the 60 samples a single keystroke.
    b->UseManualTime()->Iterations(1)->Repetitions(60)->ReportAggregatesOnly(true)->Unit(
        benchmark::kMillisecond);
    b->ComputeStatistics("p99",
                         [](const std::vector<double>& v) { return corvella::bench::percentile(v, 0.99); });
}

BENCHMARK(BM_RecentWithFilterToFrame)->Apply(addStatistics);
BENCHMARK(BM_TermToFrame)->Apply(addStatistics);
BENCHMARK(BM_CommandModeToFrame)->Apply(addStatistics);

} // namespace

int main(int argc, char** argv) {
    // Set before any window exists, because Qt Quick chooses its renderer when the first one is
    // created.
    qputenv("QT_QUICK_BACKEND", "software");
    // Fixes local time whatever the machine's zone, so shown times do not vary: the clock's 12:00
    // UTC is 09:00 here.
    qputenv("TZ", "America/Sao_Paulo");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
