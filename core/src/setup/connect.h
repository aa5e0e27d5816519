#pragma once
// What every sign-in job shares: the label and colour rules, opening the browser through the host,
// the identity check of a connect or reconnect, the record of a browser-signed account, and the
// finishing step that stores the account, runs its first synchronisation and starts its watcher.

#include "base/outcome.h"
#include "domain/account.h"
#include "domain/server.h"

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

namespace corvella::accounts {

// One of the six account colours, exactly ("mata", "anil", "mare", "jambo", "ambar", "oliva").
bool valid_color(std::string_view color);
// At most 80 user-perceived characters (grapheme clusters), as the application's name field counts
// them: "ç" is one, and so is an emoji built of several code points.
bool label_fits(std::string_view label);
// A label of at most 80 characters as typed that is not empty once trimmed, and a valid colour; else
// "invalid_label".
Outcome<void> check_label(std::string_view label, std::string_view color);
// The host's `open_url`; "browser_failed" when it answers false or there is no host.
Outcome<void> open_browser(host::Core& core, std::string_view address);

// The account an identity signs in to: with `expected` (a reconnect) the stored account of
// `provider` and `identity` must exist and be `expected`, and `account_id` must be `expected` too
// ("wrong_account"); without, no account of that identity may be stored ("already_connected").
Outcome<void> expect_identity(storage::Storage& storage, std::string_view provider, std::string_view identity,
                              std::string_view account_id, const std::optional<std::string>& expected);

struct SignedIdentity {
    std::string address; // lower case
    std::string external;
};

// The record of a browser-signed account, stored first in state "reconnect".
domain::AccountRecord oauth_record(std::string account_id, std::string provider,
                                   const SignedIdentity& identity, std::string_view label, std::string color);

// Stops the account's watcher and starts it again, so it signs in with what was just stored.
void restart_watcher(const std::shared_ptr<host::Core>& core, std::string_view account_id);

// Stores `record`, selects it, runs its first synchronisation (REST for a Gmail REST login, one IMAP
// pass otherwise, each under the account's sync lock), marks it "connected", restarts its watcher
// and brings the application forward. A failing synchronisation leaves the account stored in
// "reconnect", selected, and without a watcher.
asio::awaitable<Outcome<void>> finish_connect(std::shared_ptr<host::Core> core, domain::AccountRecord record,
                                              domain::server::Login login);

} // namespace corvella::accounts
