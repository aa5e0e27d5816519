// Archiving every inbox conversation at once from the selection pane, on the engine itself (its test
// variant): two accounts of 100 inbox conversations each (what a snapshot shows per account), over
// stores of 600 and 10,000 messages, the accounts needing a sign-in (no network) and the worker held
// back so nothing reaches a server. Measured: the click until the pane is gone, until the first row
// leaves and until the combined undo offer; the number of snapshot applies; the longest stall of the
// main thread (a 1 ms probe timer); and the same for the combined undo. Run from the release preset:
//   ./build/release/bench/app/bulk_bench

#include "model/AppModel.h"
#include "model/InboxState.h"
#include "organize/SelectionPane.h"
#include "platform/Clock.h"
#include "platform/Fakes.h"
#include "platform/UserDefaults.h"
#include "support/engine_model.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace {

using namespace corvella::app;

using corvella::bench::runUntil;

// The longest gap between two ticks of a 1 ms timer while it runs.
struct StallProbe {
    QTimer timer;
    QElapsedTimer since;
    qint64 longestNs = 0;
    StallProbe() {
        timer.setInterval(1);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            longestNs = std::max(longestNs, since.nsecsElapsed());
            since.restart();
        });
    }
    void start() {
        longestNs = 0;
        since.start();
        timer.start();
    }
    double stop() {
        timer.stop();
        return double(longestNs) / 1e6;
    }
};

// Two accounts of 100 inbox conversations each over a store of `messages`, the worker held back.
struct EngineModel : corvella::bench::EngineModel {
    explicit EngineModel(int messages) {
        if (!failure.empty())
            return;
        if (!call("engine_probe_queue_timing", {{"moveDelaySeconds", 3600}, {"starDelaySeconds", 3600}})) {
            failure = "the worker could not be held back";
            return;
        }
        if (!call("engine_probe_seed_mail",
                  {{"messages", messages / 2}, {"threads", 100}, {"accounts", 2}})) {
            failure = "seeding failed";
            return;
        }
        QElapsedTimer waited;
        waited.start();
        runUntil([&] { return model->conversationCount() >= 200 || waited.elapsed() > 30000; });
        if (model->conversationCount() < 200)
            failure =
                "the list shows " + std::to_string(model->conversationCount()) + " conversations, not 200";
    }
    int inInbox() const {
        int n = 0;
        for (const auto& c : model->conversationValues())
            n += !c.folder && !c.hidden;
        return n;
    }
};

void ArchiveTwoHundred(benchmark::State& state) {
    const int messages = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        EngineModel m(messages);
        if (!m.failure.empty())
            return state.SkipWithError(m.failure.c_str());
        InboxState inbox;
        QStringList ids;
        for (const auto& c : m.model->conversationValues())
            ids << c.id;
        inbox.selectMany(ids);
        SelectionPane pane;
        pane.setAppModelObject(m.model.get());
        pane.setInboxObject(&inbox);
        const int total = m.inInbox();
        const int appliesBefore = m.model->applyCount();
        QElapsedTimer clock;
        double paneGone = -1, firstRow = -1, offer = -1;
        auto rows = QObject::connect(m.model.get(), &AppModel::conversationsChanged, [&] {
            if (firstRow < 0 && m.inInbox() < total)
                firstRow = double(clock.nsecsElapsed()) / 1e6;
        });
        auto undo = QObject::connect(m.model.get(), &AppModel::undoChanged, [&] {
            if (m.model->undo() && m.model->undo()->text.startsWith(QString::number(total) + " "))
                offer = double(clock.nsecsElapsed()) / 1e6;
        });
        StallProbe stalls;
        stalls.start();
        state.ResumeTiming();

        clock.start();
        pane.archive();
        if (!pane.shown())
            paneGone = double(clock.nsecsElapsed()) / 1e6;
        runUntil([&] { return offer >= 0; });

        state.PauseTiming();
        state.counters["conversations"] = total;
        state.counters["pane_gone_ms"] = paneGone;
        state.counters["first_row_ms"] = firstRow;
        state.counters["offer_ms"] = offer;
        state.counters["per_move_ms"] = offer / std::max(1, total);
        state.counters["applies"] = m.model->applyCount() - appliesBefore;
        state.counters["longest_stall_ms"] = stalls.stop();

        // The combined undo: 200 "mail_undo" in flight at once.
        const int undoApplies = m.model->applyCount();
        stalls.start();
        QElapsedTimer undoClock;
        undoClock.start();
        m.model->undo()->run();
        runUntil([&] { return m.inInbox() == total; });
        state.counters["undo_ms"] = double(undoClock.nsecsElapsed()) / 1e6;
        state.counters["undo_applies"] = m.model->applyCount() - undoApplies;
        state.counters["undo_longest_stall_ms"] = stalls.stop();
        QObject::disconnect(rows);
        QObject::disconnect(undo);
        state.ResumeTiming();
    }
}
BENCHMARK(ArchiveTwoHundred)
    ->Arg(600)
    ->Arg(10'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
