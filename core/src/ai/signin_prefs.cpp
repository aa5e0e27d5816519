#include "ai/signin_prefs.h"

#include "base/clock.h"
#include "host/core.h"

namespace corvella::ai::signin {

namespace {

SignInPrefs read_prefs(storage::Storage& storage) {
    return SignInPrefs{pref(storage, kCopySetting), pref(storage, kArchiveSetting)};
}

} // namespace

bool pref(storage::Storage& storage, std::string_view setting) {
    const bool fallback = setting == kArchiveSetting;
    auto stored = storage.setting(setting);
    if (!stored || !*stored)
        return fallback;
    if (**stored == "on")
        return true;
    if (**stored == "off")
        return false;
    return fallback;
}

asio::awaitable<SignInPrefs> mail_signin_prefs(std::shared_ptr<host::Core> core) {
    co_return read_prefs(core->storage);
}

asio::awaitable<Outcome<SignInPrefs>> mail_set_signin_pref(std::shared_ptr<host::Core> core, std::string key,
                                                           bool on) {
    std::string_view setting;
    if (key == "copy")
        setting = kCopySetting;
    else if (key == "archive")
        setting = kArchiveSetting;
    else
        co_return std::unexpected(std::string("invalid_pref"));
    if (!core->storage.set_setting(setting, on ? "on" : "off"))
        co_return std::unexpected(std::string("storage_failed"));
    co_return read_prefs(core->storage);
}

asio::awaitable<Outcome<void>> mail_signin_copied(std::shared_ptr<host::Core> core, std::string account_id,
                                                  std::string message_id, std::string thread_id) {
    if (!core->storage.mark_signin_copied(account_id, message_id, thread_id, clock::iso_ago(0, core->clock)))
        co_return std::unexpected(std::string("storage_failed"));
    co_return Outcome<void>();
}

} // namespace corvella::ai::signin
