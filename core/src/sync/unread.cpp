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

// The pending UIDs that still name the stored messages on the server (imap::folders::carrying),
// all of them when that cannot be checked; nothing when the check failed. The others hold another
// message now: their rows are read again by the next pass instead of marking a stranger read.
asio::awaitable<std::optional<std::vector<std::uint32_t>>>
vouched_uids(const std::shared_ptr<host::Core>& core, const std::string& account_id, imap::Session& session,
             const std::vector<std::uint32_t>& uids) {
    auto ids = core->storage.mail_message_ids(account_id, "INBOX", uids);
    std::optional<std::set<std::string>> wanted;
    if (ids && ids->size() == uids.size())
        wanted.emplace(ids->begin(), ids->end());
    auto vouched = co_await imap::folders::carrying(session, std::move(wanted), uids);
    if (!vouched)
        co_return std::nullopt;
    if (!*vouched)
        co_return uids;
    std::vector<std::uint32_t> kept, stale;
    for (std::uint32_t uid : uids)
        ((*vouched)->contains(uid) ? kept : stale).push_back(uid);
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
        } else if (auto marked = co_await vouched_uids(core, account_id, session, uids)) {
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
