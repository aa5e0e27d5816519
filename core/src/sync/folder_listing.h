#pragma once
// One account's folder read straight from the server for a folder view: its trash, its archive
// (Gmail's all-mail folder on Gmail accounts) or a folder the user names. Nothing is stored; the
// caller remembers the listing (sync/listing.h). Each listing opens its own IMAP session and logs
// it out, without the account's sync lock, so it may run beside a synchronisation pass. Accounts
// read through the Gmail REST interface are listed by the REST connector's labels.

#include "base/outcome.h"
#include "domain/account.h"
#include "host/core.h"
#include "imap/folders.h"
#include "imap/session.h"
#include "sync/listing.h"
#include "sync/reading_limits.h"

#include <asio/awaitable.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::sync::listing {

// The listing of `role`: "trash", "archive" or "folder:" followed by a raw server name. The newest
// messages by sequence number (60 unless a test shrank it), fetched 20 UIDs at a time ascending.
// An account without such a trash or archive answers an empty listing (no folder name), which is
// no failure; a "folder:" name the server does not list fails with "invalid_folder". Any other
// failure is the failing step's text (login codes, "EXAMINE falhou", the network time-out text).
asio::awaitable<Outcome<Listing>> folder_listing(std::shared_ptr<host::Core> core,
                                                 domain::AccountRecord account, std::string role);

// The same listing on an authenticated session, which it leaves logged in.
asio::awaitable<Outcome<Listing>> list_folder(imap::Session& session, const domain::AccountRecord& account,
                                              std::string_view role, const ReadingLimits& limits);

// Gmail messages widened to whole conversations, in the folder the session has examined: the
// `thread_count` conversations of the newest of `uids`, each with at most its `per_thread` newest
// messages (drafts left out), at most `total` UIDs in all, ascending. Fails with the text of the
// first command that failed; nothing found is an empty list.
asio::awaitable<Outcome<std::vector<std::uint32_t>>>
expand_threads(imap::Session& session, std::vector<std::uint32_t> uids, std::size_t thread_count,
               std::size_t per_thread, std::size_t total);

// The account's folder map: its own folders in their raw server names, in display order (for a
// Gmail REST account, the keys of its user labels), and what their titles are read from.
asio::awaitable<Outcome<imap::folders::Folders>> folder_names(std::shared_ptr<host::Core> core,
                                                              domain::AccountRecord account);

} // namespace corvella::sync::listing
