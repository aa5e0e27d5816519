#pragma once
// Drafts begun elsewhere: read from every account's server (the Gmail drafts interface, or the IMAP
// Drafts folder), without the copies this engine's own mirror put there, newest first. Removing one
// queues its Message-ID for the mirror, which deletes it on the server at its next pass; the draft
// leaves the listing at once, since queued removals count among the engine's own identifiers.

#include "base/outcome.h"
#include "domain/account.h"
#include "domain/mail.h"
#include "domain/outbox.h"

#include <asio/awaitable.hpp>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace corvella::host {
struct Core;
}

namespace corvella::outbox::remote_drafts {

// At most this many drafts of one account are read.
inline constexpr std::size_t max_drafts = 30;

// The records of the drafts on the account's server (the 30 first listed, or the 30 highest UIDs).
asio::awaitable<Outcome<std::vector<domain::MailRecord>>> account_drafts(std::shared_ptr<host::Core> core,
                                                                         domain::AccountRecord account);
// The entries of an account's records: those with a Message-ID that is not one of `own`, and with a
// subject or body that is not blank.
std::vector<domain::outbox::RemoteDraft> views(const std::string& account_id,
                                               const std::vector<domain::MailRecord>& records,
                                               const std::set<std::string>& own);

// "mail_remote_drafts".
asio::awaitable<Outcome<domain::outbox::RemoteDraftsReply>>
mail_remote_drafts(std::shared_ptr<host::Core> core);
// "mail_remote_draft_remove".
asio::awaitable<Outcome<void>> mail_remote_draft_remove(std::shared_ptr<host::Core> core,
                                                        std::string account_id, std::string message_id);

} // namespace corvella::outbox::remote_drafts
