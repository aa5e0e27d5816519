// A call outlives the application's hold on the engine: the engine wrapper may be dropped (the model
// going away, the application quitting) while calls still wait for a pool thread to start them.

#include "bindings/Calls.h"
#include "bindings/Objects.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace corvella::ffi;
namespace fs = std::filesystem;

namespace {

struct QuietHost : AppHost {
    void emit(std::string, std::string) override {}
    bool notify(std::string, std::string) override { return true; }
    bool notifyCode(std::string, std::string, std::string, std::string) override { return true; }
    bool openUrl(std::string) override { return false; }
    bool openPath(std::string) override { return false; }
    bool revealPath(std::string) override { return false; }
    void focus() override {}
    std::string textAvailability() override { return "unavailable"; }
    TextReply textGenerate(std::string, std::string) override {
        return {"unavailable", std::nullopt, "unavailable"};
    }
    bool copyText(std::string) override { return false; }
};

} // namespace

TEST(EngineLifetime, ACallStartedAfterTheLastWrapperIsGoneStillReachesTheEngine) {
    const fs::path root = fs::temp_directory_path() / ("corvella-ffi-lifetime-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "data");
    auto started = Engine::start((root / "data").string(), (root / "cache").string(),
                                 (root / "downloads").string(), std::make_shared<QuietHost>());
    ASSERT_TRUE(started) << shortForm(started.error());

    // Both pool threads parked, so the call waits in the queue until the wrapper is gone.
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    std::atomic<int> parked{0};
    for (int i = 0; i < 2; ++i)
        postToPool([open, &parked] {
            ++parked;
            open.wait();
        });
    while (parked < 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    std::promise<Engine::Reply> answered;
    (*started)->call("engine_probe_echo", R"({"n":1})",
                     [&](Engine::Reply r) { answered.set_value(std::move(r)); });
    started->reset();
    gate.set_value();

    auto reply = answered.get_future().get();
    ASSERT_TRUE(reply) << shortForm(reply.error());
    EXPECT_EQ(*reply, R"({"n":1})");
    std::error_code ignored;
    fs::remove_all(root, ignored);
}
