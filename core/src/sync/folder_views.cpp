/*
 * Answers the folder commands by reading folders live, turning the records into message views and
 * handing the listing to the process-wide table. The trash or archive is read for the accounts in
 * parallel and an account that fails is tolerated; a custom folder concerns one account. In both
 * cases the views are built from a copy of the records first, and then the listing is moved into
 * the table under the requested role, which is part of the key for later lookups.
 */
#include "sync/folder_views.h"

#include "accounts/errors.h"
#include "accounts/flow.h"
#include "ai/signin_confirm.h"
#include "base/clock.h"
#include "host/core.h"
#include "imap/folders.h"
#include "readers/lookalike.h"
#include "sync/folder_listing.h"
#include "sync/gather.h"
#include "sync/listing.h"

namespace corvella::sync::views {
namespace {

constexpr std::string_view storage_failed = "storage_failed";

std::string failure(std::string_view text) {
    return accounts::ui_error(text);
}

} // namespace

Outcome<std::vector<MailView>> listed_views(storage::Storage& storage, const domain::AccountRecord& account,
                                            std::vector<domain::MailRecord> messages) {
    // The guard and the verdicts are loaded once for the account and shared by its messages; a
    // guard error becomes storage_failed whatever its text was.
    auto guard = readers::lookalike::Guard::load(storage, account.id, account.address);
    if (!guard)
        return std::unexpected(std::string(storage_failed));
    const auto verdicts = ai::signin::classify::Confirmed::load(storage, account.id);
    // Folder views never show unread, flagged or copied marks.
    const std::set<std::string> none;
    std::vector<MailView> views;
    views.reserve(messages.size());
    for (auto& message : messages)
        views.push_back(MailView::make(account.id, std::move(message), *guard, none, none, none, verdicts));
    return views;
}

asio::awaitable<Outcome<std::vector<FolderHint>>> mail_folders(std::shared_ptr<host::Core> core,
                                                               std::string account_id) {
    auto account = accounts::account(core->storage, account_id);
    if (!account)
        co_return std::unexpected(failure(account.error()));
    auto folders = co_await listing::folder_names(core, *account);
    if (!folders)
        co_return std::unexpected(failure(folders.error()));
    // A reference into `folders`, which therefore has to outlive the loop below.
    const auto& names = folders->folders;
    // The names are what folder suggestions may choose from; a failed write loses only those.
    (void)core->storage.save_folder_names(account_id, names, clock::iso_ago(0, core->clock));
    std::vector<FolderHint> entries;
    entries.reserve(names.size());
    for (const auto& name : names)
        entries.push_back({"folder:" + name, folders->title(name)});
    co_return entries;
}

asio::awaitable<Outcome<FolderReply>> mail_folder(std::shared_ptr<host::Core> core, std::string role) {
    if (role != "trash" && role != "archive")
        co_return std::unexpected(std::string("invalid_folder"));
    auto accounts = core->storage.mail_accounts();
    if (!accounts)
        co_return std::unexpected(std::string(storage_failed));

    // Building an awaitable runs nothing yet; the listings start inside gather. Each holds its own
    // copies of core, account and role.
    std::vector<asio::awaitable<Outcome<listing::Listing>>> listings;
    for (const auto& account : *accounts)
        listings.push_back(listing::folder_listing(core, account, role));
    auto results = co_await gather(std::move(listings),
                                   Outcome<listing::Listing>(std::unexpected(std::string("network_failed"))));

    FolderReply reply{role, {}, {}};
    // gather keeps the order, so result i belongs to account i. With three accounts and a failure
    // in the second, the reply holds messages of the first and third and one failed id.
    for (std::size_t i = 0; i < accounts->size(); ++i) {
        const auto& account = (*accounts)[i];
        auto& result = results[i];
        if (!result) {
            reply.failed.push_back(account.id);
            continue;
        }
        auto views = listed_views(core->storage, account, result->messages);
        // Unlike a failed listing, a storage error ends the whole reply; accounts handled before
        // it stay remembered.
        if (!views)
            co_return std::unexpected(std::move(views.error()));
        std::ranges::move(*views, std::back_inserter(reply.messages));
        // This is the last use of the result, as it is moved away. An empty listing is remembered
        // too and replaces the earlier one.
        listing::remember(account.id, role, std::move(*result));
    }
    co_return reply;
}

asio::awaitable<Outcome<FolderReply>> mail_custom_folder(std::shared_ptr<host::Core> core,
                                                         std::string account_id, std::string folder) {
    std::string role = "folder:" + folder;
    auto accounts = core->storage.mail_accounts();
    if (!accounts)
        co_return std::unexpected(std::string(storage_failed));
    auto account = std::ranges::find(*accounts, account_id, &domain::AccountRecord::id);
    if (account == accounts->end())
        co_return std::unexpected(std::string("invalid_folder"));

    auto listed = co_await listing::folder_listing(core, *account, role);
    if (!listed) {
        // Only this error is passed on as a failure; otherwise the reply succeeds, without
        // messages and with the account in `failed`.
        if (listed.error() == "invalid_folder")
            co_return std::unexpected(std::move(listed.error()));
        co_return FolderReply{std::move(role), {}, {account_id}};
    }
    auto views = listed_views(core->storage, *account, listed->messages);
    if (!views)
        co_return std::unexpected(std::move(views.error()));
    // Must precede the next line, which moves `role` away.
    listing::remember(account_id, role, std::move(*listed));
    co_return FolderReply{std::move(role), std::move(*views), {}};
}

} // namespace corvella::sync::views
