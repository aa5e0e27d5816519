#pragma once
// An application host that accepts every request and does nothing, for tests that start the
// scripted engine without a model's own host behind it.

#include "bindings/Callbacks.h"

#include <string>

namespace corvella::app::test {

class QuietHost : public corvella::ffi::AppHost {
public:
    void emit(std::string, std::string) override {}
    bool notify(std::string, std::string) override { return true; }
    bool notifyCode(std::string, std::string, std::string, std::string) override { return true; }
    bool openUrl(std::string) override { return true; }
    bool openPath(std::string) override { return true; }
    bool revealPath(std::string) override { return true; }
    void focus() override {}
    std::string textAvailability() override { return "unavailable"; }
    corvella::ffi::TextReply textGenerate(std::string, std::string) override { return {}; }
    bool copyText(std::string) override { return true; }
};

} // namespace corvella::app::test
