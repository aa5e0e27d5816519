#pragma once
// "mail_forward_files": the attachments of a received message (stored, or shown only in a folder
// view or a server search) fetched from the server and staged as files of a new outgoing message,
// so the user can forward them. Risky names and attachments over the forwarding budget are left out
// and named; inline parts are dropped without a trace. Every file is fetched over one connection
// before anything is staged, so a failed fetch stages nothing.

#include "base/outcome.h"
#include "domain/outbox.h"

#include <asio/awaitable.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvella::host {
struct Core;
}

namespace corvella::outbox::forward {

// {accountId, messageId, sections}: the staged files and the names skipped; "not_connected",
// "message_moved", "attachment_missing", the fetch's and the staging's codes.
asio::awaitable<Outcome<domain::outbox::ForwardFiles>>
mail_forward_files(std::shared_ptr<host::Core> core, std::string account_id, std::string message_id,
                   std::optional<std::vector<std::string>> sections);

} // namespace corvella::outbox::forward
