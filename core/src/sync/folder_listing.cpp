#include "sync/folder_listing.h"

#include "accounts/login.h"
#include "gmail/labels.h"
#include "imap/commands.h"
#include "imap/folders.h"
#include "sync/mailbox.h"
#include "sync/reading_limits.h"

#include <algorithm>

namespace corvella::sync::listing {
namespace {

namespace response = imap::response;

constexpr std::string_view folder_prefix = "folder:";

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

// The folder of `role` among the listed ones; none when the account has no such folder.
Outcome<std::optional<std::string>> choose(const std::vector<response::ListEntry>& list,
                                           const domain::AccountRecord& account, std::string_view role) {
    if (role.starts_with(folder_prefix)) {
        const auto name = role.substr(folder_prefix.size());
        // Byte for byte: the view names the folder by the raw name it was listed under.
        for (const auto& entry : list)
            if (entry.name == name)
                return std::optional<std::string>(entry.name);
        return std::unexpected(std::string("invalid_folder"));
    }
    const auto folders = imap::folders::Folders::from_list(list);
    if (role == "trash")
        return folders.trash;
    if (role == "archive")
        return account.is_gmail() ? folders.all : folders.archive;
    return std::unexpected(std::string("invalid_folder"));
}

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
    auto uids = co_await mailbox::latest_uids(session, state->exists, limits.folder_messages);
    if (!uids)
        co_return std::unexpected(std::move(uids.error()));
    Listing listing{**folder, {}, state->uid_validity};
    const std::size_t batch = std::max<std::uint32_t>(limits.fetch_batch, 1);
    for (std::size_t at = 0; at < uids->size(); at += batch) {
        std::vector<std::uint32_t> chunk(uids->begin() + static_cast<std::ptrdiff_t>(at),
                                         uids->begin() +
                                             static_cast<std::ptrdiff_t>(std::min(at + batch, uids->size())));
        auto records = co_await mailbox::fetch_headers(session, std::move(chunk), state->uid_validity,
                                                       account.address, account.is_gmail());
        if (!records)
            co_return std::unexpected(std::move(records.error()));
        std::ranges::move(*records, std::back_inserter(listing.messages));
    }
    co_return listing;
}

} // namespace

asio::awaitable<Outcome<Listing>> folder_listing(std::shared_ptr<host::Core> core,
                                                 domain::AccountRecord account, std::string role) {
    const ReadingLimits limits = reading_limits(*core);
    if (account.uses_gmail_api()) {
        auto found = co_await gmail::labels::folder_query(core, account, role, rest_options(*core));
        if (!found)
            co_return std::unexpected(std::move(found.error()));
        // REST listings have no UIDVALIDITY; 1 keeps the located form "1:<folder>" readable.
        co_return Listing{std::move(found->first), std::move(found->second), 1};
    }
    auto connected = co_await accounts::login::connect(core, account, limits.network);
    if (!connected)
        co_return std::unexpected(std::move(connected.error()));
    auto listing = co_await list_folder(connected->session, account, role, limits);
    // The outcome of the logout changes nothing: the listing is complete or already failed.
    (void)co_await imap::logout("logout_failed", connected->session);
    co_return listing;
}

asio::awaitable<Outcome<std::vector<std::string>>> folder_names(std::shared_ptr<host::Core> core,
                                                                domain::AccountRecord account) {
    const ReadingLimits limits = reading_limits(*core);
    if (account.uses_gmail_api()) {
        auto folders = co_await gmail::labels::folders(core, account, rest_options(*core));
        if (!folders)
            co_return std::unexpected(std::move(folders.error()));
        co_return std::move(folders->folders);
    }
    auto connected = co_await accounts::login::connect(core, account, limits.network);
    if (!connected)
        co_return std::unexpected(std::move(connected.error()));
    auto folders = co_await imap::folders::Folders::load(connected->session);
    (void)co_await imap::logout("logout_failed", connected->session);
    if (!folders)
        co_return std::unexpected(std::move(folders.error()));
    co_return std::move(folders->folders);
}

} // namespace corvella::sync::listing
