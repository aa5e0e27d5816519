// Cost of one "mail_move" (queued, with the snapshot its answer carries) as the store grows: two
// IMAP accounts, each with half the messages in its inbox, the worker's wait set far beyond the run so
// nothing reaches a server. Two shapes of store, each at 600 and 10,000 messages:
// - "beyond shown" (shape 0, the main case): conversations of three messages at every size, so a
//   store of 10,000 holds 1,667 conversations an account of which the snapshot shows the newest 100,
//   as in a real mailbox; what a move costs beyond the snapshot must not grow with the store here.
// - "everything shown" (shape 1): 100 conversations an account at every size (three messages each at
//   600, fifty at 10,000), so every message of the store is in the snapshot, bodies included: the
//   answer itself grows with the store, and so does building it.
// Bodies (the argument "bodies"): 1, mail as users have it (bench/support/mail_corpus.h: about
// 1.2 KB over a vocabulary whose words share prefixes); 0, the earlier rounds' one line of about 70
// bytes, so that figures can be compared with theirs.
// Each account's 100 shown conversations are the ones archived. BM_Move archives one conversation an
// iteration, each a different one, and takes it back with "mail_undo" outside the timing; BM_Undo
// times that undo instead; BM_Batch archives all 200 conversations one after another, each move
// started when the one before answered, then takes them back the same way, and reports both halves.
// BM_Status is the snapshot every answer carries, alone, and BM_ShownMail its first step, the shown
// mail read from the store.
//
//   cmake --preset release && cmake --build --preset release --target organize_move_bench
//   build/release/bench/organize/organize_move_bench

#include "accounts/snapshot.h"
#include "commands/dispatch.h"
#include "host/core.h"
#include "organize/queue.h"
#include "storage/lock.h"
#include "storage/storage.h"
#include "support/mail_corpus.h"
#include "support/percentile_counters.h"

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <fmt/core.h>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using corvella::storage::Storage;

// How the messages of an account fall into conversations.
enum Shape : int {
    kBeyondShown = 0,     // three a conversation: the store holds more conversations than are shown
    kEverythingShown = 1, // as many conversations as are shown: every message is in the snapshot
};

struct Engine {
    fs::path dir;
    std::shared_ptr<corvella::host::Core> core;
    Shape shape = kBeyondShown;
    int per_account = 0;   // messages
    int conversations = 0; // an account's
    int next = 0;          // the next conversation BM_Move archives
    int next_undone = 0;   // the next conversation BM_Undo archives
    ~Engine() {
        core.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(what);
}

constexpr int kShown = 100;         // conversations an account's snapshot shows
constexpr int kPerConversation = 3; // messages, in the "beyond shown" shape

std::string account_of(int a) { return fmt::format("acc{}", a + 1); }

std::unique_ptr<Engine> filled_engine(int messages, Shape shape, bool real_bodies) {
    auto engine = std::make_unique<Engine>();
    std::string pattern = (fs::temp_directory_path() / "corvella-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    engine->dir = pattern;
    auto connection = corvella::storage::open_connection((engine->dir / "corvella.sqlite3").string(),
                                                         corvella::storage::kReadWriteFlags);
    check(connection.has_value(), "open");
    auto storage = Storage::from_connection(std::move(*connection));
    check(storage.has_value(), "migrate");
    engine->core = std::make_shared<corvella::host::Core>(
        corvella::storage::LockFile(-1), std::move(*storage), engine->dir, engine->dir, engine->dir, nullptr);
    Storage& store = engine->core->storage;
    engine->shape = shape;
    engine->per_account = messages / 2;
    engine->conversations =
        shape == kEverythingShown ? kShown : (engine->per_account + kPerConversation - 1) / kPerConversation;
    const std::string now = "2025-03-01T08:00:00Z";
    std::vector<std::string> bodies;
    if (real_bodies)
        corvella::bench::corpus::for_each_message(
            engine->per_account,
            [&](const corvella::bench::corpus::Message& m) { bodies.push_back(m.body); });
    for (int a = 0; a < 2; ++a) {
        const std::string account = account_of(a);
        const std::string address = fmt::format("ana{}@exemplo.com.br", a + 1);
        check(store.upsert_account({account, "email", "imap", address, "Ana", address, "blue", "reconnect"})
                  .has_value(),
              "account");
        check(store.begin_mail_scope(account, "INBOX", "1", now).has_value(), "scope");
        std::vector<corvella::domain::MailRecord> records;
        for (int i = 0; i < engine->per_account; ++i) {
            corvella::domain::MailRecord r;
            r.id = fmt::format("m{}", i);
            // Message i of the account belongs to conversation `thread`; the dates below grow with i,
            // so the highest-numbered conversations are the newest, the ones shown.
            const int thread = shape == kEverythingShown ? i % kShown : i / kPerConversation;
            r.thread_id = fmt::format("t{}", thread);
            r.remote_uid = static_cast<std::uint32_t>(i + 1);
            r.sent_at = fmt::format("2025-02-{:02}T{:02}:{:02}:00Z", 1 + i / 240 % 28, i / 10 % 24, i % 10);
            r.subject = fmt::format("Pedido {}", thread);
            r.sender_name = "Bruno Lima";
            r.sender_address = "bruno@cliente.example";
            r.to = {{"Ana", address}};
            r.body = real_bodies
                         ? bodies[static_cast<std::size_t>(i)]
                         : fmt::format("Mensagem {} do pedido {}: segue a proposta de março com os valores.",
                                       i, thread);
            r.segments = "[]";
            records.push_back(std::move(r));
        }
        check(store.apply_mail_batch(account, "INBOX", "1", records,
                                     static_cast<std::uint32_t>(engine->per_account), now)
                  .has_value(),
              "mail");
    }
    return engine;
}

Engine& engine(const benchmark::State& state) {
    const int messages = static_cast<int>(state.range(0));
    const auto shape = static_cast<Shape>(state.range(1));
    const bool real_bodies = state.range(2) != 0;
    static std::map<std::tuple<int, Shape, bool>, std::unique_ptr<Engine>> engines;
    auto& slot = engines[{messages, shape, real_bodies}];
    if (!slot) {
        // Nothing goes out while the benchmark runs: every move stays queued in its undo window.
        auto timing = corvella::organize::queue::timing();
        timing.move_delay_seconds = 24 * 3600;
        corvella::organize::queue::set_timing(timing);
        slot = filled_engine(messages, shape, real_bodies);
    }
    return *slot;
}

// One command answered: its time in milliseconds and its answer's "action", if any.
struct Answered {
    bool ok = false;
    double ms = 0;
    std::string action;
    std::size_t bytes = 0;
};

// With `timed`, reading the action out of a move's answer (a parse of the whole snapshot) is left
// out of the benchmark's processor time, which then counts the engine's work alone.
Answered dispatch(Engine& e, const char* name, nlohmann::json arguments, benchmark::State* timed = nullptr) {
    auto begin = std::chrono::steady_clock::now();
    asio::io_context io;
    auto answer = asio::co_spawn(io, corvella::commands::dispatch(e.core, name, std::move(arguments)),
                                 asio::use_future);
    io.run();
    auto text = answer.get();
    Answered out;
    out.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    if (!text)
        return out;
    out.ok = true;
    out.bytes = text->size();
    if (std::string_view(name) == "mail_move") {
        if (timed)
            timed->PauseTiming();
        {
            // Freed inside the pause too: a whole snapshot's tree takes a while to take apart.
            auto reply = nlohmann::json::parse(*text, nullptr, false);
            if (reply.is_object() && reply["action"].is_string())
                out.action = reply["action"].get<std::string>();
        }
        if (timed)
            timed->ResumeTiming();
    }
    return out;
}

// Conversation n of the 200 shown: its account, thread and newest message.
nlohmann::json archive_of(const Engine& e, int n) {
    const int shown = n % kShown;
    int thread = 0, newest = 0;
    if (e.shape == kEverythingShown) {
        thread = shown;
        newest = (e.per_account - 1 - thread) / kShown * kShown + thread;
    } else {
        thread = e.conversations - 1 - shown;
        newest = std::min(e.per_account - 1, thread * kPerConversation + kPerConversation - 1);
    }
    return {{"accountId", account_of(n / kShown)},
            {"threadId", fmt::format("t{}", thread)},
            {"source", "inbox"},
            {"target", "archive"},
            {"anchor", fmt::format("m{}", newest)},
            {"subject", fmt::format("Pedido {}", thread)}};
}

void BM_Move(benchmark::State& state) {
    Engine& e = engine(state);
    std::vector<double> samples;
    std::size_t bytes = 0;
    std::vector<std::int64_t> made, decoded; // by move
    for (auto _ : state) {
        const std::int64_t made_before = corvella::accounts::snapshot::message_views_made(*e.core);
        const std::int64_t decoded_before = e.core->storage.shown_conversations_decoded();
        auto moved = dispatch(e, "mail_move", archive_of(e, e.next++ % (2 * kShown)), &state);
        made.push_back(corvella::accounts::snapshot::message_views_made(*e.core) - made_before);
        decoded.push_back(e.core->storage.shown_conversations_decoded() - decoded_before);
        bytes = moved.bytes;
        if (!moved.ok || moved.action.empty()) {
            state.SkipWithError("mail_move");
            return;
        }
        state.SetIterationTime(moved.ms / 1000.0);
        samples.push_back(moved.ms);
        state.PauseTiming();
        auto undone = dispatch(e, "mail_undo", {{"actionId", moved.action}});
        state.ResumeTiming();
        if (!undone.ok) {
            state.SkipWithError("mail_undo");
            return;
        }
    }
    corvella::bench::report_percentiles(state, std::move(samples));
    // The answer grows with the messages of the shown conversations, whatever the move.
    state.counters["answer_kb"] = static_cast<double>(bytes) / 1024.0;
    // What a move's snapshot made again, the median of the moves (the first of a run makes them
    // all): message views, and conversations decoded from their rows.
    auto median = [](std::vector<std::int64_t> counts) {
        std::ranges::nth_element(counts, counts.begin() + static_cast<std::ptrdiff_t>(counts.size() / 2));
        return static_cast<double>(counts[counts.size() / 2]);
    };
    if (!made.empty()) {
        state.counters["views_made"] = median(std::move(made));
        state.counters["decoded"] = median(std::move(decoded));
    }
}

// The undo of one move, the move itself outside the timing.
void BM_Undo(benchmark::State& state) {
    Engine& e = engine(state);
    std::vector<double> samples;
    for (auto _ : state) {
        state.PauseTiming();
        auto moved = dispatch(e, "mail_move", archive_of(e, e.next_undone++ % (2 * kShown)));
        state.ResumeTiming();
        if (!moved.ok || moved.action.empty()) {
            state.SkipWithError("mail_move");
            return;
        }
        auto undone = dispatch(e, "mail_undo", {{"actionId", moved.action}});
        if (!undone.ok) {
            state.SkipWithError("mail_undo");
            return;
        }
        state.SetIterationTime(undone.ms / 1000.0);
        samples.push_back(undone.ms);
    }
    corvella::bench::report_percentiles(state, std::move(samples));
}

void BM_Batch(benchmark::State& state) {
    Engine& e = engine(state);
    double archive_ms = 0, undo_ms = 0;
    for (auto _ : state) {
        archive_ms = undo_ms = 0;
        std::vector<std::string> actions;
        for (int n = 0; n < 2 * kShown; ++n) {
            auto moved = dispatch(e, "mail_move", archive_of(e, n), &state);
            if (!moved.ok || moved.action.empty()) {
                state.SkipWithError("mail_move");
                return;
            }
            archive_ms += moved.ms;
            actions.push_back(moved.action);
        }
        for (const auto& action : actions) {
            auto undone = dispatch(e, "mail_undo", {{"actionId", action}});
            if (!undone.ok) {
                state.SkipWithError("mail_undo");
                return;
            }
            undo_ms += undone.ms;
        }
        state.SetIterationTime((archive_ms + undo_ms) / 1000.0);
    }
    state.counters["archive_s"] = archive_ms / 1000.0;
    state.counters["undo_s"] = undo_ms / 1000.0;
}

// The snapshot alone, as every move's answer carries it: what is left of a move without its own work.
void BM_Status(benchmark::State& state) {
    Engine& e = engine(state);
    for (auto _ : state) {
        auto status = dispatch(e, "gmail_status", nlohmann::json::object());
        if (!status.ok) {
            state.SkipWithError("gmail_status");
            return;
        }
        state.SetIterationTime(status.ms / 1000.0);
    }
}

// The shown mail read from the store alone, the first step of every snapshot.
void BM_ShownMail(benchmark::State& state) {
    Engine& e = engine(state);
    for (auto _ : state) {
        auto begin = std::chrono::steady_clock::now();
        for (int a = 0; a < 2; ++a)
            check(e.core->storage.conversation_mail(account_of(a), kShown).has_value(), "read");
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
}

void Sizes(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"messages", "everything_shown", "bodies"});
    for (int bodies : {0, 1})
        for (int shape : {kBeyondShown, kEverythingShown})
            for (int messages : {600, 10'000})
                bench->Args({messages, shape, bodies});
}

void Large(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"messages", "everything_shown", "bodies"});
    for (int bodies : {0, 1})
        for (int shape : {kBeyondShown, kEverythingShown})
            bench->Args({10'000, shape, bodies});
}

} // namespace

BENCHMARK(BM_Move)->Apply(Sizes)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Undo)->Apply(Sizes)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Status)->Apply(Sizes)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShownMail)->Apply(Sizes)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Batch)->Apply(Large)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
