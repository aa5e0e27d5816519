/*
 * Accepts only the trash and archive roles, runs the REST connector's folder query for the account
 * and wraps the returned pair in a listing with the fixed identity 1.
 */
#include "sync/rest_listing.h"

#include "gmail/labels.h"
#include "sync/watchers.h"

namespace corvella::sync::listing {

asio::awaitable<Outcome<Listing>> rest_folder_listing(std::shared_ptr<host::Core> core,
                                                      domain::AccountRecord account, std::string role) {
    if (role != "trash" && role != "archive")
        co_return std::unexpected(std::string("invalid_folder"));
    gmail::ClientOptions options;
    // Only the network settings are taken from the watchers' limits; the other client options keep
    // their defaults.
    options.network = watchers(*core).limits().network;
    auto answer =
        co_await gmail::labels::folder_query(core, std::move(account), std::move(role), std::move(options));
    if (!answer)
        co_return std::unexpected(std::move(answer.error()));
    co_return Listing{std::move(answer->first), std::move(answer->second), 1};
}

} // namespace corvella::sync::listing
