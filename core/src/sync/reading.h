#pragma once
// Reading commands over the store: the local search, one conversation as message views, a
// message's rich view (from the store, else from a remembered listing), the contact list and a
// trusted sender domain. Each is a read or a single write of the store; failures are
// "storage_failed".

#include "base/outcome.h"
#include "domain/identity.h"
#include "domain/mail.h"
#include "wire/replies.h"
#include "wire/snapshot.h"

#include <asio/awaitable.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvella::host {
struct Core;
}

namespace corvella::sync::reading {

// At most this many hits of "gmail_search", newest first.
inline constexpr std::size_t search_hits = 30;
// At most this many contacts of "mail_contacts".
inline constexpr std::uint32_t contacts_shown = 3000;

// "gmail_search" {query, accountId}: every account when `accountId` is absent or null.
asio::awaitable<Outcome<std::vector<commands::SearchHit>>>
gmail_search(std::shared_ptr<host::Core> core, std::string query, std::optional<std::string> account_id);
// "gmail_thread" {accountId, threadId}: the stored messages, oldest first, with their unread,
// flagged and copied marks (a mark set that cannot be read counts as empty).
asio::awaitable<Outcome<std::vector<wire::snapshot::MailView>>>
gmail_thread(std::shared_ptr<host::Core> core, std::string account_id, std::string thread_id);
// "gmail_mail_rich" {accountId, messageId}: null when neither the store nor a listing has one.
asio::awaitable<Outcome<std::optional<domain::MailRich>>>
gmail_mail_rich(std::shared_ptr<host::Core> core, std::string account_id, std::string message_id);
// "mail_contacts" {}.
asio::awaitable<Outcome<std::vector<domain::ContactView>>> mail_contacts(std::shared_ptr<host::Core> core);
// "gmail_trust_sender" {accountId, domain}: null.
asio::awaitable<Outcome<void>> gmail_trust_sender(std::shared_ptr<host::Core> core, std::string account_id,
                                                  std::string domain);

} // namespace corvella::sync::reading
