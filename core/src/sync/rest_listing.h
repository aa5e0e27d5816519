#pragma once
// The trash and archive views of an account read through the Gmail REST interface: whole
// conversations behind the view, listed by the REST connector (gmail/labels.h); no IMAP session is
// opened. The folder listing of the other accounts takes this branch for such an account.

#include "base/outcome.h"
#include "domain/account.h"
#include "sync/listing.h"

#include <asio/awaitable.hpp>
#include <memory>
#include <string>

namespace corvella::host {
struct Core;
}

namespace corvella::sync::listing {

// "trash" or "archive" (any other text: "invalid_folder") → a listing whose folder is that text
// and whose identity is 1, as a REST account's server search gives; the connector's codes pass.
asio::awaitable<Outcome<Listing>> rest_folder_listing(std::shared_ptr<host::Core> core,
                                                      domain::AccountRecord account, std::string role);

} // namespace corvella::sync::listing
