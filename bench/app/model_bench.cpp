// What the application does with every snapshot, at 10k messages on one core: decode, apply (which
// rebuilds the conversations and updates the list model), the rebuild and the list-model update on
// their own, for a first snapshot and for a second one in which 1 % of the messages changed. The
// list model's signals are counted: after the second snapshot only the changed rows may be touched.
//
// Then a `call` round trip with a 1 MB answer through the engine's echo probe (test variant),
// measured while the main thread keeps turning and the background pool keeps taking work: a call
// that held a thread while the engine works would show as a long main-thread gap or as pool pings
// that wait for the call.
//
// Run from the release preset: ./build/release/bench/app/app_update_bench

#include "bindings/Calls.h"
#include "bindings/Objects.h"
#include "model/AppModel.h"
#include "model/mail/ConversationListModel.h"
#include "model/session/EngineClient.h"
#include "platform/Clock.h"
#include "platform/Fakes.h"
#include "platform/UserDefaults.h"
#include "support/wire_examples.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <sched.h>
#include <set>
#include <string>
#include <unistd.h>

namespace {

using Json = nlohmann::json;
using namespace corvella::app;
using SteadyClock = std::chrono::steady_clock;

constexpr int kMessages = 10'000;
const QDateTime kNow(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC);

// ---- the snapshots ----

Json wireSnapshot() {
    return corvella::bench::wire_example("snapshot.json")["filled"];
}

std::string named(const char* prefix, long long number) {
    std::string out(prefix); // not prefix + ...: g++ 12 warns falsely (-Wrestrict) on that form
    out += std::to_string(number);
    return out;
}

std::string isoTime(long long seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate).toStdString();
}

// A mailbox in the engine's wire form: two accounts, threads of one to six messages over the two
// months before now, plain bodies of a few hundred characters, some unread and flagged messages.
// Every list beside the messages is empty, so the work measured is the messages'.
Json firstSnapshot() {
    Json doc = wireSnapshot();
    Json message = doc["messages"][0];
    for (const char* key : {"lookalike", "signIn", "alert", "invite", "deadline", "aiFolder"})
        message[key] = nullptr;
    const std::string body = "Olá, tudo bem? Segue a proposta revisada com os valores que combinamos na "
                             "reunião de ontem. Se puder, confirme até sexta-feira para que eu consiga "
                             "reservar a agenda da equipe. Qualquer dúvida, me avise por aqui. Abraços, Ana";
    message["body"] = body;
    message["segments"] = Json::array({{{"text", body}}});

    Json accounts = Json::array();
    for (int a = 0; a < 2; ++a) {
        Json account = doc["accounts"][0];
        account["id"] = named("acc", a);
        account["connection_state"] = "connected";
        accounts.push_back(std::move(account));
    }
    std::mt19937 random(42);
    auto pick = [&](int n) {
        return static_cast<int>(random() % static_cast<unsigned>(n));
    };
    Json messages = Json::array();
    long long at = kNow.toSecsSinceEpoch() - 60LL * 86400;
    for (int thread = 0; static_cast<int>(messages.size()) < kMessages; ++thread) {
        const int size = 1 + pick(6);
        for (int i = 0; i < size && static_cast<int>(messages.size()) < kMessages; ++i) {
            Json m = message;
            m["id"] = named("m", static_cast<long long>(messages.size()));
            m["accountId"] = named("acc", thread % 2);
            m["threadId"] = named("t", thread);
            m["subject"] = named("Proposta comercial ", thread);
            m["authorSelf"] = i % 2 == 1;
            m["sender"] = i % 2 == 1 ? "Eu" : "Ana Souza";
            m["at"] = isoTime(at += 200 + pick(300));
            m["unread"] = pick(4) == 0;
            m["flagged"] = pick(20) == 0;
            messages.push_back(std::move(m));
        }
    }
    doc["accounts"] = accounts;
    doc["selectedAccountId"] = "acc0";
    doc["account"] = accounts[0];
    doc["messages"] = std::move(messages);
    for (const char* key :
         {"outbox", "turns", "subscriptions", "archived", "failedActions", "muted", "paidBills",
          "inviteAnswers", "snoozes", "followups", "conversationTags", "ai", "coverage", "sync"})
        doc[key] = Json::array();
    doc["report"] = nullptr;
    return doc;
}

// The same mailbox with every hundredth message changed: read or unread switched, and every other
// one also starred or unstarred. No date changes, so no conversation moves.
Json secondSnapshot(Json doc) {
    for (std::size_t i = 0; i < doc["messages"].size(); i += 100) {
        Json& m = doc["messages"][i];
        m["unread"] = !m["unread"].get<bool>();
        if (i % 200 == 0)
            m["flagged"] = !m["flagged"].get<bool>();
    }
    return doc;
}

struct Snapshots {
    QByteArray firstText;
    QByteArray secondText;
    Snapshot first;
    Snapshot second;
    std::vector<Conversation> firstConversations;
    std::vector<Conversation> secondConversations;
    QSet<QString> changedIds; // conversations whose row differs between the two
    int changedMessages = 0;
};

const Snapshots& snapshots() {
    static const Snapshots built = [] {
        Snapshots s;
        const Json first = firstSnapshot();
        const Json second = secondSnapshot(first);
        s.firstText = QByteArray::fromStdString(first.dump());
        s.secondText = QByteArray::fromStdString(second.dump());
        s.first = decodeSnapshot(s.firstText).value();
        s.second = decodeSnapshot(s.secondText).value();
        s.firstConversations = makeConversations(s.first, {}, {}, kNow);
        s.secondConversations = makeConversations(s.second, {}, {}, kNow);
        QHash<QString, const Conversation*> before;
        for (const auto& c : s.firstConversations)
            before.insert(c.id, &c);
        for (const auto& c : s.secondConversations)
            if (!before.contains(c.id) || !(*before.value(c.id) == c))
                s.changedIds.insert(c.id);
        for (std::size_t i = 0; i < s.first.messages.size(); ++i)
            s.changedMessages += s.first.messages[i].unread != s.second.messages[i].unread;
        return s;
    }();
    return built;
}

// ---- the list model's signals ----

struct SignalCount {
    int inserted = 0, removed = 0, moved = 0, changed = 0, resets = 0, layouts = 0;
    QSet<QString> changedIds;

    void attach(ConversationListModel* list) {
        QObject::connect(list, &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex&, int first, int last) { inserted += last - first + 1; });
        QObject::connect(list, &QAbstractItemModel::rowsRemoved,
                         [this](const QModelIndex&, int first, int last) { removed += last - first + 1; });
        QObject::connect(list, &QAbstractItemModel::rowsMoved,
                         [this](const QModelIndex&, int first, int last, const QModelIndex&, int) {
                             moved += last - first + 1;
                         });
        QObject::connect(list, &QAbstractItemModel::dataChanged,
                         [this, list](const QModelIndex& from, const QModelIndex& to) {
                             for (int row = from.row(); row <= to.row(); ++row) {
                                 ++changed;
                                 changedIds.insert(list->rows()[size_t(row)].id);
                             }
                         });
        QObject::connect(list, &QAbstractItemModel::modelReset, [this] { ++resets; });
        QObject::connect(list, &QAbstractItemModel::layoutChanged, [this] { ++layouts; });
    }
    void reset() { *this = SignalCount{}; }

    void report(benchmark::State& state) const {
        state.counters["rowsInserted"] = inserted;
        state.counters["rowsRemoved"] = removed;
        state.counters["rowsMoved"] = moved;
        state.counters["rowsChanged"] = changed;
        state.counters["resets"] = resets + layouts;
    }
    // After the second snapshot: exactly the changed conversations, each once, and nothing else.
    bool touchesOnlyChangedRows() const {
        return inserted == 0 && removed == 0 && moved == 0 && resets == 0 && layouts == 0 &&
               changed == int(snapshots().changedIds.size()) && changedIds == snapshots().changedIds;
    }
};

// ---- one core ----

// Pins the calling thread to the core it runs on; restores its earlier set of cores on exit, so
// that threads started later (the engine's, the pool's) are not pinned.
class OneCore {
public:
    OneCore() {
        sched_getaffinity(0, sizeof(before_), &before_);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        sched_setaffinity(0, sizeof(one), &one);
    }
    ~OneCore() { sched_setaffinity(0, sizeof(before_), &before_); }

private:
    cpu_set_t before_;
};

// ---- the model ----

struct ModelHarness {
    QTemporaryDir dir;
    ManualClock clock{kNow};
    UserDefaults defaults{dir.path() + "/settings.ini"};
    FakeNotifications notifications;
    FakeBadge badge;
    FakeWorkspace workspace;
    UnavailableTextModel textModel;
    FakeWindowActivator windows;
    AppModel model{Platform{&clock, &defaults, &notifications, &badge, &workspace, &textModel, &windows}};
    SignalCount listSignals;

    ModelHarness() { listSignals.attach(model.conversationList()); }
    // The work each apply queues on the main thread (bill PDFs, reminders, classification).
    static void settle() { QCoreApplication::processEvents(); }
};

void withSnapshotCounters(benchmark::State& state) {
    state.counters["messages"] = static_cast<double>(snapshots().first.messages.size());
    state.counters["conversations"] = static_cast<double>(snapshots().firstConversations.size());
}

// Decoding the reply text into the snapshot record (in the application this runs on the pool).
void decode(benchmark::State& state) {
    const bool second = state.range(0) == 1;
    const QByteArray& text = second ? snapshots().secondText : snapshots().firstText;
    OneCore pinned;
    for (auto _ : state) {
        auto snapshot = decodeSnapshot(text);
        benchmark::DoNotOptimize(snapshot);
    }
    withSnapshotCounters(state);
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

// `apply` of the first snapshot into a model that has none: every conversation is inserted.
void applyFirst(benchmark::State& state) {
    OneCore pinned;
    SignalCount last;
    for (auto _ : state) {
        state.PauseTiming();
        auto harness = std::make_unique<ModelHarness>();
        Snapshot snapshot = snapshots().first;
        state.ResumeTiming();
        harness->model.apply(std::move(snapshot));
        state.PauseTiming();
        ModelHarness::settle();
        last = harness->listSignals;
        if (harness->model.conversationList()->rowCount() != int(snapshots().firstConversations.size()))
            state.SkipWithError("the list model does not hold every conversation");
        harness.reset();
        state.ResumeTiming();
    }
    last.report(state);
    withSnapshotCounters(state);
}

// `apply` of the second snapshot over the first: only the changed rows may be touched.
void applySecond(benchmark::State& state) {
    OneCore pinned;
    ModelHarness harness;
    harness.model.apply(snapshots().first);
    ModelHarness::settle();
    SignalCount last;
    for (auto _ : state) {
        state.PauseTiming();
        Snapshot snapshot = snapshots().second;
        harness.listSignals.reset();
        state.ResumeTiming();
        harness.model.apply(std::move(snapshot));
        state.PauseTiming();
        ModelHarness::settle();
        last = harness.listSignals;
        if (!last.touchesOnlyChangedRows())
            state.SkipWithError("the second snapshot touched rows that did not change");
        harness.model.apply(snapshots().first); // back, for the next round
        ModelHarness::settle();
        state.ResumeTiming();
    }
    last.report(state);
    withSnapshotCounters(state);
    state.counters["changedMessages"] = snapshots().changedMessages;
    state.counters["changedConversations"] = snapshots().changedIds.size();
}

// The rebuild alone (assembly and list update) on an installed snapshot: nothing changed, so the
// list model stays silent.
void rebuild(benchmark::State& state) {
    OneCore pinned;
    ModelHarness harness;
    harness.model.apply(snapshots().second);
    ModelHarness::settle();
    harness.listSignals.reset();
    for (auto _ : state) {
        harness.model.rebuildConversations();
        state.PauseTiming();
        ModelHarness::settle();
        state.ResumeTiming();
    }
    harness.listSignals.report(state);
    withSnapshotCounters(state);
}

// The list model's diff alone: an empty list to the first conversations, or the first to the
// second.
void listUpdate(benchmark::State& state) {
    const bool second = state.range(0) == 1;
    OneCore pinned;
    SignalCount last;
    for (auto _ : state) {
        state.PauseTiming();
        ConversationListModel list;
        if (second)
            list.update(snapshots().firstConversations);
        SignalCount count;
        count.attach(&list);
        state.ResumeTiming();
        list.update(second ? snapshots().secondConversations : snapshots().firstConversations);
        state.PauseTiming();
        last = count;
        if (second && !count.touchesOnlyChangedRows())
            state.SkipWithError("the update touched rows that did not change");
        state.ResumeTiming();
    }
    last.report(state);
    withSnapshotCounters(state);
}

// The whole path of one snapshot reply: decode, apply, rebuild, list update.
void decodeAndApply(benchmark::State& state) {
    const bool second = state.range(0) == 1;
    OneCore pinned;
    SignalCount last;
    for (auto _ : state) {
        state.PauseTiming();
        auto harness = std::make_unique<ModelHarness>();
        if (second) {
            harness->model.apply(snapshots().first);
            ModelHarness::settle();
            harness->listSignals.reset();
        }
        state.ResumeTiming();
        harness->model.apply(decodeSnapshot(second ? snapshots().secondText : snapshots().firstText).value());
        state.PauseTiming();
        ModelHarness::settle();
        last = harness->listSignals;
        if (second && !last.touchesOnlyChangedRows())
            state.SkipWithError("the second snapshot touched rows that did not change");
        harness.reset();
        state.ResumeTiming();
    }
    last.report(state);
    withSnapshotCounters(state);
}

// ---- the call round trip ----

class BenchHost : public corvella::ffi::AppHost {
public:
    void emit(std::string, std::string) override {}
    bool notify(std::string, std::string) override { return true; }
    bool notifyCode(std::string, std::string, std::string, std::string) override { return true; }
    bool openUrl(std::string) override { return false; }
    bool openPath(std::string) override { return false; }
    bool copyText(std::string) override { return false; }
    bool revealPath(std::string) override { return false; }
    void focus() override {}
    std::string textAvailability() override { return "unavailable"; }
    corvella::ffi::TextReply textGenerate(std::string, std::string) override {
        return {"unavailable", std::nullopt, "unavailable"};
    }
};

struct EngineHolder {
    QTemporaryDir dir;
    std::shared_ptr<corvella::ffi::Engine> engine;
};

EngineHolder& engineHolder() {
    static EngineHolder holder;
    return holder;
}

std::shared_ptr<corvella::ffi::Engine> echoEngine() {
    auto& holder = engineHolder();
    if (!holder.engine) {
        const std::string root = holder.dir.path().toStdString();
        std::filesystem::create_directories(root + "/data");
        auto started = corvella::ffi::Engine::start(root + "/data", root + "/cache", root + "/downloads",
                                                    std::make_shared<BenchHost>());
        if (started)
            holder.engine = *started;
    }
    return holder.engine;
}

int threadCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// The scheduler state of one thread of this process: 'R' running or runnable, 'S' asleep, ...
char threadState(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(in, line);
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
}

// What the pool pings report back to the main thread.
struct PoolProbe {
    std::mutex mutex;
    std::set<pid_t> threads; // the pool's threads, as seen by the pings they ran
    std::int64_t done = 0;
    std::int64_t maxWaitUs = 0;
};

// Beats every millisecond on the main thread while calls are in flight. Each beat
// - records the gap since the beat before: a main thread held by a call would show the call's
//   length here;
// - posts a ping to the background pool, which records how long it waited for a pool thread;
// - when a ping posted by an earlier beat still waits, looks at the pool's threads: one that is
//   asleep then waits for something while work waits for it. A call that held a pool thread would
//   keep one of the two asleep at every such beat (a share of 50 % or more); a short wait for a
//   lock (the pool's queue, the allocator, the event queue, on a loaded machine) shows as a few
//   per cent.
class Heartbeat {
public:
    Heartbeat() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { beat(); });
    }
    void start() {
        last_ = SteadyClock::now();
        threadsBefore_ = threadCount();
        timer_.start();
    }
    void stop() { timer_.stop(); }

    std::int64_t beats = 0;
    std::int64_t maxGapUs = 0;
    int maxThreadsAdded = 0;
    std::int64_t backlogBeats = 0;   // beats that found an earlier ping still waiting
    std::int64_t poolSamples = 0;    // pool threads looked at, at those beats
    std::int64_t blockedSamples = 0; // pool threads found asleep then
    std::shared_ptr<PoolProbe> probe = std::make_shared<PoolProbe>();

private:
    void beat() {
        const auto now = SteadyClock::now();
        ++beats;
        maxGapUs = std::max<std::int64_t>(
            maxGapUs, std::chrono::duration_cast<std::chrono::microseconds>(now - last_).count());
        last_ = now;
        maxThreadsAdded = std::max(maxThreadsAdded, threadCount() - threadsBefore_);
        std::set<pid_t> pool;
        std::int64_t done = 0;
        {
            std::lock_guard lock(probe->mutex);
            pool = probe->threads;
            done = probe->done;
        }
        if (posted_ - done > 1) {
            ++backlogBeats;
            for (pid_t tid : pool) {
                const char state = threadState(tid);
                ++poolSamples;
                blockedSamples += state == 'S' || state == 'D';
            }
        }
        ++posted_;
        corvella::ffi::postToPool([posted = now, probe = probe] {
            const auto waited =
                std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - posted).count();
            std::lock_guard lock(probe->mutex);
            probe->threads.insert(static_cast<pid_t>(::gettid()));
            probe->maxWaitUs = std::max<std::int64_t>(probe->maxWaitUs, waited);
            ++probe->done;
        });
    }

    QTimer timer_;
    SteadyClock::time_point last_;
    int threadsBefore_ = 0;
    std::int64_t posted_ = 0;
};

struct HeartbeatTotals {
    std::int64_t beats = 0, maxGapUs = 0, pings = 0, maxPingWaitUs = 0, backlogBeats = 0, samples = 0,
                 blocked = 0;
    int maxThreadsAdded = 0;

    void add(const Heartbeat& heartbeat) {
        beats += heartbeat.beats;
        maxGapUs = std::max(maxGapUs, heartbeat.maxGapUs);
        maxThreadsAdded = std::max(maxThreadsAdded, heartbeat.maxThreadsAdded);
        backlogBeats += heartbeat.backlogBeats;
        samples += heartbeat.poolSamples;
        blocked += heartbeat.blockedSamples;
        std::lock_guard lock(heartbeat.probe->mutex);
        pings += heartbeat.probe->done;
        maxPingWaitUs = std::max(maxPingWaitUs, heartbeat.probe->maxWaitUs);
    }
    void report(benchmark::State& state) const {
        const double rounds = static_cast<double>(state.iterations());
        state.counters["mainBeats"] = static_cast<double>(beats) / rounds;
        state.counters["mainMaxGapMs"] = static_cast<double>(maxGapUs) / 1e3;
        state.counters["poolPings"] = static_cast<double>(pings) / rounds;
        state.counters["poolPingMaxWaitMs"] = static_cast<double>(maxPingWaitUs) / 1e3;
        state.counters["backlogBeats"] = static_cast<double>(backlogBeats) / rounds;
        state.counters["poolAsleepSamples"] = static_cast<double>(blocked);
        state.counters["poolAsleepShare"] =
            samples ? static_cast<double>(blocked) / static_cast<double>(samples) : 0;
        state.counters["threadsAdded"] = maxThreadsAdded;
    }
};

// `inFlight` calls of 1 MB each way, issued together from the main thread; the round ends when the
// last answer reaches the main thread. The pool has two threads: with eight calls in flight, calls
// that held pool threads would leave the pings waiting, with the pool asleep, for the whole round.
void callRoundTrip(benchmark::State& state) {
    const int inFlight = static_cast<int>(state.range(0));
    auto engine = echoEngine();
    if (!engine) {
        state.SkipWithError("the engine did not start");
        return;
    }
    EngineClient client(engine);
    QObject context;
    const QJsonObject arguments{{QStringLiteral("text"), QString(1 << 20, QLatin1Char('x'))}};
    HeartbeatTotals totals;
    qsizetype answerBytes = 0;
    for (auto _ : state) {
        QEventLoop loop;
        Heartbeat heartbeat;
        int pending = inFlight;
        bool failed = false;
        heartbeat.start();
        for (int i = 0; i < inFlight; ++i)
            client.call(QStringLiteral("engine_probe_echo"), arguments, &context, [&](CallResult reply) {
                if (!reply)
                    failed = true;
                else
                    answerBytes = reply->size();
                if (--pending == 0)
                    loop.quit();
            });
        loop.exec();
        heartbeat.stop();
        if (failed)
            state.SkipWithError("the echo probe failed");
        totals.add(heartbeat);
    }
    totals.report(state);
    state.counters["answerMB"] = static_cast<double>(answerBytes) / 1e6;
}

// The same heartbeat for 20 ms with no call: what this machine's load alone gives.
void heartbeatAlone(benchmark::State& state) {
    HeartbeatTotals totals;
    for (auto _ : state) {
        QEventLoop loop;
        Heartbeat heartbeat;
        heartbeat.start();
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
        heartbeat.stop();
        totals.add(heartbeat);
    }
    totals.report(state);
}

BENCHMARK(decode)->ArgName("second")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(applyFirst)->Unit(benchmark::kMillisecond);
BENCHMARK(applySecond)->Unit(benchmark::kMillisecond);
BENCHMARK(rebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(listUpdate)->ArgName("second")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(decodeAndApply)->ArgName("second")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(callRoundTrip)->ArgName("inFlight")->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(heartbeatAlone)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The model's folders (account photos, settings) stay inside a temporary folder.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
    qunsetenv("CORVELLA_DATA_DIR");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    engineHolder().engine.reset();
    return 0;
}
