#pragma once
// The drafts kept on a Gmail REST account's server: listing them all, deleting by id, and finding the
// drafts whose message carries a Message-ID. Every draft id that goes into a path is checked first.

#include "base/outcome.h"
#include "gmail/client.h"

#include <asio/awaitable.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::gmail::drafts {

// Non-empty ASCII letters, digits, "_" and "-"; else "gmail_invalid_response".
Outcome<void> valid_draft_id(std::string_view id);

// Every draft, in the server's order, across pages of 500.
asio::awaitable<Outcome<std::vector<Draft>>> list(Client client);

// Deletes in order; a draft already gone counts as deleted; a bad id ends the call with nothing
// sent for it or after it.
asio::awaitable<Outcome<void>> remove(Client client, std::vector<std::string> ids);

// The ids of the drafts whose message carries `message_id` (without angle brackets), in list
// order; "verify_unavailable" for an id of an unusable form.
asio::awaitable<Outcome<std::vector<std::string>>> find_message(Client client, std::string message_id,
                                                                std::vector<Draft> drafts);

} // namespace corvella::gmail::drafts
