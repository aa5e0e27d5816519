#pragma once
// Conversation completion after the inbox pass: the messages of the stored inbox conversations
// that live in another folder (Gmail's all-mail folder by thread identifier, the sent folder of
// other servers by Message-ID) are stored in the "CONTEXT" scope.

#include "domain/account.h"
#include "imap/session.h"
#include "storage/storage.h"

#include <asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <string>

namespace corvella::sync::completion {

struct Completed {
    std::uint64_t added = 0;
    std::uint64_t removed = 0;
    bool reset = false;    // the completion folder's identity changed
    bool examined = false; // another folder than INBOX was opened
};

// The completion for the account's kind. Not built yet: answers that nothing was done and no
// folder was opened, so the pass stays on INBOX.
asio::awaitable<std::expected<Completed, std::string>> run(imap::Session& session, storage::Storage& storage,
                                                           domain::AccountRecord account);

} // namespace corvella::sync::completion
