#pragma once
// The server search: every account, or one, searched on its own server for a typed term, and the
// messages found answered as message views. Found messages are never stored: each account's results
// are remembered in the listing table under "search:" and the folder name, so later commands can
// find them on the server. Accounts read through the Gmail REST interface are searched by the REST
// connector's half (gmail/search.h); this holds the IMAP half and the run across accounts.
//
// Each account's search is sequential and bounded (IMAP: at most 40 messages, 10 per folder, from
// ordinary servers; 80 from Gmail; REST: 40 message ids widened to their conversations). All
// accounts are searched at once; one account's failure only lists it in `failed`.

#include "base/outcome.h"
#include "domain/account.h"
#include "gmail/search.h"
#include "imap/command.h"
#include "imap/session.h"
#include "net/transport.h"
#include "wire/replies.h"

#include <asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvella::host {
struct Core;
}

namespace corvella::sync::server_search {

using gmail::search::FolderHits;
using gmail::search::term;

// The prefix of listing roles under which search results are remembered.
inline constexpr std::string_view listing_prefix = "search:";

// The criteria of one search: the charset prefix a non-ASCII term needs on a server that did not
// take UTF8=ACCEPT, then X-GM-RAW (Gmail) or TEXT (every other server) and the term as a string.
imap::SearchKeys criteria(std::string_view term, bool charset_prefix, bool gmail);

// One IMAP account's search on an authenticated session; logs nothing in or out.
asio::awaitable<Outcome<std::vector<FolderHits>>>
search_session(imap::Session& session, domain::AccountRecord account, std::string term);

// One account's search on its server: the REST half for accounts read through the Gmail REST
// interface, otherwise an IMAP session of its own, logged out whether the search succeeded or not.
asio::awaitable<Outcome<std::vector<FolderHits>>>
search_account(std::shared_ptr<host::Core> core, domain::AccountRecord account, std::string term);

// "mail_server_search": "empty_query" when nothing is left of the query, "storage_failed" when the
// accounts or a searched account's lookalike guard cannot be read.
asio::awaitable<Outcome<commands::ServerSearchReply>>
mail_server_search(std::shared_ptr<host::Core> core, std::string query,
                   std::optional<std::string> account_id);

} // namespace corvella::sync::server_search
