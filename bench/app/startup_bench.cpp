// Start-up of the corvella program: from the moment the process is started to the main window's
// first frame, on an empty data folder and on one of about 1 GB (made once by the store filler), and
// to the end of the engine's start-up ("ready"; a start-up that ends on the failure view is reported
// under "ended").
// The program writes the two moments to the file named by CORVELLA_STARTUP_MARKS.
//
//   cmake --preset release && cmake --build --preset release --target startup_bench corvella
//   dbus-run-session -- xvfb-run -a build/release/bench/app/startup_bench
//
// Under Xvfb, Mesa's software GL (llvmpipe) draws the start-up view's busy indicator on every core
// and competes with the engine; QT_QUICK_BACKEND=software, passed through to the program, measures
// the program rather than the GL emulation.
//
// CORVELLA_BENCH_DATA_DIR keeps the 1 GB folder between runs (it is made there when missing);
// without it the folder is made in a temporary place and removed at the end.

#include "support/filled_store.h"
#include "support/large_store.h"

#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// 165k messages in 33k threads of one account: about 1 GB on disk with its search index.
constexpr int kLargeMessages = 165'000;

std::int64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

struct Run {
    std::optional<std::int64_t> frameNs;
    std::optional<std::int64_t> readyNs;
    std::optional<std::int64_t> endedNs;
    std::string error;
};

std::map<std::string, std::int64_t> readMarks(const fs::path& file) {
    std::map<std::string, std::int64_t> marks;
    std::ifstream in(file);
    std::string name;
    std::int64_t at = 0;
    while (in >> name >> at)
        marks.emplace(name, at); // the first of each
    return marks;
}

// Starts the program on `data`, waits for its first frame and the end of its start-up, ends it.
Run startOnce(const fs::path& data) {
    Run run;
    const fs::path scratch = fs::temp_directory_path() / ("corvella-marks-" + std::to_string(::getpid()));
    fs::create_directories(scratch / "config");
    const fs::path marks = scratch / "marks";
    fs::remove(marks);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (entry.rfind("CORVELLA_", 0) != 0 && entry.rfind("XDG_CONFIG_HOME=", 0) != 0)
            env.push_back(entry);
    }
    env.push_back("CORVELLA_DATA_DIR=" + data.string());
    env.push_back("CORVELLA_STARTUP_MARKS=" + marks.string());
    env.push_back("XDG_CONFIG_HOME=" + (scratch / "config").string());
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = CORVELLA_PROGRAM;
    char* argv[] = {program.data(), nullptr};

    pid_t pid = 0;
    const std::int64_t started = monotonicNs();
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
        run.error = "could not start " + program;
        return run;
    }
    const std::int64_t deadline = started + 120'000'000'000;
    while (monotonicNs() < deadline) {
        const auto found = readMarks(marks);
        if (found.count("frame"))
            run.frameNs = found.at("frame") - started;
        if (found.count("ready"))
            run.readyNs = found.at("ready") - started;
        if (found.count("ended"))
            run.endedNs = found.at("ended") - started;
        if (run.frameNs && (run.readyNs || run.endedNs))
            break;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            run.error = "the program ended during its start-up";
            pid = 0;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (pid) {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    if (run.error.empty() && !(run.frameNs && (run.readyNs || run.endedNs)))
        run.error = "no first frame or no end of the start-up within two minutes";
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return run;
}

// The 1 GB data folder: the filler's database moved into a data folder of its own, then started
// once unmeasured, so that the engine's first start of the day (its daily backup of the whole
// database) is behind it, as it is for every later start of a user's day.
struct LargeFolder {
    fs::path folder;
    bool owned = false;

    LargeFolder() {
        if (const char* kept = std::getenv("CORVELLA_BENCH_DATA_DIR")) {
            folder = kept;
        } else {
            folder = fs::temp_directory_path() / ("corvella-startup-" + std::to_string(::getpid()));
            owned = true;
        }
        if (fs::exists(folder / "corvella.sqlite3"))
            return;
        fs::create_directories(folder);
        corvella::bench::FilledStore filled(corvella::bench::large_store_fill(kLargeMessages).c_str());
        filled.storage.reset();
        for (const auto& entry : fs::directory_iterator(filled.dir))
            fs::rename(entry.path(), folder / entry.path().filename());
        if (std::getenv("DISPLAY"))
            startOnce(folder);
    }
    ~LargeFolder() {
        std::error_code ec;
        if (owned)
            fs::remove_all(folder, ec);
    }
};

LargeFolder& large() {
    static LargeFolder made;
    return made;
}

enum class Moment { frame, ready, ended };

void startUp(benchmark::State& state, bool largeFolder, Moment moment) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display: run under xvfb-run -a (and dbus-run-session)");
        return;
    }
    fs::path data;
    std::optional<fs::path> empty;
    if (largeFolder) {
        data = large().folder;
        state.counters["database_MB"] = double(fs::file_size(data / "corvella.sqlite3")) / 1e6;
    }
    for (auto _ : state) {
        if (!largeFolder) {
            empty = fs::temp_directory_path() / ("corvella-empty-" + std::to_string(::getpid()));
            fs::remove_all(*empty);
            data = *empty;
        }
        const Run run = startOnce(data);
        if (!run.error.empty()) {
            state.SkipWithError(run.error.c_str());
            break;
        }
        const std::optional<std::int64_t> ns = moment == Moment::frame   ? run.frameNs
                                               : moment == Moment::ready ? run.readyNs
                                                                         : run.endedNs;
        if (!ns) {
            state.SkipWithError(moment == Moment::ready ? "the start-up ended on the failure view"
                                                        : "the start-up reached ready");
            break;
        }
        state.SetIterationTime(double(*ns) / 1e9);
    }
    if (empty)
        fs::remove_all(*empty);
}

void BM_FirstFrame_EmptyFolder(benchmark::State& state) {
    startUp(state, false, Moment::frame);
}
void BM_FirstFrame_1GB(benchmark::State& state) {
    startUp(state, true, Moment::frame);
}
void BM_Ready_EmptyFolder(benchmark::State& state) {
    startUp(state, false, Moment::ready);
}
void BM_Ready_1GB(benchmark::State& state) {
    startUp(state, true, Moment::ready);
}
// A start-up that fails ends on the failure view: this times that end.
void BM_StartupEnded_1GB(benchmark::State& state) {
    startUp(state, true, Moment::ended);
}

BENCHMARK(BM_FirstFrame_EmptyFolder)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstFrame_1GB)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ready_EmptyFolder)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ready_1GB)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupEnded_1GB)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
