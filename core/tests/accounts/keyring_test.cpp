// Account login with the system keychain: runs inside a private D-Bus session with an unlocked
// gnome-keyring (tests/peers/gnome-keyring.sh), the token endpoint played by the scripted HTTPS
// server. The keychain calls run on the runtime's blocking pool, as in the engine.
#include "accounts/environment.h"
#include "accounts/login.h"
#include "accounts/oauth.h"
#include "support/store_fixture.h"

#include <gtest/gtest.h>

namespace corvella::accounts {
namespace {

using host::credentials::NativeCredentialStore;
using host::credentials::Secret;

// One refresh token goes through its whole life here: written by the test, traded by load for an
// access token, replaced by the rotated one, then removed by forget. The steps share one key and
// one Core, so each depends on the one before it.
TEST(LoginKeyring, RefreshRotatesTheKeychainItemAndForgetRemovesIt) {
    testing::Environment env;
    testing::configure_providers(env);
    env.set(host::credentials::kNamespaceVariable, "accounts_test");
    corvella::testing::TempDir dir;
    corvella::testing::HttpsPeer peer(dir.path() / "https", dir.path() / "certs");
    env.set("CORVELLA_GOOGLE_TOKEN_URL", peer.url());
    net::Settings network;
    network.ca_file = (dir.path() / "certs" / "ca.pem").string();

    // The credential store that Core builds for itself stays in place, whereas the fixture in
    // login_test.cpp swaps in an in-memory one. The check that follows stops the test if that
    // default is not the native store.
    auto core = std::make_shared<host::Core>(storage::LockFile(-1),
                                             storage::testing::open_store(dir.path() / "corvella.sqlite3"),
                                             "", "", "", nullptr);
    ASSERT_TRUE(dynamic_cast<NativeCredentialStore*>(core->credentials.get())); // the default store
    const domain::AccountRecord gmail{"gmail:1", "email",           "gmail",   "1",
                                      "Conta",   "ana@example.org", "#336699", "connected"};
    core->storage.upsert_account(gmail).value();
    const auto key = DesktopClient::from_build()->credential_key(gmail.address);
    const std::string first = "rt-keyring-1";
    ASSERT_TRUE(core->credentials->write(key, Secret(first.begin(), first.end())));

    // Answers are tried in order: only a form carrying rt-keyring-1 gets tokens, anything else
    // gets invalid_grant. A successful load therefore proves that the token sent was the one read
    // from the keychain.
    peer.script({{"/token",
                  {{{"match", {{"form", {{"refresh_token", "rt-keyring-1"}}}}},
                    {"json", {{"access_token", "at-keyring"}, {"refresh_token", "rt-keyring-2"}}}},
                   {{"status", 400}, {"json", {{"error", "invalid_grant"}}}}}}});
    asio::io_context io;
    auto login = corvella::testing::run(io, login::load(core, gmail, network));
    ASSERT_TRUE(login) << login.error();
    EXPECT_EQ(std::get<domain::server::AccessToken>(login->secret).token, "at-keyring");
    // Read back under the same key: the rotated token has to replace the old one, because the
    // scripted endpoint stands for a provider that issues a new refresh token with each use.
    const auto stored = core->credentials->read(key).value();
    EXPECT_EQ(std::string(stored.begin(), stored.end()), "rt-keyring-2");

    EXPECT_TRUE(corvella::testing::run(io, login::forget(core, gmail)));
    EXPECT_EQ(core->credentials->read(key).error(), host::credentials::CredentialError::NotFound);
    // Forgetting an item that is already gone counts as success, so the call can be repeated.
    EXPECT_TRUE(corvella::testing::run(io, login::forget(core, gmail)));
    // With no item to read, load fails before any refresh. Had it sent a token, the scripted
    // invalid_grant would have led to a different error.
    EXPECT_EQ(corvella::testing::run(io, login::load(core, gmail, network)).error(),
              "credential_unavailable");
}

} // namespace
} // namespace corvella::accounts
