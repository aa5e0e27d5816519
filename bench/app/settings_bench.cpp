// The settings window over the scripted engine, with 10 accounts and 10,000 conversations in the
// model:
//
// - the window made and shown until the "Contas" tab's first frame is on screen;
// - one tab switch until the next frame (the nine tabs in turn, five times: each pane is made on its
//   first visit);
// - the diagnostics text a user copies;
// - the reply address of a 300-message conversation among 200 sending addresses.
//
// Run: dbus-run-session -- xvfb-run -a ./build/release/bench/app/settings_bench

#include "bindings/scripted/ScriptedEngine.h"
#include "components/Appearance.h"
#include "model/AppModel.h"
#include "model/metrics/Diagnostics.h"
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
#include <benchmark/benchmark.h>
#include <chrono>
#include <nlohmann/json.hpp>

// Links the module's QML plugin into the executable; without it the "import Corvella" in
// settings() would have no static plugin to resolve to.
Q_IMPORT_QML_PLUGIN(CorvellaPlugin)

namespace {

using Json = nlohmann::json;
using namespace corvella::app;
namespace scripted = corvella::scripted;
using corvella::bench::findItem;

// BM_ReplyAliasOfALongConversation checks its conversation against kLongThread, and the World
// constructor waits for exactly kAliases, so the counts in the generated JSON and these constants
// must move together.
constexpr int kAccounts = 10;
constexpr int kConversations = 10'000;
constexpr int kLongThread = 300;
constexpr int kAliases = 200;

// Ten accounts; 10,000 one-message conversations spread over them, and one more of 300 messages
// in the last account whose newest message was written to one of its aliases. The window opens
// on the first account, which has none.
Json mailbox() {
    // The first account and first message of the example serve as templates: every copy keeps all
    // the fields of the wire format, and the loops below overwrite only what must differ.
    Json doc = corvella::bench::wire_example("snapshot.json")["filled"];
    const Json account = doc["accounts"][0];
    Json message = doc["messages"][0];
    // Cleared once on the template, so all 10,300 copies are plain messages without these extras.
    for (const char* key : {"lookalike", "signIn", "alert", "invite", "deadline", "aiFolder"})
        message[key] = nullptr;
    Json accounts = Json::array();
    for (int a = 0; a < kAccounts; ++a) {
        Json one = account;
        one["id"] = "imap:conta" + std::to_string(a) + "@example.org";
        one["address"] = "conta" + std::to_string(a) + "@example.org";
        one["name"] = "Conta " + std::to_string(a);
        one["connection_state"] = "connected";
        accounts.push_back(std::move(one));
    }
    // A threadId of its own makes each message a separate conversation, and i % kAccounts deals
    // them out in turn: i = 12 gives message "m12" in thread "t12" of conta2.
    Json list = Json::array();
    for (int i = 0; i < kConversations; ++i) {
        Json m = message;
        m["accountId"] = accounts[i % kAccounts]["id"];
        m["id"] = "m" + std::to_string(i);
        m["threadId"] = "t" + std::to_string(i);
        m["subject"] = "Proposta " + std::to_string(i);
        list.push_back(std::move(m));
    }
    // These messages share one threadId and one account, which is what groups them into a single
    // conversation. The subject is also the key by which the reply benchmark finds it.
    for (int i = 0; i < kLongThread; ++i) {
        Json m = message;
        m["accountId"] = accounts[kAccounts - 1]["id"];
        m["id"] = "long" + std::to_string(i);
        m["threadId"] = "long";
        m["subject"] = "Conversa longa";
        // The newest message went to the last alias listed: the whole list is walked.
        const int alias = i == kLongThread - 1 ? kAliases - 1 : i % (kAliases - 1);
        // The explicit Json::array keeps this a list holding one recipient object. For the alias
        // number, i = 198 gives 198, i = 199 wraps to 0, i = 298 gives 99, and only the last
        // message, i = 299, gets 199.
        m["to"] =
            Json::array({{{"name", ""}, {"address", "apelido" + std::to_string(alias) + "@example.org"}}});
        list.push_back(std::move(m));
    }
    // Moved only now, because both loops above still read the account ids out of this array.
    doc["accounts"] = std::move(accounts);
    doc["messages"] = std::move(list);
    // Entries left over from the example could name messages and accounts that were just replaced,
    // so these lists are present but empty.
    for (const char* key :
         {"outbox", "turns", "subscriptions", "archived", "failedActions", "muted", "paidBills",
          "inviteAnswers", "snoozes", "followups", "conversationTags", "ai", "coverage", "sync"})
        doc[key] = Json::array();
    return doc;
}

// Account id and address must be spelled as in mailbox(), or no recipient of the long conversation
// would match. The order counts too: apelido199, written to by one message alone, stands at the
// end of the list.
Json aliases() {
    Json list = Json::array();
    for (int i = 0; i < kAliases; ++i)
        list.push_back({{"accountId", "imap:conta" + std::to_string(kAccounts - 1) + "@example.org"},
                        {"address", "apelido" + std::to_string(i) + "@example.org"},
                        {"name", "Apelido " + std::to_string(i)},
                        {"replyTo", ""},
                        {"signature", ""}});
    return list;
}

void waitFor(const std::function<bool()>& done, int ms = 20000) {
    corvella::bench::waitUntil(done, ms);
}

// Sets up in a fixed order: the scripted answers come first, since startModel() and
// loadIdentities() put the engine to use, and the constructor returns only after the wait for the
// aliases.
struct World : corvella::bench::AppWorld {
    World() {
        const Json snapshot = mailbox();
        // Start and status give the same text, so a later status request does not change the
        // mailbox between benchmarks.
        scripted::always("gmail_start", scripted::answer(snapshot.dump()));
        scripted::always("gmail_status", scripted::answer(snapshot.dump()));
        scripted::always("mail_aliases", scripted::answer(aliases().dump()));
        scripted::always("mail_signatures", scripted::answer("[]"));
        scripted::always("mail_templates", scripted::answer("[]"));
        scripted::always("mail_send_delay", scripted::answer("10"));
        scripted::always("mail_snooze_sync", scripted::answer("false"));
        scripted::always("mail_signin_prefs", scripted::answer(R"({"copy": false, "archive": false})"));
        startModel();
        // The aliases are waited for, not assumed: the reply benchmark would otherwise search a
        // list that is still empty or partly filled.
        model->loadIdentities();
        waitFor([&] { return model->aliasCount() == kAliases; });
    }

    // The settings window as the shell makes it: 640 wide, opening on "Contas".
    QQuickWindow* settings() {
        // The component may go at the end of this method while the window lives on. The caller
        // owns the window, and both callers put it in a unique_ptr; it must be destroyed before
        // the engine that made it.
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Corvella\n"
                          "ApplicationWindow { width: 640; height: 480; visible: true\n"
                          "  color: Appearance.background\n"
                          "  SettingsView { anchors.fill: parent } }",
                          QUrl(QStringLiteral("qrc:/bench/Settings.qml")));
        auto* window = qobject_cast<QQuickWindow*>(component.create());
        // The cast gives null both when creation failed and when the root object is no window;
        // either way the run aborts with the component's errors.
        if (!window)
            qFatal("%s", qPrintable(component.errorString()));
        return window;
    }
};

// Built at the first call, which comes from a benchmark and so after main() has made the
// QApplication. The pointer is never deleted: a plain static object would be destroyed after
// main() returns, when the application object is already gone. All four benchmarks share this one
// world, so its setup is paid once and outside their timed loops.
World& world() {
    static World* w = new World();
    return *w;
}

// Reports its own clock readings through SetIterationTime: from before the window is made to the
// first swapped frame. Taking the window down again falls after the second reading and is not
// counted.
void BM_OpenSettingsToFirstFrame(benchmark::State& state) {
    World& w = world();
    double madeMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<QQuickWindow> window(w.settings());
        madeMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        bool swapped = false;
        auto connection =
            QObject::connect(window.get(), &QQuickWindow::frameSwapped, [&] { swapped = true; });
        waitFor([&] { return swapped; });
        const auto end = std::chrono::steady_clock::now();
        // The handler writes to a variable of this iteration through a reference, so it is cut off
        // before that variable goes out of scope.
        QObject::disconnect(connection);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        state.PauseTiming();
        window.reset();
        // Objects handed to deleteLater() are freed only when their deferred delete event is
        // delivered, and processEvents() alone does not promise that. Forcing it keeps remains of
        // one window from burdening the next iteration.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    // Of the whole, the part spent making the window and its items, before any frame.
    state.counters["made_ms"] = madeMs / double(state.iterations());
}
BENCHMARK(BM_OpenSettingsToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// One window serves all iterations, so panes made on a first visit are there on later rounds.
// Waiting for exposure first keeps the opening of the window out of the first switch.
void BM_TabSwitchToFrame(benchmark::State& state) {
    World& w = world();
    std::unique_ptr<QQuickWindow> window(w.settings());
    waitFor([&] { return window->isExposed(); });
    QQuickItem* tabs = findItem(window->contentItem(), "settingsTabs");
    int tab = 0;
    double longestMs = 0;
    for (auto _ : state) {
        // Advancing before the switch means the first iteration goes to tab 1, the eighth to tab 8
        // and the ninth back to 0. The index thus changes on each pass, which gives the window
        // something to redraw.
        tab = (tab + 1) % 9;
        bool swapped = false;
        auto connection =
            QObject::connect(window.get(), &QQuickWindow::frameSwapped, [&] { swapped = true; });
        const auto start = std::chrono::steady_clock::now();
        tabs->setProperty("currentIndex", tab);
        waitFor([&] { return swapped; });
        const auto end = std::chrono::steady_clock::now();
        // Needed on each pass, as the window outlives the iteration: a handler left connected
        // would write to a swapped flag that no longer exists.
        QObject::disconnect(connection);
        const double seconds = std::chrono::duration<double>(end - start).count();
        longestMs = std::max(longestMs, seconds * 1000.0);
        state.SetIterationTime(seconds);
    }
    // A pane is made on its tab's first visit: the slowest switch is that one.
    state.counters["longest_ms"] = longestMs;
}
// 45 iterations are five rounds of nine tabs; with another number of tabs, both this and the
// modulus above have to change.
BENCHMARK(BM_TabSwitchToFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(45);

void BM_DiagnosticsText(benchmark::State& state) {
    World& w = world();
    for (auto _ : state)
        benchmark::DoNotOptimize(diagnosticsText(*w.model, QStringLiteral("0.1.0 (1)")));
}
BENCHMARK(BM_DiagnosticsText)->Unit(benchmark::kMicrosecond);

void BM_ReplyAliasOfALongConversation(benchmark::State& state) {
    World& w = world();
    // Holds a copy, so the timed loop does not depend on the list it was found in.
    std::optional<Conversation> longOne;
    for (const auto& c : w.model->conversationValues())
        if (c.subject == QLatin1String("Conversa longa"))
            longOne = c;
    // The size check also catches a long thread that was split or cut during assembly, which would
    // make the figure describe a shorter search.
    if (!longOne || int(longOne->messages.size()) != kLongThread) {
        state.SkipWithError("the 300-message conversation is not in the model");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(w.model->replyAlias(*longOne));
    // 1 when an alias was found and 0 when not, so a reader can tell whether the time belongs to a
    // successful search.
    state.counters["found"] = w.model->replyAlias(*longOne).has_value();
}
BENCHMARK(BM_ReplyAliasOfALongConversation)->Unit(benchmark::kMicrosecond);

} // namespace

// The application object comes first: the benchmarks create windows, and it takes Qt's own options
// out of argv before the benchmark library parses the rest.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
