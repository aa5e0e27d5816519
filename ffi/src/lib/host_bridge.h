#pragma once
// The engine's `Host` and on-device `TextModel`, both over the application's AppHost.

#include "app_host.h"
#include "host/host.h"
#include "host/text_model.h"

#include <memory>

namespace corvella::engine {

// Forwards each `Host` call to the AppHost on the calling thread: JSON payloads as compact
// text, paths as UTF-8 text (invalid sequences replaced by U+FFFD), answers unchanged. No
// lock, no queue, no retry.
class AppHostBridge final : public host::Host {
public:
    explicit AppHostBridge(std::shared_ptr<AppHost> app) : app_(std::move(app)) {}

    void emit(std::string_view event, nlohmann::json payload) override;
    bool notify(std::string_view title, std::string_view body) override;
    bool notify_code(std::string_view locale, std::string_view title, std::string_view body,
                     const host::CodeNotice& notice) override;
    bool open_url(std::string_view address) override;
    bool open_path(const std::filesystem::path& path) override;
    bool reveal_path(const std::filesystem::path& path) override;
    void focus() override;
    bool copy_text(std::string_view text) override;

private:
    std::shared_ptr<AppHost> app_;
};

// The application's on-device model: availability and generation go to the AppHost as they
// are, and its answers come back unchanged.
class HostTextModel final : public host::TextModel {
public:
    explicit HostTextModel(std::shared_ptr<AppHost> app) : app_(std::move(app)) {}
    std::string availability() override { return app_->text_availability(); }
    host::TextReply generate(std::string instructions, std::string prompt) override {
        return app_->text_generate(std::move(instructions), std::move(prompt));
    }

private:
    std::shared_ptr<AppHost> app_;
};

} // namespace corvella::engine
