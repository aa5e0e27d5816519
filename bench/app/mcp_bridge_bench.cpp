// The local MCP bridge: its idle cost (the process's CPU time over 60 s with the bridge listening
// and no client), and the round trip of one request line through the socket to a reader and back,
// as corvella-mcp's own client library makes it.
#include "bridge/request.h"
#include "bridge/server.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>

namespace {

struct Echo : corvella_mcp::bridge::Reader {
    std::string read(std::string) override {
        return R"({"content":[{"text":"{}","type":"text"}],"isError":false})";
    }
};

std::string folder() {
    char pattern[] = "/tmp/corvella-bridge-bench-XXXXXX";
    return std::string(::mkdtemp(pattern)) + "/mcp";
}

double cpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void BM_IdleBridgeCpuShare(benchmark::State& state) {
    auto server = corvella_mcp::bridge::Server::start(folder(), std::make_shared<Echo>());
    if (!server)
        state.SkipWithError("the bridge did not start");
    for (auto _ : state) {
        const double before = cpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(60));
        state.counters["core_percent"] = (cpuSeconds() - before) / 60.0 * 100.0;
    }
}
BENCHMARK(BM_IdleBridgeCpuShare)->Iterations(1)->Unit(benchmark::kSecond);

void BM_RoundTrip(benchmark::State& state) {
    auto server = corvella_mcp::bridge::Server::start(folder(), std::make_shared<Echo>());
    if (!server)
        state.SkipWithError("the bridge did not start");
    const nlohmann::json request = {{"name", "corvella_accounts"}, {"arguments", nlohmann::json::object()}};
    for (auto _ : state)
        benchmark::DoNotOptimize(corvella_mcp::bridge::request(server->socket_path(), request));
}
BENCHMARK(BM_RoundTrip)->Iterations(1000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
