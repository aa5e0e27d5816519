// The conversation list in the main window, under the virtual display at 1440×900, over the
// scripted engine with a generated mailbox of 10,000 conversations (30,000 messages, two accounts):
//
// - scrolling: the whole list from top to bottom at a fixed step per frame, each frame's time from
//   the step to the frame swapped: p95 and the worst;
// - a snapshot reply in which 1 % of the messages changed (their read mark), through the model's own
//   path: the engine's answer to "gmail_status" is decoded and its conversations assembled on the
//   pool, then from the prepared reply's arrival on the main thread (the model's apply, the list's
//   update) to the next frame swapped, and how many rows the list model signalled.
//
// Run from the release preset with each renderer ("scroll" or "apply" runs one part):
//   dbus-run-session -- xvfb-run -a -s "-screen 0 1440x900x24" ./build/release/bench/app/inbox_frames_bench
//   QT_QUICK_BACKEND=software dbus-run-session -- xvfb-run -a -s "-screen 0 1440x900x24" \
//       ./build/release/bench/app/inbox_frames_bench

#include "bindings/scripted/ScriptedEngine.h"
#include "components/Appearance.h"
#include "inbox/InboxList.h"
#include "model/AppModel.h"
#include "model/session/MailRecords.h"
#include "platform/Clock.h"
#include "platform/Fakes.h"
#include "platform/UserDefaults.h"
#include "shell/ModelTypes.h"
#include "shell/UndoToast.h"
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
#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>

Q_IMPORT_QML_PLUGIN(CorvellaPlugin)

namespace {

using Json = nlohmann::json;
using namespace corvella::app;
namespace scripted = corvella::scripted;

constexpr int kConversations = 10'000;
constexpr int kMessages = 30'000;

// Three messages a thread, a thread every 20 minutes back from now, 500 senders, some unread, some
// with a file, a few bills, two accounts.
Json mailbox() {
    Json doc = corvella::bench::wire_example("snapshot.json")["filled"];
    Json message = doc["messages"][0];
    for (const char* key : {"lookalike", "signIn", "alert", "invite", "deadline", "aiFolder"})
        message[key] = nullptr;
    message["senderAuth"] = "pass";
    Json second = doc["accounts"][0];
    second["id"] = "acc-work";
    second["name"] = "Trabalho";
    second["address"] = "ana@trabalho.example";
    second["color"] = "blue";
    doc["accounts"][0]["connection_state"] = "connected";
    second["connection_state"] = "connected";
    doc["accounts"] = Json::array({doc["accounts"][0], second});
    const char* words[] = {"proposta", "reunião",   "fatura",    "viagem",
                           "contrato", "relatório", "orçamento", "agenda"};
    const QDateTime now(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC);
    Json list = Json::array();
    for (int i = 0; i < kMessages; ++i) {
        const int t = i / 3;
        Json m = message;
        m["id"] = "m" + std::to_string(i);
        m["threadId"] = "t" + std::to_string(t);
        m["accountId"] = t % 2 ? "acc-work" : "acc-gmail";
        m["subject"] = "Assunto " + std::to_string(t) + " sobre " + words[t % 8];
        m["sender"] = "Pessoa " + std::to_string(t % 500);
        m["senderAddress"] = "p" + std::to_string(t % 500) + "@exemplo.com";
        m["authorSelf"] = i % 3 == 1;
        m["unread"] = t % 7 == 0 && i % 3 == 2;
        m["at"] = now.addSecs(-qint64(t) * 1200 - (2 - i % 3) * 60).toString(Qt::ISODate).toStdString();
        m["body"] = "Olá, segue a mensagem número " + std::to_string(i % 3) +
                    " com algum texto de corpo, como numa conversa comum de trabalho.";
        m["segments"] = Json::array({{{"text", m["body"]}}});
        if (t % 11 == 0 && i % 3 == 2)
            m["attachments"] = Json::array({{{"section", "2"},
                                             {"name", "proposta.pdf"},
                                             {"mime", "application/pdf"},
                                             {"size", 120000},
                                             {"inline", false},
                                             {"openable", true}}});
        list.push_back(std::move(m));
    }
    doc["messages"] = std::move(list);
    for (const char* key :
         {"outbox", "turns", "subscriptions", "archived", "failedActions", "muted", "paidBills",
          "inviteAnswers", "snoozes", "followups", "tags", "conversationTags", "ai", "coverage", "sync"})
        doc[key] = Json::array();
    return doc;
}

struct World : corvella::bench::AppWorld {
    explicit World(const Json& snapshot) {
        scripted::always("gmail_start", scripted::answer(snapshot.dump()));
        defaults->setValue("appearance", "light");
        UndoToast::setDefaultClock(&clock);
        startModel(60000);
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

void waitFor(const std::function<bool()>& done, int ms = 20000) {
    corvella::bench::waitUntil(done, ms);
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[size_t(double(v.size() - 1) * p)];
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QSG_RENDER_LOOP", "basic");
    QApplication app(argc, argv);
    // "scroll" or "apply" runs that part alone.
    const QStringList parts = app.arguments().mid(1);
    const bool scroll = parts.isEmpty() || parts.contains("scroll");
    const bool applies = parts.isEmpty() || parts.contains("apply");
    const Json first = mailbox();
    World world(first);
    if (world.model->phase() != AppModel::Phase::Ready) {
        std::fprintf(stderr, "the model did not start\n");
        return 1;
    }
    QQmlComponent component(&world.engine, QStringLiteral("qrc:/Corvella/Main.qml"));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    window->resize(1440, 900);
    window->show();
    QQuickItem* list = nullptr;
    waitFor([&] { return (list = findItem(window->contentItem(), "conversationRows")) != nullptr; });
    QQuickItem* column = findItem(window->contentItem(), "conversationList");
    auto* rows = column ? qobject_cast<InboxList*>(column->property("rows").value<QObject*>()) : nullptr;
    waitFor([&] { return rows && rows->count() > kConversations / 2; });
    if (!list || !rows) {
        std::fprintf(stderr, "the list did not show\n");
        return 1;
    }
    QTimer::singleShot(0, [] {});
    // Long enough for what the window does once it stands still after its first frame (it warms its
    // reading view, with one frame of its own): the frames measured are the list's alone.
    waitFor([] { return false; }, 1500);
    std::printf("renderer: %s, %d rows, %d conversations, %d messages\n",
                qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")
                    ? "default"
                    : qPrintable(qEnvironmentVariable("QT_QUICK_BACKEND")),
                rows->count(), int(world.model->conversationValues().size()), kMessages);

    QElapsedTimer clock;
    clock.start();

    // ---- scrolling the whole list, 240 px a frame ----
    if (scroll) {
        constexpr double step = 240;
        std::vector<double> frames;
        qint64 stepAt = 0;
        bool done = false;
        double lastY = -1;
        auto connection = QObject::connect(window.get(), &QQuickWindow::frameSwapped, window.get(), [&] {
            if (stepAt)
                frames.push_back((clock.nsecsElapsed() - stepAt) / 1e6);
            stepAt = 0;
            const double y = list->property("contentY").toDouble();
            const double end = list->property("contentHeight").toDouble() - list->height() +
                               list->property("originY").toDouble();
            if (y >= end - 1 || y == lastY) {
                done = true;
                return;
            }
            lastY = y;
            QTimer::singleShot(0, window.get(), [&, y, end] {
                stepAt = clock.nsecsElapsed();
                list->setProperty("contentY", std::min(end, y + step));
            });
        });
        window->update();
        waitFor([&] { return done; }, 600000);
        QObject::disconnect(connection);
        const double worst = frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end());
        const long over = std::count_if(frames.begin(), frames.end(), [](double f) { return f > 50; });
        std::printf("scroll: %zu frames of %.0f px, frame time p50 %.2f ms, p95 %.2f ms, worst %.2f ms, "
                    "frames over 50 ms: %ld\n",
                    frames.size(), step, percentile(frames, 0.5), percentile(frames, 0.95), worst, over);
        list->setProperty("contentY", list->property("originY"));
        waitFor([] { return false; }, 300);
    }

    // ---- a reply with 1 % of the messages changed, to the next frame ----
    if (applies) {
        std::vector<double> times, poolMs, applyMs, listMs, frameMs;
        const std::string firstText = first.dump();
        std::vector<int> signalled;
        std::mt19937 random(7);
        int touched = 0;
        bool listChanged = false;
        auto count = [&](int n) {
            touched += n;
            listChanged = true;
        };
        QObject::connect(rows, &QAbstractItemModel::dataChanged,
                         [&](const QModelIndex& a, const QModelIndex& b) { count(b.row() - a.row() + 1); });
        QObject::connect(rows, &QAbstractItemModel::rowsInserted,
                         [&](const QModelIndex&, int a, int b) { count(b - a + 1); });
        QObject::connect(rows, &QAbstractItemModel::rowsRemoved,
                         [&](const QModelIndex&, int a, int b) { count(b - a + 1); });
        QObject::connect(rows, &QAbstractItemModel::rowsMoved, [&] { count(1); });
        QObject::connect(rows, &QAbstractItemModel::modelReset, [&] { count(kConversations); });
        for (int round = 0; round < 20; ++round) {
            // The newest message of 300 threads (1 % of the messages) flips its read mark.
            Json next = first;
            std::vector<int> threads(kConversations);
            for (int t = 0; t < kConversations; ++t)
                threads[size_t(t)] = t;
            std::shuffle(threads.begin(), threads.end(), random);
            for (int k = 0; k < kMessages / 100; ++k) {
                Json& m = next["messages"][size_t(threads[size_t(k)] * 3 + 2)];
                m["unread"] = !m["unread"].get<bool>();
            }
            scripted::always("gmail_status", scripted::answer(next.dump()));
            touched = 0;
            listChanged = false;
            bool swapped = false;
            qint64 end = 0;
            auto connection = QObject::connect(window.get(), &QQuickWindow::frameSwapped, window.get(), [&] {
                if (listChanged && !swapped) {
                    swapped = true;
                    end = clock.nsecsElapsed();
                }
            });
            auto nudge = QObject::connect(rows, &QAbstractItemModel::dataChanged, window.get(),
                                          [&] { window->update(); });
            qint64 listAt = 0;
            auto listed = QObject::connect(rows, &QAbstractItemModel::dataChanged, window.get(), [&] {
                if (!listAt)
                    listAt = clock.nsecsElapsed();
            });
            // The prepared reply reaches the main thread where the model's apply begins; its last
            // step ends it.
            qint64 arrivedAt = 0, appliedAt = 0;
            world.model->stepObserver = [&](const QString& step) {
                if (!arrivedAt && step == QLatin1String("apply.assistant"))
                    arrivedAt = clock.nsecsElapsed();
                else if (arrivedAt && step == QLatin1String("apply.classification"))
                    appliedAt = clock.nsecsElapsed();
            };
            const qint64 asked = clock.nsecsElapsed();
            world.model->refresh();
            waitFor([&] { return swapped; });
            world.model->stepObserver = nullptr;
            QObject::disconnect(listed);
            QObject::disconnect(connection);
            QObject::disconnect(nudge);
            poolMs.push_back((arrivedAt - asked) / 1e6);
            applyMs.push_back((appliedAt - arrivedAt) / 1e6);
            listMs.push_back((listAt - appliedAt) / 1e6);
            frameMs.push_back((end - listAt) / 1e6);
            times.push_back((end - arrivedAt) / 1e6);
            signalled.push_back(touched);
            // Back to the first snapshot for the next round, outside the measure.
            scripted::always("gmail_status", scripted::answer(firstText));
            bool reset = false;
            world.model->stepObserver = [&](const QString& step) {
                reset = reset || step == QLatin1String("apply.classification");
            };
            world.model->refresh();
            waitFor([&] { return reset; });
            world.model->stepObserver = nullptr;
            waitFor([] { return false; }, 150);
        }
        std::printf("snapshot with 1%% changed, reply to next frame: median %.2f ms, p95 %.2f ms, worst "
                    "%.2f ms; rows signalled per reply: %d (300 threads changed)\n",
                    percentile(times, 0.5), percentile(times, 0.95),
                    *std::max_element(times.begin(), times.end()),
                    *std::max_element(signalled.begin(), signalled.end()));
        std::printf(
            "  medians: on the pool (decode and assemble) %.2f ms; on the main thread: apply %.2f ms, to the "
            "list's update %.2f ms, to the frame %.2f ms\n",
            percentile(poolMs, 0.5), percentile(applyMs, 0.5), percentile(listMs, 0.5),
            percentile(frameMs, 0.5));
    }
    window.reset();
    return 0;
}
