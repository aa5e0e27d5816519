// The reading view of one conversation, under a display, over the scripted engine:
//
// - click to first frame: a 50-message conversation (attachments, quotes, every send state, alerts,
//   deadlines and three designed messages whose HTML has not come yet) selected in the application's
//   main window (its list, sidebar, and the reply composer and file actions the window places in the
//   reading view), until the first frame drawn with every card in the scrolling column's window laid
//   out (the view may make the cards below it after that frame); median and worst of 10,
//   each a different conversation the view has not shown before, and the first of them on its own
//   (the first opening after the start); the window has drawn, is active and has stood still for
//   the user's first look at its list (1.5 s: what the window does after its first frame, such as
//   warming its reading view, comes before the first click), and what the last opening let go has
//   been deleted, as the application's event loop does between two clicks; and beside it, the median
//   until the frame with all 50 cards laid out; the heap in use before the first click and after the
//   ten openings with none open;
// - switch to first frame: the same, with another conversation open before, whose view the window
//   keeps and hands the new one;
// - memory: the heap in use (mallinfo2) while one conversation is open, over the same window with
//   none, the largest of 20; then 20 conversations opened in turn twice, and how much the heap in
//   use grew over the second round.
//
// Run (LIBGL_ALWAYS_SOFTWARE=1 for llvmpipe, as the figures are taken):
//     dbus-run-session -- xvfb-run -a -s "-screen 0 1440x900x24" \
//         ./build/release/bench/app/conversation_view_bench
// With CONVERSATION_VIEW_COLD=1 the window does not warm its reading view: the first opening pays
// for everything the first time, as before the warm-up.

#include "bindings/scripted/ScriptedEngine.h"
#include "components/Appearance.h"
#include "conversation/ReadingWarmup.h"
#include "conversation/ScrollState.h"
#include "inbox/InboxList.h"
#include "model/AppModel.h"
#include "platform/Clock.h"
#include "platform/Fakes.h"
#include "platform/UserDefaults.h"
#include "shell/ModelTypes.h"
#include "support/app_world.h"
#include "support/percentiles.h"
#include "support/wire_examples.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <nlohmann/json.hpp>

Q_IMPORT_QML_PLUGIN(CorvellaPlugin)

namespace {

using Json = nlohmann::json;
using namespace corvella::app;
namespace scripted = corvella::scripted;

constexpr int kConversations = 40;
constexpr int kMessages = 50;
constexpr int kOutgoing = 5; // one outgoing copy per send state

// A store of 40 conversations of 50 cards each: 45 messages cycling through the engine's examples
// (plain, own, deadline, bill with its PDF and alert, quota alert, meeting) with quotes, signatures
// and attachments, three of them designed, and five outgoing copies, one per send state.
Json snapshot() {
    Json doc = corvella::bench::wire_example("snapshot.json")["filled"];
    const Json examples = corvella::bench::wire_example("message.json");
    const Json account = doc["accounts"][0];
    const std::string accountId = account["id"];
    const std::string address = account["address"];
    const std::vector<std::string> kinds = {"plain", "own",   "deadline", "bill",
                                            "plain", "quota", "meeting",  "plain"};
    const Json outbox = doc["outbox"][0];
    const std::vector<std::string> states = {"queued", "pending", "sent", "failed", "uncertain"};
    Json messages = Json::array();
    Json outgoing = Json::array();
    for (int c = 0; c < kConversations; ++c) {
        const std::string thread = "t" + std::to_string(c);
        for (int i = 0; i < kMessages - kOutgoing; ++i) {
            Json m = examples[kinds[i % kinds.size()]];
            m["id"] = thread + "-m" + std::to_string(i);
            m["accountId"] = accountId;
            m["threadId"] = thread;
            m["subject"] = "Reforma " + std::to_string(c);
            m["at"] = "2025-03-0" + std::to_string(1 + i / 12) + "T" + (i % 12 < 10 ? "0" : "") +
                      std::to_string(i % 12) + ":15:00Z";
            m["layout"] = i == 9 || i == 25 || i == 41 ? Json("designed") : Json(nullptr);
            m["lookalike"] = nullptr;
            m["signIn"] = nullptr;
            m["aiFolder"] = nullptr;
            if (m["authorSelf"] == true)
                m["senderAddress"] = address;
            if (i % 4 == 1)
                m["quoted"] = "Em 1 de mar., Bruno escreveu:\n> Podemos começar na segunda?\n> Abraço";
            if (i % 6 == 2)
                m["attachments"] = examples["bill"]["attachments"];
            m["unread"] = i >= kMessages - kOutgoing - 3;
            messages.push_back(std::move(m));
        }
        for (int k = 0; k < kOutgoing; ++k) {
            Json o = outbox;
            o["id"] = thread + "-op" + std::to_string(k);
            o["accountId"] = accountId;
            o["threadId"] = thread;
            o["state"] = states[k];
            o["held"] = states[k] == "queued";
            o["error"] = states[k] == "failed" ? Json("recusado pelo servidor") : Json(nullptr);
            o["createdAt"] = "2025-03-05T11:0" + std::to_string(k) + ":00Z";
            o["holdUntil"] = "2025-03-05T12:00:05Z";
            outgoing.push_back(std::move(o));
        }
    }
    doc["accounts"] = Json::array({account});
    doc["selectedAccountId"] = accountId;
    doc["messages"] = std::move(messages);
    doc["outbox"] = std::move(outgoing);
    for (const char* key : {"turns", "subscriptions", "archived", "failedActions", "muted", "paidBills",
                            "inviteAnswers", "snoozes", "followups", "conversationTags", "ai"})
        doc[key] = Json::array();
    return doc;
}

double heapInUseMiB() {
    ::malloc_trim(0);
    return double(::mallinfo2().uordblks) / (1024.0 * 1024.0);
}

void waitFor(const std::function<bool()>& done, int ms = 10000) {
    corvella::bench::waitUntil(done, ms);
}

struct World : corvella::bench::AppWorld {
    std::unique_ptr<QQuickWindow> window;
    QObject* inbox = nullptr;
    QStringList ids;
    // The heap in use once the window has stood still, before the first click.
    double idleHeapMiB = 0;
    // Whether the window had warmed its reading view by then.
    bool warmed = false;

    World() {
        scripted::always("gmail_start", scripted::answer(snapshot().dump()));
        // The designed messages' HTML never comes: they keep their placeholder.
        scripted::always("gmail_mail_rich", scripted::held(scripted::answer("null")));
        scripted::setFallback(scripted::answer("null"));
        startModel();
        waitFor([&] { return model->conversationValues().size() >= size_t(kConversations); }, 20000);
        for (const Conversation& c : model->conversationValues())
            ids << c.id;
        // The application's own main window, with its list, sidebar and the reading view's slots (the
        // reply composer under the cards, the sending of a message's files on): the first opening comes
        // after the window has drawn its rows, and a click selects a row as the list does.
        if (qEnvironmentVariableIntValue("CONVERSATION_VIEW_COLD") == 1)
            corvella::app::ReadingWarmup::setEnabled(false);
        QQmlComponent component(&engine, QStringLiteral("qrc:/Corvella/Main.qml"));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        if (!window)
            qFatal("%s", qPrintable(component.errorString()));
        inbox = window->property("windowState").value<QObject*>()->property("inbox").value<QObject*>();
        if (!inbox)
            qFatal("the main window has no inbox state");
        window->show();
        QQuickItem* list = nullptr;
        waitFor([&] { return (list = corvella::bench::findItem(window->contentItem(), "conversationList")); });
        auto* rows = list ? qobject_cast<InboxList*>(list->property("rows").value<QObject*>()) : nullptr;
        waitFor([&] { return rows && rows->count() >= kConversations; });
        if (!rows || rows->count() < kConversations)
            qFatal("the list did not show the conversations");
        waitForFrame();
        // The user's click made it the active window: the opening work runs as in the application.
        window->requestActivate();
        waitFor([&] { return window->isActive(); });
        if (!window->isActive())
            qFatal("the window did not become active");
        // The user's first look at the list: no one clicks a row as the window appears.
        waitFor([] { return false; }, 1500);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto* warmup = window->findChild<corvella::app::ReadingWarmup*>();
        warmed = warmup && warmup->stage() == corvella::app::warmup::Stage::done;
        if (warmup && !warmed)
            std::fprintf(stderr, "the reading view was not warmed before the first click: %s\n",
                         qPrintable(warmup->stageText()));
        idleHeapMiB = heapInUseMiB();
    }
    ~World() {
        window.reset();
        while (scripted::release("gmail_mail_rich")) {
        }
    }

    // The cards of the shown conversation that have been laid out: a message's column with a size.
    int laidOutCards() const {
        int count = 0;
        const auto visit = [&](const auto& self, QQuickItem* item) -> void {
            if (item->objectName().startsWith(QStringLiteral("message-")) && item->height() > 0 &&
                item->width() > 0)
                ++count;
            for (QQuickItem* child : item->childItems())
                self(self, child);
        };
        visit(visit, window->contentItem());
        return count;
    }

    // Whether every card of the shown conversation that lies in the scrolling column's window is
    // laid out: the laid-out cards reach the window's foot, or none is left to make. A card not made
    // yet takes no room in the column, so the cards laid out are the ones from the top.
    bool windowFilled() const {
        auto* scroll = corvella::bench::findItem(window->contentItem(), QStringLiteral("conversationScroll"));
        if (!scroll)
            return false;
        auto* content = scroll->property("contentItem").value<QQuickItem*>();
        const qreal foot = scroll->property("contentY").toReal() + scroll->height();
        int cards = 0;
        int laidOut = 0;
        qreal bottom = 0;
        const auto visit = [&](const auto& self, QQuickItem* item) -> void {
            if (item->objectName().startsWith(QStringLiteral("message-"))) {
                ++cards;
                if (item->height() > 0 && item->width() > 0) {
                    ++laidOut;
                    bottom = std::max(bottom, item->mapToItem(content, QPointF(0, item->height())).y());
                }
                return;
            }
            for (QQuickItem* child : item->childItems())
                self(self, child);
        };
        visit(visit, content);
        return laidOut > 0 && (laidOut == cards || bottom >= foot);
    }

    // Until the window has swapped a frame drawn from now on.
    void waitForFrame() {
        std::atomic<bool> swapped = false;
        auto connection = QObject::connect(window.get(), &QQuickWindow::frameSwapped, window.get(),
                                           [&] { swapped = true; }, Qt::DirectConnection);
        window->update();
        waitFor([&] { return swapped.load(); });
        QObject::disconnect(connection);
    }

    // A click on a row, or one that leaves none selected.
    void select(const QString& id) {
        if (id.isEmpty())
            QMetaObject::invokeMethod(inbox, "selectMany", Q_ARG(QStringList, QStringList()));
        else
            QMetaObject::invokeMethod(inbox, "select", Q_ARG(QString, id));
    }

    // Whether the cards laid out are the given conversation's (its threads' message ids lead with it).
    bool shows(const QString& id) const {
        const QString thread = id.section(QLatin1Char(':'), -1);
        const auto visit = [&](const auto& self, QQuickItem* item) -> bool {
            if (item->objectName().startsWith(QStringLiteral("message-")))
                return item->objectName().startsWith(QStringLiteral("message-") + thread + QLatin1Char('-'));
            for (QQuickItem* child : item->childItems())
                if (self(self, child))
                    return true;
            return false;
        };
        return visit(visit, window->contentItem());
    }
};

// What the application's event loop does between two clicks and the bench's own waiting does not:
// a view let go by its loader is deleted later, through a deferred delete.
void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

World& world() {
    static World* w = new World();
    return *w;
}

// Selects `id` with the benchmark's clock running, until the first frame swapped with every card of
// that conversation laid out. The cards are counted while the render thread synchronises (the GUI
// thread waits then, so the tree holds still), and the frame made from that state counts once it is
// swapped. Called with the clock paused; returns the milliseconds taken.
struct Opening {
    double firstFrameMs = 0; // the first frame with the window's cards laid out
    double completeMs = 0;   // the first frame with all of them laid out
};

Opening timeOpening(World& w, const QString& id, benchmark::State& state) {
    std::atomic<bool> filled = false;
    std::atomic<bool> complete = false;
    std::atomic<bool> drawn = false;
    std::atomic<bool> drawnComplete = false;
    // Taken as the frame is swapped: what the main thread does once it hears of that frame (the
    // pointer areas the view makes after its first frame, the cards below the window) comes after
    // the opening.
    std::chrono::steady_clock::time_point end;
    std::chrono::steady_clock::time_point endComplete;
    auto synced = QObject::connect(
        w.window.get(), &QQuickWindow::beforeSynchronizing, w.window.get(),
        [&] {
            // Each walk of the tree holds the render thread: the one for all the cards is left out
            // until the window's cards are there.
            const bool shown = w.shows(id);
            if (!drawn)
                filled = shown && w.windowFilled();
            complete = filled && shown && w.laidOutCards() == kMessages;
        },
        Qt::DirectConnection);
    auto swapped = QObject::connect(
        w.window.get(), &QQuickWindow::frameSwapped, w.window.get(),
        [&] {
            const auto now = std::chrono::steady_clock::now();
            if (filled && !drawn) {
                end = now;
                drawn = true;
            }
            if (complete && !drawnComplete) {
                endComplete = now;
                drawnComplete = true;
            }
        },
        Qt::DirectConnection);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    w.select(id);
    waitFor([&] { return drawn.load(); });
    // The cards below the window come after, untimed: their frame gives the figure beside it.
    waitFor([&] { return drawnComplete.load(); });
    QObject::disconnect(synced);
    QObject::disconnect(swapped);
    if (!drawn || !drawnComplete) {
        state.SkipWithError("the conversation's cards were not all laid out");
        end = endComplete = std::chrono::steady_clock::now();
    }
    const Opening opening{std::chrono::duration<double, std::milli>(end - start).count(),
                          std::chrono::duration<double, std::milli>(endComplete - start).count()};
    state.SetIterationTime(opening.firstFrameMs / 1000.0);
    return opening;
}

void reportOpenings(benchmark::State& state, const std::vector<Opening>& openings) {
    std::vector<double> samples;
    std::vector<double> complete;
    for (const Opening& o : openings) {
        samples.push_back(o.firstFrameMs);
        complete.push_back(o.completeMs);
    }
    const auto p = corvella::bench::percentiles(samples);
    state.counters["median_ms"] = p.p50;
    state.counters["worst_ms"] = *std::ranges::max_element(samples);
    // The first opening after the start: the reading view's types, code and memory used the first time.
    state.counters["first_ms"] = samples.front();
    state.counters["all_cards_median_ms"] = corvella::bench::percentiles(complete).p50;
}

void BM_ClickToFirstFrame(benchmark::State& state) {
    World& w = world();
    std::vector<Opening> samples;
    int next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.select({});
        waitFor([&] { return w.laidOutCards() == 0; });
        settle();
        const QString id = w.ids.at(next++ % w.ids.size());
        samples.push_back(timeOpening(w, id, state));
    }
    reportOpenings(state, samples);
    state.counters["idle_heap_MiB"] = w.idleHeapMiB;
    state.counters["warmed"] = w.warmed ? 1 : 0;
    w.select({});
    waitFor([&] { return w.laidOutCards() == 0; });
    settle();
    state.counters["closed_heap_MiB"] = heapInUseMiB();
}
BENCHMARK(BM_ClickToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// A click on a row while another conversation is open: the window's loader keeps its detail, which
// takes the new conversation. Each timed opening follows an untimed one of another conversation.
void BM_SwitchToFirstFrame(benchmark::State& state) {
    World& w = world();
    std::vector<Opening> samples;
    int next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.select({});
        waitFor([&] { return w.laidOutCards() == 0; });
        settle();
        w.select(w.ids.at(next++ % w.ids.size()));
        waitFor([&] { return w.laidOutCards() == kMessages; });
        settle();
        const QString id = w.ids.at(next++ % w.ids.size());
        samples.push_back(timeOpening(w, id, state));
    }
    reportOpenings(state, samples);
}
BENCHMARK(BM_SwitchToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_HeapPerOpenConversation(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        const auto openInTurn = [&](int from) {
            double largest = 0;
            for (int i = 0; i < 20; ++i) {
                w.select({});
                waitFor([&] { return w.laidOutCards() == 0; });
                waitFor([] { return false; }, 300);
                settle();
                const double closed = heapInUseMiB();
                w.select(w.ids.at(from + i));
                waitFor([&] { return w.laidOutCards() == kMessages; });
                // Read once the view has drawn and made what it makes after its first frame, and the
                // opening's own work (the conversation marked seen, the model's new state) has settled:
                // the heap of an open conversation, not of a reply still being applied.
                w.waitForFrame();
                waitFor([] { return false; }, 300);
                settle();
                largest = std::max(largest, heapInUseMiB() - closed);
            }
            w.select({});
            waitFor([&] { return w.laidOutCards() == 0; });
            settle();
            return largest;
        };
        // The 20 conversations not timed above, so their first opening is in the first round.
        const int from = kConversations - 20;
        const double first = openInTurn(from);
        const double afterFirst = heapInUseMiB();
        const double second = openInTurn(from);
        const double afterSecond = heapInUseMiB();
        state.counters["largest_open_MiB"] = std::max(first, second);
        state.counters["second_round_growth_MiB"] = afterSecond - afterFirst;
    }
}
BENCHMARK(BM_HeapPerOpenConversation)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

// With CONVERSATION_VIEW_SCREENS set to a folder: instead of measuring, one conversation is opened
// and the window is saved there as it first shows the cards (opening.png) and once they are all
// made and the newest is placed (opened.png).
bool saveScreens() {
    const QString folder = qEnvironmentVariable("CONVERSATION_VIEW_SCREENS");
    if (folder.isEmpty())
        return false;
    World& w = world();
    const QString id = w.ids.at(3);
    w.select(id);
    waitFor([&] { return w.shows(id) && w.windowFilled(); });
    w.window->grabWindow().save(folder + QStringLiteral("/opening.png"));
    waitFor([&] { return w.laidOutCards() == kMessages; });
    // The view places the newest message once its wait has passed on the application's clock, which
    // moves here only when told to.
    w.clock.advanceMs(corvella::app::ScrollState::waitMs);
    waitFor([] { return false; }, 600);
    w.window->grabWindow().save(folder + QStringLiteral("/opened.png"));
    return true;
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (saveScreens())
        return 0;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
