/*
 * Lists the drafts on the servers of the stored mail accounts and queues removals. The listing
 * reads the accounts through sync::gather, by the Gmail interface or over IMAP; both ways end in
 * the same mail records, which are filtered per account against the engine's own identifiers,
 * merged and sorted by date. An account that fails is named in the reply and does not fail the
 * listing. Removal writes to storage and schedules a mirror pass without waiting for the server.
 */
#include "outbox/remote_drafts.h"

#include "accounts/errors.h"
#include "accounts/login.h"
#include "base/text/unicode.h"
#include "gmail/client.h"
#include "gmail/conversion.h"
#include "gmail/drafts.h"
#include "host/core.h"
#include "host/runtime.h"
#include "imap/commands.h"
#include "imap/folders.h"
#include "outbox/delivery.h"
#include "outbox/server_drafts.h"
#include "sync/gather.h"
#include "sync/mailbox.h"
#include "sync/pass.h"

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/use_awaitable.hpp>

namespace corvella::outbox::remote_drafts {

namespace {

using Records = std::vector<domain::MailRecord>;

// All or nothing: one message that cannot be fetched or converted fails the whole account, so a
// partial list is not taken for a complete one.
asio::awaitable<Outcome<Records>> rest_drafts(std::shared_ptr<host::Core> core, domain::AccountRecord account,
                                              net::Settings network) {
    gmail::ClientOptions options;
    options.network = std::move(network);
    auto client = co_await gmail::Client::for_account(core, account, options);
    if (!client)
        co_return std::unexpected(client.error());
    auto listed = co_await gmail::drafts::list(*client);
    if (!listed)
        co_return std::unexpected(listed.error());
    Records records;
    // Messages are fetched one after another, so the cap bounds the time as well: of 45 listed
    // drafts the first 30 are read.
    for (std::size_t i = 0; i < listed->size() && i < max_drafts; ++i) {
        auto message = co_await client->message((*listed)[i].message.id);
        if (!message)
            co_return std::unexpected(message.error());
        auto record = co_await gmail::mime::to_sync_message(*client, std::move(*message), account.address);
        if (!record)
            co_return std::unexpected(record.error());
        records.push_back(std::move(*record));
    }
    co_return records;
}

asio::awaitable<Outcome<Records>> imap_steps(imap::Session& session, domain::AccountRecord account) {
    auto folders = co_await imap::folders::Folders::load(session);
    if (!folders)
        co_return std::unexpected(folders.error());
    // An account without a Drafts folder has nothing to list, which is an empty success and not a
    // failure.
    if (!folders->drafts)
        co_return Records{};
    // The UIDVALIDITY answered here goes with every batch below, since a UID identifies a message
    // only together with it.
    auto examined = co_await sync::mailbox::examine(session, *folders->drafts);
    if (!examined)
        co_return std::unexpected(examined.error());
    // Messages marked \Deleted but not expunged are left out, such as the copies the mirror can
    // only mark on a server without UIDPLUS.
    imap::SearchKeys criteria;
    criteria.atom("NOT").atom("DELETED");
    auto found = co_await sync::mailbox::search(session, std::move(criteria));
    if (!found)
        co_return std::unexpected(found.error());
    const auto uids = sync::newest(std::move(*found), max_drafts);
    Records records;
    // Batches of 20 keep each fetch short: 30 UIDs go as positions 0 to 19 and 20 to 29, where
    // std::min stops the second batch at the end of the list.
    for (std::size_t at = 0; at < uids.size(); at += 20) {
        std::vector<std::uint32_t> batch(uids.begin() + static_cast<std::ptrdiff_t>(at),
                                         uids.begin() +
                                             static_cast<std::ptrdiff_t>(std::min(at + 20, uids.size())));
        auto fetched = co_await sync::mailbox::fetch_headers(
            session, std::move(batch), examined->uid_validity, account.address, account.is_gmail());
        if (!fetched)
            co_return std::unexpected(fetched.error());
        records.insert(records.end(), fetched->begin(), fetched->end());
    }
    co_return records;
}

asio::awaitable<Outcome<Records>> imap_drafts(std::shared_ptr<host::Core> core, domain::AccountRecord account,
                                              net::Settings network) {
    auto connected = co_await accounts::login::connect(core, account, std::move(network));
    if (!connected)
        co_return std::unexpected(connected.error());
    // The outcome is kept so that the logout follows a failure too; the logout's own result is
    // ignored, as it changes nothing about the records read.
    auto records = co_await imap_steps(connected->session, account);
    (void)co_await imap::logout("logout_failed", connected->session);
    co_return records;
}

} // namespace

asio::awaitable<Outcome<Records>> account_drafts(std::shared_ptr<host::Core> core,
                                                 domain::AccountRecord account) {
    // Taken before `core` is moved into either call below.
    auto network = delivery_limits(*core).network;
    if (account.uses_gmail_api())
        co_return co_await rest_drafts(std::move(core), std::move(account), std::move(network));
    co_return co_await imap_drafts(std::move(core), std::move(account), std::move(network));
}

std::vector<domain::outbox::RemoteDraft> views(const std::string& account_id, const Records& records,
                                               const std::set<std::string>& own) {
    std::vector<domain::outbox::RemoteDraft> out;
    for (const auto& record : records) {
        // Without a Message-ID a draft could neither be told from the mirror's own copies nor be
        // named for removal.
        if (!record.rfc_message_id || record.rfc_message_id->empty() || own.contains(*record.rfc_message_id))
            continue;
        if (text::trim(record.subject).empty() && text::trim(record.body).empty())
            continue;
        domain::outbox::RemoteDraft view;
        view.account_id = account_id;
        view.message_id = *record.rfc_message_id;
        view.thread_id = record.thread_id;
        // A draft that carries references answers an earlier message; one without them is shown as
        // a new message.
        view.reply = !record.references.empty();
        view.subject = record.subject;
        for (const auto& one : record.to)
            view.to.push_back(one.address);
        for (const auto& one : record.cc)
            view.cc.push_back(one.address);
        view.body = record.body;
        view.at = record.sent_at;
        out.push_back(std::move(view));
    }
    return out;
}

asio::awaitable<Outcome<domain::outbox::RemoteDraftsReply>>
mail_remote_drafts(std::shared_ptr<host::Core> core) {
    auto accounts = core->storage.mail_accounts();
    if (!accounts)
        co_return std::unexpected(std::string("storage_failed"));
    // Every account is read at once, each on a task of its own; the answers come in account order.
    std::vector<asio::awaitable<Outcome<Records>>> reads;
    for (const auto& account : *accounts)
        reads.push_back(account_drafts(core, account));
    // Built before the co_await: g++ 12 mishandles temporaries made inside a co_await expression.
    Outcome<Records> on_throw = std::unexpected(std::string("network_failed"));
    auto gathered = sync::gather(std::move(reads), std::move(on_throw));
    auto answers = co_await std::move(gathered);
    domain::outbox::RemoteDraftsReply reply;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        auto& records = answers[i];
        const auto& account = (*accounts)[i];
        if (!records) {
            reply.failed.push_back(account.id);
            continue;
        }
        std::set<std::string> own;
        // A failed lookup leaves the set empty: the account's drafts are still listed, then
        // without this filter.
        if (auto ids = core->storage.own_draft_ids(account.id))
            own = std::move(*ids);
        auto more = views(account.id, *records, own);
        reply.drafts.insert(reply.drafts.end(), more.begin(), more.end());
    }
    // Stable, so drafts of the same date stay in account order and, within an account, in the
    // order they were read.
    std::stable_sort(reply.drafts.begin(), reply.drafts.end(),
                     [](const auto& a, const auto& b) { return a.at > b.at; });
    co_return reply;
}

asio::awaitable<Outcome<void>> mail_remote_draft_remove(std::shared_ptr<host::Core> core,
                                                        std::string account_id, std::string message_id) {
    // The removal must be stored before the pass is scheduled, because the pass learns what to
    // delete from storage alone.
    if (!core->storage.add_draft_removal(account_id, message_id))
        co_return std::unexpected(accounts::ui_error("storage_failed"));
    server_drafts::schedule(core, account_id);
    co_return Outcome<void>{};
}

} // namespace corvella::outbox::remote_drafts
