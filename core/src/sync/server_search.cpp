/*
 * Fans a typed term out to one task per account and gathers the results into a single reply. Each
 * task picks the REST search or an IMAP session, where folders are examined one after another
 * until enough messages are found. The tasks share one vector of results and a channel that
 * signals their ends; the reply is built only after the last signal. That final pass also replaces
 * the remembered listings, so later commands see the same messages as the reply.
 */
#include "sync/server_search.h"

#include "accounts/login.h"
#include "ai/signin_confirm.h"
#include "host/core.h"
#include "host/runtime.h"
#include "imap/commands.h"
#include "imap/connect.h"
#include "imap/folders.h"
#include "readers/lookalike.h"
#include "sync/chunks.h"
#include "sync/folder_listing.h"
#include "sync/listing.h"
#include "sync/mailbox.h"
#include "sync/pass.h"
#include "sync/watchers.h"

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/use_awaitable.hpp>
#include <set>

namespace corvella::sync::server_search {
namespace {

// Per account: at most this many messages in all, and from an ordinary server's folder at most
// `per_folder` of them.
constexpr std::size_t enough = 40;
constexpr std::size_t per_folder = 10;
constexpr std::size_t user_folders = 8;
// Gmail over IMAP: the newest hits, widened to at most this many conversations, messages per
// conversation and messages in all.
constexpr std::size_t gmail_hits = 45;
constexpr std::size_t gmail_threads = 15;
constexpr std::size_t gmail_per_thread = 10;
constexpr std::size_t gmail_final = 80;

bool ascii(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// One account's slot. The result starts as a failure, so a slot never filled cannot pass for an
// empty search.
struct Searched {
    domain::AccountRecord account;
    Outcome<std::vector<FolderHits>> hits = std::unexpected(std::string("not_searched"));
};

using Done = asio::experimental::concurrent_channel<void(std::error_code, std::size_t)>;

// Each task writes only the slot at its own index, and the vector does not grow once the tasks
// run, so no lock is needed. The signal goes out after the result is stored, which lets the
// receiver read the slot.
asio::awaitable<void> search_one(std::shared_ptr<host::Core> core,
                                 std::shared_ptr<std::vector<Searched>> runs, std::size_t index,
                                 std::string term, std::shared_ptr<Done> done) {
    auto& run = (*runs)[index];
    run.hits = co_await search_account(core, run.account, std::move(term));
    done->try_send(std::error_code{}, index);
}

} // namespace

imap::SearchKeys criteria(std::string_view term, bool charset_prefix, bool gmail) {
    imap::SearchKeys keys;
    if (charset_prefix)
        keys.atom("CHARSET").atom("UTF-8");
    keys.atom(gmail ? "X-GM-RAW" : "TEXT").string(term);
    return keys;
}

asio::awaitable<Outcome<std::vector<FolderHits>>>
search_session(imap::Session& session, domain::AccountRecord account, std::string term) {
    auto capabilities = co_await imap::folders::capabilities(session);
    if (!capabilities)
        co_return std::unexpected(std::move(capabilities.error()));
    auto folders = co_await imap::folders::Folders::load(session);
    if (!folders)
        co_return std::unexpected(std::move(folders.error()));
    // ENABLE has to come before a mailbox is opened, so this is settled ahead of the folder loop.
    // After UTF8=ACCEPT is enabled a search must not name a charset, hence one way or the other,
    // never both. A plain ASCII term needs neither.
    bool charset_prefix = false;
    if (!ascii(term)) {
        if (capabilities->contains("UTF8=ACCEPT")) {
            imap::Command enable("ENABLE");
            enable.atom("UTF8=ACCEPT");
            if (auto enabled = co_await imap::command("enable_failed", session, std::move(enable)); !enabled)
                co_return std::unexpected(std::move(enabled.error()));
        } else {
            charset_prefix = true;
        }
    }
    const bool gmail = account.is_gmail();
    std::vector<std::string> chosen;
    // Gmail's all-mail folder already covers the labels, so it is the only one searched. Without
    // it `chosen` stays empty and the search succeeds with no hits.
    if (gmail) {
        if (folders->all)
            chosen.push_back(*folders->all);
    } else {
        // The order is a priority, since the loop below stops once enough is gathered: sent,
        // archive, the first eight listed folders, and trash last.
        for (const auto* special : {&folders->sent, &folders->archive})
            if (*special)
                chosen.push_back(**special);
        for (std::size_t i = 0; i < folders->folders.size() && i < user_folders; ++i)
            chosen.push_back(folders->folders[i]);
        if (folders->trash)
            chosen.push_back(*folders->trash);
    }

    std::vector<FolderHits> out;
    std::size_t gathered = 0;
    for (const std::string& folder : chosen) {
        if (gathered >= enough)
            break;
        auto state = co_await mailbox::examine(session, folder);
        if (!state)
            co_return std::unexpected(std::move(state.error()));
        auto found = co_await mailbox::search(session, criteria(term, charset_prefix, gmail));
        if (!found)
            co_return std::unexpected(std::move(found.error()));
        std::vector<std::uint32_t> uids;
        if (gmail) {
            // The hits are cut to the newest before they are widened, so the thread lookup works
            // on a bounded list however common the term is.
            std::vector<std::uint32_t> latest = newest(std::move(*found), gmail_hits);
            auto widened = co_await listing::expand_threads(session, std::move(latest), gmail_threads,
                                                            gmail_per_thread, gmail_final);
            if (!widened)
                co_return std::unexpected(std::move(widened.error()));
            uids = std::move(*widened);
        } else {
            // The check at the top of the loop keeps `gathered` below `enough`, so the subtraction
            // cannot wrap. With 35 gathered, the next folder may add min(10, 5) = 5.
            uids = newest(std::move(*found), std::min(per_folder, enough - gathered));
        }
        FolderHits hits{folder, folder, {}, state->uid_validity};
        for (auto& chunk : chunks(uids, std::size_t{chunk})) {
            auto fetched = co_await mailbox::fetch_headers(session, std::move(chunk), state->uid_validity,
                                                           account.address, gmail);
            if (!fetched)
                co_return std::unexpected(std::move(fetched.error()));
            // Counts the headers that really came back, not the UIDs asked for, so a message gone
            // in between leaves its place to a later folder.
            gathered += fetched->size();
            std::ranges::move(*fetched, std::back_inserter(hits.messages));
        }
        if (!hits.messages.empty())
            out.push_back(std::move(hits));
    }
    co_return out;
}

asio::awaitable<Outcome<std::vector<FolderHits>>>
search_account(std::shared_ptr<host::Core> core, domain::AccountRecord account, std::string term) {
    const auto network = watchers(*core).limits().network;
    if (account.uses_gmail_api()) {
        gmail::ClientOptions options;
        options.network = network;
        co_return co_await gmail::search::search_account(core, std::move(account), std::move(term),
                                                         std::move(options));
    }
    auto connected = co_await accounts::login::connect(core, account, network);
    if (!connected)
        co_return std::unexpected(std::move(connected.error()));
    // The outcome is held while the session is logged out, and a failed logout does not replace
    // it.
    auto hits = co_await search_session(connected->session, account, std::move(term));
    (void)co_await imap::logout("logout_failed", connected->session);
    co_return hits;
}

asio::awaitable<Outcome<commands::ServerSearchReply>>
mail_server_search(std::shared_ptr<host::Core> core, std::string query,
                   std::optional<std::string> account_id) {
    auto cleaned = term(query);
    if (!cleaned)
        co_return std::unexpected(std::string("empty_query"));
    auto accounts = core->storage.mail_accounts();
    if (!accounts)
        co_return std::unexpected(std::string("storage_failed"));
    auto runs = std::make_shared<std::vector<Searched>>();
    // An id that matches no account leaves `runs` empty: nothing is started or awaited, and the
    // reply is empty rather than an error.
    for (auto& account : *accounts)
        if (!account_id || account.id == *account_id)
            runs->push_back({std::move(account)});

    // Every account at once, each on a task of its own; the channel hears of each one's end.
    auto done = std::make_shared<Done>(co_await asio::this_coro::executor, runs->size());
    // The channel has room for one signal per task, so try_send finds space even before the
    // receiving loop starts.
    for (std::size_t i = 0; i < runs->size(); ++i)
        asio::co_spawn(host::task_executor(), search_one(core, runs, i, *cleaned, done), asio::detached);
    // Signals are only counted; the index they carry is not used. The reply follows the order of
    // the stored accounts, not the order in which the searches ended.
    for (std::size_t i = 0; i < runs->size(); ++i)
        (void)co_await done->async_receive(asio::use_awaitable);

    commands::ServerSearchReply reply;
    for (auto& run : *runs) {
        const auto& account = run.account;
        // A failed account is skipped before `forget`, so the results remembered from its previous
        // search stay in place.
        if (!run.hits) {
            reply.failed.push_back(account.id);
            continue;
        }
        auto guard = readers::lookalike::Guard::load(core->storage, account.id, account.address);
        if (!guard)
            co_return std::unexpected(std::string("storage_failed"));
        const auto verdicts = ai::signin::classify::Confirmed::load(core->storage, account.id);
        const std::set<std::string> none;
        // Old results are dropped for the whole account first; a folder with no hits this time
        // would otherwise keep its earlier listing.
        listing::forget(account.id, listing_prefix);
        // A message found in two folders is shown once, for the first folder, while both folder
        // listings still remember it.
        std::set<std::string> taken;
        for (auto& folder : *run.hits) {
            for (const auto& record : folder.messages)
                if (taken.insert(record.id).second)
                    reply.messages.push_back(
                        commands::MailView::make(account.id, record, *guard, none, none, none, verdicts));
            // The records are moved away here, so the views above have to be made first.
            listing::remember(account.id, std::string(listing_prefix) + folder.folder,
                              {folder.folder, std::move(folder.messages), folder.uid_validity});
        }
    }
    co_return reply;
}

} // namespace corvella::sync::server_search
