#pragma once
// Read marks: a conversation marked read in the store at once, its server UIDs kept as pending
// marks, and a task that pushes an account's pending marks to the server and clears them.

#include "base/outcome.h"

#include <asio/awaitable.hpp>
#include <memory>
#include <string>

namespace corvella::host {
struct Core;
}

namespace corvella::sync::unread {

// "mail_mark_read": null, or "storage_failed".
asio::awaitable<Outcome<void>> mail_mark_read(std::shared_ptr<host::Core> core, std::string account_id,
                                              std::string thread_id);

// Pushes the account's pending marks; every failure leaves the marks not pushed for a later run.
asio::awaitable<void> push_seen(std::shared_ptr<host::Core> core, std::string account_id);

// `push_seen` as a task of its own on the engine's runtime.
void start_push_seen(const std::shared_ptr<host::Core>& core, const std::string& account_id);

} // namespace corvella::sync::unread
