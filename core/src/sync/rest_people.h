#pragma once
// The people scan of accounts read through the Gmail REST interface: the address headers of the
// account's sent mail and inbox, read one page per watcher pass, feed the people store behind the
// contact list. A set is read whole once (at most 5,000 messages), then only for what arrived
// since the previous complete scan started, at most every 30 minutes. Progress lives in the
// settings table, so a scan in progress goes on after a restart where it stopped.
//
// One scan per account at a time: a start that finds one running does nothing. No sync lock is
// taken; requests share the account's REST quota with the sync. Nothing is reported; a failure
// ends the job and the next start repeats the same page (the store counts each message once per
// role, so nothing is counted twice).

#include "domain/account.h"

#include <asio/awaitable.hpp>
#include <memory>
#include <string>

namespace corvella::host {
struct Core;
}

namespace corvella::sync::background {

// One start of the scan for the account (id and address are used).
asio::awaitable<void> scan_people(std::shared_ptr<host::Core> core, domain::AccountRecord account);
// `scan_people` as a task of its own on the engine's runtime (the REST watcher's follow-up).
void start_scan_people(const std::shared_ptr<host::Core>& core, const domain::AccountRecord& account);

} // namespace corvella::sync::background
