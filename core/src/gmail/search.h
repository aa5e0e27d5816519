#pragma once
// The server search: the typed text cleaned into a term, and one account's search on its server.
// Found messages are never stored; the caller remembers them as listings. This holds the Gmail REST
// half (whole conversations through the labels listing); accounts read over IMAP are searched by
// the IMAP reader's half.

#include "base/outcome.h"
#include "domain/account.h"
#include "domain/mail.h"
#include "gmail/client.h"
#include "host/core.h"

#include <asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::gmail::search {

// The folder of every Gmail REST search result, and the listing key suffix it is remembered under.
inline constexpr std::string_view rest_folder = "Gmail API";

// One searched folder's results.
struct FolderHits {
    std::string folder;  // the IMAP mailbox name; "Gmail API" for a REST account
    std::string display; // the same name again
    std::vector<domain::MailRecord> messages;
    std::uint32_t uid_validity = 1;
};

// The typed text without double quotes, backslashes and control characters, its words joined by
// single spaces, cut to 100 characters; none when nothing is left.
std::optional<std::string> term(std::string_view typed);

// A REST account's search: whole conversations of the 40 newest matching messages, as one folder
// result (also when nothing matched). "unsupported_provider" for an account read over IMAP.
asio::awaitable<Outcome<std::vector<FolderHits>>> search_account(std::shared_ptr<host::Core> core,
                                                                 domain::AccountRecord account,
                                                                 std::string term,
                                                                 ClientOptions options = {});

} // namespace corvella::gmail::search
