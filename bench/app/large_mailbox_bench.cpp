// The application with a large mailbox, snapshot after snapshot as a sync event asks for them, at
// 10,000 and 100,000 messages, built twice:
// - app_large_mailbox_bench on the engine itself (its test variant), the store filled through the
//   seeding probe (the engine's snapshot shows the newest conversations of each account);
// - app_large_snapshot_bench on the scripted stand-in, which answers a snapshot that holds every
//   message (about 28,000 conversations at 100,000 messages), each with 1 % of the messages changed
//   from the one before, and the same snapshot for the start.
// For each snapshot it reports
// - the round trip from the refresh to the rebuilt list (engine work, decoding, apply);
// - the main thread's longest stall while the snapshot is on its way and applied: a timer beats
//   every millisecond on the main thread and keeps the longest gap between two beats;
// - the most CPU time the main thread spent itself between two beats (on a loaded machine a gap's
//   wall time also counts the time the core was taken away), and the longest single step of apply
//   and the rebuild in the main thread's CPU time (the model names each step as it starts);
// - the resident size of the process after the snapshots.
// Run from the release preset: ./build/release/bench/app/app_large_mailbox_bench and
// ./build/release/bench/app/app_large_snapshot_bench (CORVELLA_BENCH_DETAIL=1 lists every step).

#include "model/AppModel.h"
#ifdef CORVELLA_BENCH_SCRIPTED
#include "bindings/scripted/ScriptedEngine.h"

#include <nlohmann/json.hpp>
#include <random>
#endif
#include "support/engine_model.h"
#include "support/percentiles.h"
#include "support/resident_memory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>

namespace {

using namespace corvella::app;
using corvella::bench::runUntil;
using SteadyClock = std::chrono::steady_clock;

double msBetween(SteadyClock::time_point from, SteadyClock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

#ifndef CORVELLA_BENCH_SCRIPTED
// A store of `messages` messages in `messages / 3.5` conversations (the shape of a real inbox:
// about 28,000 conversations at 100,000 messages).
struct SeededModel : corvella::bench::EngineModel {
    explicit SeededModel(int messages) {
        if (!failure.empty())
            return;
        if (!call(QStringLiteral("engine_probe_seed_mail"),
                  {{"messages", messages}, {"threads", std::max(1, messages * 2 / 7)}})) {
            failure = "seeding failed";
            return;
        }
        runUntil([&] { return model->conversationCount() > 0; });
    }
    void nextAnswer() {}
};
#else
using Json = nlohmann::json;
namespace scripted = corvella::scripted;

std::string named(const char* prefix, long long number) {
    std::string out(prefix);
    out += std::to_string(number);
    return out;
}

// Every message in the snapshot: two accounts, threads of one to six messages (3.5 on average) a
// few minutes apart, short plain bodies, a quarter unread.
Json wholeMailbox(int count) {
    std::mt19937 random(42);
    auto pick = [&](int n) {
        return static_cast<int>(random() % static_cast<unsigned>(n));
    };
    Json doc = {{"configured", true}, {"outlookConfigured", false}, {"phase", "idle"}, {"report", nullptr}};
    doc["accounts"] = Json::array();
    for (int a = 0; a < 2; ++a)
        doc["accounts"].push_back({{"id", named("acc", a)},
                                   {"provider", "imap"},
                                   {"name", named("Conta ", a)},
                                   {"address", named("eu", a) + "@exemplo.com.br"},
                                   {"color", "green"},
                                   {"connection_state", "connected"},
                                   {"server", nullptr}});
    doc["selectedAccountId"] = "acc0";
    doc["account"] = doc["accounts"][0];
    const std::string body = "Olá, tudo bem? Segue a proposta revisada com os valores que combinamos na "
                             "reunião de ontem. Qualquer dúvida, me avise por aqui. Abraços, Ana";
    Json messages = Json::array();
    long long at = 1'700'000'000;
    for (int thread = 0; static_cast<int>(messages.size()) < count; ++thread) {
        const int size = 1 + pick(6);
        for (int i = 0; i < size && static_cast<int>(messages.size()) < count; ++i) {
            at += 60 + pick(600);
            const bool own = i % 2 == 1;
            messages.push_back(
                {{"id", named("m", static_cast<long long>(messages.size()))},
                 {"accountId", named("acc", thread % 2)},
                 {"threadId", named("t", thread)},
                 {"subject", named("Proposta comercial ", thread)},
                 {"sender", own ? "Eu" : "Ana Souza"},
                 {"senderAddress", own ? "eu@exemplo.com.br" : named("ana", thread % 300) + "@cliente.com"},
                 {"authorSelf", own},
                 {"to", Json::array({{{"name", "Bruno Lima"}, {"address", "bruno@cliente.com"}}})},
                 {"cc", Json::array()},
                 {"replyTo", Json::array()},
                 {"at", QDateTime::fromSecsSinceEpoch(at, Qt::UTC).toString(Qt::ISODate).toStdString()},
                 {"body", body},
                 {"segments", Json::array({{{"text", body}}})},
                 {"truncated", false},
                 {"attachments", Json::array()},
                 {"unread", pick(4) == 0},
                 {"flagged", pick(20) == 0},
                 {"senderAuth", "pass"},
                 {"category", "primary"}});
        }
    }
    doc["messages"] = std::move(messages);
    for (const char* key :
         {"outbox", "turns", "subscriptions", "archived", "failedActions", "muted", "paidBills",
          "inviteAnswers", "snoozes", "followups", "tags", "conversationTags", "ai", "coverage", "sync"})
        doc[key] = Json::array();
    return doc;
}

// The scripted engine answers the start with the whole mailbox and each status with the mailbox of
// the round before with every hundredth message read or unread in turn.
struct ScriptedStart {
    explicit ScriptedStart(const std::string& first) {
        scripted::reset();
        scripted::always("app_set_ai_access", scripted::answer("null"));
        scripted::always("task_list", scripted::answer("[]"));
        scripted::always("mail_ai_text_status", scripted::answer(R"("unavailable")"));
        scripted::always("task_set_locale", scripted::answer("null"));
        scripted::always("gmail_nudge", scripted::answer("null"));
        scripted::always("gmail_start", scripted::answer(first));
    }
};

struct SeededModel : ScriptedStart, corvella::bench::EngineModel {
    Json mailbox;
    int round = 0;

    explicit SeededModel(int messages) : SeededModel(wholeMailbox(messages)) {}
    explicit SeededModel(Json first) : ScriptedStart(first.dump()), mailbox(std::move(first)) {}
    // The start alone: no status follows.
    explicit SeededModel(const std::string& first) : ScriptedStart(first) {}
    void nextAnswer() {
        ++round;
        auto& list = mailbox["messages"];
        for (std::size_t i = static_cast<std::size_t>(round % 100); i < list.size(); i += 100)
            list[i]["unread"] = !list[i]["unread"].get<bool>();
        scripted::script("gmail_status", scripted::answer(mailbox.dump()));
    }
};
#endif

// The main thread's own CPU time: on a loaded machine a step's wall time also counts the time the
// core was taken away.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The main thread's longest gap between two beats of a 1 ms timer, in wall time and in the main
// thread's own CPU time (the stall its work alone makes).
class Heartbeat {
public:
    Heartbeat() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { beat(); });
    }
    void start() {
        longestMs = longestCpuMs = 0;
        last_ = SteadyClock::now();
        lastCpu_ = threadCpuMs();
        timer_.start();
    }
    void stop() {
        beat();
        timer_.stop();
    }
    double longestMs = 0;
    double longestCpuMs = 0;

private:
    void beat() {
        const auto now = SteadyClock::now();
        const double cpu = threadCpuMs();
        longestMs = std::max(longestMs, msBetween(last_, now));
        longestCpuMs = std::max(longestCpuMs, cpu - lastCpu_);
        last_ = now;
        lastCpu_ = cpu;
    }
    QTimer timer_;
    SteadyClock::time_point last_;
    double lastCpu_ = 0;
};

// The steps the model names while it applies: each lasts until the next one starts, the last one
// until the rebuild's signals have gone out. Counted in the main thread's CPU time.
struct StepClock {
    std::string current;
    double since = 0;
    std::map<std::string, double> longest;

    void attach(AppModel& model) {
        model.stepObserver = [this](const QString& name) {
            close();
            current = name.toStdString();
            since = threadCpuMs();
        };
    }
    void close() {
        if (current.empty())
            return;
        auto& slot = longest[current];
        slot = std::max(slot, threadCpuMs() - since);
        current.clear();
    }
    std::pair<std::string, double> worst() const {
        std::pair<std::string, double> out{"", 0};
        for (const auto& [name, ms] : longest)
            if (ms > out.second)
                out = {name, ms};
        return out;
    }
};

// Snapshot after snapshot, each asked for as a sync event asks for it.
void SnapshotAtScale(benchmark::State& state) {
    const int messages = static_cast<int>(state.range(0));
    SeededModel m(messages);
    if (!m.failure.empty())
        return state.SkipWithError(m.failure.c_str());
    StepClock steps;
    steps.attach(*m.model);
    std::vector<double> roundTrips;
    std::vector<double> stalls;
    std::vector<double> cpuStalls;
    for (auto _ : state) {
        const int before = m.model->applyCount();
        state.PauseTiming();
        m.nextAnswer();
        state.ResumeTiming();
        Heartbeat heartbeat;
        const auto begin = SteadyClock::now();
        heartbeat.start();
        m.model->refresh();
        runUntil([&] { return m.model->applyCount() > before; });
        steps.close();
        const auto applied = SteadyClock::now();
        // What the apply queued behind itself on the main thread belongs to it too.
        QCoreApplication::processEvents();
        heartbeat.stop();
        roundTrips.push_back(msBetween(begin, applied));
        stalls.push_back(heartbeat.longestMs);
        cpuStalls.push_back(heartbeat.longestCpuMs);
    }
    const auto [step, stepMs] = steps.worst();
    state.SetLabel("longest step " + step);
    state.counters["conversations"] = m.model->conversationCount();
    state.counters["p50_ms"] = corvella::bench::percentiles(roundTrips).p50;
    state.counters["p95_ms"] = corvella::bench::percentiles(roundTrips).p95;
    state.counters["stall_p95_ms"] = corvella::bench::percentiles(stalls).p95;
    state.counters["stall_max_ms"] = *std::max_element(stalls.begin(), stalls.end());
    state.counters["stall_cpu_p95_ms"] = corvella::bench::percentiles(cpuStalls).p95;
    state.counters["step_max_ms"] = stepMs;
    state.counters["rss_mib"] = corvella::bench::status_mib("VmRSS:");
    if (std::getenv("CORVELLA_BENCH_DETAIL"))
        for (const auto& [name, ms] : steps.longest)
            std::fprintf(stderr, "  %-28s %8.2f ms\n", name.c_str(), ms);
}
BENCHMARK(SnapshotAtScale)
    ->ArgName("messages")
    ->Arg(10'000)
    ->Arg(100'000)
    ->Iterations(30)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

#ifdef CORVELLA_BENCH_SCRIPTED
// The start with the whole mailbox in its first snapshot: from `start` to `ready` and the main
// thread's longest stall meanwhile.
void StartAtScale(benchmark::State& state) {
    const std::string first = wholeMailbox(static_cast<int>(state.range(0))).dump();
    std::vector<double> toReady;
    std::vector<double> stalls;
    std::vector<double> cpuStalls;
    for (auto _ : state) {
        Heartbeat heartbeat;
        heartbeat.start();
        const auto begin = SteadyClock::now();
        SeededModel m(first);
        const auto ready = SteadyClock::now();
        QCoreApplication::processEvents();
        heartbeat.stop();
        if (!m.failure.empty())
            return state.SkipWithError(m.failure.c_str());
        toReady.push_back(msBetween(begin, ready));
        stalls.push_back(heartbeat.longestMs);
        cpuStalls.push_back(heartbeat.longestCpuMs);
        state.counters["conversations"] = m.model->conversationCount();
    }
    state.counters["ready_p50_ms"] = corvella::bench::percentiles(toReady).p50;
    state.counters["stall_max_ms"] = *std::max_element(stalls.begin(), stalls.end());
    state.counters["stall_cpu_max_ms"] = *std::max_element(cpuStalls.begin(), cpuStalls.end());
}
BENCHMARK(StartAtScale)
    ->ArgName("messages")
    ->Arg(10'000)
    ->Arg(100'000)
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
#endif

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
