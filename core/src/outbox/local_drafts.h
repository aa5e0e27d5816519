#pragma once
// The composer's local draft of a conversation, kept only in the store. A storage failure is
// answered with the storage error's full message, not a code: the composer shows it as it is.

#include "base/outcome.h"
#include "domain/outbox.h"

#include <asio/awaitable.hpp>
#include <memory>
#include <optional>
#include <string>

namespace corvella::host {
struct Core;
}

namespace corvella::outbox {

// "save_draft".
asio::awaitable<Outcome<void>> save_draft(std::shared_ptr<host::Core> core, domain::outbox::Draft draft);
// "load_draft": the conversation's draft, or none.
asio::awaitable<Outcome<std::optional<domain::outbox::Draft>>>
load_draft(std::shared_ptr<host::Core> core, std::string account_id, std::string conversation_id);

} // namespace corvella::outbox
