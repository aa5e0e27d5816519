#pragma once
// The sign-in request of an account that uses an address and a password ("mail_connect_password"),
// with the account's own IMAP and SMTP servers when its provider has no built-in settings.

#include "base/json/fields.h"
#include "domain/server.h"

#include <cstdint>
#include <optional>
#include <string>

namespace corvella::domain::password {

using domain::server::Security;
using domain::server::Server;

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

json::Read<PasswordRequest> decode(const nlohmann::json& value, std::type_identity<PasswordRequest>);

} // namespace corvella::domain::password
