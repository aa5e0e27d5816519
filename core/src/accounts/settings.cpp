#include "accounts/settings.h"

#include "base/private_files.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace corvella::accounts::settings {
namespace {

struct Default {
    std::string_view key;
    std::string_view value;
};

// The providers' public values. The preset host names and ports default to the table of
// domain/server.cpp, which the password sign-in shares.
constexpr std::array defaults{
    Default{google_accounts_url, "https://accounts.google.com"},
    Default{google_token_url, "https://oauth2.googleapis.com"},
    Default{google_userinfo_url, "https://openidconnect.googleapis.com"},
    Default{google_api_url, "https://www.googleapis.com"},
    Default{google_mail_url, "https://mail.google.com"},
    Default{gmail_rest_url, "https://gmail.googleapis.com"},
    Default{microsoft_identity_url, "https://login.microsoftonline.com"},
    Default{outlook_resource_url, "https://outlook.office.com"},
    Default{proof_domain, "proof.corvella.invalid"},
};

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::optional<std::filesystem::path> config_file() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // The XDG base directory rules ignore a relative path.
    if (config != nullptr && config[0] == '/')
        return std::filesystem::path(config) / "com.corvella.app" / "settings.conf";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/')
        return std::nullopt;
    return std::filesystem::path(home) / ".config" / "com.corvella.app" / "settings.conf";
}

std::optional<std::string> from_file(std::string_view key) {
    const auto path = config_file();
    if (!path)
        return std::nullopt;
    const auto bytes = private_files::read_file(*path);
    if (!bytes)
        return std::nullopt;
    std::istringstream in(*bytes);
    std::string line;
    std::optional<std::string> found;
    while (std::getline(in, line)) {
        const auto text = trim_blanks(line);
        if (text.empty() || text.front() == '#')
            continue;
        const auto equals = text.find('=');
        if (equals == std::string_view::npos || trim_blanks(text.substr(0, equals)) != key)
            continue;
        found = std::string(trim_blanks(text.substr(equals + 1))); // a later line wins
    }
    return found;
}

std::optional<std::uint16_t> port(std::string_view text) {
    unsigned value = 0;
    const auto* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || value == 0 || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

} // namespace

std::string variable_name(std::string_view key) {
    std::string name = "CORVELLA_";
    for (const char c : key)
        name += c == '.' ? '_' : (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return name;
}

std::string value(std::string_view key) {
    if (const char* set = std::getenv(variable_name(key).c_str()))
        return set;
    if (auto line = from_file(key))
        return std::move(*line);
    for (const auto& d : defaults)
        if (d.key == key)
            return std::string(d.value);
    return {};
}

std::optional<domain::server::Server> preset(std::string_view provider) {
    auto server = domain::server::Server::preset(provider);
    if (!server)
        return std::nullopt;
    const std::string name = provider == "gmail_password" ? "gmail" : std::string(provider);
    if (auto host = value(name + ".imap_host"); !host.empty())
        server->imap_host = std::move(host);
    if (auto host = value(name + ".smtp_host"); !host.empty())
        server->smtp_host = std::move(host);
    if (auto p = port(value(name + ".imap_port")))
        server->imap_port = *p;
    if (auto p = port(value(name + ".smtp_port")))
        server->smtp_port = *p;
    return server;
}

} // namespace corvella::accounts::settings
