#pragma once

#include <QString>
#include <optional>

// Settings of the deliverable that no user enters: the addresses of the maker's services (metrics,
// web site, help centre, support), the AI service and its credential, and the names of the
// keychain item of the metrics token. They are never in the repository. Read afresh on every call,
// with the engine's rules: the environment variable first ("CORVELLA_" and the key in capitals with
// "." made "_"; one that is set wins, even when empty), then the last "key = value" line of
// $XDG_CONFIG_HOME/com.corvella.app/settings.conf (else ~/.config/...). Empty when neither has it.
namespace corvella::app::deliverable {

inline constexpr const char* metricsBaseAddress = "metrics.base_url";
inline constexpr const char* siteAddress = "site.url";
inline constexpr const char* metricsKeychainService = "metrics.keychain_service";
inline constexpr const char* metricsKeychainAccount = "metrics.keychain_account";
inline constexpr const char* helpAddress = "help.url";
inline constexpr const char* supportAddress = "support.address";
inline constexpr const char* aiServer = "ai.server";
inline constexpr const char* aiToken = "ai.token";
// The on-device text program to run in place of `corvella-ai` beside the executable.
inline constexpr const char* aiTextProgram = "ai.text_program";
// The local language model: a GGUF model file that llama.cpp runs (platform/LlamaTextModel.h).
// Settings › IA writes it.
inline constexpr const char* aiLocalModel = "ai.local_model";
// The Gmail web interface's base address ("https://mail.google.com/mail/"); unset: no web link.
inline constexpr const char* gmailWebAddress = "gmail.web_url";
// Comma-separated domains whose links redirect by nature; unset: a built-in list.
inline constexpr const char* linkRedirectDomains = "links.redirect_domains";

QString variableName(const QString& key);
QString setting(const char* key);
// The same, telling a setting that is set, even empty, from one that is not set anywhere.
std::optional<QString> settingIfSet(const char* key);
// Stores `value` as the key's line of the settings file, in place of any line it had: the file
// written whole again (0600, its folder 0700) and renamed over the old one. False when the file
// cannot be written or the value cannot be read back as it is (a line break, white space at
// either end). The environment variable, where one is set, still wins.
bool setSetting(const char* key, const QString& value);

} // namespace corvella::app::deliverable
