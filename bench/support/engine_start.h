#pragma once

// The engine's start as a benchmark times it, to the first snapshot: the data folder's lock, the
// safe opening (health check, migrations, the daily backup), the interrupted sends, the shared
// state, then "gmail_start" answered. open_ms is the opening with its check, snapshot_ms everything
// after it to the answer, snapshot_cpu_ms that part's thread CPU.

#include "commands/dispatch.h"
#include "host/core.h"
#include "storage/lock.h"
#include "storage/storage.h"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace corvella::bench {

inline double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The answer to one command, as the application's call would have it.
inline std::string ask(const std::shared_ptr<host::Core>& core, const char* command, nlohmann::json args) {
    asio::io_context io;
    auto answer = asio::co_spawn(io, commands::dispatch(core, command, std::move(args)), asio::use_future);
    io.run();
    auto text = answer.get();
    if (!text)
        throw std::runtime_error(std::string(command) + ": " + text.error().field);
    return std::move(*text);
}

struct EngineStart {
    std::shared_ptr<host::Core> core;
    double open_ms = 0;
    double snapshot_ms = 0;
    double snapshot_cpu_ms = 0;
};

// One start on the data folder `folder`; `now` is the moment the interrupted sends are marked at.
inline EngineStart start_engine(const std::filesystem::path& folder, const std::string& now) {
    using Clock = std::chrono::steady_clock;
    EngineStart started;
    const auto begin = Clock::now();
    auto lock = storage::lock_data_dir(folder);
    if (!lock || !*lock)
        throw std::runtime_error("the data folder is locked");
    auto opened = storage::Storage::open_safely(folder);
    if (!opened)
        throw std::runtime_error(opened.error().message());
    const auto after_open = Clock::now();
    started.open_ms = std::chrono::duration<double, std::milli>(after_open - begin).count();
    const double cpu_before = thread_cpu_ms();
    if (!opened->storage.interrupt_pending_sends(now))
        throw std::runtime_error("interrupt_pending_sends");
    started.core = std::make_shared<host::Core>(std::move(**lock), std::move(opened->storage), folder, folder,
                                                folder, nullptr);
    (void)ask(started.core, "gmail_start", nlohmann::json::object());
    started.snapshot_ms = std::chrono::duration<double, std::milli>(Clock::now() - after_open).count();
    started.snapshot_cpu_ms = thread_cpu_ms() - cpu_before;
    return started;
}

} // namespace corvella::bench
