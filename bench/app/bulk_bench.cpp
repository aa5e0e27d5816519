// Archiving every inbox conversation at once from the selection pane, on the engine itself (its test
// variant): two accounts, each showing 100 inbox conversations (what a snapshot shows per account),
// over stores of 600 and 10,000 messages, the accounts needing a sign-in (no network) and the worker
// held back so nothing reaches a server. Two shapes of store:
// - "beyond shown" (everything_shown:0, the main case): conversations of three messages at every
//   size, so at 10,000 an account holds 1,667 conversations of which the newest 100 are shown and
//   archived, as in a real mailbox;
// - "everything shown" (everything_shown:1): 100 conversations an account at every size (fifty
//   messages each at 10,000), so every message of the store is in each snapshot, bodies included,
//   and each reply grows with the store.
// Besides all of them, the fifty first conversations of the list selected (selected:50) at 10,000.
// At 600 both shapes are the same store, run once. Bodies (the argument "bodies"): 1, mail as users
// have it (bench/support/mail_corpus.h, about 1.2 KB over a vocabulary whose words share prefixes);
// 0, the earlier rounds' one short line (about 25 bytes), so that figures can be compared with theirs.
// Each row gives the load average when it began.
// Measured: the click until the pane is gone, until the first row leaves and until the combined
// undo offer; the number of snapshot applies; the longest stall of the main thread (a 1 ms probe
// timer) and how the main thread spent it (running, waiting for a processor, neither), with the
// time the machine took its processor away over it (on a virtual machine, another guest's turn:
// part of "neither") and over the whole run; per "mail_move" its round trip, its reply's decoding
// and assembly on the pool and its work on the main thread (the apply), and the batch against the
// sum of its round trips; and the same for the combined undo.
// Run from the release preset:
//   ./build/release/bench/app/bulk_bench

#include "model/AppModel.h"
#include "model/mail/InboxState.h"
#include "model/session/CallTrace.h"
#include "organize/SelectionPane.h"
#include "platform/Clock.h"
#include "platform/Fakes.h"
#include "platform/UserDefaults.h"
#include "support/engine_model.h"
#include "support/mail_corpus.h"
#include "support/percentiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sched.h>
#include <vector>

namespace {

using namespace corvella::app;

using corvella::bench::runUntil;

// The main thread's time on a processor and waiting for one, from the kernel's schedstat.
struct SchedTimes {
    qint64 runNs = 0;
    qint64 waitNs = 0;
    static SchedTimes now() {
        SchedTimes t;
        if (FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
            long long run = 0, wait = 0;
            if (std::fscanf(f, "%lld %lld", &run, &wait) == 2)
                t = {run, wait};
            std::fclose(f);
        }
        return t;
    }
};

// Each processor's time taken by the machine under this system (a virtual machine's processor
// given to another guest), from /proc/stat, in whole hundredths of a second. The kernel counts
// none of it as any thread's running or waiting.
struct StolenTimes {
    std::vector<qint64> ms; // by processor number
    static StolenTimes now() {
        StolenTimes t;
        if (FILE* f = std::fopen("/proc/stat", "r")) {
            char line[512];
            while (std::fgets(line, sizeof line, f) && std::strncmp(line, "cpu", 3) == 0) {
                unsigned cpu = 0;
                long long v[8] = {};
                // The processors' own lines; the first, of all of them, has no number. Its "cpu" is
                // followed by blanks, which "%u" would skip to read its first count as a processor
                // number: a vector of millions, zeroed on the main thread at every reading.
                if (!std::isdigit(static_cast<unsigned char>(line[3])))
                    continue;
                if (std::sscanf(line, "cpu%u %lld %lld %lld %lld %lld %lld %lld %lld", &cpu, &v[0], &v[1],
                                &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]) != 9)
                    continue;
                if (t.ms.size() <= cpu)
                    t.ms.resize(cpu + 1);
                t.ms[cpu] = v[7] * 10;
            }
            std::fclose(f);
        }
        return t;
    }
    qint64 of(int cpu) const { return cpu >= 0 && size_t(cpu) < ms.size() ? ms[size_t(cpu)] : 0; }
    // Over the processors this thread may run on.
    qint64 mine() const {
        cpu_set_t set;
        CPU_ZERO(&set);
        qint64 sum = 0;
        if (sched_getaffinity(0, sizeof set, &set) == 0)
            for (size_t cpu = 0; cpu < ms.size(); ++cpu)
                if (CPU_ISSET(cpu, &set))
                    sum += ms[cpu];
        return sum;
    }
};

// The longest gap between two ticks of a 1 ms timer while it runs, and how the main thread spent
// it: running, waiting for a processor, or neither (blocked or asleep, or its processor taken by
// the machine, which is also given on its own).
struct StallProbe {
    // The machine's counts are read every this many ticks (reading them costs about 0.1 ms). The
    // kernel adds what was taken at its next scheduler tick, so what was taken over a stall is
    // the count of its processors from the reading before it to the first regular one after it:
    // a few ticks wider than the stall.
    static constexpr int stolenEvery = 10;
    QTimer timer;
    QElapsedTimer since;
    QElapsedTimer begun;
    SchedTimes last;
    int lastCpu = -1;
    int ticks = 0;
    StolenTimes stolen;
    StolenTimes stolenAtStart;
    // The longest stall's first reading and processors, until the reading after it.
    std::optional<StolenTimes> stolenBeforeLongest;
    int longestCpus[2] = {-1, -1};
    qint64 longestNs = 0;
    qint64 longestEndedNs = 0;
    SchedTimes longestSpent;
    qint64 longestStolenMs = 0;
    StallProbe() {
        timer.setInterval(1);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const SchedTimes times = SchedTimes::now();
            const int cpu = sched_getcpu();
            if (since.nsecsElapsed() > longestNs) {
                longestNs = since.nsecsElapsed();
                longestEndedNs = begun.nsecsElapsed();
                longestSpent = {times.runNs - last.runNs, times.waitNs - last.waitNs};
                stolenBeforeLongest = stolen;
                longestCpus[0] = lastCpu;
                longestCpus[1] = cpu;
                ticks = 0;
            } else if (++ticks >= stolenEvery) {
                stolen = StolenTimes::now();
                settleStolen();
                ticks = 0;
            }
            last = times;
            lastCpu = cpu;
            since.restart();
        });
    }
    // Either processor the longest stall began or ended on.
    void settleStolen() {
        if (!stolenBeforeLongest)
            return;
        longestStolenMs = 0;
        for (const int cpu : longestCpus)
            longestStolenMs = std::max(longestStolenMs, stolen.of(cpu) - stolenBeforeLongest->of(cpu));
        stolenBeforeLongest.reset();
    }
    void start() {
        longestNs = 0;
        longestEndedNs = 0;
        longestSpent = {};
        longestStolenMs = 0;
        stolenBeforeLongest.reset();
        last = SchedTimes::now();
        lastCpu = sched_getcpu();
        stolen = stolenAtStart = StolenTimes::now();
        ticks = 0;
        since.start();
        begun.start();
        timer.start();
    }
    // The longest stall's parts, and the processors' time the machine took while the probe ran,
    // under `prefix`.
    void report(benchmark::State& state, const std::string& prefix) const {
        state.counters[prefix + "stall_ran_ms"] = double(longestSpent.runNs) / 1e6;
        state.counters[prefix + "stall_waited_ms"] = double(longestSpent.waitNs) / 1e6;
        state.counters[prefix + "stall_blocked_ms"] =
            double(longestNs - longestSpent.runNs - longestSpent.waitNs) / 1e6;
        state.counters[prefix + "stall_stolen_ms"] = double(longestStolenMs);
        state.counters[prefix + "stolen_ms"] = double(StolenTimes::now().mine() - stolenAtStart.mine());
    }
    double stop() {
        timer.stop();
        stolen = StolenTimes::now();
        settleStolen();
        return double(longestNs) / 1e6;
    }
};

// Messages a conversation holds in the "beyond shown" shape, and conversations an account shows.
constexpr int kPerConversation = 3;
constexpr int kShown = 100;

// Two accounts over a store of `messages`, each showing 100 inbox conversations, the worker held
// back: conversations of three, or (everything shown) just the 100 shown.
struct EngineModel : corvella::bench::EngineModel {
    EngineModel(int messages, bool everythingShown, bool realBodies) {
        if (!failure.empty())
            return;
        if (!call("engine_probe_queue_timing", {{"moveDelaySeconds", 3600}, {"starDelaySeconds", 3600}})) {
            failure = "the worker could not be held back";
            return;
        }
        const int perAccount = messages / 2;
        const int threads = everythingShown
                                ? kShown
                                : std::max(kShown, (perAccount + kPerConversation - 1) / kPerConversation);
        QJsonArray bodies;
        if (realBodies)
            corvella::bench::corpus::for_each_message(perAccount,
                                                      [&](const corvella::bench::corpus::Message& m) {
                                                          bodies.append(QString::fromStdString(m.body));
                                                      });
        if (!call("engine_probe_seed_mail",
                  {{"messages", perAccount}, {"threads", threads}, {"accounts", 2}, {"bodies", bodies}})) {
            failure = "seeding failed";
            return;
        }
        runUntil([&] { return model->conversationCount() >= 200; }, 30000);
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

// The traces of one command's calls while it is on.
struct Traces {
    std::vector<corvella::app::CallTrace> calls;
    bool on = false;
    Traces() {
        setCallTraceObserver([this](const CallTrace& t) {
            if (on)
                calls.push_back(t);
        });
    }
    ~Traces() { setCallTraceObserver({}); }
    void start() {
        calls.clear();
        on = true;
    }
    // Median round trip, pool and main-thread figures, the longest main-thread work and the sum of
    // the round trips, of the calls of `command`.
    void report(benchmark::State& state, const char* command, const std::string& prefix) {
        on = false;
        std::vector<double> trip, prepare, finish;
        double sum = 0;
        for (const CallTrace& t : calls)
            if (t.command == QLatin1String(command)) {
                trip.push_back(t.roundTripMs);
                prepare.push_back(t.prepareMs);
                finish.push_back(t.finishMs);
                sum += t.roundTripMs;
            }
        if (trip.empty())
            return;
        state.counters[prefix + "first_trip_ms"] = trip.front();
        state.counters[prefix + "calls"] = double(trip.size());
        state.counters[prefix + "trip_ms"] = corvella::bench::percentiles(trip).p50;
        state.counters[prefix + "pool_ms"] = corvella::bench::percentiles(prepare).p50;
        state.counters[prefix + "main_ms"] = corvella::bench::percentiles(finish).p50;
        state.counters[prefix + "main_max_ms"] = *std::ranges::max_element(finish);
        state.counters[prefix + "trips_sum_ms"] = sum;
    }
};

void ArchiveTwoHundred(benchmark::State& state) {
    const int messages = int(state.range(0));
    const bool everythingShown = state.range(1) != 0;
    const bool realBodies = state.range(2) != 0;
    // How many of the list's conversations are selected, newest first; 0: all of them.
    const int selected = int(state.range(3));
    double load[1] = {0};
    if (getloadavg(load, 1) == 1)
        state.counters["load1"] = load[0];
    Traces traces;
    for (auto _ : state) {
        state.PauseTiming();
        EngineModel m(messages, everythingShown, realBodies);
        if (!m.failure.empty())
            return state.SkipWithError(m.failure.c_str());
        InboxState inbox;
        QStringList ids;
        for (const auto& c : m.model->conversationValues())
            if (selected == 0 || ids.size() < selected)
                ids << c.id;
        inbox.selectMany(ids);
        SelectionPane pane;
        pane.setAppModelObject(m.model.get());
        pane.setInboxObject(&inbox);
        const int inboxBefore = m.inInbox();
        const int total = int(ids.size());
        const int appliesBefore = m.model->applyCount();
        QElapsedTimer clock;
        double paneGone = -1, firstRow = -1, offer = -1;
        auto rows = QObject::connect(m.model.get(), &AppModel::conversationsChanged, [&] {
            if (firstRow < 0 && m.inInbox() < inboxBefore)
                firstRow = double(clock.nsecsElapsed()) / 1e6;
        });
        auto undo = QObject::connect(m.model.get(), &AppModel::undoChanged, [&] {
            if (m.model->undo() && m.model->undo()->text.startsWith(QString::number(total) + " "))
                offer = double(clock.nsecsElapsed()) / 1e6;
        });
        StallProbe stalls;
        stalls.start();
        traces.start();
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
        stalls.report(state, "");
        // When the longest stall ended, from the click: the click itself, a reply's or the offer's.
        state.counters["longest_stall_at_ms"] = double(stalls.longestEndedNs) / 1e6;
        traces.report(state, "mail_move", "move_");
        // The batch against its moves' round trips, one after the other (1.0: nothing but the moves).
        state.counters["batch_over_trips"] = offer / std::max(1.0, state.counters["move_trips_sum_ms"].value);

        // The combined undo: 200 "mail_undo", a few of them in flight at a time.
        const int undoApplies = m.model->applyCount();
        stalls.start();
        traces.start();
        QElapsedTimer undoClock;
        undoClock.start();
        m.model->undo()->run();
        runUntil([&] { return m.inInbox() == inboxBefore; });
        state.counters["undo_ms"] = double(undoClock.nsecsElapsed()) / 1e6;
        state.counters["undo_applies"] = m.model->applyCount() - undoApplies;
        state.counters["undo_longest_stall_ms"] = stalls.stop();
        stalls.report(state, "undo_");
        // When the longest stall ended, from the undo's start: at once (its sending) or later.
        state.counters["undo_longest_stall_at_ms"] = double(stalls.longestEndedNs) / 1e6;
        traces.report(state, "mail_undo", "undo_");
        QObject::disconnect(rows);
        QObject::disconnect(undo);
        state.ResumeTiming();
    }
}
BENCHMARK(ArchiveTwoHundred)
    ->ArgNames({"messages", "everything_shown", "bodies", "selected"})
    ->Args({600, 0, 0, 0})
    ->Args({10'000, 0, 0, 0})
    ->Args({10'000, 1, 0, 0})
    ->Args({600, 0, 1, 0})
    ->Args({10'000, 0, 1, 0})
    ->Args({10'000, 1, 1, 0})
    // Fifty conversations chosen in the list, as a person selects a screenful or two.
    ->Args({10'000, 0, 1, 50})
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
