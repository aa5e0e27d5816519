// The IMAP synchronisation pass against a private Dovecot on loopback: the first pass on a
// 10,000-message INBOX; a pass with nothing new once all 10,000 are stored (the reconciliation,
// flag and completion searches); draining a backlog of 1,000, 10,000 and 100,000 new messages;
// mbsync (isync) fetching the same messages into a maildir; the two alternated on one Dovecot; and
// one raw UID FETCH of the items the pass asks for over one connection. Times are wall-clock
// seconds. The drains and mbsync are timed alike, from before the login to the last message on
// disk; the first and quiet passes and the raw fetch leave their login out.
//
// Two kinds of mail (the argument "mail"): 1, mail as users have it (bench/support/mail_corpus.h:
// bodies of about 1.2 KB over a vocabulary whose words share prefixes, threads that interleave);
// 0, the earlier rounds' 3 KB messages of 40 near-identical lines, so that figures can be compared
// with theirs. Dovecot and mbsync are this process's children: a run pinned with taskset pins them
// too, so "taskset -c 14" measures one core and "taskset -c 13,14" two. Each row gives the load
// average when it began and the processors it could use.
#include "host/runtime.h"
#include "imap/commands.h"
#include "imap/connect.h"
#include "support/mail_corpus.h"
#include "support/net_peers.h"
#include "support/store_fixture.h"
#include "sync/mailbox.h"
#include "sync/pass.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fmt/core.h>
#include <fstream>
#include <optional>
#include <sched.h>

namespace corvella::sync {
namespace {

using Clock = std::chrono::steady_clock;
const std::string password = "s3cret \"q\"";

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// CPU seconds of this process, every thread: the pass runs on the calling thread and stores on
// a thread of its own (Dovecot and mbsync are other processes), so this is the engine's own work,
// free of the machine's load.
double engine_cpu() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The one-minute load average and the processors this process may run on, as counters.
void note_machine(benchmark::State& state) {
    double load[1] = {0};
    if (getloadavg(load, 1) == 1)
        state.counters["load1"] = load[0];
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        state.counters["cores"] = CPU_COUNT(&set);
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::ranges::sort(values);
    const auto mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// The earlier rounds' message: about 3 KB of 40 near-identical lines; every fifth answers the one
// before it.
std::string lines_message(int n) {
    std::string text;
    for (int line = 0; line < 40; ++line)
        text += fmt::format("Linha {} da mensagem {}: relatório de vendas e próximos passos.\r\n", line, n);
    std::string references =
        n % 5 == 4
            ? fmt::format("In-Reply-To: <m{}@example.org>\r\nReferences: <m{}@example.org>\r\n", n - 1, n - 1)
            : "";
    return fmt::format(
        "From: Bob {} <bob{}@example.org>\r\nTo: alice@example.org\r\nSubject: Relatório {}\r\n"
        "Message-ID: <m{}@example.org>\r\n{}Date: Mon, 7 Dec 2026 10:{:02}:00 +0000\r\n"
        "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
        "Content-Transfer-Encoding: 8bit\r\n\r\n{}",
        n % 50, n % 50, n, n, references, n % 60, text);
}

// The INBOX's messages as files: mail as users have it (`real`), or the earlier rounds' lines.
std::vector<std::string> messages(int count, bool real) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(count));
    if (!real) {
        for (int i = 0; i < count; ++i)
            out.push_back(lines_message(i));
        return out;
    }
    bench::corpus::for_each_message(count, [&](const bench::corpus::Message& m) {
        std::string file;
        for (char c : bench::corpus::rfc5322(m)) {
            if (c == '\n')
                file += '\r';
            file += c;
        }
        out.push_back(std::move(file));
    });
    return out;
}

// One private Dovecot with `count` messages in INBOX, and a store beside it.
class Peer {
public:
    explicit Peer(int count, bool real = false) {
        port_ = static_cast<std::uint16_t>(
            std::stoi(testing::run_peer_script("dovecot.sh", {"start", (dir_.path() / "dovecot").string()})));
        account_.id = "acct-1";
        account_.service = "email";
        account_.provider = "outlook";
        account_.address = "alice@example.org";
        account_.name = "Alice";
        account_.connection_state = "connected";
        auto s = open();
        const auto files = messages(count, real);
        for (int start = 0; start < count; start += 500) {
            imap::Command command("APPEND");
            command.mailbox("INBOX");
            for (int i = start; i < std::min(count, start + 500); ++i)
                command.literal(files[static_cast<std::size_t>(i)]);
            if (!testing::run(io_, imap::command("append", s, std::move(command))))
                throw std::runtime_error("seeding failed");
        }
    }
    ~Peer() { testing::run_peer_script("dovecot.sh", {"stop", (dir_.path() / "dovecot").string()}); }

    imap::Session open() {
        auto login = domain::server::Login::password(
            "alice@example.org", "alice",
            domain::server::Server{"127.0.0.1", port_, "127.0.0.1", 465, domain::server::Security::tls},
            password);
        auto session = testing::run(io_, imap::connect(login, settings()));
        if (!session)
            throw std::runtime_error(session.error());
        return std::move(*session);
    }
    net::Settings settings() const {
        net::Settings s;
        s.ca_file = ca().string();
        return s;
    }
    std::filesystem::path ca() const { return dir_.path() / "dovecot" / "certs" / "ca.pem"; }

    // A fresh store holding the account; with `from_start` its INBOX cursor sits below every
    // message, so that passes drain the whole INBOX as a backlog.
    storage::Storage fresh_store(bool from_start) {
        static int n = 0;
        auto store = storage::testing::open_store(dir_.path() / fmt::format("store-{}.db", n++));
        store.upsert_account(account_).value();
        if (from_start) {
            auto s = open();
            auto state = testing::run(io_, mailbox::examine(s, "INBOX"));
            if (!state)
                throw std::runtime_error(state.error());
            const auto identity = std::to_string(state->uid_validity);
            store.begin_mail_scope(account_.id, "INBOX", identity, "1").value();
            store.apply_mail_batch(account_.id, "INBOX", identity, {}, 0, "1").value();
        }
        return store;
    }
    SyncOutcome pass(imap::Session& s, storage::Storage& store) {
        auto outcome = testing::run(io_, mailbox::sync(s, store, account_));
        if (!outcome)
            throw std::runtime_error(outcome.error());
        return *outcome;
    }
    // Passes until no backlog is left; answers how many ran.
    int drain(imap::Session& s, storage::Storage& store) {
        int passes = 0;
        while (true) {
            ++passes;
            if (!pass(s, store).backlog)
                return passes;
        }
    }

    testing::TempDir dir_;
    std::uint16_t port_ = 0;
    asio::io_context io_;
    domain::AccountRecord account_;
};

void FirstPass(benchmark::State& state) {
    Peer peer(10'000);
    for (auto _ : state) {
        auto store = peer.fresh_store(false);
        auto s = peer.open();
        const auto start = Clock::now();
        auto outcome = peer.pass(s, store);
        state.SetIterationTime(seconds_since(start));
        state.counters["fetched"] = static_cast<double>(outcome.fetched);
    }
}

// Arguments: the number of messages; the mail as for Backlog.
void QuietPass(benchmark::State& state) {
    note_machine(state);
    Peer peer(static_cast<int>(state.range(0)), state.range(1) != 0);
    auto store = peer.fresh_store(true);
    auto s = peer.open();
    const auto start = Clock::now();
    state.counters["fill_passes"] = peer.drain(s, store);
    state.counters["fill_s"] = seconds_since(start);
    state.counters["stored"] = static_cast<double>(store.mail_uids(peer.account_.id, "INBOX").value().size());
    std::vector<double> cpu;
    for (auto _ : state) {
        const auto begun = Clock::now();
        const double cpu_before = engine_cpu();
        auto outcome = peer.pass(s, store);
        state.SetIterationTime(seconds_since(begun));
        cpu.push_back(engine_cpu() - cpu_before);
        if (outcome.any())
            state.SkipWithError("a quiet pass changed something");
    }
    // What every pass of a backlog pays again for the mail already stored (the reconciliation and
    // mark searches and their comparison with the store).
    state.counters["cpu_ms"] = median(cpu) * 1000.0;
}

// One drain of the whole INBOX into a fresh store, login included.
struct Drained {
    double seconds = 0;
    double cpu = 0; // the engine's thread CPU seconds
    int passes = 0;
    std::size_t stored = 0;
};

Drained drain_all(Peer& peer) {
    auto store = peer.fresh_store(true);
    const auto start = Clock::now();
    const double cpu = engine_cpu();
    auto s = peer.open();
    Drained out;
    out.passes = peer.drain(s, store);
    out.seconds = seconds_since(start);
    out.cpu = engine_cpu() - cpu;
    out.stored = store.mail_uids(peer.account_.id, "INBOX").value().size();
    return out;
}

bool have_mbsync() {
    return std::system("command -v mbsync >/dev/null 2>&1") == 0;
}

// mbsync fetching the whole INBOX into a fresh maildir (it logs in itself); answers its wall
// seconds and the number of files it wrote, or nothing when it failed.
std::optional<std::pair<double, std::size_t>> run_mbsync(Peer& peer, bool fsync) {
    static int run = 0;
    const auto dir = peer.dir_.path();
    std::ofstream(dir / "pw") << password << "\n";
    const auto mail = dir / fmt::format("maildir-{}", run++);
    std::filesystem::create_directories(mail);
    const auto config = dir / "mbsyncrc";
    // mbsync matches the certificate by host name only (not by IP address): "localhost".
    std::ofstream(config) << fmt::format(
        "{}IMAPAccount bench\nHost localhost\nPort {}\nUser alice\nPassCmd \"cat {}\"\nSSLType IMAPS\n"
        "CertificateFile {}\nAuthMechs LOGIN\n\nIMAPStore far\nAccount bench\n\n"
        "MaildirStore near\nPath {}/\nInbox {}/INBOX\n\nChannel bench\nFar :far:\nNear :near:\n"
        "Patterns INBOX\nSync Pull\nCreate Near\nSyncState *\n",
        fsync ? "" : "FSync no\n\n", peer.port_, (dir / "pw").string(), peer.ca().string(), mail.string(),
        mail.string());
    const auto start = Clock::now();
    const int status = std::system(fmt::format("mbsync -q -c '{}' bench", config.string()).c_str());
    const double seconds = seconds_since(start);
    std::size_t files = 0;
    for (const char* part : {"cur", "new"}) {
        std::error_code error;
        for (std::filesystem::directory_iterator it(mail / "INBOX" / part, error), end; !error && it != end;
             it.increment(error))
            ++files;
    }
    std::filesystem::remove_all(mail);
    if (status != 0)
        return std::nullopt;
    return std::pair{seconds, files};
}

// Arguments: the number of new messages; the mail (1: as users have it, 0: the earlier lines).
void Backlog(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    note_machine(state);
    Peer peer(count, state.range(1) != 0);
    std::vector<double> cpu;
    for (auto _ : state) {
        const auto drained = drain_all(peer);
        state.SetIterationTime(drained.seconds);
        cpu.push_back(drained.cpu);
        state.counters["passes"] = drained.passes;
        state.counters["stored"] = static_cast<double>(drained.stored);
    }
    state.counters["cpu_ms_per_message"] = median(cpu) * 1000.0 / count;
}

// Arguments: the number of messages; 1: mbsync as configured by default (every message synced to
// disk), 0: with "FSync no"; the mail as for Backlog.
void Mbsync(benchmark::State& state) {
    if (!have_mbsync()) {
        state.SkipWithError("mbsync is not installed (Debian's isync)");
        for (auto _ : state) {
        }
        return;
    }
    note_machine(state);
    Peer peer(static_cast<int>(state.range(0)), state.range(2) != 0);
    for (auto _ : state) {
        auto ran = run_mbsync(peer, state.range(1) != 0);
        if (!ran) {
            state.SkipWithError("mbsync failed");
            break;
        }
        state.SetIterationTime(ran->first);
        state.counters["messages"] = static_cast<double>(ran->second);
    }
}

// The engine's drain and mbsync (with its fsync) one after the other on the same Dovecot, each
// iteration both, which of them goes first alternating, so that both see the same load and neither
// always finds Dovecot's caches warm; the medians and their ratio as counters (the iteration time
// is the engine's). Arguments: the number of new messages; the mail as for Backlog.
void BacklogBesideMbsync(benchmark::State& state) {
    // A third argument of 1 stores every chunk of 20 in its own transaction instead of a pass's
    // hundred in one, to weigh the commits against what they let overlap.
    const host::Limits kept = host::limits();
    if (state.range(2) != 0) {
        host::Limits each_chunk = kept;
        each_chunk.sync_batch_bytes = 1;
        host::set_limits(each_chunk);
    }
    struct Restore {
        host::Limits limits;
        ~Restore() { host::set_limits(limits); }
    } restore{kept};
    if (!have_mbsync()) {
        state.SkipWithError("mbsync is not installed (Debian's isync)");
        for (auto _ : state) {
        }
        return;
    }
    const auto count = static_cast<int>(state.range(0));
    note_machine(state);
    Peer peer(count, state.range(1) != 0);
    std::vector<double> engine;
    std::vector<double> cpu;
    std::vector<double> mbsync;
    bool engine_first = true;
    for (auto _ : state) {
        std::optional<std::pair<double, std::size_t>> ran;
        if (!engine_first)
            ran = run_mbsync(peer, true);
        const auto drained = drain_all(peer);
        if (engine_first)
            ran = run_mbsync(peer, true);
        engine_first = !engine_first;
        if (!ran || ran->second != static_cast<std::size_t>(count) ||
            drained.stored != static_cast<std::size_t>(count)) {
            state.SkipWithError("a side did not store every message");
            break;
        }
        state.SetIterationTime(drained.seconds);
        engine.push_back(drained.seconds);
        cpu.push_back(drained.cpu);
        mbsync.push_back(ran->first);
    }
    state.counters["engine_s"] = median(engine);
    state.counters["mbsync_s"] = median(mbsync);
    state.counters["engine_per_mbsync"] = median(mbsync) > 0 ? median(engine) / median(mbsync) : 0;
    state.counters["cpu_ms_per_message"] = median(cpu) * 1000.0 / count;
}

// The pass's own FETCH items for the same 1,000 messages, in one command, answers only read.
void RawFetch(benchmark::State& state) {
    Peer peer(1'000);
    for (auto _ : state) {
        auto s = peer.open();
        if (!testing::run(peer.io_, imap::examine("examine", s, "INBOX")))
            state.SkipWithError("EXAMINE failed");
        std::size_t answers = 0;
        std::size_t bytes = 0;
        const std::vector<std::string> items = {"UID", "INTERNALDATE", "RFC822.SIZE", "BODYSTRUCTURE",
                                                "BODY.PEEK[]<0.262144>"};
        imap::Command command("UID FETCH");
        command.range(1, 1000).fetch_items(items);
        const auto start = Clock::now();
        auto done = testing::run(peer.io_, s.run_ok(std::move(command), [&](imap::response::Response& r) {
            if (auto* f = std::get_if<imap::response::Fetch>(&r)) {
                ++answers;
                for (const auto& section : f->sections)
                    bytes += section.data ? section.data->size() : 0;
            }
            return true;
        }));
        state.SetIterationTime(seconds_since(start));
        if (!done)
            state.SkipWithError("UID FETCH failed");
        state.counters["messages"] = static_cast<double>(answers);
        state.counters["MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    }
}

BENCHMARK(FirstPass)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(QuietPass)
    ->ArgNames({"messages", "mail"})
    ->Args({10'000, 0})
    ->Args({10'000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
// 1,000 and 10,000 new messages of either mail.
void Backlogs(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"messages", "mail"});
    for (int mail : {0, 1})
        for (int messages : {1'000, 10'000})
            bench->Args({messages, mail});
    bench->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(Backlog)->Apply(Backlogs)->Iterations(3);
// A drain of 100,000 (about 18 minutes, once, on two cores): the CPU a message costs as the store
// grows.
BENCHMARK(Backlog)
    ->ArgNames({"messages", "mail"})
    ->Args({100'000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(Mbsync)
    ->ArgNames({"messages", "fsync", "mail"})
    ->Args({1'000, 1, 0})
    ->Args({1'000, 0, 0})
    ->Args({10'000, 1, 0})
    ->Args({10'000, 0, 0})
    ->Args({10'000, 1, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BacklogBesideMbsync)
    ->Apply([](benchmark::internal::Benchmark* bench) {
        bench->ArgNames({"messages", "mail", "each_chunk"});
        for (int mail : {0, 1})
            for (int messages : {1'000, 10'000})
                bench->Args({messages, mail, 0});
        bench->Args({10'000, 1, 1});
        bench->UseManualTime()->Unit(benchmark::kMillisecond);
    })
    ->Iterations(2);
BENCHMARK(RawFetch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace corvella::sync

BENCHMARK_MAIN();
