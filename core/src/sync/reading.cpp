/*
 * Answers the reading commands by querying the store and turning its records into the views the
 * interface shows. A failed main read ends a command with "storage_failed", while gmail_thread
 * lets its unread, flagged and copied marks fall back to empty sets through or_empty. Sender names
 * in search hits and conversations pass through the lookalike reader, and only the rich view has a
 * second source, the listing. No state is kept here between calls.
 */
#include "sync/reading.h"

#include "ai/signin_confirm.h"
#include "host/core.h"
#include "readers/lookalike.h"
#include "sync/listing.h"
#include "wire/views.h"

#include <algorithm>

namespace corvella::sync::reading {
namespace {

std::unexpected<std::string> storage_failed() {
    return std::unexpected(std::string("storage_failed"));
}

// Turns a failed read into an empty value, which hides the error from the caller. It therefore
// suits only data the answer can do without, such as marks.
template <class T> T or_empty(storage::StorageResult<T> read) {
    return read ? std::move(*read) : T{};
}

} // namespace

asio::awaitable<Outcome<std::vector<commands::SearchHit>>>
gmail_search(std::shared_ptr<host::Core> core, std::string query, std::optional<std::string> account_id) {
    std::optional<std::string_view> account;
    // The view borrows from account_id, which lives in the coroutine frame and so outlasts the
    // search.
    if (account_id)
        account = *account_id;
    auto hits = core->storage.search_mail(query, account, search_hits);
    if (!hits)
        co_return storage_failed();
    std::vector<commands::SearchHit> answer;
    answer.reserve(hits->size());
    for (auto& h : *hits) {
        // The sender as the list shows it: on one line, and the address in place of a name that
        // shows an address or a domain, or nothing at all.
        std::string sender =
            h.sender.empty() ? std::string() : readers::lookalike::shown_name(h.sender, h.sender_address);
        // The strings are moved out of the hit, so the shown sender has to be worked out before
        // this line.
        answer.push_back({std::move(h.account_id), std::move(h.thread_id), std::move(h.message_id),
                          std::move(h.at), std::move(h.subject), std::move(sender), std::move(h.snippet),
                          h.in_inbox});
    }
    co_return answer;
}

asio::awaitable<Outcome<std::vector<wire::snapshot::MailView>>>
gmail_thread(std::shared_ptr<host::Core> core, std::string account_id, std::string thread_id) {
    auto& storage = core->storage;
    auto accounts = storage.mail_accounts();
    if (!accounts)
        co_return storage_failed();
    // Stays empty when the account is not in the list; that alone does not fail the command.
    std::string address;
    if (auto found = std::ranges::find(*accounts, account_id, &domain::AccountRecord::id);
        found != accounts->end())
        address = found->address;
    // Unlike the marks below, the guard is required: if it cannot be loaded, no conversation is
    // returned at all.
    auto guard = readers::lookalike::Guard::load(storage, account_id, address);
    if (!guard)
        co_return storage_failed();
    auto messages = storage.thread_mail(account_id, thread_id);
    if (!messages)
        co_return storage_failed();
    // The mark sets are read once for the account and shared by all messages of the conversation,
    // rather than queried again for each one.
    const auto copied = or_empty(storage.copied_signins(account_id));
    const auto unread = or_empty(storage.unread_mail_ids(account_id));
    const auto flagged = or_empty(storage.flagged_mail_ids(account_id));
    const auto verdicts = ai::signin::classify::Confirmed::load(storage, account_id);
    std::vector<wire::snapshot::MailView> views;
    views.reserve(messages->size());
    for (auto& message : *messages)
        views.push_back(wire::snapshot::MailView::make(account_id, std::move(message), *guard, copied, unread,
                                                       flagged, verdicts));
    co_return views;
}

asio::awaitable<Outcome<std::optional<domain::MailRich>>>
gmail_mail_rich(std::shared_ptr<host::Core> core, std::string account_id, std::string message_id) {
    auto stored = core->storage.mail_rich(account_id, message_id);
    if (!stored)
        co_return storage_failed();
    // Two layers are told apart: the outer result failing is a storage error, an empty inner
    // optional only means that the store has no rich view of this message.
    if (*stored)
        co_return std::move(*stored);
    // A message shown only in a folder view or a server search is read from its listing.
    co_return listing::rich(account_id, message_id);
}

asio::awaitable<Outcome<std::vector<domain::ContactView>>> mail_contacts(std::shared_ptr<host::Core> core) {
    // The limit is applied by the query, so the conversion below handles just the contacts it
    // returned.
    auto contacts = core->storage.mail_contacts(contacts_shown);
    if (!contacts)
        co_return storage_failed();
    std::vector<domain::ContactView> views;
    views.reserve(contacts->size());
    for (auto& contact : *contacts)
        views.push_back(wire::contact_view(std::move(contact)));
    co_return views;
}

asio::awaitable<Outcome<void>> gmail_trust_sender(std::shared_ptr<host::Core> core, std::string account_id,
                                                  std::string domain) {
    if (!core->storage.trust_domain(account_id, domain))
        co_return storage_failed();
    co_return Outcome<void>{};
}

} // namespace corvella::sync::reading
