#pragma once
// The session of an account read through the Gmail REST interface: no connection stays open, so the
// session builds the account's REST client, synchronises through it, runs the follow-up of every
// synchronisation and then waits the REST interval or for a nudge before the next round. The client
// (and with it the access token) is kept for the session's planned lifetime; the first round after
// it ends the session with a restart, and the next session builds a fresh client.
//
// The synchronisation takes the account's sync lock itself (the same lock the IMAP pass takes), so a
// round never overlaps another pass of the account.

#include "domain/account.h"
#include "sync/watcher_session.h"

#include <asio/awaitable.hpp>
#include <cstdint>
#include <memory>

namespace corvella::sync::watcher {

// The REST loop of `account`, after the session has read it and reported "connecting". Ends with a
// failure code, or with a restart once the lifetime is spent.
asio::awaitable<SessionEnd> rest_session(std::shared_ptr<host::Core> core,
                                         std::shared_ptr<Watchers::Handle> handle, std::uint64_t* failures,
                                         domain::AccountRecord account);

} // namespace corvella::sync::watcher
