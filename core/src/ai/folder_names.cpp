#include "ai/folder_names.h"

#include "accounts/login.h"
#include "ai/facts.h"
#include "base/clock.h"
#include "gmail/labels.h"
#include "host/core.h"
#include "imap/commands.h"
#include "imap/folders.h"

namespace corvella::ai::facts {

namespace {

std::vector<std::string> first_names(std::vector<std::string> names) {
    if (names.size() > kFolderOptions)
        names.resize(kFolderOptions);
    return names;
}

// The account's own folders as the server lists them now: the user labels of an account on the
// Gmail REST interface (as folder keys), the IMAP folders of any other.
asio::awaitable<std::optional<std::vector<std::string>>>
list_on_server(std::shared_ptr<host::Core> core, domain::AccountRecord account, net::Settings network) {
    if (account.uses_gmail_api()) {
        gmail::ClientOptions options;
        options.network = std::move(network);
        auto labels = co_await gmail::labels::folders(core, account, options);
        if (!labels)
            co_return std::nullopt;
        co_return std::move(labels->folders);
    }
    auto connected = co_await accounts::login::connect(core, account, network);
    if (!connected)
        co_return std::nullopt;
    auto folders = co_await imap::folders::Folders::load(connected->session);
    // The names are what counts; a failed LOGOUT changes nothing about them.
    co_await imap::logout("LOGOUT", connected->session);
    if (!folders)
        co_return std::nullopt;
    co_return std::move(folders->folders);
}

} // namespace

asio::awaitable<std::vector<std::string>> folder_names(std::shared_ptr<host::Core> core,
                                                       domain::AccountRecord account, net::Settings network) {
    std::optional<storage::ai_facts::FolderNames> stored;
    if (auto read = core->storage.folder_names(account.id))
        stored = std::move(*read);
    if (stored && stored->fetched_at >= clock::iso_now(1))
        co_return first_names(std::move(stored->names));
    auto listed = co_await list_on_server(core, account, network);
    if (listed) {
        (void)core->storage.save_folder_names(account.id, *listed, clock::iso_ago(0));
        co_return first_names(std::move(*listed));
    }
    if (stored)
        co_return first_names(std::move(stored->names));
    co_return std::vector<std::string>{};
}

} // namespace corvella::ai::facts
