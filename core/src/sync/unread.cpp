#include "sync/unread.h"

#include "accounts/login.h"
#include "gmail/client.h"
#include "host/core.h"
#include "host/runtime.h"
#include "imap/commands.h"
#include "imap/folders.h"
#include "sync/watchers.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <charconv>

namespace corvella::sync::unread {
namespace {

std::optional<std::uint32_t> uid_validity(std::string_view text) {
    std::uint32_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || ptr != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// A REST account's marks: one "modify" per message, one at a time. The marks are cleared only when
// every request succeeded; those that did are simply sent again next time, which Gmail takes as one.
asio::awaitable<void> push_seen_rest(std::shared_ptr<host::Core> core, domain::AccountRecord account,
                                     std::vector<std::uint32_t> uids) {
    gmail::ClientOptions options;
    options.network = watchers(*core).limits().network;
    auto client = co_await gmail::Client::for_account(core, account, std::move(options));
    if (!client)
        co_return;
    auto ids = core->storage.gmail_seen_ids(account.id, uids);
    if (!ids)
        co_return;
    for (const std::string& id : *ids)
        if (auto marked = co_await client->mark_read(id); !marked)
            co_return;
    (void)core->storage.clear_pending_seen(account.id, uids);
}

// The pending UIDs that still name the stored messages on the server (imap::folders::carried);
// nothing when the check failed (they are tried again). The others are not marked: a UID that holds
// another message now has its row read again by the next pass, and a UID whose row can be
// vouched for by nothing (no Message-ID and no witness) may hold a stranger. Either way the read
// mark is kept among the failed actions, so the person sees it did not reach the server. A UID
// whose row is gone is dropped: the pass removed it because the server no longer holds it.
asio::awaitable<std::optional<std::vector<std::uint32_t>>>
vouched_uids(const std::shared_ptr<host::Core>& core, const std::string& account_id, imap::Session& session,
             std::uint32_t validity, const std::vector<std::uint32_t>& uids) {
    auto known = core->storage.inbox_known_messages(account_id, uids);
    if (!known)
        co_return std::nullopt;
    std::vector<imap::folders::StoredMessage> stored;
    std::vector<std::uint32_t> rows;
    std::set<std::uint32_t> unwitnessed;
    for (auto& message : *known) {
        rows.push_back(message.remote_uid);
        if (!message.message_id && !message.witness)
            unwitnessed.insert(message.remote_uid);
        stored.push_back({std::move(message.message_id), std::move(message.witness)});
    }
    auto vouched = co_await imap::folders::carried(session, std::move(stored), rows);
    if (!vouched)
        co_return std::nullopt;
    std::vector<std::uint32_t> kept, stale, undecided;
    for (std::uint32_t uid : rows)
        (vouched->uids.contains(uid) ? kept : unwitnessed.contains(uid) ? undecided : stale).push_back(uid);
    if (!core->storage.fail_read_marks(account_id, validity, undecided, "message_unverified") ||
        !core->storage.fail_read_marks(account_id, validity, stale, "message_moved"))
        co_return std::nullopt;
    if (!stale.empty())
        (void)core->storage.refetch_mail(account_id, "INBOX", stale);
    co_return kept;
}

} // namespace

asio::awaitable<Outcome<void>> mail_mark_read(std::shared_ptr<host::Core> core, std::string account_id,
                                              std::string thread_id) {
    auto marked = core->storage.mark_thread_read(account_id, thread_id);
    if (!marked)
        co_return std::unexpected(std::string("storage_failed"));
    if (*marked)
        start_push_seen(core, account_id);
    co_return Outcome<void>{};
}

void start_push_seen(const std::shared_ptr<host::Core>& core, const std::string& account_id) {
    asio::co_spawn(host::task_executor(), push_seen(core, account_id), asio::detached);
}

asio::awaitable<void> push_seen(std::shared_ptr<host::Core> core, std::string account_id) {
    auto pending = core->storage.pending_seen(account_id);
    if (!pending || !*pending)
        co_return;
    auto account = core->storage.mail_account_by_id(account_id);
    if (!account || !*account)
        co_return;
    const auto uids = (*pending)->uids;
    if ((*account)->uses_gmail_api()) {
        co_await push_seen_rest(core, **account, uids);
        co_return;
    }
    const auto identity = uid_validity((*pending)->remote_identity);
    if (!identity) {
        (void)core->storage.clear_pending_seen(account_id, uids);
        co_return;
    }
    auto connected = co_await accounts::login::connect(core, **account, watchers(*core).limits().network);
    if (!connected)
        co_return;
    auto& session = connected->session;
    auto inbox = co_await imap::select("SELECT falhou", session, "INBOX");
    if (inbox) {
        if (!inbox->uid_validity || *inbox->uid_validity != *identity || uids.empty()) {
            // They belong to an INBOX that is gone.
            (void)core->storage.clear_pending_seen(account_id, uids);
        } else if (auto marked = co_await vouched_uids(core, account_id, session, *identity, uids)) {
            bool done = true;
            if (!marked->empty()) {
                std::vector<std::string> seen = {"\\Seen"};
                imap::Command store("UID STORE");
                store.set(*marked).atom("+FLAGS.SILENT").flags(seen);
                done = (co_await imap::command("marcar como lida falhou", session, std::move(store)))
                           .has_value();
            }
            if (done)
                (void)core->storage.clear_pending_seen(account_id, uids);
        }
    }
    (void)co_await imap::logout("logout_failed", session);
}

} // namespace corvella::sync::unread
