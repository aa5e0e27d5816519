// The engine's start on a large mailbox: the health check of the database on its own, and the
// whole way to the first snapshot ("gmail_start" answered) as the engine's start takes it: the safe
// opening (lock, health check, migrations, daily backup), the interrupted sends, the shared state,
// then "gmail_start". Each start opens a new connection and a new Storage, so nothing the previous
// start worked out in memory is reused; the file itself is in the page cache, as on a warm start.
//
// The store is that of the program's start-up benchmark (support/large_store.h); its size is the
// benchmark's argument or CORVELLA_BENCH_START_MESSAGES. CORVELLA_BENCH_START_DIR keeps the data
// folder between runs (it is made there when missing); without it the folder is made in a
// temporary place and removed at the end. One start, unmeasured, runs before the first measured
// one, so that the day's backup is made (and, on a folder of an older version, the copy before the
// update) as it is before every later start of a user's day.
//
// Counters: check_ms (BM_IntegrityCheck: the check alone), open_ms (the safe opening),
// snapshot_ms (everything after it to the answer) and snapshot_cpu_ms (that part's thread CPU).
//
//   cmake --preset release && cmake --build --preset release --target accounts_start_bench
//   build/release/bench/accounts/accounts_start_bench

#include "storage/health.h"
#include "support/engine_start.h"
#include "support/filled_store.h"
#include "support/large_store.h"
#include "support/percentiles.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

int store_messages() {
    if (const char* given = std::getenv("CORVELLA_BENCH_START_MESSAGES"))
        return std::atoi(given);
    return 165'000;
}

// One start of the engine and its first snapshot; the engine is let go at once, since the next
// start takes the folder's lock.
corvella::bench::EngineStart start_once(const fs::path& folder) {
    auto started = corvella::bench::start_engine(folder, "2025-01-01T00:00:00Z");
    started.core.reset();
    return started;
}

struct Folder {
    fs::path path;
    bool owned = false;

    explicit Folder(int messages) {
        if (const char* kept = std::getenv("CORVELLA_BENCH_START_DIR")) {
            path = kept;
        } else {
            path = fs::temp_directory_path() / ("corvella-start-" + std::to_string(::getpid()));
            owned = true;
        }
        if (!fs::exists(path / "corvella.sqlite3")) {
            fs::create_directories(path);
            // Not connected: the start measured is the engine's own, without a watcher dialling out.
            corvella::bench::FilledStore filled(
                corvella::bench::large_store_fill(messages, "disconnected").c_str());
            filled.storage.reset();
            for (const auto& entry : fs::directory_iterator(filled.dir))
                fs::rename(entry.path(), path / entry.path().filename());
        }
        (void)start_once(path);
    }
    ~Folder() {
        std::error_code ec;
        if (owned)
            fs::remove_all(path, ec);
    }
};

Folder& folder() {
    static Folder made(store_messages());
    return made;
}

void BM_IntegrityCheck(benchmark::State& state) {
    const fs::path db = folder().path / "corvella.sqlite3";
    state.counters["database_MB"] = double(fs::file_size(db)) / 1e6;
    std::vector<double> samples;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        auto health = corvella::storage::health::check(db);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        if (health.state != corvella::storage::health::FileHealth::State::healthy) {
            state.SkipWithError("the store is not healthy");
            return;
        }
        state.SetIterationTime(ms / 1e3);
        samples.push_back(ms);
    }
    state.counters["check_ms"] = corvella::bench::percentiles(std::move(samples)).p50;
}

void BM_Start(benchmark::State& state) {
    const fs::path& path = folder().path;
    std::vector<double> open, snapshot, cpu;
    for (auto _ : state) {
        corvella::bench::EngineStart timed;
        try {
            timed = start_once(path);
        } catch (const std::exception& failure) {
            state.SkipWithError(failure.what());
            return;
        }
        state.SetIterationTime((timed.open_ms + timed.snapshot_ms) / 1e3);
        open.push_back(timed.open_ms);
        snapshot.push_back(timed.snapshot_ms);
        cpu.push_back(timed.snapshot_cpu_ms);
    }
    state.counters["open_ms"] = corvella::bench::percentiles(std::move(open)).p50;
    state.counters["snapshot_ms"] = corvella::bench::percentiles(std::move(snapshot)).p50;
    state.counters["snapshot_cpu_ms"] = corvella::bench::percentiles(std::move(cpu)).p50;
}

} // namespace

BENCHMARK(BM_IntegrityCheck)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Start)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
