#pragma once
// Renaming an account: the label the user gives it in the account list.

#include "base/outcome.h"
#include "wire/snapshot.h"

#include <asio/awaitable.hpp>
#include <memory>
#include <string>
#include <string_view>

namespace corvella::host {
struct Core;
}

namespace corvella::accounts::rename {

// The label without surrounding white space (Unicode's); "invalid_label" unless 1 to 80 characters
// (code points) remain and none is a control character (C0, DEL, C1).
Outcome<std::string> clean_label(std::string_view label);

// "mail_rename_account": the cleaned label becomes the account's name; answers a fresh status
// snapshot. "invalid_label", "not_connected" for an unknown account, "storage_failed", or the
// snapshot's own failure.
asio::awaitable<Outcome<wire::snapshot::StatusSnapshot>>
mail_rename_account(std::shared_ptr<host::Core> core, std::string account_id, std::string label);

} // namespace corvella::accounts::rename
