// Client settings of the two OAuth providers, the settings reader, the Google scope check and
// whether an account may be watched: pure functions of the environment and the settings file.
#include "accounts/environment.h"
#include "accounts/login.h"
#include "accounts/oauth.h"
#include "accounts/settings.h"
#include "base/text/unicode.h"
#include "setup/proof_error.h"

#include <gtest/gtest.h>

namespace corvella::accounts {
namespace {

using testing::Environment;

// Each row sets both variables and expects from_build() and configured() to agree. An id passes
// when its trimmed text ends with the exact suffix ".apps.googleusercontent.com", and nothing is
// asked of the part before it; the secret only has to be non-empty after trimming.
TEST(DesktopClient, FromBuildTrimsAndChecksTheInstalledClientSuffix) {
    const std::string id = "123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com";
    struct Case {
        std::string id;
        std::string secret;
        bool configured;
    };
    // The suffix rows differ by single bytes: with the leading dot the text has 27 bytes and
    // passes, without it 26 and fails, and one more "." after a good id fails because the suffix
    // no longer comes last.
    const Case cases[] = {
        {id, "GOCSPX-abcdefghijklmnopqrstuvwxyz12", true},
        {"  " + id + "\n", "\tGOCSPX-secret \r\n", true},
        {"\u00a0" + id + "\u2003", "s", true}, // Unicode white space is trimmed too
        {"123456789012-abcdefghijklmnopqrstuvwxyz012345", "GOCSPX-secret", false},
        {".apps.googleusercontent.com", "x", true}, // 27 bytes: the suffix alone is long enough
        {"apps.googleusercontent.com", "x", false},
        {id + ".", "x", false},
        {"123.APPS.GOOGLEUSERCONTENT.COM", "x", false}, // byte for byte
        {id, "", false},
        {id, " \n\t", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        Environment env;
        env.set("CORVELLA_GOOGLE_CLIENT_ID", c.id);
        env.set("CORVELLA_GOOGLE_CLIENT_SECRET", c.secret);
        const auto client = DesktopClient::from_build();
        EXPECT_EQ(client.has_value(), c.configured) << c.id << " / " << c.secret;
        EXPECT_EQ(DesktopClient::configured(), c.configured) << c.id;
        if (!client) {
            // A bad id and a blank secret give the same error code, so a caller cannot tell from
            // it which of the two settings is at fault.
            EXPECT_EQ(client.error(), "google_not_configured");
        } else {
            // The stored values are the trimmed ones: "\tGOCSPX-secret \r\n" must come out as
            // "GOCSPX-secret", or the white space would travel with every use of the secret.
            EXPECT_EQ(client->client_id, std::string(text::trim(c.id)));
            EXPECT_EQ(client->client_secret, std::string(text::trim(c.secret)));
        }
    }
    // Absent variables must end like blank ones. This holds because no client id is built in, as
    // the Settings test below also checks.
    Environment env;
    env.unset("CORVELLA_GOOGLE_CLIENT_ID");
    env.unset("CORVELLA_GOOGLE_CLIENT_SECRET");
    EXPECT_EQ(DesktopClient::from_build().error(), "google_not_configured");
}

// The check counts 36 characters, each a hex digit of either case or a hyphen, and does not look
// at where the hyphens stand. The third row has groups of 12, 4, 4, 4 and 8 digits plus four
// hyphens, which makes 36, so it passes. There is no secret to set for this provider.
TEST(MicrosoftClient, FromBuildWantsThirtySixHexDigitsAndHyphens) {
    const std::pair<std::string, bool> cases[] = {
        {"0f5c3b1e-7a2d-4c9b-8e6f-1a2b3c4d5e6f", true},
        {" \t0F5C3B1E-7A2D-4C9B-8E6F-1A2B3C4D5E6F\n", true},
        {"0f5c3b1e7a2d-4c9b-8e6f-1a2b-3c4d5e6f", true},   // hyphens anywhere
        {"------------------------------------", true},   // 36 of them, still the form
        {"0f5c3b1e7a2d4c9b8e6f1a2b3c4d5e6f0000", true},   // no hyphen at all
        {"0f5c3b1e-7a2d-4c9b-8e6f-1a2b3c4d5e6", false},   // 35
        {"0f5c3b1e-7a2d-4c9b-8e6f-1a2b3c4d5e6f0", false}, // 37
        {"0f5c3b1e-7a2d-4c9b-8e6f-1a2b3c4d5e6g", false},  // a "g"
        {"0f5c3b1e-7a2d-4c9b-8e6f 1a2b3c4d5e6f", false},  // inner space
        {"", false},
    };
    for (const auto& [id, configured] : cases) {
        Environment env;
        env.set("CORVELLA_MICROSOFT_CLIENT_ID", id);
        const auto client = MicrosoftClient::from_build();
        EXPECT_EQ(client.has_value(), configured) << id;
        EXPECT_EQ(MicrosoftClient::configured(), configured) << id;
        if (client) {
            // Only the ends are trimmed. The upper-case row passes and must keep its upper case,
            // so an id is handed on as it was configured.
            EXPECT_EQ(client->client_id, std::string(text::trim(id)));
        } else {
            EXPECT_EQ(client.error(), "microsoft_not_configured");
        }
    }
}

// Both clients are built once, before any address is overridden, so the last checks can show when
// the endpoints are read.
TEST(OAuthClients, CredentialKeysKeepTheAddressAsPassedAndEndpointsFollowTheSettings) {
    Environment env;
    testing::configure_providers(env);
    const auto google = DesktopClient::from_build().value();
    const auto microsoft = MicrosoftClient::from_build().value();
    // The address goes into the key byte for byte: capitals stay, and so does the leading space in
    // the Microsoft case. Two spellings of one address are therefore two keys, and a lookup must
    // pass the same spelling that was used when storing. The Google key starts with the client id
    // itself, while the Microsoft key has "microsoft:" in front of it.
    EXPECT_EQ(google.credential_key("Ana.Silva@Example.org"), testing::google_id + ":Ana.Silva@Example.org");
    EXPECT_EQ(microsoft.credential_key(" ana@example.org"),
              "microsoft:" + testing::microsoft_id + ": ana@example.org");

    const auto g = google.client();
    EXPECT_EQ(g.client_id, testing::google_id);
    EXPECT_EQ(g.client_secret, testing::google_secret);
    EXPECT_EQ(g.authorization_endpoint, "https://accounts.google.com/o/oauth2/v2/auth");
    EXPECT_EQ(g.token_endpoint, "https://oauth2.googleapis.com/token");
    // client() leaves the redirect empty, since the port of the loopback listener is not part of
    // the settings.
    EXPECT_FALSE(g.redirect);
    const auto m = microsoft.client();
    EXPECT_EQ(m.client_id, testing::microsoft_id);
    // No secret may appear here: the Microsoft client is described by its id alone, unlike the
    // Google one above.
    EXPECT_FALSE(m.client_secret);
    EXPECT_EQ(m.authorization_endpoint, "https://login.microsoftonline.com/common/oauth2/v2.0/authorize");
    EXPECT_EQ(m.token_endpoint, "https://login.microsoftonline.com/common/oauth2/v2.0/token");

    env.set("CORVELLA_GOOGLE_TOKEN_URL", "https://127.0.0.1:4443");
    env.set("CORVELLA_MICROSOFT_IDENTITY_URL", "https://127.0.0.1:4444");
    EXPECT_EQ(google.client().token_endpoint, "https://127.0.0.1:4443/token");
    EXPECT_EQ(microsoft.client().token_endpoint, "https://127.0.0.1:4444/common/oauth2/v2.0/token");
}

// One of the two scopes is enough, wherever it stands in the list, and it must match exactly. The
// full mail scope without its final slash is refused, as is the read-only scope.
TEST(ValidateScope, NeedsTheFullMailOrTheModifyScope) {
    Environment env;
    using Scopes = std::optional<std::vector<std::string>>;
    const std::string full = "https://mail.google.com/";
    const std::string modify = "https://www.googleapis.com/auth/gmail.modify";
    EXPECT_EQ(auth::full_mail_scope(), full);
    EXPECT_EQ(auth::mail_modify_scope(), modify);
    // No list and an empty list are different cases. OAuth lets a server leave the scope out when
    // it granted what was asked, so nullopt passes, whereas an empty list says that nothing usable
    // was granted and fails.
    const std::pair<Scopes, bool> cases[] = {
        {std::nullopt, true},
        {std::vector<std::string>{}, false},
        {std::vector<std::string>{"openid", "email"}, false},
        {std::vector<std::string>{full}, true},
        {std::vector<std::string>{modify}, true},
        {std::vector<std::string>{"openid", modify, "email"}, true},
        {std::vector<std::string>{"https://mail.google.com"}, false},
        {std::vector<std::string>{"https://www.googleapis.com/auth/gmail.readonly"}, false},
    };
    for (const auto& [scopes, passes] : cases) {
        const auto r = auth::validate_scope(scopes);
        EXPECT_EQ(r.has_value(), passes);
        if (!r) {
            EXPECT_EQ(r.error(), "scope_denied");
        }
    }
}

// Three outcomes are told apart: a usable answer, a refusal that carries the provider's OAuth
// error code, and any other failure, where oauth_error stays empty.
TEST(TokenAnswer, ReadsOnlyAUsableAnswer) {
    // The scope text is split at spaces, and the double space in "a  b" must not leave an empty
    // entry between the two names.
    auto ok = auth::read_token_answer(
        200, R"({"access_token":"at","refresh_token":"rt","scope":"a  b","id_token":"i"})");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->access_token, "at");
    EXPECT_EQ(ok->refresh_token, "rt");
    EXPECT_EQ(ok->scope, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ok->id_token, "i");

    // A missing scope is read as nullopt, the value that validate_scope() lets pass, and not as an
    // empty list, which it refuses.
    auto bare = auth::read_token_answer(200, R"({"access_token":"at","refresh_token":""})");
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->refresh_token); // an empty token never replaces a stored one
    EXPECT_FALSE(bare->scope);

    EXPECT_EQ(auth::read_token_answer(400, R"({"error":"invalid_grant"})").error().oauth_error,
              "invalid_grant");
    EXPECT_EQ(auth::read_token_answer(401, R"({"error":"invalid_client","error_description":"x"})")
                  .error()
                  .oauth_error,
              "invalid_client");
    // An optional field of the wrong type spoils the whole answer: a scope sent as an array or a
    // refresh token sent as a number fails even though the access token is good. The last row has
    // a well-formed error body under status 200, and its code is not reported either.
    for (const auto& [status, body] : std::vector<std::pair<int, std::string>>{
             {200, R"({"access_token":""})"},
             {200, R"({"token_type":"Bearer"})"},
             {200, R"({"access_token":42})"},
             {200, R"({"access_token":"at","scope":["a"]})"},
             {200, R"({"access_token":"at","refresh_token":7})"},
             {200, "access_token=at"},
             {200, R"(["access_token"])"},
             {302, ""},
             {500, "<html>"},
             {200, R"({"error":"invalid_grant"})"},
         }) {
        const auto r = auth::read_token_answer(status, body);
        // The check is fatal because the next line calls error(), which must not be called on a
        // result that holds a value.
        ASSERT_FALSE(r) << body;
        EXPECT_FALSE(r.error().oauth_error) << body;
    }
}

TEST(CanWatch, OAuthProvidersNeedTheirClientSettings) {
    const auto account = [](std::string provider) {
        domain::AccountRecord a;
        // The id is built before the provider is moved into the record; in the other order it
        // would be made from a moved-from string.
        a.id = provider + ":1";
        a.provider = std::move(provider);
        a.address = "a@example.org";
        return a;
    };
    {
        Environment env;
        testing::configure_providers(env);
        for (const char* p : {"gmail", "outlook", "gmail_password", "imap", "icloud", "zoho"})
            EXPECT_TRUE(login::can_watch(account(p))) << p;
    }
    {
        Environment env;
        // With the client settings gone, only the two providers that sign in through OAuth lose
        // their watchers. "gmail_password" stays watchable although it is the same mail service,
        // because it does not depend on a client id.
        env.unset("CORVELLA_GOOGLE_CLIENT_ID");
        env.unset("CORVELLA_GOOGLE_CLIENT_SECRET");
        env.unset("CORVELLA_MICROSOFT_CLIENT_ID");
        EXPECT_FALSE(login::can_watch(account("gmail")));
        EXPECT_FALSE(login::can_watch(account("outlook")));
        for (const char* p : {"gmail_password", "imap", "yahoo", "fastmail"})
            EXPECT_TRUE(login::can_watch(account(p))) << p;
    }
    // The prefix is put before the whole account id, which already holds a colon of its own, so
    // the key cannot be split at its last colon.
    EXPECT_EQ(login::password_key("imap:ana@example.org"), "password:imap:ana@example.org");
}

// The steps build on one another: first the defaults, then a file over them, then a variable over
// the file.
TEST(Settings, EnvironmentFirstThenTheFileThenTheDefault) {
    Environment env;
    // A variable left over from the surrounding environment would win over both the default and
    // the file, so the ones read below are removed first.
    env.unset("CORVELLA_GOOGLE_TOKEN_URL");
    env.unset("CORVELLA_GOOGLE_ACCOUNTS_URL");
    env.unset("CORVELLA_GOOGLE_CLIENT_ID");
    env.unset("CORVELLA_PROOF_DOMAIN");
    EXPECT_EQ(settings::value(settings::google_token_url), "https://oauth2.googleapis.com");
    EXPECT_EQ(settings::value(settings::google_client_id), ""); // no built-in client
    // ".invalid" is a reserved top-level domain that never resolves, so the default cannot point
    // at a real host.
    EXPECT_TRUE(settings::value(settings::proof_domain).ends_with(".invalid"));

    env.write_settings("# provider addresses\n"
                       "google.token_url = https://127.0.0.1:9000\n"
                       "  google.client_id=  from-file.apps.googleusercontent.com  \n"
                       "google.accounts_url\n"
                       "google.accounts_url = https://first\n"
                       "google.accounts_url = https://second\r\n");
    EXPECT_EQ(settings::value(settings::google_token_url), "https://127.0.0.1:9000");
    EXPECT_EQ(settings::value(settings::google_client_id), "from-file.apps.googleusercontent.com");
    EXPECT_EQ(settings::value(settings::google_accounts_url), "https://second");

    env.set("CORVELLA_GOOGLE_TOKEN_URL", "https://127.0.0.1:9001");
    EXPECT_EQ(settings::value(settings::google_token_url), "https://127.0.0.1:9001");
    // The file still holds port 9000 at this point. An empty variable hides it all the same, so
    // clearing a setting takes an unset variable, not an empty one.
    env.set("CORVELLA_GOOGLE_TOKEN_URL", "");
    EXPECT_EQ(settings::value(settings::google_token_url), ""); // set means set
    // The name is the key in upper case with the dot turned into "_" and "CORVELLA_" in front.
    EXPECT_EQ(settings::variable_name("outlook.imap_port"), "CORVELLA_OUTLOOK_IMAP_PORT");
}

// Overrides work field by field on top of the built-in preset, and a provider without a built-in
// preset has none here either.
TEST(Settings, PresetsTakeHostsAndPortsFromTheSettings) {
    Environment env;
    EXPECT_EQ(settings::preset("outlook"), domain::server::Server::preset("outlook"));
    EXPECT_FALSE(settings::preset("imap"));
    EXPECT_FALSE(settings::preset("other"));

    env.set("CORVELLA_OUTLOOK_IMAP_HOST", "127.0.0.1");
    env.set("CORVELLA_OUTLOOK_IMAP_PORT", "10993");
    // 70000 is above 65535, the highest port number. The bad port is dropped on its own, while the
    // host from the line before it still takes effect.
    env.write_settings("gmail.smtp_host = smtp.test.example\ngmail.smtp_port = 70000\n");
    const auto outlook = settings::preset("outlook").value();
    EXPECT_EQ(outlook.imap_host, "127.0.0.1");
    EXPECT_EQ(outlook.imap_port, 10993);
    EXPECT_EQ(outlook.smtp_host, domain::server::Server::preset("outlook")->smtp_host);
    // Both sign-in kinds of Gmail read the same "gmail." keys, so one override moves the two of
    // them.
    for (const char* gmail : {"gmail", "gmail_password"}) {
        const auto server = settings::preset(gmail).value();
        EXPECT_EQ(server.smtp_host, "smtp.test.example") << gmail;
        EXPECT_EQ(server.smtp_port, 465) << gmail; // out of range: the default stays
    }
}

TEST(ProofError, ShowsItsTextUnchanged) {
    for (const char* text : {"prova de conexão falhou", "", " espaços e ponto final. "}) {
        const ProofError error(text);
        EXPECT_EQ(error.message(), text);
    }
}

} // namespace
} // namespace corvella::accounts
