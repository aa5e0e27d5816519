#pragma once
// Account login: a stored account becomes a `Login` whenever a connection is needed, and
// `connect` opens an authenticated IMAP session with it. It is the one place where a failure
// marks an account for reconnecting, and only for these: "session_expired" while refreshing an
// OAuth token, "imap_disabled" and "password_rejected" from the IMAP login. Nothing else here
// writes stored state; a failed load leaves the keychain as it was. There is no lock: loads of
// one account may overlap, each with its own refresh request.
//
// Every failure is one snake_case code or fixed text; the server's and the keychain's own words
// are dropped where the code is chosen.

#include "domain/account.h"
#include "domain/server.h"
#include "host/core.h"
#include "imap/session.h"
#include "net/transport.h"

#include <asio/awaitable.hpp>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace corvella::accounts::login {

// The keychain key of a password account: "password:{account_id}".
std::string password_key(std::string_view account_id);

// Whether a watcher may run for `account`: "gmail" needs Google's client settings, "outlook"
// Microsoft's; every other provider may always be watched.
bool can_watch(const domain::AccountRecord& account);

// The account's `Login`:
//   "gmail", "outlook": a fresh access token from the provider's token endpoint (the Gmail one
//     marked for the REST interface); "google_not_configured" / "microsoft_not_configured"
//     without client settings; the refresh's codes otherwise, and "session_expired" also marks
//     the account "reconnect" ("storage_failed" when that write fails);
//   any other provider: the stored server row and password ("not_connected" without a row,
//     "invalid_server" for an unusable row, "credential_unavailable" for the keychain);
//     "gmail_password" keeps its row only as proof of connection and uses the Gmail preset.
// Presets take their hosts and ports from the settings. `network` holds the HTTPS limit and CA.
asio::awaitable<std::expected<domain::server::Login, std::string>>
load(std::shared_ptr<host::Core> core, domain::AccountRecord account, net::Settings network = {});

struct Connected {
    domain::server::Login login;
    imap::Session session; // authenticated; the caller logs out when done
};

// `load`, then the IMAP login. "imap_disabled" and "password_rejected" mark the account "reconnect"
// ("storage_failed" when that write fails); every other failure changes nothing.
asio::awaitable<std::expected<Connected, std::string>>
connect(std::shared_ptr<host::Core> core, domain::AccountRecord account, net::Settings network = {});

// Deletes the account's keychain item; a missing one is success. Without the provider's client
// settings the not-configured code is answered and nothing is deleted.
asio::awaitable<std::expected<void, std::string>> forget(std::shared_ptr<host::Core> core,
                                                         domain::AccountRecord account);

// Sets the account's connection state to "reconnect"; "storage_failed" when the write fails.
std::expected<void, std::string> mark_reconnect(storage::Storage& storage,
                                                const domain::AccountRecord& account);

} // namespace corvella::accounts::login
