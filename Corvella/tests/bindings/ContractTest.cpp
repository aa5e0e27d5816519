// Linked against an engine built from another description: the first engine call stops the process.
// Each variant is its own executable, so each check runs in a process of its own.

#include "bindings/Objects.h"

#include <gtest/gtest.h>

#ifndef EXPECTED_MESSAGE
#error "EXPECTED_MESSAGE names the mismatch this executable's engine has"
#endif

namespace {
struct NoHost : corvella::ffi::AppHost {
    void emit(std::string, std::string) override {}
    bool notify(std::string, std::string) override { return false; }
    bool notifyCode(std::string, std::string, std::string, std::string) override { return false; }
    bool openUrl(std::string) override { return false; }
    bool openPath(std::string) override { return false; }
    bool revealPath(std::string) override { return false; }
    void focus() override {}
    std::string textAvailability() override { return "unavailable"; }
    corvella::ffi::TextReply textGenerate(std::string, std::string) override {
        return {"unavailable", {}, {}};
    }
    bool copyText(std::string) override { return false; }
};
} // namespace

TEST(Contract, TheFirstEngineCallStopsTheApplication) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH((void)corvella::ffi::Engine::start("/d", "/c", "/w", std::make_shared<NoHost>()),
                 EXPECTED_MESSAGE);
}
