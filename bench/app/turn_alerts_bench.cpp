// The floating turn panel and the turn analysis:
// - a new "Sua vez" message from a snapshot to the panel's first frame: the first time, when the
//   window is made, and later times, when the same window comes back;
// - what the panel and the notifier add to an apply at 10,000 conversations with 20 cards: the
//   stale-card check and the notifier's hand-over (the rebuild's other steps are measured by
//   app_update_bench);
// - the analysis, counted with a fake pass: 100 snapshots within 2 s start one pass, an idle hour none;
// - "Responder" on a card to the inline composer's first frame, over the scripted engine's model.
// Run from the release preset under a display: xvfb-run -a ./build/release/bench/app/turn_alerts_bench

#include "bindings/scripted/ScriptedEngine.h"
#include "model/AppModel.h"
#include "platform/Clock.h"
#include "platform/Fakes.h"
#include "platform/Timers.h"
#include "platform/UserDefaults.h"
#include "shell/ModelTypes.h"
#include "support/event_wait.h"
#include "turns/TurnComposerFactory.h"
#include "turns/TurnPanelWindow.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QScreen>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <nlohmann/json.hpp>

Q_IMPORT_QML_PLUGIN(CorvellaPlugin)

namespace {

using Json = nlohmann::json;
using namespace corvella::app;

Json snapshot(int conversations, const QDateTime& now) {
    Json doc = {{"configured", true}, {"outlookConfigured", false}, {"phase", "idle"}};
    doc["accounts"] = Json::array({{{"id", "acc1"},
                                    {"provider", "imap"},
                                    {"name", "Conta"},
                                    {"address", "eu@exemplo.com.br"},
                                    {"color", "anil"},
                                    {"connection_state", "connected"}}});
    Json messages = Json::array();
    for (int i = 0; i < conversations; ++i)
        messages.push_back({{"id", "m" + std::to_string(i)},
                            {"accountId", "acc1"},
                            {"threadId", "t" + std::to_string(i)},
                            {"subject", "Assunto " + std::to_string(i)},
                            {"sender", "Ana"},
                            {"senderAddress", "ana@cliente.com"},
                            {"authorSelf", false},
                            {"to", Json::array()},
                            {"cc", Json::array()},
                            {"replyTo", Json::array()},
                            {"at", now.addSecs(-60 - i).toString(Qt::ISODate).toStdString()},
                            {"body", "Olá"},
                            {"segments", Json::array()},
                            {"truncated", false},
                            {"attachments", Json::array()},
                            {"unread", true},
                            {"flagged", false}});
    doc["messages"] = messages;
    for (const char* key :
         {"outbox", "turns", "subscriptions", "archived", "failedActions", "muted", "paidBills",
          "inviteAnswers", "snoozes", "followups", "tags", "conversationTags", "ai", "coverage", "sync"})
        doc[key] = Json::array();
    return doc;
}

void waitFor(const std::function<bool()>& done, int ms = 5000) {
    corvella::bench::waitUntil(done, ms);
}

// A model whose notifier hands turns to the panel, with the panel's window on this display.
struct World {
    QTemporaryDir dir;
    ManualClock clock{QDateTime::currentDateTimeUtc()};
    UserDefaults defaults{dir.path() + "/settings.ini"};
    FakeNotifications notifications;
    QQmlEngine engine;
    TurnPanelWindow* window = nullptr;
    std::unique_ptr<AppModel> model;

    World() {
        engine.addImportPath(QStringLiteral("qrc:/"));
        model = std::make_unique<AppModel>(Platform{&clock, &defaults, &notifications});
        model->onTurnAlertsMade = [this](TurnAlertController& c) {
            c.screens = [] {
                QScreen* s = QGuiApplication::primaryScreen();
                return std::vector<PanelScreen>{{s->name(), s->geometry(), s->availableGeometry(), true}};
            };
            c.makePanel = [this](TurnAlertController& controller) {
                auto made = std::make_unique<TurnPanelWindow>(engine, controller, true);
                window = made.get();
                return made;
            };
        };
    }
    void apply(const Json& doc) {
        auto decoded = decodeSnapshot(QByteArray::fromStdString(doc.dump()));
        if (!decoded)
            qFatal("snapshot: %s", qPrintable(decoded.error().describe()));
        model->apply(std::move(*decoded));
    }
};

// One snapshot with a new message in a conversation that is the user's turn, to the panel's frame.
double arrivalToFrame(World& world, int n) {
    Json doc = snapshot(1, world.clock.now());
    doc["messages"][0]["id"] = "new" + std::to_string(n);
    doc["messages"][0]["threadId"] = "arrival" + std::to_string(n);
    doc["messages"][0]["at"] = world.clock.now().toString(Qt::ISODate).toStdString();
    bool framed = false;
    QMetaObject::Connection connection;
    if (world.window)
        connection =
            QObject::connect(world.window->window(), &QQuickWindow::frameSwapped, [&] { framed = true; });
    const auto start = std::chrono::steady_clock::now();
    world.apply(doc);
    if (!connection && world.window)
        connection =
            QObject::connect(world.window->window(), &QQuickWindow::frameSwapped, [&] { framed = true; });
    waitFor([&] { return framed; });
    const auto end = std::chrono::steady_clock::now();
    QObject::disconnect(connection);
    return std::chrono::duration<double>(end - start).count();
}

void BM_FirstCardToFrame(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        World world;
        world.apply(snapshot(1, world.clock.now())); // the account is known: later mail is announced
        state.ResumeTiming();
        state.SetIterationTime(arrivalToFrame(world, 0));
    }
}
BENCHMARK(BM_FirstCardToFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LaterCardToFrame(benchmark::State& state) {
    World world;
    world.apply(snapshot(1, world.clock.now()));
    arrivalToFrame(world, 0);
    int n = 1;
    for (auto _ : state) {
        state.PauseTiming();
        world.model->turnAlerts().clear(); // hidden: the same window comes back
        QCoreApplication::processEvents();
        state.ResumeTiming();
        state.SetIterationTime(arrivalToFrame(world, n++));
    }
}
BENCHMARK(BM_LaterCardToFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The stale check over 20 cards at 10,000 conversations, and the notifier's pass with a hand-over.
void BM_StaleCheckAndHandOver(benchmark::State& state) {
    QTemporaryDir dir;
    ManualClock clock{QDateTime::currentDateTimeUtc()};
    UserDefaults defaults{dir.path() + "/settings.ini"};
    FakeNotifications notifications;
    AppModel model(Platform{&clock, &defaults, &notifications});
    auto decoded = decodeSnapshot(QByteArray::fromStdString(snapshot(10'000, clock.now()).dump()));
    model.apply(std::move(*decoded));
    TurnAlertController& panel = model.turnAlerts();
    for (int i = 0; i < 20; ++i)
        panel.show({"mail.c" + QString::number(i),
                    "acc1:t" + QString::number(i * 500),
                    "m" + QString::number(i * 500),
                    "Ana",
                    "Assunto",
                    {}});
    MailNotifier notifier(&notifications, &defaults);
    notifier.onTurn = [&](const TurnAlert& alert) {
        model.presentTurn(alert);
    };
    notifier.notifyNewMail(model.conversationValues(), model.accounts(), false, clock.now());
    const bool withNotifier = state.range(0) != 0;
    for (auto _ : state) {
        panel.removeStale(model);
        if (withNotifier)
            notifier.notifyNewMail(model.conversationValues(), model.accounts(), false, clock.now());
        benchmark::DoNotOptimize(panel.count());
    }
    state.counters["cards"] = panel.count();
}
// 0: the stale check alone; 1: with the notifier's whole pass over the conversations.
BENCHMARK(BM_StaleCheckAndHandOver)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Passes started by the analysis, counted with a pass that finds nothing, on a clock moved by hand.
void BM_AnalysisPasses(benchmark::State& state) {
    int burstPasses = 0, idlePasses = 0;
    for (auto _ : state) {
        ManualClock clock{QDateTime::currentDateTimeUtc()};
        ManualTimers timers(&clock);
        TurnAnalysis analysis;
        analysis.sleep = clockSleep(&clock, &timers);
        int passes = 0;
        auto work = [&passes](CancelHandle, std::function<void(TurnAnalysis::Result)> done) {
            ++passes;
            done({});
        };
        // 100 snapshots within 2 s, each with a new key.
        for (int i = 0; i < 100; ++i) {
            analysis.request(QString::number(i), true, work);
            clock.advanceMs(20);
        }
        clock.advance(5);
        burstPasses = passes;
        // An idle hour: the same key asked again every snapshot, time moving on.
        for (int minute = 0; minute < 60; ++minute) {
            analysis.request(QStringLiteral("99"), true, work);
            clock.advance(60);
        }
        idlePasses = passes - burstPasses;
    }
    state.counters["burst_passes"] = burstPasses;
    state.counters["idle_hour_passes"] = idlePasses;
}
BENCHMARK(BM_AnalysisPasses)->Iterations(1);

// "Responder" on a card to the first frame of the composer in the panel, each time a new composer
// in the same window (the model started on the scripted engine, so the composer has its client).
void BM_ReplyToComposerFrame(benchmark::State& state) {
    namespace scripted = corvella::scripted;
    scripted::reset();
    World world;
    Json doc = snapshot(200, world.clock.now());
    scripted::always("app_set_ai_access", scripted::answer("null"));
    scripted::always("task_list", scripted::answer("[]"));
    scripted::always("mail_ai_text_status", scripted::answer(R"("unavailable")"));
    scripted::always("task_set_locale", scripted::answer("null"));
    scripted::always("gmail_start", scripted::answer(doc.dump()));
    scripted::always("gmail_nudge", scripted::answer("null"));
    scripted::always("mail_contacts", scripted::answer("[]"));
    scripted::setFallback(scripted::answer("null"));
    AppModelType::setInstance(world.model.get());
    world.model->start();
    waitFor([&] { return world.model->phase() != AppModel::Phase::Starting; }, 20000);
    TurnAlertController& panel = world.model->turnAlerts();
    AppModel* model = world.model.get();
    panel.compose = [model](const TurnAlert& card, TurnAlertComposeAction action) {
        return turnAlertComposer(*model, card, action);
    };
    const TurnAlert card{"mail.acc1:t7", "acc1:t7", "m7", "Ana", "Assunto 7", {}};
    panel.show(card);
    waitFor([&] { return world.window && world.window->isVisible(); });
    QCoreApplication::processEvents();
    for (auto _ : state) {
        bool framed = false;
        auto connection =
            QObject::connect(world.window->window(), &QQuickWindow::frameSwapped, [&] { framed = true; });
        const auto start = std::chrono::steady_clock::now();
        panel.startCompose(card, TurnAlertComposeAction::reply);
        waitFor([&] { return framed; });
        const auto end = std::chrono::steady_clock::now();
        QObject::disconnect(connection);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        state.PauseTiming();
        if (!panel.hasComposer() || !panel.composer()->property("canSend").isValid())
            state.SkipWithError("no composer");
        world.model->closeTurnAlertComposer();
        waitFor([] { return false; }, 30);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the old composer goes
        state.ResumeTiming();
    }
    AppModelType::setInstance(nullptr);
}
BENCHMARK(BM_ReplyToComposerFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
