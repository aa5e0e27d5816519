#pragma once
// The mirror of local reply drafts to the account's server: the drafts resource of the Gmail REST
// interface for provider "gmail", the IMAP Drafts folder for every other account. A pass brings the
// server in line with the local drafts and the queue of pending removals; passes run in the
// background, report nothing, and a failure only ends the pass. At most one pass per account runs
// at a time (the account's mirror lock); a debounced pass waits `draft_debounce` (6 s) after the
// first change since the previous one woke.
//
// A pass schedules another one only for drafts that changed while it ran: a draft it saw and could
// not upload (its conversation left the store, the folder is gone) waits for its next change, so no
// account is logged in to again and again for nothing.

#include "content/compose/inline_images.h"
#include "domain/account.h"
#include "domain/mail.h"
#include "storage/mail_records.h"

#include <asio/awaitable.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvella::host {
struct Core;
}

namespace corvella::outbox::server_drafts {

// Arranges one debounced pass for the account; returns at once.
void schedule(const std::shared_ptr<host::Core>& core, const std::string& account_id);
asio::awaitable<void> run_scheduled(std::shared_ptr<host::Core> core, std::string account_id);
// One pass.
asio::awaitable<void> mirror(std::shared_ptr<host::Core> core, std::string account_id);
// `mirror` as a task of its own (after a sync pass of the account's watcher).
void start_mirror(const std::shared_ptr<host::Core>& core, const std::string& account_id);

// The draft's message: a reply to the newest message of the conversation from someone else (the
// newest of all when every one is the owner's), to the draft's own recipients when it has any. None
// when the conversation has no stored message or composition refuses the draft.
std::optional<std::string> message(const domain::AccountRecord& account,
                                   const std::optional<std::string>& display_name,
                                   const storage::DraftToMirror& draft,
                                   const std::vector<domain::MailRecord>& conversation,
                                   const std::vector<content::compose::inline_images::MessagePart>& images);

} // namespace corvella::outbox::server_drafts
