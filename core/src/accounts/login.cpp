/*
 * Turns a stored account into login data and, on request, into an open IMAP session. `load`
 * branches on the provider: the OAuth kinds trade their stored refresh token for an access token,
 * and the rest read a server row and a password. `connect` builds on `load`, and each marks the
 * account only for failures it sees itself, so an expired session is marked once, inside `load`.
 * `forget` must derive the same keychain key that loading uses, or the item would stay behind.
 */
#include "accounts/login.h"

#include "accounts/keychain.h"
#include "accounts/oauth.h"
#include "accounts/settings.h"
#include "imap/connect.h"

namespace corvella::accounts::login {
namespace {

using domain::server::Login;

std::unexpected<std::string> fail(std::string code) {
    return std::unexpected(std::move(code));
}

// A code that the marking turns into "storage_failed" when the write does not happen.
std::string marked(storage::Storage& storage, const domain::AccountRecord& account, std::string code) {
    // The write's error takes the place of the original code, so a caller that receives
    // "session_expired" knows the account was marked.
    if (auto written = mark_reconnect(storage, account); !written)
        return written.error();
    return code;
}

asio::awaitable<std::expected<Login, std::string>>
load_oauth(std::shared_ptr<host::Core> core, domain::AccountRecord account, net::Settings network) {
    std::expected<std::string, std::string> token;
    // Only "gmail" and "outlook" arrive here, so the else branch means Microsoft. A provider added
    // to `is_oauth` needs its own branch here and in `forget`.
    if (account.provider == "gmail") {
        auto client = DesktopClient::from_build();
        if (!client)
            co_return fail(client.error());
        token = co_await auth::refresh(std::move(*client), account.address, core->credentials,
                                       std::move(network));
    } else {
        auto client = MicrosoftClient::from_build();
        if (!client)
            co_return fail(client.error());
        token = co_await auth::refresh(std::move(*client), account.address, core->credentials,
                                       std::move(network));
    }
    if (!token) {
        // Other refresh failures, such as "refresh_failed" after a network error, leave the state
        // alone: they may pass without the user signing in again.
        if (token.error() == "session_expired")
            co_return fail(marked(core->storage, account, token.error()));
        co_return fail(token.error());
    }
    auto login = account.provider == "gmail" ? Login::gmail(account.address, std::move(*token))
                                             : Login::outlook(account.address, std::move(*token));
    // Dereferenced without a test, so `settings::preset` must know every provider that `is_oauth`
    // accepts.
    login.server = *settings::preset(account.provider);
    co_return login;
}

asio::awaitable<std::expected<Login, std::string>> load_password(std::shared_ptr<host::Core> core,
                                                                 domain::AccountRecord account) {
    auto row = core->storage.mail_server(account.id);
    if (!row)
        co_return fail("storage_failed");
    // The read worked but found no server row, which is a different answer from a failing store.
    if (!*row)
        co_return fail("not_connected");
    // Runs for "gmail_password" too: an unusable row fails the load even though that provider
    // takes its server from the preset below.
    auto server = domain::server::server_from(**row);
    if (!server)
        co_return fail(server.error());
    auto password = co_await keychain::read(core->credentials, password_key(account.id));
    if (!password)
        co_return fail(password.error());
    if (account.provider == "gmail_password") {
        auto login = Login::gmail_password(account.address, std::move(*password));
        login.server = *settings::preset("gmail_password");
        co_return login;
    }
    // The pair's members are passed in swapped order, second before first, to fit the parameters
    // of `Login::password`.
    co_return Login::password(account.address, std::move(server->second), std::move(server->first),
                              std::move(*password));
}

bool is_oauth(const domain::AccountRecord& account) {
    return account.provider == "gmail" || account.provider == "outlook";
}

} // namespace

std::string password_key(std::string_view account_id) {
    // Built from the account id, not the address, unlike the OAuth keys. For an id "a1" the key is
    // "password:a1"; changing the form would orphan passwords already stored.
    return "password:" + std::string(account_id);
}

bool can_watch(const domain::AccountRecord& account) {
    if (account.provider == "gmail")
        return DesktopClient::configured();
    if (account.provider == "outlook")
        return MicrosoftClient::configured();
    return true;
}

asio::awaitable<std::expected<Login, std::string>>
load(std::shared_ptr<host::Core> core, domain::AccountRecord account, net::Settings network) {
    if (is_oauth(account))
        co_return co_await load_oauth(std::move(core), std::move(account), std::move(network));
    co_return co_await load_password(std::move(core), std::move(account));
}

asio::awaitable<std::expected<Connected, std::string>>
connect(std::shared_ptr<host::Core> core, domain::AccountRecord account, net::Settings network) {
    // Account and network are passed as copies because both are needed again below: the account
    // for marking, the network for the IMAP connection.
    auto login = co_await load(core, account, network);
    if (!login)
        co_return fail(login.error());
    auto session = co_await imap::connect(*login, std::move(network));
    if (!session) {
        // Just these two codes mark the account here. An unreachable server, for example, is
        // passed on without touching the stored state.
        if (session.error() == "imap_disabled" || session.error() == "password_rejected")
            co_return fail(marked(core->storage, account, session.error()));
        co_return fail(session.error());
    }
    co_return Connected{std::move(*login), std::move(*session)};
}

asio::awaitable<std::expected<void, std::string>> forget(std::shared_ptr<host::Core> core,
                                                         domain::AccountRecord account) {
    std::string key;
    if (account.provider == "gmail") {
        auto client = DesktopClient::from_build();
        if (!client)
            co_return fail(client.error());
        // The key contains the client id, so this finds the item only under the same client
        // settings that were in use when it was stored.
        key = client->credential_key(account.address);
    } else if (account.provider == "outlook") {
        auto client = MicrosoftClient::from_build();
        if (!client)
            co_return fail(client.error());
        key = client->credential_key(account.address);
    } else {
        key = password_key(account.id);
    }
    co_return co_await keychain::remove(core->credentials, std::move(key));
}

std::expected<void, std::string> mark_reconnect(storage::Storage& storage,
                                                const domain::AccountRecord& account) {
    if (!storage.set_connection_state(account.id, "reconnect"))
        return fail("storage_failed");
    return {};
}

} // namespace corvella::accounts::login
