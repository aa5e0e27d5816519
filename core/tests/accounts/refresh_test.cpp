// Token refresh against the scripted HTTPS server of tests/peers, playing Google's and Microsoft's
// token endpoints.
#include "accounts/environment.h"
#include "accounts/oauth.h"

#include <asio/ip/tcp.hpp>
#include <gtest/gtest.h>

// A namespace of its own: the suite's files compile together and name their helpers alike.
namespace corvella::accounts::refresh_cases {
namespace {

using host::credentials::InMemoryCredentialStore;
using host::credentials::Secret;
using nlohmann::json;

// Both keychain keys are derived from this address, and refresh() is called with the same one.
// With a different address in either place, the lookup would miss the token that the fixture
// stored.
const std::string address = "ana.refresh@example.org";
// The URL overrides hold just the peer's base URL, so the clients add these paths themselves.
// Scripts are keyed by path, which lets one peer play both providers.
const std::string google_path = "/token";
const std::string microsoft_path = "/common/oauth2/v2.0/token";

Secret bytes(std::string_view s) {
    return Secret(s.begin(), s.end());
}

// GoogleTest builds a new fixture for each test, so the recorded requests, the stored tokens and
// network_ start over, and a test may change them without putting them back.
class Refresh : public ::testing::Test {
protected:
    // The peer takes its folders from dir_, which is therefore declared above it: members are
    // built in declaration order. from_build() is dereferenced unchecked below, hence the
    // providers are configured first.
    Refresh() : peer_(dir_.path() / "https", dir_.path() / "certs") {
        testing::configure_providers(env_);
        env_.set("CORVELLA_GOOGLE_TOKEN_URL", peer_.url());
        env_.set("CORVELLA_MICROSOFT_IDENTITY_URL", peer_.url());
        // A namespace left in the surrounding environment would reach the keychain code;
        // KeychainAndClientFailures shows that an invalid one makes the credential unavailable.
        env_.unset(host::credentials::kNamespaceVariable);
        // The peer's certificate is accepted because this CA is injected. Without it the system
        // roots apply and the refresh fails, as a later test checks.
        network_.ca_file = (dir_.path() / "certs" / "ca.pem").string();
        google_key_ = DesktopClient::from_build()->credential_key(address);
        microsoft_key_ = MicrosoftClient::from_build()->credential_key(address);
        store_->write(google_key_, bytes("rt-google-1")).value();
        store_->write(microsoft_key_, bytes("rt-microsoft-1")).value();
    }

    // Runs the coroutine on io_ until it yields the access token or an error code. The client is
    // built anew and network_ is passed as it stands, so a test can change the environment or the
    // limits between two calls.
    std::expected<std::string, std::string> google() {
        return corvella::testing::run(io_,
                                      auth::refresh(*DesktopClient::from_build(), address, store_, network_));
    }
    std::expected<std::string, std::string> microsoft() {
        return corvella::testing::run(
            io_, auth::refresh(*MicrosoftClient::from_build(), address, store_, network_));
    }
    // Reads the same store object that refresh() was given, so a rotation made during the call is
    // visible here.
    std::string stored(const std::string& key) {
        const auto s = store_->read(key).value();
        return std::string(s.begin(), s.end());
    }
    // Both keys are compared with the values seeded in the constructor, so a refresh that wrote to
    // the wrong provider's key would show as well.
    void expect_keychain_untouched() {
        EXPECT_EQ(stored(google_key_), "rt-google-1");
        EXPECT_EQ(stored(microsoft_key_), "rt-microsoft-1");
    }

    testing::Environment env_;
    corvella::testing::TempDir dir_;
    corvella::testing::HttpsPeer peer_;
    std::shared_ptr<InMemoryCredentialStore> store_ = std::make_shared<InMemoryCredentialStore>();
    net::Settings network_;
    std::string google_key_;
    std::string microsoft_key_;
    asio::io_context io_;
};

TEST_F(Refresh, GoogleSendsTheFourFieldsAndKeepsARotatedToken) {
    peer_.script({{google_path,
                   {{"match", {{"form", {{"refresh_token", "rt-google-1"}}}}},
                    {"json",
                     {{"access_token", "at-google-1"},
                      {"expires_in", 3599},
                      {"refresh_token", "rt-google-2"},
                      {"scope", "openid https://www.googleapis.com/auth/gmail.modify email"},
                      {"token_type", "Bearer"}}}}}});
    EXPECT_EQ(google(), "at-google-1");
    const auto requests = peer_.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r["method"], "POST");
    EXPECT_EQ(r["path"], google_path);
    // The token and the client secret belong in the form body; a query string would put them in
    // the URL.
    EXPECT_TRUE(r["query"].empty());
    // Comparing the whole list fixes the order of the fields too, and a fifth field would fail the
    // test.
    EXPECT_EQ(corvella::testing::HttpsPeer::names(r["form"]),
              (std::vector<std::string>{"grant_type", "refresh_token", "client_id", "client_secret"}));
    EXPECT_EQ(corvella::testing::HttpsPeer::value(r["form"], "grant_type"), "refresh_token");
    EXPECT_EQ(corvella::testing::HttpsPeer::value(r["form"], "client_id"), testing::google_id);
    EXPECT_EQ(corvella::testing::HttpsPeer::value(r["form"], "client_secret"), testing::google_secret);
    EXPECT_EQ(stored(google_key_), "rt-google-2");

    // The next answer carries no new refresh token: the rotated one stays.
    peer_.script({{google_path, {{"json", {{"access_token", "at-google-2"}}}}}});
    EXPECT_EQ(google(), "at-google-2");
    // The peer's list of requests goes on across scripts, so index 1 is the second refresh. It
    // must send the token stored by the first one, not the seeded "rt-google-1".
    EXPECT_EQ(corvella::testing::HttpsPeer::value(peer_.requests().at(1)["form"], "refresh_token"),
              "rt-google-2");
    EXPECT_EQ(stored(google_key_), "rt-google-2");
}

TEST_F(Refresh, MicrosoftSendsItsClientIdAndNoSecretAndSkipsTheScopeCheck) {
    // These scopes include no mail scope. GoogleScopesAreChecked refuses the very same text for
    // Google, while here the token is accepted and the rotation is stored.
    peer_.script({{microsoft_path,
                   {{"json",
                     {{"access_token", "at-microsoft-1"},
                      {"refresh_token", "rt-microsoft-2"},
                      {"scope", "openid email"}}}}}});
    EXPECT_EQ(microsoft(), "at-microsoft-1");
    const auto r = peer_.requests().at(0);
    EXPECT_EQ(r["path"], microsoft_path);
    // The list ends at client_id: a client_secret sent along would make the comparison fail.
    EXPECT_EQ(corvella::testing::HttpsPeer::names(r["form"]),
              (std::vector<std::string>{"grant_type", "refresh_token", "client_id"}));
    EXPECT_EQ(corvella::testing::HttpsPeer::value(r["form"], "refresh_token"), "rt-microsoft-1");
    EXPECT_EQ(corvella::testing::HttpsPeer::value(r["form"], "client_id"), testing::microsoft_id);
    EXPECT_EQ(stored(microsoft_key_), "rt-microsoft-2");
    // The rotation must touch just the key of the provider that was refreshed.
    EXPECT_EQ(stored(google_key_), "rt-google-1");
}

TEST_F(Refresh, OAuthErrorsLeaveTheKeychainAlone) {
    // The two error codes are crossed with the two providers over both scripts: invalid_grant
    // becomes session_expired and invalid_client becomes refresh_failed, whichever provider
    // answers.
    peer_.script({{google_path, {{"status", 400}, {"json", {{"error", "invalid_grant"}}}}},
                  {microsoft_path,
                   {{"status", 401}, {"json", {{"error", "invalid_client"}, {"error_description", "x"}}}}}});
    EXPECT_EQ(google(), std::unexpected(std::string("session_expired")));
    EXPECT_EQ(microsoft(), std::unexpected(std::string("refresh_failed")));
    peer_.script({{google_path, {{"status", 401}, {"json", {{"error", "invalid_client"}}}}},
                  {microsoft_path, {{"status", 400}, {"json", {{"error", "invalid_grant"}}}}}});
    EXPECT_EQ(google(), std::unexpected(std::string("refresh_failed")));
    EXPECT_EQ(microsoft(), std::unexpected(std::string("session_expired")));
    expect_keychain_untouched();
}

TEST_F(Refresh, GoogleScopesAreChecked) {
    // The answer is complete except for a mail scope, and it offers a new refresh token. Were
    // "rt-new" stored before the scope check, the old token would be lost although the refresh
    // failed.
    peer_.script(
        {{google_path,
          {{"json", {{"access_token", "at"}, {"refresh_token", "rt-new"}, {"scope", "openid email"}}}}}});
    EXPECT_EQ(google(), std::unexpected(std::string("scope_denied")));
    expect_keychain_untouched(); // the rotation happens only after every check passed

    // The full mail scope is enough by itself; the first test passed with gmail.modify instead.
    peer_.script(
        {{google_path, {{"json", {{"access_token", "at-full"}, {"scope", "https://mail.google.com/"}}}}}});
    EXPECT_EQ(google(), "at-full");
    // An answer that states no scope passes: the check applies to scopes that are named, not to
    // their absence.
    peer_.script({{google_path, {{"json", {{"access_token", "at-none"}}}}}});
    EXPECT_EQ(google(), "at-none");
}

TEST_F(Refresh, EveryOtherFailureIsRefreshFailed) {
    struct Case {
        const char* what;
        json answer;
    };
    // Each answer breaks one thing. The oversized one is 64 * 1024 + 1 = 65537, one more than 64
    // KiB, and the empty access token comes with an "rt-new" that must not reach the keychain.
    const Case cases[] = {
        {"slow", {{"delay", 3}, {"json", {{"access_token", "late"}}}}},
        {"redirect", {{"redirect", peer_.url() + "/elsewhere"}}},
        {"oversized", {{"oversize", 64 * 1024 + 1}}},
        {"not json", {{"body", "access_token=at"}}},
        {"empty access token", {{"json", {{"access_token", ""}, {"refresh_token", "rt-new"}}}}},
        {"server error", {{"status", 500}, {"body", "<html>oops</html>"}}},
        {"dropped", {{"drop", true}}},
    };
    // The slow case needs a limit that its delay outlasts; with a longer one the answer would
    // arrive in time and google() would return "late".
    network_.limits.http = std::chrono::milliseconds(500);
    for (const auto& c : cases) {
        // The redirect's target holds a valid token, so a client that followed it would succeed
        // with "followed" instead of failing unnoticed for another reason.
        peer_.script({{google_path, c.answer}, {"/elsewhere", {{"json", {{"access_token", "followed"}}}}}});
        EXPECT_EQ(google(), std::unexpected(std::string("refresh_failed"))) << c.what;
    }
    // The redirect was answered, never followed.
    for (const auto& r : peer_.requests())
        EXPECT_EQ(r["path"], google_path);
    expect_keychain_untouched();
}

TEST_F(Refresh, UnreachableOrUntrustedEndpointsAreRefreshFailed) {
    // The scripted answer is a good one, so each failure below has to come from the connection and
    // not from the content.
    peer_.script({{google_path, {{"json", {{"access_token", "at"}}}}}});
    // A port where nothing listens.
    std::uint16_t closed = 0;
    {
        // Port 0 lets the system pick a free port. The acceptor closes at the end of this block,
        // which leaves a port number that nothing listens on.
        asio::io_context io;
        asio::ip::tcp::acceptor a(io, {asio::ip::make_address("127.0.0.1"), 0});
        closed = a.local_endpoint().port();
    }
    env_.set("CORVELLA_GOOGLE_TOKEN_URL", "https://127.0.0.1:" + std::to_string(closed));
    EXPECT_EQ(google(), std::unexpected(std::string("refresh_failed")));

    // A certificate that the injected CA did not sign; then the system roots, which know no test CA.
    env_.set("CORVELLA_GOOGLE_TOKEN_URL", peer_.url());
    corvella::testing::make_certs(dir_.path() / "other");
    // The peer goes on serving the certificate from the first folder, so trusting this second CA
    // makes the chain fail.
    network_.ca_file = (dir_.path() / "other" / "ca.pem").string();
    EXPECT_EQ(google(), std::unexpected(std::string("refresh_failed")));
    network_.ca_file.reset();
    EXPECT_EQ(google(), std::unexpected(std::string("refresh_failed")));
    // A plain-text endpoint is never spoken to.
    env_.set("CORVELLA_GOOGLE_TOKEN_URL", "http://127.0.0.1:" + std::to_string(peer_.port()));
    // The right CA is put back so that the http scheme is the one thing left to refuse.
    network_.ca_file = (dir_.path() / "certs" / "ca.pem").string();
    EXPECT_EQ(google(), std::unexpected(std::string("refresh_failed")));
    // The refusals came before any HTTP request, so no refresh token was sent over an unverified
    // or plain-text connection.
    EXPECT_TRUE(peer_.requests().empty());
    expect_keychain_untouched();
}

TEST_F(Refresh, KeychainAndClientFailures) {
    peer_.script({{google_path, {{"json", {{"access_token", "at"}}}}}});
    store_->remove(google_key_).value();
    EXPECT_EQ(google(), std::unexpected(std::string("credential_unavailable")));
    // The bytes 0xFF and 0xFE never occur in valid UTF-8. A secret that is no text counts as
    // unavailable and is not sent.
    store_->write(google_key_, Secret{'r', 't', 0xFF, 0xFE}).value();
    EXPECT_EQ(google(), std::unexpected(std::string("credential_unavailable")));
    // With a good token back in place, the namespace is the sole cause of the next failure.
    store_->write(google_key_, bytes("rt-google-1")).value();
    env_.set(host::credentials::kNamespaceVariable, "not.valid");
    EXPECT_EQ(google(), std::unexpected(std::string("credential_unavailable")));
    env_.unset(host::credentials::kNamespaceVariable);
    EXPECT_TRUE(peer_.requests().empty()); // no secret, no request

    // The keychain works again here, so the missing CA file is what fails. The error is then a
    // message in Portuguese and not one of the codes.
    network_.ca_file = (dir_.path() / "missing-ca.pem").string();
    EXPECT_EQ(google(), std::unexpected(std::string("cliente HTTPS indisponível")));
}

} // namespace
} // namespace corvella::accounts::refresh_cases
