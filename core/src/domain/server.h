#pragma once

#include "base/json/fields.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

// The sign-in record of one mail connection and the IMAP and SMTP settings it carries. Plain data
// and pure functions: no storage, no network.
namespace corvella::domain::server {

// How the SMTP connection is secured: TLS from the first byte, or a plain start upgraded by
// STARTTLS (RFC 3207). IMAP always uses TLS from the first byte.
enum class Security { tls, starttls };

// Accepts exactly "tls" and "starttls" (case-sensitive).
std::optional<Security> parse_security(std::string_view text);
std::string_view security_text(Security security);

struct Server {
    std::string imap_host;
    std::uint16_t imap_port = 0;
    std::string smtp_host;
    std::uint16_t smtp_port = 0;
    Security smtp_security = Security::tls;

    // The provider's settings ("gmail", "gmail_password", "outlook", "icloud", "yahoo", "fastmail",
    // "zoho"); none for any other provider, "imap" included.
    static std::optional<Server> preset(std::string_view provider);
    static Server gmail();
    // "invalid_server" when a port is 0 or a host is not a dotted name of LDH labels.
    static std::expected<void, std::string> validate(const Server& server);
    static bool is_zoho(const Server& server);

    bool operator==(const Server&) const = default;
};

// The settings as a password sign-in hands them in: an object with the keys imapHost, imapPort,
// smtpHost, smtpPort and smtpSecurity (all required), or the five values by position.
json::Read<Security> decode(const nlohmann::json& value, std::type_identity<Security>);
json::Read<Server> decode(const nlohmann::json& value, std::type_identity<Server>);

// True when `host` is one of `prefixes` followed by "." and the Zoho domain with a regional suffix.
bool zoho_hosts_match(std::initializer_list<std::string_view> prefixes, std::string_view host);

// The stored server row of a password account (table mail_servers).
struct ServerRecord {
    std::string imap_host;
    std::uint16_t imap_port = 0;
    std::string smtp_host;
    std::uint16_t smtp_port = 0;
    std::string smtp_security; // "tls" or "starttls"
    std::string username;

    bool operator==(const ServerRecord&) const = default;
};
using ServerRow = ServerRecord;

// A stored row to settings and user name, or "invalid_server".
std::expected<std::pair<Server, std::string>, std::string> server_from(const ServerRow& row);
ServerRow server_record(const Server& server, std::string username);

struct AccessToken {
    std::string token;
};
struct Password {
    std::string password;
};
using LoginSecret = std::variant<AccessToken, Password>;

// Everything one connection attempt needs. Owned by the caller; holds a secret, so it is never
// written to any log.
struct Login {
    LoginSecret secret;
    std::string address;
    std::string username;
    Server server;
    bool server_keeps_sent = false; // the provider files sent mail itself
    bool gmail_api = false;         // served by the Gmail REST interface, never by IMAP

    static Login gmail(std::string address, std::string access_token);
    static Login gmail_password(std::string address, std::string password);
    static Login outlook(std::string address, std::string access_token);
    static Login password(std::string address, std::string username, Server server, std::string password);

    bool has_access_token() const { return std::holds_alternative<AccessToken>(secret); }
};

} // namespace corvella::domain::server
