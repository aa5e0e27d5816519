// Account login: loading a `Login` for each kind of account (token endpoints played by the
// scripted HTTPS server), connecting against Dovecot (passwords, and XOAUTH2 with Dovecot checking
// tokens at the scripted server's introspection path), temporary refusals from the scripted IMAP
// server, forgetting secrets, and no secret in the engine's output.
#include "accounts/environment.h"
#include "accounts/login.h"
#include "accounts/oauth.h"
#include "accounts/settings.h"
#include "support/store_fixture.h"

#include <gtest/gtest.h>

// A namespace of its own: the suite's files compile together and name their helpers alike.
namespace corvella::accounts::login_cases {
namespace {

using corvella::testing::HttpsPeer;
using domain::AccountRecord;
using domain::server::AccessToken;
using domain::server::Password;
using host::credentials::InMemoryCredentialStore;
using host::credentials::Secret;

// Distinctive secrets: the output check searches for each of them.
const std::string refresh_google = "rt-google-LEAKCHECK-7f3a";
const std::string refresh_outlook = "rt-outlook-LEAKCHECK-91c2";
const std::string access_google = "at-google-LEAKCHECK-55d0";
const std::string access_outlook = "at-outlook-LEAKCHECK-0b9e";
// Carries no LEAKCHECK marker, since it has to be the password that the Dovecot peer accepts; the
// output check searches for it all the same.
const std::string dovecot_password = "s3cret \"q\"";

// Copies the bytes as they are, without a terminator or any check of the encoding, so "ä" in a
// UTF-8 literal becomes two bytes.
Secret bytes(std::string_view s) {
    return Secret(s.begin(), s.end());
}

AccountRecord account(std::string provider, std::string address) {
    return AccountRecord{
        provider + ":" + address, "email", provider, address, "Conta", address, "#336699", "connected"};
}

// Holds a real Core on a temporary database, with the two outside parties replaced: credentials
// live in memory and both token endpoints are the scripted HTTPS server. The helpers build
// accounts piece by piece, so a test can leave out or damage exactly one piece and see which error
// load, connect or forget gives.
class Login : public ::testing::Test {
protected:
    Login() : peer_(dir_.path() / "https", dir_.path() / "certs") {
        testing::configure_providers(env_);
        env_.set("CORVELLA_GOOGLE_TOKEN_URL", peer_.url());
        env_.set("CORVELLA_MICROSOFT_IDENTITY_URL", peer_.url());
        // A namespace inherited from the surrounding environment could change the results; tests
        // that need one set it themselves.
        env_.unset(host::credentials::kNamespaceVariable);
        // The client has to trust the CA behind the scripted server's certificate, or each token
        // request would fail in the TLS handshake.
        network_.ca_file = (dir_.path() / "certs" / "ca.pem").string();
        core_ = std::make_shared<host::Core>(storage::LockFile(-1),
                                             storage::testing::open_store(dir_.path() / "corvella.sqlite3"),
                                             "", "", "", nullptr);
        // Replaces the store that Core made for itself, which would be the system keychain. This
        // has to come before any credential is read or written, so that engine and tests work on
        // the same in-memory object.
        core_->credentials = store_;
        // These defaults accept any refresh token and return no new one, so the stored token stays
        // as the test wrote it. A later call to script replaces them.
        peer_.script({{"/token", {{"json", {{"access_token", access_google}}}}},
                      {"/common/oauth2/v2.0/token", {{"json", {{"access_token", access_outlook}}}}}});
    }

    AccountRecord add(std::string provider, std::string address) {
        auto a = account(std::move(provider), std::move(address));
        core_->storage.upsert_account(a).value();
        return a;
    }
    // Passwords are filed under the account id, while OAuth refresh tokens are filed under a key
    // that the provider's client derives from the address.
    void store_password(const AccountRecord& a, std::string_view password) {
        store_->write(login::password_key(a.id), bytes(password)).value();
    }
    void store_server(const AccountRecord& a, domain::server::ServerRecord row) {
        core_->storage.save_mail_server(a.id, row).value();
    }
    // The key comes from the configured client, so the provider variables have to be set when this
    // is called. Tests that unset them create their accounts first or restore the variables
    // before.
    AccountRecord gmail() {
        auto a = add("gmail", "ana.gmail@example.org");
        store_->write(DesktopClient::from_build()->credential_key(a.address), bytes(refresh_google)).value();
        return a;
    }
    AccountRecord outlook() {
        auto a = add("outlook", "outlook@example.org");
        store_->write(MicrosoftClient::from_build()->credential_key(a.address), bytes(refresh_outlook))
            .value();
        return a;
    }
    // Reads the row afresh each time, so it shows what the engine stored and not the copy the test
    // holds. An absent row gives "missing", which makes a failed comparison readable.
    std::string state(const AccountRecord& a) {
        const auto row = core_->storage.mail_account_by_id(a.id).value();
        return row ? row->connection_state : "missing";
    }
    std::expected<domain::server::Login, std::string> load(const AccountRecord& a) {
        return corvella::testing::run(io_, login::load(core_, a, network_));
    }
    std::expected<login::Connected, std::string> connect(const AccountRecord& a) {
        return corvella::testing::run(io_, login::connect(core_, a, network_));
    }
    std::expected<void, std::string> forget(const AccountRecord& a) {
        return corvella::testing::run(io_, login::forget(core_, a));
    }

    testing::Environment env_;
    // Declared before peer_ and core_: the constructor's initialiser already uses its path for the
    // peer, and reverse destruction keeps this object alive until the server and the database are
    // gone.
    corvella::testing::TempDir dir_;
    HttpsPeer peer_;
    // Shared with core_, which lets a test change or inspect a credential between two calls of the
    // engine.
    std::shared_ptr<InMemoryCredentialStore> store_ = std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<host::Core> core_;
    net::Settings network_;
    asio::io_context io_;
};

TEST_F(Login, OAuthAccountsLoadAFreshAccessToken) {
    // Set before loading, because the Outlook server is expected to follow these variables. The
    // Gmail login, which has no override here, has to equal its preset.
    env_.set("CORVELLA_OUTLOOK_IMAP_HOST", "127.0.0.1");
    env_.set("CORVELLA_OUTLOOK_IMAP_PORT", "10993");
    const auto g = load(gmail());
    ASSERT_TRUE(g) << g.error();
    EXPECT_EQ(std::get<AccessToken>(g->secret).token, access_google);
    EXPECT_TRUE(g->gmail_api);
    EXPECT_EQ(g->address, "ana.gmail@example.org");
    EXPECT_EQ(g->server, *settings::preset("gmail"));

    const auto o = load(outlook());
    ASSERT_TRUE(o) << o.error();
    EXPECT_EQ(std::get<AccessToken>(o->secret).token, access_outlook);
    EXPECT_FALSE(o->gmail_api);
    EXPECT_TRUE(o->server_keeps_sent);
    EXPECT_EQ(o->server.imap_host, "127.0.0.1");
    EXPECT_EQ(o->server.imap_port, 10993);
    // One token request per load and nothing else: loading a login does not contact the mail
    // server's side of the peer.
    EXPECT_EQ(peer_.requests().size(), 2u);
}

TEST_F(Login, PasswordAccountsLoadTheStoredServer) {
    // Both accounts below get this same record. The gmail_password one ignores its hosts and its
    // user name in favour of the preset and the address; the imap one takes everything from it,
    // with "starttls" becoming Security::starttls.
    const domain::server::ServerRecord other_hosts{"imap.other.example", 993,      "smtp.other.example", 587,
                                                   "starttls",           "someone"};
    auto gp = add("gmail_password", "ana@gmail.example");
    store_server(gp, other_hosts);
    store_password(gp, "app-password");
    const auto g = load(gp);
    ASSERT_TRUE(g) << g.error();
    EXPECT_EQ(g->server, *settings::preset("gmail_password"));
    EXPECT_EQ(g->username, "ana@gmail.example");
    EXPECT_EQ(std::get<Password>(g->secret).password, "app-password");
    EXPECT_FALSE(g->gmail_api);

    auto imap = add("imap", "ana@own.example");
    store_server(imap, other_hosts);
    // Characters outside ASCII have to come back unchanged, since the bytes are turned into text
    // on the way.
    store_password(imap, "pässwörd");
    const auto i = load(imap);
    ASSERT_TRUE(i) << i.error();
    EXPECT_EQ(i->server, (domain::server::Server{"imap.other.example", 993, "smtp.other.example", 587,
                                                 domain::server::Security::starttls}));
    EXPECT_EQ(i->username, "someone");
    EXPECT_EQ(std::get<Password>(i->secret).password, "pässwörd");
    EXPECT_FALSE(i->server_keeps_sent);
    // Password logins are built from local data alone, so the token endpoints see no request.
    EXPECT_TRUE(peer_.requests().empty());
}

TEST_F(Login, LoadFailuresOfPasswordAccounts) {
    const domain::server::ServerRecord row{"imap.own.example", 993, "smtp.own.example", 465, "tls", "ana"};
    // Within a round the order matters: each step breaks one thing and the next repairs it before
    // breaking another, so each error has a single cause. The first load has a password but no
    // server record, which gives not_connected.
    for (const char* provider : {"gmail_password", "imap", "icloud"}) {
        auto a = add(provider, std::string(provider) + "@example.org");
        store_password(a, "pw");
        EXPECT_EQ(load(a).error(), "not_connected") << provider;
        store_server(a, row);
        store_->remove(login::password_key(a.id)).value();
        EXPECT_EQ(load(a).error(), "credential_unavailable") << provider;
        // 0xC3 opens a two-byte UTF-8 sequence and needs a second byte from 0x80 to 0xBF; 0x28 is
        // outside that range. The item exists, but it cannot be read as a password and is reported
        // like an absent one.
        store_->write(login::password_key(a.id), Secret{'p', 0xC3, 0x28}).value();
        EXPECT_EQ(load(a).error(), "credential_unavailable") << provider;
        store_password(a, "pw");
        env_.set(host::credentials::kNamespaceVariable, "");
        EXPECT_EQ(load(a).error(), "credential_unavailable") << provider;
        env_.unset(host::credentials::kNamespaceVariable);
        // The same record and password load once the variable is gone, so the failures before left
        // nothing behind.
        EXPECT_TRUE(load(a)) << provider;
        auto bad = row;
        // "tls" and "starttls" are accepted elsewhere in these tests; "ssl" is not. The record is
        // checked even for gmail_password, although that login takes its server from the preset.
        bad.smtp_security = "ssl";
        store_server(a, bad);
        EXPECT_EQ(load(a).error(), "invalid_server") << provider;
        // None of these failures comes from a server refusing the password, so none may ask the
        // user to reconnect.
        EXPECT_EQ(state(a), "connected") << provider;
    }
}

TEST_F(Login, LoadFailuresOfOAuthAccounts) {
    const auto g = gmail();
    const auto o = outlook();
    // Both configuration errors have to appear before any request goes out, which the empty
    // request list confirms. The accounts were created earlier, because their credential keys need
    // a configured client.
    env_.unset("CORVELLA_GOOGLE_CLIENT_SECRET");
    EXPECT_EQ(load(g).error(), "google_not_configured");
    env_.set("CORVELLA_MICROSOFT_CLIENT_ID", "not-a-uuid");
    EXPECT_EQ(load(o).error(), "microsoft_not_configured");
    EXPECT_TRUE(peer_.requests().empty());
    testing::configure_providers(env_);

    // invalid_client concerns the application's own registration, not the user's grant. The
    // refresh fails, but signing in again would not help, so both accounts stay connected.
    peer_.script({{"/token", {{"status", 401}, {"json", {{"error", "invalid_client"}}}}},
                  {"/common/oauth2/v2.0/token", {{"status", 401}, {"json", {{"error", "invalid_client"}}}}}});
    EXPECT_EQ(load(g).error(), "refresh_failed");
    EXPECT_EQ(load(o).error(), "refresh_failed");
    EXPECT_EQ(state(g), "connected");
    EXPECT_EQ(state(o), "connected");

    // invalid_grant means in OAuth 2.0 that the refresh token itself is no longer accepted. Only a
    // new sign-in helps, so this answer, unlike the one before, marks the account for
    // reconnecting.
    peer_.script({{"/token", {{"status", 400}, {"json", {{"error", "invalid_grant"}}}}},
                  {"/common/oauth2/v2.0/token", {{"status", 400}, {"json", {{"error", "invalid_grant"}}}}}});
    EXPECT_EQ(load(g).error(), "session_expired");
    EXPECT_EQ(state(g), "reconnect");
    EXPECT_EQ(load(o).error(), "session_expired");
    EXPECT_EQ(state(o), "reconnect");

    // An account without a stored token fails locally with its own error and keeps its state.
    auto h = add("gmail", "no-token@example.org");
    EXPECT_EQ(load(h).error(), "credential_unavailable");
    EXPECT_EQ(state(h), "connected");
}

TEST_F(Login, ForgetDeletesTheItemOfEachKind) {
    const auto g = gmail();
    const auto o = outlook();
    auto p = add("imap", "p@example.org");
    store_password(p, "pw");
    // The three accounts keep their items under differently derived keys, so each kind needs its
    // own path through forget.
    for (const auto& a : {g, o, p}) {
        EXPECT_TRUE(forget(a)) << a.provider;
        EXPECT_TRUE(forget(a)) << a.provider; // already gone: still fine
    }
    EXPECT_EQ(store_->read(login::password_key(p.id)).error(), host::credentials::CredentialError::NotFound);
    EXPECT_EQ(load(g).error(), "credential_unavailable");
    EXPECT_EQ(load(o).error(), "credential_unavailable");

    // Puts fresh tokens in place, so that the refusals below have something they could have
    // deleted.
    const auto g2 = gmail();
    const auto o2 = outlook();
    env_.unset("CORVELLA_GOOGLE_CLIENT_ID");
    env_.unset("CORVELLA_MICROSOFT_CLIENT_ID");
    // The key of an OAuth item is derived through the client. Without a client id forget cannot
    // name the item, and it reports that instead of claiming success.
    EXPECT_EQ(forget(g2).error(), "google_not_configured");
    EXPECT_EQ(forget(o2).error(), "microsoft_not_configured");
    testing::configure_providers(env_);
    EXPECT_TRUE(load(g2)); // nothing was deleted
    EXPECT_TRUE(load(o2));

    env_.set(host::credentials::kNamespaceVariable, "bad namespace");
    // This account's item was already deleted, and a repeated forget succeeded above, so the error
    // can only come from the malformed namespace.
    EXPECT_EQ(forget(p).error(), "credential_unavailable");
}

// ---- Against Dovecot ------------------------------------------------------------------------

class LoginDovecot : public Login {
protected:
    // The base constructor has already started the peer and set up its certificates, and the steps
    // here build on that. The port is known only after Dovecot has started, so the Outlook
    // variables come after it.
    LoginDovecot() {
        // Dovecot checks each XOAUTH2 token at the scripted server's introspection path; the same
        // CA signs both servers' certificates (dovecot.sh keeps certificates it finds).
        std::filesystem::create_directories(dovecot_dir());
        // Has to happen before the start, since the script keeps only certificates it finds at
        // that moment. With others, the client's single CA file would not cover both servers.
        std::filesystem::copy(dir_.path() / "certs", dovecot_dir() / "certs",
                              std::filesystem::copy_options::recursive);
        port_ = static_cast<std::uint16_t>(std::stoi(corvella::testing::run_peer_script(
            "dovecot.sh", {"start", dovecot_dir().string(), "oauth2", peer_.url() + "/introspect",
                           (dir_.path() / "certs" / "ca.pem").string()})));
        env_.set("CORVELLA_OUTLOOK_IMAP_HOST", "127.0.0.1");
        env_.set("CORVELLA_OUTLOOK_IMAP_PORT", std::to_string(port_));
        // Replaces the routes set by the base class with a set that also answers Dovecot's
        // introspection requests.
        peer_.script(routes(access_outlook));
    }
    // Runs before the base class members are destroyed, so the directory and the peer still exist
    // while Dovecot shuts down.
    ~LoginDovecot() override {
        corvella::testing::run_peer_script("dovecot.sh", {"stop", dovecot_dir().string()});
    }

    std::filesystem::path dovecot_dir() const { return dir_.path() / "dovecot"; }

    // The token endpoints, and an introspection that accepts only `accepted`.
    nlohmann::json routes(const std::string& accepted) {
        return {{"/token", {{"json", {{"access_token", access_google}}}}},
                {"/common/oauth2/v2.0/token", {{"json", {{"access_token", access_outlook}}}}},
                {"/introspect",
                 {{{"match", {{"headers", {{"Authorization", "Bearer " + accepted}}}}},
                   {"json", {{"active", true}, {"email", "outlook@example.org"}}}},
                  {{"json", {{"active", false}}}}}}};
    }

    // The user name "alice" differs from the address on purpose of the login check: connecting has
    // to use the name from the server record.
    AccountRecord password_account(const std::string& password) {
        auto a = add("imap", "alice@example.org");
        store_server(a, {"127.0.0.1", port_, "127.0.0.1", 465, "tls", "alice"});
        store_password(a, password);
        return a;
    }

    std::uint16_t port_ = 0;
};

TEST_F(LoginDovecot, PasswordAccounts) {
    auto a = password_account(dovecot_password);
    auto connected = connect(a);
    ASSERT_TRUE(connected) << connected.error();
    EXPECT_TRUE(connected->session.usable());
    EXPECT_EQ(connected->login.username, "alice");
    EXPECT_EQ(state(a), "connected");

    // Overwrites the item under the same key. The next connect has to read the store again, and a
    // refusal by the server marks the account for reconnecting.
    store_password(a, "wrong password");
    EXPECT_EQ(connect(a).error(), "password_rejected");
    EXPECT_EQ(state(a), "reconnect");
}

TEST_F(LoginDovecot, OutlookSignsInWithTheRefreshedTokenOverXoauth2) {
    const auto o = outlook();
    auto connected = connect(o);
    ASSERT_TRUE(connected) << connected.error();
    EXPECT_TRUE(connected->session.usable());
    EXPECT_EQ(std::get<AccessToken>(connected->login.secret).token, access_outlook);
    // Looks for the introspection call among all recorded requests, because the token request of
    // the same connect is in that list too.
    bool checked = false;
    for (const auto& r : peer_.requests())
        checked = checked || r["path"] == "/introspect";
    EXPECT_TRUE(checked); // Dovecot asked the scripted server about the token

    // A token the server does not accept is no reason to sign in again.
    peer_.script(routes("some-other-token"));
    // The token endpoint still issues the same access token, but introspection now accepts only
    // another one, so Dovecot refuses it. The message is compared word for word, so changing its
    // text in the engine breaks this test.
    EXPECT_EQ(connect(o).error(), "autenticação IMAP recusada; confira conta, escopo e políticas Workspace");
    EXPECT_EQ(state(o), "connected");
}

TEST_F(LoginDovecot, GmailRestAccountsAreRefusedWithoutMarking) {
    const auto g = gmail();
    // Points Gmail's IMAP settings at a server that is really running, so the error comes from the
    // rule for this kind of account and not from a failed connection.
    env_.set("CORVELLA_GMAIL_IMAP_HOST", "127.0.0.1");
    env_.set("CORVELLA_GMAIL_IMAP_PORT", std::to_string(port_));
    EXPECT_EQ(connect(g).error(), "unsupported_provider");
    EXPECT_EQ(state(g), "connected");
}

// ---- Temporary refusals from the scripted IMAP server ---------------------------------------

TEST_F(Login, TemporaryLoginRefusalsLeaveTheAccountConnected) {
    using corvella::testing::expect;
    using corvella::testing::send;
    // Each refusal is a tagged NO; only the bracketed code tells them apart. AUTHENTICATIONFAILED
    // alone blames the password, while the other four describe a passing condition and share one
    // general error.
    const std::pair<const char*, const char*> cases[] = {
        {"[UNAVAILABLE] Temporary authentication failure", "autenticação IMAP falhou"},
        {"[INUSE] Mailbox in use", "autenticação IMAP falhou"},
        {"[LIMIT] Too many connections", "autenticação IMAP falhou"},
        {"[SERVERBUG] Internal error", "autenticação IMAP falhou"},
        {"[AUTHENTICATIONFAILED] Authentication failed.", "password_rejected"},
    };
    corvella::testing::make_certs(dir_.path() / "certs");
    for (const auto& [refusal, code] : cases) {
        // Each round has its own server on its own port, so the server record is written again
        // below. The script ends with the refusal, since no command is expected after it.
        corvella::testing::FakeServer fake(io_, dir_.path() / "certs",
                                           {send("* OK [CAPABILITY IMAP4rev1] ready\r\n"), expect("C1 LOGIN"),
                                            send(std::string("C1 NO ") + refusal + "\r\n")},
                                           {true, "server"});
        auto a = add("imap", "alice@example.org");
        // The same account id returns in each round, so its state is set explicitly and no round
        // can inherit the outcome of another.
        core_->storage.set_connection_state(a.id, "connected").value();
        store_server(a, {"127.0.0.1", fake.port(), "127.0.0.1", 465, "tls", "alice"});
        store_password(a, "pw");
        EXPECT_EQ(connect(a).error(), code) << refusal;
        // The expected state follows from the expected error: password_rejected gives "reconnect",
        // any other leaves "connected".
        EXPECT_EQ(state(a), std::string(code) == "password_rejected" ? "reconnect" : "connected") << refusal;
    }
}

// ---- No secret in the output ----------------------------------------------------------------

TEST_F(LoginDovecot, NoSecretReachesTheOutput) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // The accounts are made after the capture has begun, so output from storing their secrets
    // would be caught as well.
    const auto g = gmail();
    const auto o = outlook();
    auto p = password_account(dovecot_password);
    (void)load(g);
    (void)connect(o);
    (void)connect(p);
    // A refused password gets a marker of its own, because error paths are where a value could
    // slip into a message.
    store_password(p, "wrong-LEAKCHECK-pw");
    (void)connect(p);
    peer_.script({{"/token", {{"status", 400}, {"json", {{"error", "invalid_grant"}}}}}});
    (void)load(g);
    (void)forget(g);
    (void)forget(o);
    // Ends both captures before the expectations run. A failing expectation prints the secret it
    // found, and that text should reach the test report, not the buffer being searched.
    const auto out = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    for (const auto& secret : {refresh_google, refresh_outlook, access_google, access_outlook,
                               dovecot_password, std::string("wrong-LEAKCHECK-pw"), testing::google_secret})
        EXPECT_EQ(out.find(secret), std::string::npos) << secret;
}

} // namespace
} // namespace corvella::accounts::login_cases
