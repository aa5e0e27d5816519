#pragma once
// The account jobs on a stored account: "gmail_refresh" reconnects it, synchronises it now and
// completes an unfinished connection proof; "gmail_disconnect" stops its watcher and removes its
// secrets and everything stored under it. Both hold the account-job gate for their whole length.

#include "base/outcome.h"
#include "wire/snapshot.h"

#include <asio/awaitable.hpp>
#include <memory>
#include <string>

namespace corvella::host {
struct Core;
}

namespace corvella::accounts {

asio::awaitable<Outcome<wire::snapshot::StatusSnapshot>> gmail_refresh(std::shared_ptr<host::Core> core,
                                                                       std::string account_id);
asio::awaitable<Outcome<wire::snapshot::StatusSnapshot>> gmail_disconnect(std::shared_ptr<host::Core> core,
                                                                          std::string account_id);

} // namespace corvella::accounts
