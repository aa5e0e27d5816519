// Opening a new-mail pane, under a display, over the scripted engine: from `AppModel.compose` to the
// first frame swapped with the pane's rich editor on screen and able to take the focus. The first
// pane of the run (its QML types compiled on the way) and the later ones are reported apart, medians
// of 10. The contacts and the server drafts are held by the engine the whole time: the pane never
// waits for them.
//
// Run: dbus-run-session -- xvfb-run -a ./build/release/bench/app/app_new_mail_pane_bench
//      (and with QT_QUICK_BACKEND=software)

#include "bench/support/percentiles.h"
#include "bindings/scripted/ScriptedEngine.h"
#include "components/Appearance.h"
#include "model/AppModel.h"
#include "model/compose/ComposeSeeds.h"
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
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <nlohmann/json.hpp>

// Times a compose request by hand, from the call on the model to the first swapped frame in which
// the pane's editor passes the readiness test. World scripts the engine and starts the model, and
// its host window turns a list of seeds into panes. The benchmark joins the two: the model's
// change signal fills the seeds, the frame signal looks for the editor, and emptying the seeds
// removes the pane before the next round. Model and window live through the whole run, so only the
// first round meets a window that has not shown a pane.
Q_IMPORT_QML_PLUGIN(CorvellaPlugin)

namespace {

using Json = nlohmann::json;
using namespace corvella::app;
namespace scripted = corvella::scripted;

Json snapshot() {
    Json doc = corvella::bench::wire_example("snapshot.json")["filled"];
    doc["accounts"] = Json::array({doc["accounts"][0]});
    return doc;
}

struct World : corvella::bench::AppWorld {
    World() {
        // The answers are scripted before startModel, so that they are in place for whatever the
        // model asks while it starts.
        scripted::always("gmail_start", scripted::answer(snapshot().dump()));
        scripted::always("mail_contacts", scripted::held(scripted::answer(R"({"contacts":[]})")));
        scripted::always("mail_remote_drafts", scripted::held(scripted::answer(R"({"drafts":[]})")));
        startModel();
    }

    // A window that shows one pane per compose request of the model, as the main window does.
    QQuickWindow* host() {
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import QtQuick.Controls
            import Corvella
            ApplicationWindow {
                id: w
                width: 700; height: 860; visible: true
                property var seeds: []
                Repeater {
                    model: w.seeds
                    NewMailView {
                        required property var modelData
                        anchors.fill: parent
                        seed: modelData
                    }
                }
            })",
                          QUrl(QStringLiteral("qrc:/bench/NewMailHost.qml")));
        // The cast gives null both when the QML fails to build and when its root is no window;
        // either way the run stops with the component's errors. The caller owns the window
        // returned.
        auto* window = qobject_cast<QQuickWindow*>(component.create());
        if (!window)
            qFatal("%s", qPrintable(component.errorString()));
        return window;
    }
};

QQuickItem* findItem(QQuickItem* item, const QString& name) {
    if (!item)
        return nullptr;
    // An item that is hidden or has another name is not returned, but its children are still
    // searched, depth first.
    if (item->objectName() == name && item->isVisible())
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

void waitFor(const std::function<bool()>& done, int ms = 10000) {
    corvella::bench::waitUntil(done, ms);
}

bool editorReady(QQuickWindow* window) {
    QQuickItem* editor = findItem(window->contentItem(), QStringLiteral("richEditor"));
    if (!editor)
        return false;
    // The value is null when the property is missing or holds no item, so an editor whose text
    // area is not there yet counts as not ready.
    auto* area = editor->property("textArea").value<QQuickItem*>();
    return area && area->isVisible() && area->isEnabled() && area->activeFocusOnTab() &&
           !area->property("readOnly").toBool();
}

void BM_ComposeToFirstFrame(benchmark::State& state) {
    World world;
    // Declared after the world, so the window is destroyed first, while the engine it was created
    // from still exists.
    std::unique_ptr<QQuickWindow> window(world.host());
    // Waiting for the exposure here keeps the window's own appearance out of the first pane's
    // time.
    waitFor([&] { return window->isExposed(); });
    std::vector<double> first;
    std::vector<double> later;
    for (auto _ : state) {
        bool seen = false;
        auto connection = QObject::connect(window.get(), &QQuickWindow::frameSwapped,
                                           [&] { seen = seen || editorReady(window.get()); });
        // The signal may also come with no request set; only a set one becomes the single seed,
        // and so the single pane.
        auto opened = QObject::connect(world.model.get(), &AppModel::composeRequestChanged, [&] {
            if (const auto& request = world.model->composeRequest())
                window->setProperty("seeds", QVariantList{composeSeedJson(*request).toVariantMap()});
        });
        const auto start = std::chrono::steady_clock::now();
        ComposeSeed seed;
        world.model->compose(seed);
        waitFor([&] { return seen; });
        const auto end = std::chrono::steady_clock::now();
        // Both lambdas hold references to this iteration's locals, so they must be disconnected
        // before the iteration ends.
        QObject::disconnect(connection);
        QObject::disconnect(opened);
        const double ms = std::chrono::duration<double, std::milli>(end - start).count();
        (first.empty() ? first : later).push_back(ms);
        state.SetIterationTime(ms / 1000);
        state.PauseTiming();
        window->setProperty("seeds", QVariantList{});
        // An editor still on screen would satisfy the next round's first frame before its own pane
        // exists.
        waitFor([&] { return !findItem(window->contentItem(), QStringLiteral("richEditor")); });
        state.ResumeTiming();
    }
    state.counters["first_ms"] = first.empty() ? 0 : first.front();
    state.counters["later_median_ms"] = corvella::bench::percentile(later, 0.50);
}
// Eleven iterations give one first pane and ten later ones.
BENCHMARK(BM_ComposeToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(11);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
