#pragma once
// Accounts that sign in with an address and a password: the checks a request must pass before any
// connection is made (pure: no storage, no network), the identifier the account gets, and the job
// "mail_connect_password", which proves the settings over IMAP and SMTP before anything is
// stored. Nothing is written before both servers accepted the login; from the password on,
// nothing written is undone.

#include "base/outcome.h"
#include "domain/password.h"
#include "domain/server.h"
#include "wire/snapshot.h"

#include <asio/awaitable.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvella::host {
struct Core;
}
namespace corvella::storage {
class Storage;
}

namespace corvella::accounts::password {

using domain::password::PasswordRequest;

// A request that passed `check`.
struct Checked {
    domain::server::Login login;
    std::string provider;
    std::string address; // trimmed, lower case
    std::string label;   // trimmed
    std::string color;
};

// The password to sign in with: as typed for "imap", without any Unicode white space for every
// other provider; then 1 to 256 bytes without control characters ("password_rejected"), and for
// "gmail_password" exactly 16 ASCII letters or digits ("gmail_app_password_invalid").
Outcome<std::string> normalized_password(std::string_view provider, std::string_view password);

// The request's label, colour, provider, address, server, user name and password, in this order;
// the first refusal is answered.
Outcome<Checked> check(const PasswordRequest& request);

// "{provider}:{address}", when the store agrees: with `expected` (a reconnect) the stored account
// of this identity must be that one ("wrong_account"); without, none may exist, nor, for an app
// password, a Gmail account of the same address under another identifier ("already_connected").
Outcome<std::string> checked_account_id(storage::Storage& storage, const Checked& checked,
                                        const std::optional<std::string>& expected);

// "mail_connect_password".
asio::awaitable<Outcome<wire::snapshot::StatusSnapshot>>
mail_connect_password(std::shared_ptr<host::Core> core, PasswordRequest request);

} // namespace corvella::accounts::password
