// The reply composer's two costly moments, under a display with Qt Quick's renderer:
// - completion: a recipient field holding 50,000 contacts; from the end of the typing pause (the
//   pause's timer fires) to the frame that shows the completion list, over a row of queries that
//   each change the list; p50 and p95 over the repetitions (16 ms is one frame at 60 Hz);
// - staging: an 18 MiB file dropped on the staged list of the engine itself (its test variant): from
//   the drop to the list holding its chip, and the main thread's longest gap meanwhile (a 1 ms timer's
//   ticks), median over the repetitions.
// Run from the release preset:
//   dbus-run-session -- tests/peers/xvfb-run.sh ./build/release/bench/app/reply_composer_bench
#include "components/Appearance.h"
#include "model/compose/StagedAttachments.h"
#include "support/engine_model.h"
#include "support/percentiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>
#include <benchmark/benchmark.h>
#include <chrono>

Q_IMPORT_QML_PLUGIN(CorvellaPlugin)

namespace {

using namespace corvella;
using Clock = std::chrono::steady_clock;

constexpr int kContacts = 50'000;
constexpr qint64 kFileBytes = 18 * 1024 * 1024;

const char* fieldWindow = R"(
import QtQuick
import Corvella
Window {
    width: 600; height: 480; visible: true
    color: Appearance.background
    property alias contacts: field.contacts
    RecipientField {
        id: field
        objectName: "field"
        x: 20; y: 20; width: 540
    }
})";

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

void waitFor(const std::function<bool()>& done, int ms = 10000) {
    corvella::bench::waitUntil(done, ms);
}

QVariantList contacts() {
    static const char* first[] = {"Ana",   "Bruno", "Carla", "Davi", "Elisa",
                                  "Fábio", "Gabi",  "Hugo",  "Iara", "João"};
    static const char* last[] = {"Lima", "Souza", "Reis", "Dias", "Melo", "Costa", "Rocha", "Alves"};
    QVariantList out;
    out.reserve(kContacts);
    for (int i = 0; i < kContacts; ++i) {
        const QString name = QString::fromUtf8(first[i % 10]) + " " + QString::fromUtf8(last[(i / 10) % 8]) +
                             " " + QString::number(i);
        out.append(QVariantMap{{"name", name},
                               {"address", QStringLiteral("pessoa%1@dominio%2.example").arg(i).arg(i % 97)}});
    }
    return out;
}

void BM_CompletionAt50kContacts(benchmark::State& state) {
    app::Appearance::setSystemDark(false);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(fieldWindow, QUrl(QStringLiteral("qrc:/bench/FieldHost.qml")));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    if (!window) {
        state.SkipWithError(qPrintable(component.errorString()));
        return;
    }
    window->setProperty("contacts", contacts());
    waitFor([&] { return window->isExposed(); });
    QQuickItem* field = findItem(window->contentItem(), "field");
    QQuickItem* input = findItem(field, "recipientInput");
    input->forceActiveFocus();
    // The field's pause: its timer is the one child Timer of the field.
    QObject* pause = nullptr;
    for (QObject* child : field->children())
        if (QByteArray(child->metaObject()->className()).contains("Timer"))
            pause = child;
    if (!pause) {
        state.SkipWithError("no pause timer");
        return;
    }
    const QStringList queries = {"ana",    "bru",     "car",      "dav",      "eli",
                                 "lima 1", "souza 2", "pessoa12", "dominio5", "reis 4"};
    std::vector<double> samples;
    int at = 0;
    for (auto _ : state) {
        state.PauseTiming();
        input->setProperty("text", queries.at(at++ % queries.size()));
        QMetaObject::invokeMethod(pause, "stop");
        waitFor([] { return false; }, 20); // the text's own redraw out of the way
        bool swapped = false;
        auto connection =
            QObject::connect(window.get(), &QQuickWindow::frameSwapped, [&] { swapped = true; });
        state.ResumeTiming();
        const auto start = Clock::now();
        // The pause ends: what its timer does, then the frame that shows the list.
        QMetaObject::invokeMethod(pause, "triggered");
        window->update();
        waitFor([&] { return swapped; });
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        QObject::disconnect(connection);
    }
    const auto p = bench::percentiles(samples);
    state.counters["p50_ms"] = p.p50;
    state.counters["p95_ms"] = p.p95;
}
BENCHMARK(BM_CompletionAt50kContacts)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Staging18MiBOnTheEngine(benchmark::State& state) {
    bench::EngineModel world;
    if (!world.failure.empty()) {
        state.SkipWithError(world.failure.c_str());
        return;
    }
    const QString path = world.dir.filePath("relatorio-anual.pdf");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the file");
            return;
        }
        QByteArray block(1024 * 1024, '\0');
        for (int i = 0; i < block.size(); ++i)
            block[i] = char(i * 31 % 251);
        for (qint64 written = 0; written < kFileBytes; written += block.size())
            file.write(block);
    }
    std::vector<double> drops;
    std::vector<double> gaps;
    for (auto _ : state) {
        app::StagedAttachments staged(*world.model->client());
        QTimer beat;
        beat.setInterval(1);
        auto last = Clock::now();
        double longest = 0;
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        });
        beat.start();
        last = Clock::now();
        const auto start = Clock::now();
        staged.add({QUrl::fromLocalFile(path)});
        bench::runUntil([&] { return staged.files().size() == 1 && staged.adding() == 0; });
        drops.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        beat.stop();
        gaps.push_back(longest);
        state.PauseTiming();
        staged.discardAll();
        waitFor([] { return false; }, 50);
        state.ResumeTiming();
    }
    state.counters["drop_to_chip_p50_ms"] = bench::percentiles(drops).p50;
    state.counters["longest_gap_p50_ms"] = bench::percentiles(gaps).p50;
    state.counters["longest_gap_max_ms"] = *std::max_element(gaps.begin(), gaps.end());
}
BENCHMARK(BM_Staging18MiBOnTheEngine)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
