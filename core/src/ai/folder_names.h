#pragma once
// The folder names an account offers as answers to the folder question: the names stored for the
// account while they are less than a day old, else listed afresh on the server and stored again.
// A failed listing is no failure: the stale stored names serve, or none.

#include "domain/account.h"
#include "net/transport.h"

#include <asio/awaitable.hpp>
#include <memory>
#include <string>
#include <vector>

namespace corvella::host {
struct Core;
}

namespace corvella::ai::facts {

// At most the first 60 names, as the server spells them.
asio::awaitable<std::vector<std::string>>
folder_names(std::shared_ptr<host::Core> core, domain::AccountRecord account, net::Settings network = {});

} // namespace corvella::ai::facts
