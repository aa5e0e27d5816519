#pragma once
// The sign-in request of an account that uses an address and a password ("mail_connect_password"),
// with the account's own IMAP and SMTP servers when its provider has no built-in settings.

#include "json/fields.h"
#include <cstdint>
#include <optional>
#include <string>

namespace corvella::domain::password {

// How the SMTP connection is protected: TLS from the first byte, or a clear start upgraded with
// STARTTLS (RFC 3207).
enum class Security { tls, starttls };

struct Server {
    std::string imap_host;
    std::uint16_t imap_port = 0;
    std::string smtp_host;
    std::uint16_t smtp_port = 0;
    Security smtp_security = Security::tls;

    bool operator==(const Server&) const = default;
};

struct PasswordRequest {
    std::string provider;
    std::string label;
    std::string color;
    std::string address;
    std::string password; // goes to the credential store, never to a log
    std::optional<std::string> username;
    std::optional<Server> server;
    std::optional<std::string> expected_account_id;

    bool operator==(const PasswordRequest&) const = default;
};

json::Read<Security> decode(const nlohmann::json& value, std::type_identity<Security>);
json::Read<Server> decode(const nlohmann::json& value, std::type_identity<Server>);
json::Read<PasswordRequest> decode(const nlohmann::json& value, std::type_identity<PasswordRequest>);

} // namespace corvella::domain::password
