// The status snapshot where a user meets it: the first one after a start, in a fresh process, and
// the ones that follow the engine's own writes (a sync batch stored, a conversation archived).
//
// The store is the benchmark mailbox (support/mail_corpus.h, real bodies) as a sync leaves it
// (support/synced_store.h), one IMAP account, built once per size under the benchmark's folder and
// kept. Then:
// - first: each sample is a new process (this program run again) that drops the store file's pages
//   from the page cache (posix_fadvise, this file only), takes the data folder's lock, opens the
//   store safely (its integrity check reads the whole file, migrations, the daily backup) and asks
//   "gmail_start": open_ms is the opening with its check, snapshot_ms everything after it to the
//   answer, the figure the goal is set on. One start, unmeasured, makes the day's backup first.
// - after writes: one process on a copy of the store; after its first snapshot it stores a pass of
//   100 new messages as the watcher's pass does (their findings read ahead, apply_mail_batch, then
//   the shown conversations read ahead; timed as its own row) and asks "gmail_status", or archives the
//   newest shown
//   conversation with "mail_archive" (whose answer is the snapshot) and asks "gmail_status" again,
//   alternately, 30 of each.
//
//   cmake --preset release && cmake --build --preset release --target accounts_snapshot_after_bench
//   taskset -c A,B build/release/bench/accounts/accounts_snapshot_after_bench [messages ...]
//
// Sizes default to 10000 and 100000; CORVELLA_BENCH_SNAPSHOT_DIR moves the kept stores,
// CORVELLA_BENCH_STARTS sets the number of first snapshots (10).

#include "base/clock.h"
#include "storage/storage.h"
#include "support/engine_start.h"
#include "support/percentiles.h"
#include "support/synced_store.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fmt/core.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
namespace corpus = corvella::bench::corpus;

constexpr int kWriteRounds = 30;

double ms_since(Clock::time_point begin) {
    return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

fs::path stores_dir() {
    if (const char* given = std::getenv("CORVELLA_BENCH_SNAPSHOT_DIR"))
        return given;
    return fs::path(CORVELLA_BENCH_SNAPSHOT_STORES);
}

// The kept data folder of `messages` messages, made when missing.
fs::path prepared(int messages) {
    const fs::path folder = stores_dir() / fmt::format("real-{}", messages);
    if (fs::exists(folder / "done"))
        return folder;
    fmt::print("storing {} messages as a sync does under {} ...\n", messages, folder.string());
    std::fflush(stdout);
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
        auto connection = corvella::storage::open_connection((folder / "corvella.sqlite3").string(),
                                                             corvella::storage::kReadWriteFlags);
        if (!connection)
            throw std::runtime_error(connection.error().message());
        auto storage = corvella::storage::Storage::from_connection(std::move(*connection));
        if (!storage)
            throw std::runtime_error(storage.error().message());
        // Not connected: the starts measured are the engine's own, without a watcher dialling out.
        corvella::bench::add_corpus_account(*storage, "disconnected");
        corvella::bench::load_as_synced(*storage, messages, corpus::Shape::real);
        corvella::bench::finish_as_engine(*storage, 64);
    }
    std::FILE* done = std::fopen((folder / "done").c_str(), "w");
    if (done)
        std::fclose(done);
    return folder;
}

using corvella::bench::ask;

// The engine's start as it takes it, to the first snapshot.
corvella::bench::EngineStart start(const fs::path& folder) {
    return corvella::bench::start_engine(folder, corvella::clock::now());
}

void drop_cached_pages(const fs::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// The child's part of a first snapshot: one line of figures on standard output.
int first_snapshot_child(const fs::path& folder) {
    drop_cached_pages(folder / "corvella.sqlite3");
    auto started = start(folder);
    std::printf("%.3f %.3f %.3f\n", started.open_ms, started.snapshot_ms, started.snapshot_cpu_ms);
    return 0;
}

struct FirstFigures {
    std::vector<double> open, snapshot, cpu;
};

FirstFigures first_snapshots(const char* self, const fs::path& folder, int starts) {
    FirstFigures figures;
    for (int i = 0; i <= starts; ++i) {
        int pipe_ends[2];
        if (::pipe(pipe_ends) != 0)
            throw std::runtime_error("pipe");
        pid_t child = ::fork();
        if (child == 0) {
            ::dup2(pipe_ends[1], 1);
            ::close(pipe_ends[0]);
            ::close(pipe_ends[1]);
            ::execl(self, self, "--first", folder.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipe_ends[1]);
        std::string out;
        char buffer[256];
        for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
            out.append(buffer, static_cast<std::size_t>(n));
        ::close(pipe_ends[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        double open = 0, snapshot = 0, cpu = 0;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
            std::sscanf(out.c_str(), "%lf %lf %lf", &open, &snapshot, &cpu) != 3)
            throw std::runtime_error("a start failed: " + out);
        if (i == 0)
            continue; // the day's backup is made by the first start of a day
        figures.open.push_back(open);
        figures.snapshot.push_back(snapshot);
        figures.cpu.push_back(cpu);
    }
    return figures;
}

struct WriteFigures {
    // The pass's own part: its findings read ahead, its batch stored, the shown conversations read.
    std::vector<double> pass_store;
    std::vector<double> after_batch, archive, after_archive;
};

WriteFigures after_writes(const fs::path& kept, int messages) {
    const fs::path folder = fs::temp_directory_path() / fmt::format("corvella-snapshot-{}", ::getpid());
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file(kept / "corvella.sqlite3", folder / "corvella.sqlite3");
    WriteFigures figures;
    {
        // The new mail of the sync batches: the corpus messages after the stored ones.
        std::vector<std::pair<std::vector<corvella::domain::MailRecord>, std::uint32_t>> batches;
        std::vector<corvella::domain::MailRecord> records;
        corpus::for_each_message(
            messages + kWriteRounds * 100,
            [&](const corpus::Message& message) {
                if (message.number < messages)
                    return;
                records.push_back(corvella::bench::synced_record(message));
                if (records.size() == 100) {
                    batches.emplace_back(std::move(records), batches.size());
                    batches.back().second = batches.back().first.back().remote_uid;
                    records.clear();
                }
            },
            corpus::Shape::real);
        auto started = start(folder);
        auto& core = started.core;
        std::set<std::string> archived;
        for (int round = 0; round < kWriteRounds; ++round) {
            auto begin = Clock::now();
            corvella::bench::store_new_mail_pass(core->storage,
                                                 batches[static_cast<std::size_t>(round)].first,
                                                 batches[static_cast<std::size_t>(round)].second);
            figures.pass_store.push_back(ms_since(begin));
            begin = Clock::now();
            (void)ask(core, "gmail_status", nlohmann::json::object());
            figures.after_batch.push_back(ms_since(begin));

            // The newest shown conversation, as the list's first row.
            auto status = nlohmann::json::parse(ask(core, "gmail_status", nlohmann::json::object()));
            std::string thread;
            std::string newest;
            for (const auto& message : status["messages"]) {
                if (archived.contains(message.value("threadId", "")))
                    continue;
                const std::string at = message.value("at", "");
                if (at > newest) {
                    newest = at;
                    thread = message.value("threadId", "");
                }
            }
            archived.insert(thread);
            begin = Clock::now();
            (void)ask(core, "mail_archive",
                      {{"accountId", corvella::bench::kSyncedAccount}, {"threadId", thread}});
            figures.archive.push_back(ms_since(begin));
            begin = Clock::now();
            (void)ask(core, "gmail_status", nlohmann::json::object());
            figures.after_archive.push_back(ms_since(begin));
        }
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    return figures;
}

void print_row(const char* what, int messages, const std::vector<double>& samples) {
    auto p = corvella::bench::percentiles(samples);
    fmt::print("| {} | {} | {} | {:.1f} | {:.1f} |\n", what, messages, samples.size(), p.p50, p.p95);
}

} // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 3 && std::string(argv[1]) == "--first")
            return first_snapshot_child(argv[2]);
        std::vector<int> sizes;
        for (int i = 1; i < argc; ++i)
            sizes.push_back(std::atoi(argv[i]));
        if (sizes.empty())
            sizes = {10'000, 100'000};
        const char* starts_given = std::getenv("CORVELLA_BENCH_STARTS");
        const int starts = starts_given ? std::atoi(starts_given) : 10;
        double load[3] = {};
        for (int messages : sizes) {
            const fs::path folder = prepared(messages);
            if (::getloadavg(load, 3) < 0)
                load[0] = -1;
            fmt::print("\n{} messages, store {:.0f} MB, load average {:.2f}; times in ms\n\n", messages,
                       double(fs::file_size(folder / "corvella.sqlite3")) / 1e6, load[0]);
            fmt::print("| what | messages | samples | p50 | p95 |\n|---|---:|---:|---:|---:|\n");
            FirstFigures first = first_snapshots("/proc/self/exe", folder, starts);
            print_row("opening with its check (new process, file pages dropped)", messages, first.open);
            print_row("first snapshot after the opening", messages, first.snapshot);
            print_row("first snapshot, its thread's CPU", messages, first.cpu);
            WriteFigures writes = after_writes(folder, messages);
            print_row("the pass: findings read ahead, the batch of 100 stored, the shown read ahead",
                      messages, writes.pass_store);
            print_row("gmail_status after a sync batch of 100", messages, writes.after_batch);
            print_row("mail_archive (its answer is the snapshot)", messages, writes.archive);
            print_row("gmail_status after mail_archive", messages, writes.after_archive);
            std::fflush(stdout);
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    return 0;
}
