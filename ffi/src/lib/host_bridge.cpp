#include "host_bridge.h"

#include "base/text/utf8.h"
#include "code_notice.h"

namespace corvella::engine {

namespace {

std::string path_text(const std::filesystem::path& path) {
    return text::to_valid_utf8(path.native());
}

} // namespace

void AppHostBridge::emit(std::string_view event, nlohmann::json payload) {
    // Texts inside the payload that are not UTF-8 are replaced rather than failing the event.
    app_->emit(std::string(event), payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

bool AppHostBridge::notify(std::string_view title, std::string_view body) {
    return app_->notify(std::string(title), std::string(body));
}

bool AppHostBridge::notify_code(std::string_view locale, std::string_view title, std::string_view body,
                                const host::CodeNotice& notice) {
    return app_->notify_code(std::string(locale), std::string(title), std::string(body),
                             write_code_notice(notice));
}

bool AppHostBridge::open_url(std::string_view address) {
    return app_->open_url(std::string(address));
}

bool AppHostBridge::open_path(const std::filesystem::path& path) {
    return app_->open_path(path_text(path));
}

bool AppHostBridge::reveal_path(const std::filesystem::path& path) {
    return app_->reveal_path(path_text(path));
}

void AppHostBridge::focus() {
    app_->focus();
}

bool AppHostBridge::copy_text(std::string_view text) {
    return app_->copy_text(std::string(text));
}

} // namespace corvella::engine
