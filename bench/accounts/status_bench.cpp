// Cost of "gmail_status" (the whole status snapshot, built and written as JSON) as the store grows,
// reported as p50 and p95. Three accounts (Gmail REST, Gmail with an app password, IMAP) share the
// messages in threads of three; each account shows its 100 newest conversations; the store also
// holds 50 outbox entries and about a thousand marks and AI facts. BM_Read times the snapshot's
// reads one by one, so a growth between 10k and 100k can be traced to the read that causes it.
// lock_max_ms is the longest a second thread waited for the storage lock during the snapshots.
//
//   cmake --preset release && cmake --build --preset release --target accounts_bench
//   build/release/bench/accounts/accounts_bench

#include "accounts/snapshot.h"
#include "base/clock.h"
#include "commands/dispatch.h"
#include "host/core.h"
#include "readers/lookalike.h"
#include "storage/lock.h"
#include "support/lock_probe.h"
#include "support/percentile_counters.h"

#include <algorithm>
#include <array>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <fmt/core.h>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using corvella::storage::Connection;
using corvella::storage::Storage;
using corvella::storage::StorageResult;

// The index into this array is the account number used everywhere below: thread t belongs to
// account t % 3, in the message rows as well as in the marks, facts and outbox entries. Changing
// the order or length here means changing those remainders too.
constexpr std::array<const char*, 3> kAccounts = {"gmail:ana@gmail.com", "gmail_password:bia@gmail.com",
                                                  "imap:eu@exemplo.com.br"};
// Paired with kAccounts by position; the accounts insert reads both arrays with the same index.
constexpr std::array<const char*, 3> kProviders = {"gmail", "gmail_password", "imap"};

// Owns one filled store and its temporary directory. If filling fails before dir is set, the empty
// path makes the removal do nothing.
struct Engine {
    fs::path dir;
    std::shared_ptr<corvella::host::Core> core;
    ~Engine() {
        // The core goes first so that the database is closed before its files are deleted.
        core.reset();
        std::error_code ec;
        // The error_code overload doesn't throw when a file can't be removed; an exception leaving
        // a destructor would end the program.
        fs::remove_all(dir, ec);
    }
};

// Turns a failed setup step into an exception that names it. No caller here catches it, so a
// half-filled store is never timed.
void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(what);
}

// Builds the store in order: directory, connection, storage, core, then mail rows in one
// transaction, and marks, facts and sends through the storage's own methods. The engine is held by
// a unique_ptr from the start, so a throw at any step still runs its destructor. It needs at least
// 900 messages, because the marks reach back 300 threads.
std::unique_ptr<Engine> filled_engine(int messages) {
    auto engine = std::make_unique<Engine>();
    // mkdtemp replaces the six X characters in place, so the string has to be writable and
    // afterwards holds the real directory name.
    std::string pattern = (fs::temp_directory_path() / "corvella-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    engine->dir = pattern;
    auto connection = corvella::storage::open_connection((engine->dir / "corvella.sqlite3").string(),
                                                         corvella::storage::kReadWriteFlags);
    check(connection.has_value(), "open");
    auto storage = Storage::from_connection(std::move(*connection));
    check(storage.has_value(), "migrate");
    // The storage is moved into the core, and from here on it is reached only through
    // core->storage. The three paths are all the temporary directory, which the destructor
    // removes.
    engine->core = std::make_shared<corvella::host::Core>(
        corvella::storage::LockFile(-1), std::move(*storage), engine->dir, engine->dir, engine->dir, nullptr);
    Storage& store = engine->core->storage;

    // A single transaction spares SQLite a commit for each of up to 100,000 messages. An error
    // returned from the lambda reaches the "fill" check below.
    auto filled = store.transaction([&](Connection& db) -> StorageResult<void> {
        for (std::size_t a = 0; a < kAccounts.size(); ++a) {
            // No columns are named, so the eight values must match the table's columns in number
            // and order; a column added to accounts breaks this insert.
            auto added = db.execute("INSERT INTO accounts VALUES (?1, 'email', ?2, ?1, 'Conta', ?1, 'mata',"
                                    " 'connected')",
                                    kAccounts[a], kProviders[a]);
            if (!added)
                return std::unexpected(added.error());
            auto scope = db.execute("INSERT INTO sync_state (account_id, scope, remote_identity, updated_at)"
                                    " VALUES (?1, 'INBOX', '7', '1700000000')",
                                    kAccounts[a]);
            if (!scope)
                return std::unexpected(scope.error());
        }
        // Prepared once and rebound for each row, so the SQL isn't parsed again for every insert.
        auto conversation = db.prepare("INSERT INTO conversations (account_id, id, external_id, kind, title,"
                                       " participants_json) VALUES (?1, ?2, ?3, 'email', 'assunto', '[]')");
        // ?3 fills both id and external_id, so the 18 columns take 12 bound values; the bind call
        // below must keep that order.
        auto message = db.prepare(
            "INSERT INTO messages (account_id, conversation_id, id, external_id, author_self, sent_at, body,"
            " to_json, cc_json, attachments_json, scope, remote_uid, subject, sender_name, sender_address,"
            " segments_json, unread, flagged)"
            " VALUES (?1, ?2, ?3, ?3, ?4, ?5, ?6, '[{\"name\":\"Ana\",\"address\":\"ana@example.com\"}]',"
            " '[]', '[]', ?7, ?8, ?9, 'Remetente', ?10, '[]', ?11, ?12)");
        if (!conversation || !message)
            return std::unexpected(conversation ? message.error() : conversation.error());
        constexpr std::uint64_t start = 1704067200; // 2024-01-01, one message every 7 minutes
        for (int i = 0; i < messages; ++i) {
            // Three messages in a row make a thread, and threads go round the accounts: message 7
            // is in thread 2, which belongs to account 2.
            const char* account = kAccounts[static_cast<std::size_t>((i / 3) % 3)];
            std::string thread = fmt::format("t{}", i / 3);
            // The first message of a thread adds its conversation, so the row exists before any
            // message names it. With 10,000 messages the last thread, t3333, holds only message
            // 9999.
            if (i % 3 == 0) {
                conversation->reset();
                conversation->bind(account, "thread:" + thread, thread);
                if (auto r = conversation->run(); !r)
                    return std::unexpected(r.error());
            }
            // A statement that has already run must be reset before it takes new values.
            message->reset();
            // Dates rise with i, so a higher number is a newer message: m9999 falls on 18 February
            // 2024. The remainders mix the flags. Message 8, for example, is the user's own (8 % 3
            // is 2), has scope CONTEXT (8 % 4 is 0), UID 9, and is neither unread nor flagged.
            message->bind(account, "thread:" + thread, fmt::format("m{}", i), i % 3 == 2 ? 1 : 0,
                          corvella::clock::iso_text(start + 420 * static_cast<std::uint64_t>(i)),
                          "Segue a proposta de março com os valores revisados. Abraço.",
                          i % 4 == 0 ? "CONTEXT" : "INBOX", i + 1, fmt::format("Assunto {}", i % 500),
                          fmt::format("pessoa{}@example.com", i % 200), i % 5 == 0 ? 1 : 0,
                          i % 50 == 0 ? 1 : 0);
            if (auto r = message->run(); !r)
                return std::unexpected(r.error());
        }
        return {};
    });
    check(filled.has_value(), "fill");

    // Marks and AI facts on the newest conversations, the ones the snapshot shows.
    const int last_thread = messages / 3 - 1;
    // One list for each account, because save_ai_facts takes a single account and its facts
    // together.
    std::vector<std::vector<corvella::storage::ai_facts::AiFactRecord>> facts(kAccounts.size());
    for (int n = 0; n < 1000; ++n) {
        // Walks back over 300 threads, 100 for each account, and then starts again. With 10,000
        // messages it begins at t3332 and ends at t3033. A negative thread number would give an
        // invalid account index, hence the minimum of 900 messages.
        const int thread = last_thread - n % 300;
        const std::size_t a = static_cast<std::size_t>(thread % 3);
        const std::string account = kAccounts[a];
        const std::string id = fmt::format("t{}", thread);
        // The thread's first message: t3332 gives m9996.
        const std::string message = fmt::format("m{}", thread * 3);
        const char* now = "2025-03-10T10:00:00Z";
        // Cases 6 and 7 write no mark, only the fact below. As 300 % 8 is 4, a thread's next visit
        // lands four cases further on: one that got a turn mark then gets a paid bill, and one
        // that got a snooze gets a manual bill. The visit after that repeats the first case.
        switch (n % 8) {
        case 0:
            check(store.set_turn(account, id, corvella::storage::mail_turns::TurnMark{"mine", message})
                      .has_value(),
                  "turn");
            break;
        case 1:
            // The far date keeps the snooze pending whenever the benchmark is run, since the
            // snoozes read compares against the real clock.
            check(store.set_snooze(account, id, message, std::string_view("2099-01-01T00:00:00Z"), now)
                      .has_value(),
                  "snooze");
            break;
        case 2:
            check(store.set_archived(account, id, message).has_value(), "archive");
            break;
        case 3:
            check(store.mute_thread(account, id, true, now).has_value(), "mute");
            break;
        case 4:
            check(store.set_bill_paid(account, message, true, now).has_value(), "paid");
            break;
        case 5:
            check(store.set_manual_bill(account, message, std::string("R$ 10,00"), std::nullopt, now)
                      .has_value(),
                  "bill");
            break;
        default:
            break;
        }
        using corvella::storage::ai_facts::AiFactKind;
        // 300 is even, so each visit to a thread has the same parity and gives its message the
        // same kind of fact.
        facts[a].push_back({message, n % 2 ? AiFactKind::notice : AiFactKind::folder,
                            std::string("Financeiro"), 0.7, "pelk-latest", 10, false});
    }
    for (std::size_t a = 0; a < kAccounts.size(); ++a) {
        check(store.save_ai_facts(kAccounts[a], facts[a]).has_value(), "facts");
        check(store.save_folder_names(kAccounts[a], {"Financeiro", "Viagens"}, "2025-03-10T10:00:00Z")
                  .has_value(),
              "folders");
    }
    for (int n = 0; n < 50; ++n) {
        corvella::domain::SendOperation operation;
        operation.id = fmt::format("op{}", n);
        // Uses the same remainder as the message rows, so each operation belongs to the account
        // that owns its conversation. The IMAP account gets 17 of the 50.
        operation.account_id = kAccounts[static_cast<std::size_t>((last_thread - n) % 3)];
        operation.conversation_id = fmt::format("thread:t{}", last_thread - n);
        operation.body = "Obrigado!";
        operation.reply_mode = "reply";
        operation.to = {"ana@example.com"};
        operation.subject = "Re: proposta";
        operation.message_id = operation.id + "@exemplo.com.br";
        operation.created_at = operation.updated_at = "2099-01-01T00:00:00Z";
        check(store.enqueue_send(operation).has_value(), "send");
    }
    return engine;
}

// Fills a store on the first request for its size and keeps it until the program exits, so both
// benchmarks share it and filling is never timed. If filling throws, the slot stays null and the
// next call tries again.
Engine& engine(int messages) {
    static std::map<int, std::unique_ptr<Engine>> engines;
    auto& slot = engines[messages];
    if (!slot)
        slot = filled_engine(messages);
    return *slot;
}

void BM_GmailStatus(benchmark::State& state) {
    Engine& e = engine(static_cast<int>(state.range(0)));
    std::vector<double> samples;
    std::size_t bytes = 0;
    // Started after the store is filled: the longest the storage lock was held by the snapshots.
    corvella::bench::LockProbe probe(e.core->storage);
    for (auto _ : state) {
        auto begin = std::chrono::steady_clock::now();
        // A fresh context for each pass, because one that has run out of work stays stopped until
        // restarted.
        asio::io_context io;
        auto answer =
            asio::co_spawn(io, corvella::commands::dispatch(e.core, "gmail_status", nlohmann::json::object()),
                           asio::use_future);
        // Runs the coroutine on this thread until it finishes, so the get() below finds the result
        // ready. Calling get() first would wait forever.
        io.run();
        auto text = answer.get();
        auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        if (!text) {
            state.SkipWithError(text.error().field.c_str());
            return;
        }
        bytes = text->size();
        // The library wants seconds, while the percentile samples are in milliseconds: 0.012 here
        // is stored as 12.
        state.SetIterationTime(elapsed);
        samples.push_back(elapsed * 1000.0);
    }
    state.counters["lock_max_ms"] = probe.stop();
    corvella::bench::report_percentiles(state, std::move(samples));
    state.counters["answer_kb"] = static_cast<double>(bytes) / 1024.0;
}

// The reads of one account's section, each timed alone.
const std::vector<std::pair<const char*, std::function<bool(Storage&, const std::string&)>>>& reads() {
    static const std::vector<std::pair<const char*, std::function<bool(Storage&, const std::string&)>>> list =
        {
            {"conversation_mail",
             [](Storage& s, const std::string& a) {
                 return s.conversation_mail(a, 100).has_value();
             }},
            {"guard",
             [](Storage& s, const std::string& a) {
                 return corvella::readers::lookalike::Guard::load(s, a, "eu@exemplo.com.br").has_value();
             }},
            {"marks",
             [](Storage& s, const std::string& a) {
                 // The shown messages' ids, read once: the marks alone are timed.
                 static std::map<std::pair<const Storage*, std::string>, std::vector<std::string>> shown;
                 // The store's address is part of the key because the 10k and 100k stores are
                 // alive together and use the same account names.
                 auto& ids = shown[{&s, a}];
                 if (ids.empty())
                     for (const auto& message : s.conversation_mail(a, 100).value())
                         ids.push_back(message.id);
                 return s.mail_marks(a, ids).has_value();
             }},
            {"copied_signins",
             [](Storage& s, const std::string& a) {
                 return s.copied_signins(a).has_value();
             }},
            {"bill_records",
             [](Storage& s, const std::string& a) {
                 return s.bill_records(a).has_value();
             }},
            {"ai_facts",
             [](Storage& s, const std::string& a) {
                 return s.ai_facts(a).has_value();
             }},
            {"outbox",
             [](Storage& s, const std::string& a) {
                 return s.outbox(a, "2025-01-01T00:00:00Z").has_value();
             }},
            {"coverage",
             [](Storage& s, const std::string& a) {
                 return s.mail_coverage(a).has_value();
             }},
            {"followups",
             [](Storage& s, const std::string& a) {
                 return s.followups(a).has_value();
             }},
            {"snoozes",
             [](Storage& s, const std::string& a) {
                 return s.snoozes(a, std::chrono::system_clock::now()).has_value();
             }},
        };
    return list;
}

// Times one read on one store size. Each entry returns only a bool, so building the result and
// freeing it both fall inside the timed span.
void BM_Read(benchmark::State& state) {
    Engine& e = engine(static_cast<int>(state.range(0)));
    const auto& [name, read] = reads()[static_cast<std::size_t>(state.range(1))];
    // Only the IMAP account is read, so the figures cover one account's share, a third of the
    // messages.
    const std::string account = kAccounts[2];
    std::vector<double> samples;
    for (auto _ : state) {
        auto begin = std::chrono::steady_clock::now();
        bool ok = read(e.core->storage, account);
        auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        if (!ok) {
            state.SkipWithError(name);
            return;
        }
        state.SetIterationTime(elapsed);
        samples.push_back(elapsed * 1000.0);
    }
    corvella::bench::report_percentiles(state, std::move(samples));
    state.SetLabel(name);
}

void Sizes(benchmark::internal::Benchmark* bench) {
    for (int messages : {10'000, 100'000})
        bench->Args({messages});
}

// Two sizes times ten reads make 20 runs, with all the reads at 10,000 messages coming first.
void SizesAndReads(benchmark::internal::Benchmark* bench) {
    for (int messages : {10'000, 100'000})
        for (int read = 0; read < static_cast<int>(reads().size()); ++read)
            bench->Args({messages, read});
}

} // namespace

// UseManualTime makes the library report the times given to SetIterationTime. The fixed count
// gives the percentiles 50 samples at either size, where the library would otherwise choose a
// count from the speed.
BENCHMARK(BM_GmailStatus)->Apply(Sizes)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read)->Apply(SizesAndReads)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
