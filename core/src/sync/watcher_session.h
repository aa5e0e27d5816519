#pragma once
// What one account's watcher runs: load the account, log in, synchronise, run the follow-up of
// every synchronisation, then wait in IDLE (or poll) or for a nudge, and synchronise again; until
// a failure, the end of the session's planned lifetime or the account's removal.

#include "sync/watchers.h"

#include <asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

namespace corvella::sync::watcher {

struct Restart {};
struct Stop {};
// A failure text, a restart at once, or stop (the account is gone).
using SessionEnd = std::variant<std::string, Restart, Stop>;

asio::awaitable<SessionEnd> session(std::shared_ptr<host::Core> core,
                                    std::shared_ptr<Watchers::Handle> handle, std::uint64_t* failures);

// The follow-up of every successful synchronisation, in order. It runs jobs of the folders above
// sync, so its one definition is theirs (setup/after_sync.cpp).
void after_sync(const std::shared_ptr<host::Core>& core, const std::string& account_id);

} // namespace corvella::sync::watcher
