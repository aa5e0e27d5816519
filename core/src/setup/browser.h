#pragma once
// Browser sign-in of Google and Microsoft accounts (OAuth 2.0 authorization code with PKCE and a
// loopback redirect, RFC 8252): the job frame both providers share, each provider's requests and
// identity reading, and the two commands. One run holds the account-job gate from its start to
// its end; "gmail_cancel" reaches it only while it waits for the browser.
//
// A run that fails before the refresh token is written leaves nothing stored. From then on
// nothing is undone: a failing first synchronisation leaves the account stored in "reconnect" and
// selected, with its refresh token and no watcher.

#include "accounts/oauth.h"
#include "base/outcome.h"
#include "setup/connect.h"
#include "wire/snapshot.h"

#include <asio/awaitable.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvella::host {
struct Core;
}

namespace corvella::accounts {

namespace microsoft {
// The external identity ("tid:oid", else "sub") and the address ("email", else
// "preferred_username", trimmed and lower-cased) of an id token's payload. The token's header,
// signature, issuer, audience and lifetime are not examined: it comes straight from the token
// endpoint over TLS. "identity_failed" for anything unreadable.
Outcome<SignedIdentity> identity(std::string_view id_token);
} // namespace microsoft

namespace google {
// The user-information answer: "sub", "email" and a JSON boolean "email_verified" that is true;
// "identity_failed" otherwise, the address check's own text for an "email" that is not a bare
// address.
Outcome<SignedIdentity> identity(std::string_view answer);
} // namespace google

// "gmail_connect" and "outlook_connect".
asio::awaitable<Outcome<wire::snapshot::StatusSnapshot>> gmail_connect(std::shared_ptr<host::Core> core,
                                                                       std::string label, std::string color,
                                                                       std::optional<std::string> expected);
asio::awaitable<Outcome<wire::snapshot::StatusSnapshot>> outlook_connect(std::shared_ptr<host::Core> core,
                                                                         std::string label, std::string color,
                                                                         std::optional<std::string> expected);

} // namespace corvella::accounts
