#pragma once

// The engine's shared state on a real database file, with a clock the test moves by hand, a host
// that records what it is asked, and the task commands run through the command bus.

#include "../support/command_bus.h"
#include "../support/store_fixture.h"
#include "base/clock.h"
#include "commands/dispatch.h"
#include "host/core.h"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <date/date.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace corvella::tasks::testing {

using namespace std::chrono_literals;
using nlohmann::json;

// "2026-03-02T09:00:00Z" as a time point; throws on anything else.
inline std::chrono::system_clock::time_point at(const std::string& text) {
    std::istringstream in(text);
    date::sys_time<std::chrono::milliseconds> parsed;
    in >> date::parse("%FT%TZ", parsed);
    if (in.fail())
        throw std::runtime_error("not a test instant: " + text);
    return parsed;
}

class ManualClock {
public:
    explicit ManualClock(std::chrono::system_clock::time_point start) : now_(start) {}
    std::chrono::system_clock::time_point now() const {
        std::lock_guard lock(mutex_);
        return now_;
    }
    void set(std::chrono::system_clock::time_point t) {
        std::lock_guard lock(mutex_);
        now_ = t;
    }
    void advance(std::chrono::milliseconds by) {
        std::lock_guard lock(mutex_);
        now_ += by;
    }

private:
    mutable std::mutex mutex_;
    std::chrono::system_clock::time_point now_;
};

class RecordingHost : public host::Host {
public:
    struct Notice {
        std::string title;
        std::string body;
        bool operator==(const Notice&) const = default;
    };
    struct Event {
        std::string name;
        json payload;
        bool operator==(const Event&) const = default;
    };

    void emit(std::string_view event, json payload) override {
        std::lock_guard lock(mutex);
        events.push_back({std::string(event), std::move(payload)});
    }
    bool notify(std::string_view title, std::string_view body) override {
        std::lock_guard lock(mutex);
        notices.push_back({std::string(title), std::string(body)});
        return posts;
    }
    bool notify_code(std::string_view, std::string_view, std::string_view, const host::CodeNotice&) override {
        return false;
    }
    bool open_url(std::string_view) override { return false; }
    bool open_path(const std::filesystem::path&) override { return false; }
    bool reveal_path(const std::filesystem::path&) override { return false; }
    void focus() override {}

    std::vector<Notice> take_notices() {
        std::lock_guard lock(mutex);
        return std::exchange(notices, {});
    }
    std::vector<Event> take_events() {
        std::lock_guard lock(mutex);
        return std::exchange(events, {});
    }

    std::mutex mutex;
    bool posts = true; // what notify answers
    std::vector<Notice> notices;
    std::vector<Event> events;
};

class TaskFixture : public ::testing::Test {
protected:
    TaskFixture()
        : dir_(storage::testing::make_temp_dir("corvella-tasks")),
          clock_(std::make_shared<ManualClock>(at("2026-03-02T09:00:00Z"))) {
        // The machine's zone is pinned far from every zone the tasks name, with a half-hour offset,
        // so nothing passes by reading local time.
        ::setenv("TZ", "Asia/Kolkata", 1);
        ::tzset();
        auto host = std::make_unique<RecordingHost>();
        host_ = host.get();
        core_ = std::make_shared<host::Core>(storage::LockFile(-1),
                                             storage::testing::open_store(dir_ / "corvella.sqlite3"), dir_,
                                             dir_ / "cache", dir_ / "downloads", std::move(host));
        core_->clock = [clock = clock_] {
            return clock->now();
        };
    }
    ~TaskFixture() override {
        core_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // The command's answer through the bus.
    commands::Answer call(std::string name, json args = json::object()) {
        return corvella::testing::dispatch(core_, std::move(name), std::move(args));
    }

    // The answer parsed, for checks of single fields; fails the test on an error answer.
    json list(std::string name, json args = json::object()) {
        auto answer = call(std::move(name), std::move(args));
        EXPECT_TRUE(answer) << (answer ? "" : answer.error().field);
        return answer ? json::parse(*answer) : json();
    }

    // One SQL statement on the store, for rows no command writes yet.
    void sql(const std::string& statement) {
        auto done =
            core_->storage.transaction([&](storage::Connection& db) { return db.exec(statement.c_str()); });
        ASSERT_TRUE(done) << done.error().message();
    }

    std::string scalar(const std::string& query) {
        auto value = core_->storage.transaction(
            [&](storage::Connection& db) { return db.query_row(query, storage::testing::scalar_text); });
        if (!value)
            return "error: " + value.error().message();
        return value->value_or("no row");
    }

    std::filesystem::path dir_;
    std::shared_ptr<ManualClock> clock_;
    RecordingHost* host_ = nullptr;
    std::shared_ptr<host::Core> core_;
};

// The task input most cases start from.
inline json plain_task(std::string id = "t1") {
    return {{"id", std::move(id)}, {"title", "Tarefa"}, {"notes", ""}, {"timeZone", "America/Sao_Paulo"}};
}

inline json with(json base, const json& patch) {
    for (const auto& [key, value] : patch.items())
        base[key] = value;
    return base;
}

} // namespace corvella::tasks::testing
