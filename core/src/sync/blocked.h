#pragma once
// Blocked senders (one list for every account) and muted conversations: the commands change the
// store at once; after each synchronisation `after_sync` queues the moves that follow from them.

#include "base/outcome.h"

#include <asio/awaitable.hpp>
#include <memory>
#include <string>
#include <vector>

namespace corvella::host {
struct Core;
}

namespace corvella::sync::blocked {

using Addresses = std::vector<std::string>;

// The blocked addresses after the change; "invalid_recipient" for an address the store refuses.
asio::awaitable<Outcome<Addresses>> mail_block_sender(std::shared_ptr<host::Core> core, std::string address);
asio::awaitable<Outcome<Addresses>> mail_unblock_sender(std::shared_ptr<host::Core> core,
                                                        std::string address);
asio::awaitable<Outcome<Addresses>> mail_blocked_senders(std::shared_ptr<host::Core> core);
// The account's muted conversation ids after the change.
asio::awaitable<Outcome<std::vector<std::string>>>
mail_mute(std::shared_ptr<host::Core> core, std::string account_id, std::string thread_id, bool on);

// Queues inbox conversations of blocked senders to the trash and muted conversations that came
// back to the archive; storage failures are swallowed.
void after_sync(const std::shared_ptr<host::Core>& core, const std::string& account_id);

} // namespace corvella::sync::blocked
