/*
 * Reads one folder of an account live from its server and returns the headers of its newest
 * messages. An account on the Gmail API goes to the REST connector; otherwise the work runs on one
 * IMAP session. There the order is fixed: LIST to choose a folder, EXAMINE to open it, a selection
 * of UIDs in that folder, then header fetches in batches. The Gmail archive is selected by search
 * and widened to whole conversations, while the other roles take the latest UIDs. The first step
 * that fails ends the listing with its error.
 */
#include "sync/folder_listing.h"

#include "accounts/login.h"
#include "gmail/labels.h"
#include "imap/commands.h"
#include "imap/folders.h"
#include "sync/mailbox.h"
#include "sync/pass.h"
#include "sync/reading_limits.h"
#include "sync/rest_listing.h"
#include "sync/threads.h"

#include <algorithm>

namespace corvella::sync::listing {
namespace {

namespace response = imap::response;

constexpr std::string_view folder_prefix = "folder:";

// The handler writes into a local of this coroutine, which stays alive while run_ok is awaited. If
// the command fails, the entries gathered so far are dropped.
asio::awaitable<imap::session::Result<std::vector<response::ListEntry>>> list_all(imap::Session& session) {
    std::vector<response::ListEntry> folders;
    auto gather = [&folders](response::Response& r) {
        if (auto* l = std::get_if<response::ListEntry>(&r))
            folders.push_back(std::move(*l));
        return true;
    };
    // RFC 3501 section 6.3.8: every name, from the root of the hierarchy ("*" is no atom).
    imap::Command command("LIST");
    command.string("").string("*");
    auto done = co_await session.run_ok(std::move(command), gather);
    if (!done)
        co_return std::unexpected(done.error());
    co_return folders;
}

// A conversation search names at most 20 thread identifiers.
constexpr std::size_t thread_chunk = 20;

// Gmail's archive view: whole conversations of the newest archived messages.
constexpr std::size_t archive_threads = 30;
constexpr std::size_t archive_per_thread = 15;
// The total is the tighter limit: 30 conversations of 15 messages would be 450 UIDs, of which 150
// stay.
constexpr std::size_t archive_total = 150;

// All mail outside the inbox, sent mail and drafts, the newest of it widened to conversations.
asio::awaitable<Outcome<std::vector<std::uint32_t>>> gmail_archive_uids(imap::Session& session,
                                                                        const ReadingLimits& limits) {
    imap::SearchKeys archived;
    archived.atom("X-GM-RAW").string("-in:inbox -in:sent -in:drafts");
    auto found = co_await mailbox::search(session, std::move(archived));
    if (!found)
        co_return std::unexpected(std::move(found.error()));
    std::vector<std::uint32_t> latest = newest(std::move(*found), limits.folder_messages);
    co_return co_await expand_threads(session, std::move(latest), archive_threads, archive_per_thread,
                                      archive_total);
}

// The folder of `role` among the listed ones; none when the account has no such folder.
Outcome<std::optional<std::string>> choose(const std::vector<response::ListEntry>& list,
                                           const domain::AccountRecord& account, std::string_view role) {
    // The name must still be on the server: "folder:Work" is looked up as "Work" and fails with
    // invalid_folder if LIST does not name it.
    if (role.starts_with(folder_prefix)) {
        const auto name = role.substr(folder_prefix.size());
        // Byte for byte: the view names the folder by the raw name it was listed under.
        for (const auto& entry : list)
            if (entry.name == name)
                return std::optional<std::string>(entry.name);
        return std::unexpected(std::string("invalid_folder"));
    }
    const auto folders = imap::folders::Folders::from_list(list);
    // An unset optional is a success without a folder, which list_folder turns into an empty
    // listing before any EXAMINE; an unknown role is an error instead.
    if (role == "trash")
        return folders.trash;
    if (role == "archive")
        return account.is_gmail() ? folders.all : folders.archive;
    return std::unexpected(std::string("invalid_folder"));
}

} // namespace

asio::awaitable<Outcome<Listing>> list_folder(imap::Session& session, const domain::AccountRecord& account,
                                              std::string_view role, const ReadingLimits& limits) {
    auto list = co_await imap::network(session, "LIST falhou", list_all(session));
    if (!list)
        co_return std::unexpected(std::move(list.error()));
    auto folder = choose(*list, account, role);
    if (!folder)
        co_return std::unexpected(std::move(folder.error()));
    if (!*folder)
        co_return Listing{};
    auto state = co_await mailbox::examine(session, **folder);
    if (!state)
        co_return std::unexpected(std::move(state.error()));
    Outcome<std::vector<std::uint32_t>> uids;
    // Only the archive role is widened. A Gmail folder asked for by name, even the all-mail
    // folder, gets its plain latest messages.
    if (account.is_gmail() && role == "archive")
        uids = co_await gmail_archive_uids(session, limits);
    else
        uids = co_await mailbox::latest_uids(session, state->exists, limits.folder_messages);
    if (!uids)
        co_return std::unexpected(std::move(uids.error()));
    Listing listing{**folder, {}, state->uid_validity};
    // At least 1, because a step of 0 would never advance the loop. With 45 UIDs and a batch of 20
    // the chunks hold 20, 20 and 5.
    const std::size_t batch = std::max<std::uint32_t>(limits.fetch_batch, 1);
    for (std::size_t at = 0; at < uids->size(); at += batch) {
        std::vector<std::uint32_t> chunk(uids->begin() + static_cast<std::ptrdiff_t>(at),
                                         uids->begin() +
                                             static_cast<std::ptrdiff_t>(std::min(at + batch, uids->size())));
        auto records = co_await mailbox::fetch_headers(session, std::move(chunk), state->uid_validity,
                                                       account.address, account.is_gmail());
        // A batch that fails discards the earlier ones too, so a partial listing is never
        // returned.
        if (!records)
            co_return std::unexpected(std::move(records.error()));
        std::ranges::move(*records, std::back_inserter(listing.messages));
    }
    co_return listing;
}

asio::awaitable<Outcome<Listing>> folder_listing(std::shared_ptr<host::Core> core,
                                                 domain::AccountRecord account, std::string role) {
    const ReadingLimits limits = reading_limits(*core);
    if (account.uses_gmail_api())
        co_return co_await rest_folder_listing(std::move(core), std::move(account), std::move(role));
    auto connected = co_await accounts::login::connect(core, account, limits.network);
    if (!connected)
        co_return std::unexpected(std::move(connected.error()));
    // The result is held and not tested yet, so that a failed listing also reaches the logout.
    auto listing = co_await list_folder(connected->session, account, role, limits);
    // The outcome of the logout changes nothing: the listing is complete or already failed.
    (void)co_await imap::logout("logout_failed", connected->session);
    co_return listing;
}

asio::awaitable<Outcome<std::vector<std::uint32_t>>>
expand_threads(imap::Session& session, std::vector<std::uint32_t> uids, std::size_t thread_count,
               std::size_t per_thread, std::size_t total) {
    auto listed = co_await threads::records(session, uids);
    if (!listed)
        co_return std::unexpected(std::move(listed.error()));
    // Newest first, so the loop meets conversations in the order of their latest message. UIDs 9,
    // 8 and 7 in conversations 5, 6 and 5 with a thread_count of 2 choose 5 and then 6; records
    // without a thread identifier are skipped.
    std::ranges::sort(*listed, std::ranges::greater{}, &imap::ThreadRecord::uid);
    std::vector<std::uint64_t> chosen;
    for (const auto& record : *listed)
        if (chosen.size() < thread_count && record.thread_id &&
            std::ranges::find(chosen, *record.thread_id) == chosen.end())
            chosen.push_back(*record.thread_id);
    // The search covers the examined folder and not just the given UIDs, so it also finds older
    // members. 30 identifiers in chunks of 20 make two searches.
    auto members = co_await mailbox::search_in_parts(session, chosen, thread_chunk, &threads::query);
    if (!members)
        co_return std::unexpected(std::move(members.error()));
    // The search yields bare UIDs; their records are read because the limit per conversation needs
    // the thread identifier of each one.
    auto records = co_await threads::records(session, *members);
    if (!records)
        co_return std::unexpected(std::move(records.error()));
    std::vector<std::uint32_t> kept;
    for (const auto& record : threads::newest_per_thread(std::move(*records), per_thread))
        kept.push_back(record.uid);
    // The total is applied last and across conversations, so one of them can lose its older
    // messages to it.
    co_return newest(std::move(kept), total);
}

asio::awaitable<Outcome<imap::folders::Folders>> folder_names(std::shared_ptr<host::Core> core,
                                                              domain::AccountRecord account) {
    const ReadingLimits limits = reading_limits(*core);
    if (account.uses_gmail_api()) {
        auto folders = co_await gmail::labels::folders(core, account, rest_options(*core));
        if (!folders)
            co_return std::unexpected(std::move(folders.error()));
        co_return std::move(*folders);
    }
    auto connected = co_await accounts::login::connect(core, account, limits.network);
    if (!connected)
        co_return std::unexpected(std::move(connected.error()));
    // The logout comes before the check, so that a failed load logs the session out as well.
    auto folders = co_await imap::folders::Folders::load(connected->session);
    (void)co_await imap::logout("logout_failed", connected->session);
    if (!folders)
        co_return std::unexpected(std::move(folders.error()));
    co_return std::move(*folders);
}

} // namespace corvella::sync::listing
