// Browser sign-in of Google and Microsoft accounts through the command bus: the tests play the
// browser (they read the authorization address the host was asked to open and send the redirect to
// the loopback listener themselves), the scripted HTTPS server plays the providers' endpoints and
// the Gmail REST interface, and Dovecot reads an Outlook account's mail over XOAUTH2.
#include "accounts/connect_fixture.h"
#include "accounts/oauth.h"
#include "accounts/settings.h"
#include "gmail/fake.h"
#include "imap/commands.h"
#include "imap/connect.h"
#include "setup/browser.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

namespace corvella::accounts::testing {
namespace {

// Four different values, so a comparison shows which provider and which kind of token a value came
// from. The stored secrets are compared with the refresh values, while the scripted endpoints
// match the access values in the Authorization header.
const std::string google_access = "at-google-LEAKCHECK-1";
const std::string google_refresh = "rt-google-LEAKCHECK-2";
const std::string outlook_access = "at-outlook-LEAKCHECK-3";
const std::string outlook_refresh = "rt-outlook-LEAKCHECK-4";

// The spaces around the label are deliberate: the stored name must come out as "Pessoal". Without
// `expected` the key is left out altogether, which asks for a new account; with it the run is a
// reconnect that must end in that very account.
json connect_args(std::optional<std::string> expected = std::nullopt) {
    json a = {{"label", " Pessoal "}, {"color", "jambo"}};
    if (expected)
        a["expectedAccountId"] = *expected;
    return a;
}

// Runs the whole sign-in against one scripted peer. The routes can only be scripted once the
// browser is opened, because the exchange has to match the code_challenge in that address. So a
// test sets its answers first, then calls browser(), then dispatches the connect command, during
// which the browser callback scripts the routes and visits the listener.
class BrowserSignIn : public Jobs {
protected:
    BrowserSignIn() : peer_(peer_dir("https"), certs()) {
        for (const char* name :
             {"CORVELLA_GOOGLE_ACCOUNTS_URL", "CORVELLA_GOOGLE_TOKEN_URL", "CORVELLA_GOOGLE_USERINFO_URL",
              "CORVELLA_GMAIL_REST_URL", "CORVELLA_MICROSOFT_IDENTITY_URL"})
            env_.set(name, peer_.url());
        // The profile address equals the signed-in address in lower case, which the first
        // synchronisation needs to succeed. The single message is what the later count of "1"
        // refers to.
        peer_.mailbox({{"profile", {{"emailAddress", "ana@example.org"}, {"historyId", "10"}}},
                       {"historyId", "10"},
                       {"messages", {gmail::testing::message("a1", "a1", {"INBOX"}, 1700000000000, "Oi")}}});
        google_token(google_token_answer());
        userinfo({{"sub", "1234"}, {"email", "Ana@Example.org"}, {"email_verified", true}});
    }

    json google_token_answer() {
        return {{"access_token", google_access},
                {"refresh_token", google_refresh},
                {"token_type", "Bearer"},
                {"expires_in", 3599},
                {"scope", auth::mail_modify_scope() + " openid email"}};
    }
    // The answers of the token endpoint: the code exchange only with the verifier of the challenge
    // the browser was shown (filled in by the browser), refreshes always.
    void google_token(json answer) { token_answer_ = std::move(answer); }
    void userinfo(json answer) { userinfo_ = std::move(answer); }
    // Copies the current answers into the routes, so a change to them counts from the next call
    // on. Each list goes from specific to general and ends in an entry without "match", the
    // refusal for a request that fits nothing before it. With code "other-code", for example,
    // neither the exchange entry nor the refresh entry fits, and the answer is 400 invalid_grant.
    void script_routes(const std::string& challenge) {
        json routes = {
            {"POST /token",
             {{{"match",
                {{"form", {{"grant_type", "authorization_code"}, {"code", "code-1"}}}, {"pkce", challenge}}},
               {"json", token_answer_}},
              {{"match", {{"form", {{"grant_type", "refresh_token"}}}}},
               {"json", {{"access_token", google_access}}}},
              {{"status", 400}, {"json", {{"error", "invalid_grant"}}}}}},
            {"GET /v1/userinfo",
             {{{"match", {{"headers", {{"Authorization", "Bearer " + google_access}}}}}, {"json", userinfo_}},
              {{"status", 401}, {"json", {{"error", "invalid_token"}}}}}},
            {"POST /common/oauth2/v2.0/token",
             {{{"match",
                {{"form", {{"grant_type", "authorization_code"}, {"code", "code-1"}}}, {"pkce", challenge}}},
               {"json", outlook_token_}},
              {{"match", {{"form", {{"grant_type", "refresh_token"}}}}},
               {"json", {{"access_token", outlook_access}}}},
              {{"status", 400}, {"json", {{"error", "invalid_grant"}}}}}},
            {"/introspect",
             {{{"match", {{"headers", {{"Authorization", "Bearer " + outlook_access}}}}},
               {"json", {{"active", true}, {"email", "outlook@example.org"}}}},
              {{"json", {{"active", false}}}}}}};
        peer_.script(routes);
    }
    // A browser that signs in and comes back with `query` (the state is filled in when `{state}`
    // is part of it); `before` runs first with the authorization address.
    void browser(std::string query = "state={state}&code=code-1",
                 std::function<void(const std::string&)> before = {}) {
        // `query` and `before` are captured by value because the callback runs long after
        // browser() has returned. Setting it replaces the previous browser, so a test calls
        // browser() again to change what the next sign-in does.
        host_->browser = [this, query, before](const std::string& url) {
            script_routes(query_value(url, "code_challenge").value_or(""));
            if (before)
                before(url);
            std::string q = query;
            // Replaces the first placeholder only; 7 is the length of "{state}". A query without
            // the placeholder is sent as it stands.
            if (auto at = q.find("{state}"); at != std::string::npos)
                q.replace(at, 7, query_value(url, "state").value_or(""));
            std::lock_guard held(replies_lock_);
            replies_.push_back(visit(redirect_port(url), redirect_request(q)));
        };
    }
    // The latest address, or an empty string when none was opened. The lock is needed because the
    // host records addresses while a command runs.
    std::string opened() {
        std::lock_guard held(host_->lock);
        return host_->opened.empty() ? "" : host_->opened.back();
    }
    std::vector<std::string> replies() {
        // The join has to come before the lock: the browser callback takes the same lock to append
        // its reply, so waiting for it with the lock held would never end.
        host_->join();
        std::lock_guard held(replies_lock_);
        return replies_;
    }
    // Built from the lower-case address, so a secret saved under the address as the provider
    // spelled it would not be found here.
    std::string google_key() { return DesktopClient::from_build()->credential_key("ana@example.org"); }
    std::string outlook_key() { return MicrosoftClient::from_build()->credential_key("outlook@example.org"); }
    // The recorded requests to `path`.
    std::vector<json> requests_to(const std::string& path) {
        // Returns copies in the order of recording. Code exchange and refreshes share one path, so
        // the first entry is the exchange and later ones may be refreshes.
        std::vector<json> out;
        for (auto& r : peer_.requests())
            if (r["path"] == path)
                out.push_back(r);
        return out;
    }

    HttpsPeer peer_;
    // The three answers are read when the browser callback scripts the routes, not when they are
    // assigned. `outlook_token_` stays null unless the Outlook fixture fills it.
    json token_answer_;
    json userinfo_;
    json outlook_token_;
    std::mutex replies_lock_;
    std::vector<std::string> replies_;
};

TEST_F(BrowserSignIn, GoogleAccountsSignInAndSynchronise) {
    browser();
    auto snapshot = ok("gmail_connect", connect_args());
    EXPECT_EQ(snapshot["phase"], nullptr);
    EXPECT_EQ(snapshot["selectedAccountId"], "gmail:1234");

    // The authorization address.
    const auto url = opened();
    EXPECT_TRUE(url.starts_with(peer_.url() + "/o/oauth2/v2/auth?")) << url;
    // Comparing vectors fixes the order of the parameters as well as their names, so an added,
    // dropped or moved parameter fails here.
    EXPECT_EQ(query_names(url), (std::vector<std::string>{"response_type", "client_id", "redirect_uri",
                                                          "state", "code_challenge", "code_challenge_method",
                                                          "scope", "access_type", "prompt"}));
    EXPECT_EQ(query_value(url, "response_type"), "code");
    EXPECT_EQ(query_value(url, "client_id"), google_id);
    EXPECT_EQ(query_value(url, "code_challenge_method"), "S256");
    EXPECT_EQ(query_value(url, "scope"), auth::mail_modify_scope() + " openid email");
    EXPECT_EQ(query_value(url, "access_type"), "offline");
    EXPECT_EQ(query_value(url, "prompt"), "select_account consent");
    const auto redirect = query_value(url, "redirect_uri").value();
    EXPECT_EQ(redirect, "http://127.0.0.1:" + std::to_string(redirect_port(url)) + "/oauth/callback");

    // The browser saw the 51-byte page; the exchange carried the same redirect and the client.
    const auto seen = replies();
    // Asserted rather than expected, since the lines below index the first element.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].starts_with("HTTP/1.1 200 OK\r\n")) << seen[0];
    EXPECT_TRUE(seen[0].ends_with("\r\n\r\nAutorizacao recebida. Volte ao aplicativo Corvella."));
    const auto exchanges = requests_to("/token");
    ASSERT_FALSE(exchanges.empty());
    // A reference into `exchanges`, which has to stay a named variable for as long as `form` is
    // used.
    const auto& form = exchanges.front()["form"];
    EXPECT_EQ(HttpsPeer::names(form),
              (std::vector<std::string>{"grant_type", "code", "code_verifier", "redirect_uri", "client_id",
                                        "client_secret"}));
    // OAuth requires the exchange to repeat the redirect address of the authorization request
    // exactly, port included.
    EXPECT_EQ(HttpsPeer::value(form, "redirect_uri"), redirect);
    EXPECT_EQ(HttpsPeer::value(form, "client_secret"), google_secret);

    // The id is "gmail:" followed by the `sub` of the userinfo answer, here 1234; the address
    // plays no part in it.
    auto account = stored("gmail:1234");
    ASSERT_TRUE(account);
    EXPECT_EQ(account->connection_state, "connected");
    EXPECT_EQ(account->address, "ana@example.org");
    EXPECT_EQ(account->external_identity, "1234");
    EXPECT_EQ(account->name, "Pessoal");
    EXPECT_EQ(account->color, "jambo");
    // What is kept is the refresh token, not the access token that came in the same answer.
    EXPECT_EQ(secret(google_key()), google_refresh);
    EXPECT_EQ(messages("gmail:1234"), "1"); // the first synchronisation
    EXPECT_EQ(host_->focused, 1);
    // Polled because the watcher comes up on its own time after the command has answered. Any
    // state but "none" proves it was started.
    EXPECT_TRUE(eventually([&] { return watch_state("gmail:1234") != "none"; })); // its watcher was started

    // Signing in to the same account again without naming it.
    browser();
    EXPECT_EQ(code("gmail_connect", connect_args()), "already_connected");
}

TEST_F(BrowserSignIn, TheListenerIgnoresStrayRequestsUntilTheRedirect) {
    // The `before` hook runs while the listener is open and ahead of the real redirect, so every
    // stray request has been answered by the time the valid one arrives. If one of them ended the
    // wait, the connect below would fail.
    browser("state={state}&code=code-1", [](const std::string& url) {
        const auto port = redirect_port(url);
        const auto state = query_value(url, "state").value();
        // A wrong state, a repeated state and a missing state. The second is refused although both
        // copies hold the right value: the parameter must occur exactly once.
        for (const auto& q :
             std::vector<std::string>{"state=other&code=code-1",
                                      "state=" + state + "&state=" + state + "&code=code-1", "code=code-1"})
            EXPECT_TRUE(visit(port, redirect_request(q)).ends_with("\r\n\r\nRequisicao invalida.")) << q;
        EXPECT_TRUE(visit(port, "GET /favicon.ico HTTP/1.1\r\n\r\n").ends_with("Requisicao invalida."));
        // Path, state and code are all right here; only the method is wrong, and that alone makes
        // it a stray request.
        EXPECT_TRUE(visit(port, "POST /oauth/callback?state=" + state + "&code=code-1 HTTP/1.1\r\n\r\n")
                        .ends_with("Requisicao invalida."));
    });
    ok("gmail_connect", connect_args());
    EXPECT_EQ(stored("gmail:1234")->connection_state, "connected");
}

TEST_F(BrowserSignIn, FailuresOfTheRedirectAndTheExchange) {
    struct Case {
        std::string query;
        std::string code;
    };
    // All four carry the right state, so unlike stray requests they end the wait. The first three
    // fail on the redirect itself. The last is a well-formed redirect whose code the token
    // endpoint refuses, which gives a different error code.
    for (const auto& c : std::vector<Case>{{"state={state}&error=access_denied", "authorization_denied"},
                                           {"state={state}&code=a&code=b", "network_failed"},
                                           {"state={state}&code=", "network_failed"},
                                           {"state={state}&code=other-code", "authorization_failed"}}) {
        browser(c.query);
        EXPECT_EQ(code("gmail_connect", connect_args()), c.code) << c.query;
        const auto seen = replies();
        ASSERT_FALSE(seen.empty());
        // Replies pile up over the loop, hence back() for the current run. The refused exchange is
        // left out because its redirect was valid, so the refusal page is not expected there.
        if (c.code != "authorization_failed") {
            EXPECT_TRUE(seen.back().ends_with(
                "\r\n\r\nAutorizacao recusada ou invalida. Volte ao aplicativo Corvella."));
        }
    }
    // A verifier that does not answer the challenge the browser was shown.
    host_->browser = [this](const std::string& url) {
        // The exchange entry now demands a challenge that the verifier cannot match, so the
        // request falls through to invalid_grant even though code and state are right.
        script_routes("not-the-challenge");
        visit(redirect_port(url),
              redirect_request("state=" + query_value(url, "state").value() + "&code=code-1"));
    };
    EXPECT_EQ(code("gmail_connect", connect_args()), "authorization_failed");
    host_->join();
    // Checked once after all five runs: neither a refused redirect nor a refused exchange may
    // leave an account, a secret or a phase behind.
    EXPECT_FALSE(stored("gmail:1234"));
    EXPECT_FALSE(secret(google_key()));
    EXPECT_EQ(core_->account_flow.view().phase, std::nullopt);
}

TEST_F(BrowserSignIn, GoogleIdentityChecks) {
    struct Case {
        std::string name;
        json token;
        json info;
        std::string code;
    };
    // Each variant is a copy of the complete answer with one thing changed, so a failure can be
    // put down to that change alone.
    auto token = google_token_answer();
    auto no_refresh = token;
    no_refresh.erase("refresh_token");
    auto narrow = token;
    narrow["scope"] = "openid email";
    auto full = token;
    full["scope"] = auth::full_mail_scope();
    auto no_scope = token;
    no_scope.erase("scope");
    const json good = {{"sub", "1234"}, {"email", "Ana@Example.org"}, {"email_verified", true}};
    // `email_verified` must be the boolean true; the text "true" is refused. An address with a
    // display name ends in network_failed, unlike the other bad identities, which end in
    // identity_failed.
    const std::vector<Case> cases = {
        {"scope denied", narrow, good, "scope_denied"},
        {"no refresh token", no_refresh, good, "refresh_missing"},
        {"unverified",
         token,
         {{"sub", "1234"}, {"email", "ana@example.org"}, {"email_verified", false}},
         "identity_failed"},
        {"verified as text",
         token,
         {{"sub", "1234"}, {"email", "ana@example.org"}, {"email_verified", "true"}},
         "identity_failed"},
        {"no sub", token, {{"email", "ana@example.org"}, {"email_verified", true}}, "identity_failed"},
        {"empty sub",
         token,
         {{"sub", ""}, {"email", "ana@example.org"}, {"email_verified", true}},
         "identity_failed"},
        {"display name",
         token,
         {{"sub", "1"}, {"email", "Ana <ana@example.org>"}, {"email_verified", true}},
         "network_failed"},
    };
    for (const auto& c : cases) {
        google_token(c.token);
        userinfo(c.info);
        browser();
        EXPECT_EQ(code("gmail_connect", connect_args()), c.code) << c.name;
        host_->join();
        // The cases also depend on this: an account left over from one run would turn the next
        // sign-in into already_connected.
        EXPECT_FALSE(stored("gmail:1234")) << c.name;
    }
    // The full-mail scope is accepted, and so is an answer without any scope.
    for (const auto& accepted : {full, no_scope}) {
        google_token(accepted);
        userinfo(good);
        browser();
        // The first pass creates gmail:1234, so the second has to name it as the expected account.
        // Without that it would stop at already_connected and say nothing about the missing scope.
        ok("gmail_connect",
           connect_args(stored("gmail:1234") ? std::optional<std::string>("gmail:1234") : std::nullopt));
        host_->join();
    }
    EXPECT_EQ(stored("gmail:1234")->connection_state, "connected");
}

TEST_F(BrowserSignIn, AFailingFirstSynchronisationLeavesTheAccountToReconnect) {
    // The mailbox behind the token belongs to someone else.
    peer_.mailbox(
        {{"profile", {{"emailAddress", "other@example.org"}, {"historyId", "10"}}}, {"historyId", "10"}});
    browser();
    // The sign-in itself succeeded, so the account and its refresh token are already stored when
    // the synchronisation finds the other address. They are kept, and the account is selected and
    // marked for reconnecting, but no watcher starts and the window is not brought forward.
    EXPECT_EQ(code("gmail_connect", connect_args()), "wrong_account");
    auto account = stored("gmail:1234");
    ASSERT_TRUE(account);
    EXPECT_EQ(account->connection_state, "reconnect");
    EXPECT_EQ(core_->account_flow.view().selected, "gmail:1234");
    EXPECT_EQ(core_->account_flow.view().phase, std::nullopt);
    EXPECT_EQ(secret(google_key()), google_refresh);
    EXPECT_EQ(watch_state("gmail:1234"), "none");
    EXPECT_EQ(host_->focused, 0);
}

TEST_F(BrowserSignIn, AReconnectMustSignInToTheSameAccount) {
    // An account with identity 999 already waits for a reconnect, while the scripted provider
    // signs in 1234.
    core_->storage
        .upsert_account(
            {"gmail:999", "email", "gmail", "999", "Outra", "outra@example.org", "anil", "reconnect"})
        .value();
    browser();
    // The same code as for a mailbox of someone else, but found earlier: the identities are
    // compared before anything is stored, so neither the new account nor its secret appears.
    EXPECT_EQ(code("gmail_connect", connect_args("gmail:999")), "wrong_account");
    host_->join();
    EXPECT_FALSE(stored("gmail:1234"));
    EXPECT_FALSE(secret(google_key()));
    EXPECT_EQ(stored("gmail:999")->connection_state, "reconnect");
}

TEST_F(BrowserSignIn, CancelBusyTimeoutAndAClosedBrowser) {
    // While one waits, a second job is busy; "gmail_cancel" ends the wait and closes the listener.
    std::string second;
    std::uint16_t port = 0;
    // Captures locals by reference, so the join below must come before `second` and `port` are
    // read. Both commands are sent from inside the browser callback, which is when the first job
    // is sure to be waiting.
    host_->browser = [&](const std::string& url) {
        port = redirect_port(url);
        second = code("outlook_connect", connect_args());
        ok("gmail_cancel");
    };
    EXPECT_EQ(code("gmail_connect", connect_args()), "cancelled");
    host_->join();
    EXPECT_EQ(second, "busy");
    // The port was saved because the listener is gone by now; a refused connection proves that it
    // was closed.
    EXPECT_EQ(visit(port, redirect_request("state=x&code=y")), "connect failed");
    EXPECT_EQ(core_->account_flow.view().phase, std::nullopt);
    ok("gmail_cancel"); // nothing runs: nothing happens

    // Nobody comes back within the (shrunk) limit.
    auto limits = job_limits(*core_);
    limits.callback_wait = 300ms;
    set_job_limits(*core_, limits);
    host_->browser = {};
    EXPECT_EQ(code("gmail_connect", connect_args()), "authorization_timeout");
    // The host could not open the browser.
    host_->open_answer = false;
    EXPECT_EQ(code("gmail_connect", connect_args()), "browser_failed");
    host_->open_answer = true;
    // A bad label or colour ends the run before any browser.
    EXPECT_EQ(code("gmail_connect", {{"label", std::string(81, 'x')}, {"color", "jambo"}}), "invalid_label");
    // Colour names are case-sensitive: "jambo" is accepted elsewhere in these tests, "Jambo" is
    // not.
    EXPECT_EQ(code("gmail_connect", {{"label", "x"}, {"color", "Jambo"}}), "invalid_label");
    // The busy Outlook run and the two with bad arguments added nothing. The refused run counts,
    // since the host records the address even when it answers that it could not open it.
    EXPECT_EQ(host_->opened.size(), 3u); // the cancelled, the timed-out and the refused run
    // Without client settings nothing is taken, even while another job runs.
    auto running = core_->account_flow.begin(host::Phase::reading);
    env_.set("CORVELLA_GOOGLE_CLIENT_SECRET", "");
    EXPECT_EQ(code("gmail_connect", connect_args()), "google_not_configured");
    env_.set("CORVELLA_MICROSOFT_CLIENT_ID", "not-an-id");
    EXPECT_EQ(code("outlook_connect", connect_args()), "microsoft_not_configured");
}

TEST_F(BrowserSignIn, ADroppedRunLeavesNoPhaseAndNoCancelSignal) {
    {
        // Local to the block on purpose: destroying the context destroys the suspended command,
        // which is the event under test.
        asio::io_context io;
        // Atomic because the browser callback may set it from another thread while the loop below
        // reads it.
        std::atomic<bool> waiting = false;
        host_->browser = [&](const std::string&) {
            waiting = true;
        };
        asio::co_spawn(io, commands::dispatch(core_, "gmail_connect", connect_args()), asio::detached);
        // Runs in short slices so that the flag is looked at again even when no handler is ready.
        while (!waiting)
            io.run_one_for(10ms);
        // The flag is set while the browser is being opened; the extra time lets the command go on
        // to its wait for the redirect, which never comes.
        io.run_for(50ms);
        EXPECT_EQ(core_->account_flow.view().phase, host::Phase::authorizing);
        // The callback refers to `waiting`, so it has to be finished before the block ends.
        host_->join();
    } // the command's task goes with its io_context, mid-wait
    EXPECT_EQ(core_->account_flow.view().phase, std::nullopt);
    // A cancel with nothing running must not be remembered, or it would end the next job. The new
    // begin() then shows that the slot is free.
    ok("gmail_cancel");
    auto next = core_->account_flow.begin(host::Phase::refreshing);
    EXPECT_TRUE(next);
}

TEST(MicrosoftIdentity, ReadsTheIdTokenPayload) {
    struct Case {
        std::string name;
        std::string token;
        std::string outcome; // "external|address" or the code
    };
    const json full = {{"tid", "t1"}, {"oid", "o1"}, {"sub", "s1"}, {"email", "  Ana@Example.ORG "}};
    const json sub_only = {{"sub", "s1"}, {"preferred_username", "Bia@Example.org"}};
    // The refusals go from the outer form inwards: number of pieces, encoding, JSON, object, then
    // the claims. In "a.b+c.d" the plus sign is not in the base64url alphabet. A repeated key is
    // refused rather than settled by taking the first or last value.
    const std::vector<Case> cases = {
        {"tid and oid", id_token(full), "t1:o1|ana@example.org"},
        {"sub and sign-in name", id_token(sub_only), "s1|bia@example.org"},
        {"padded payload", id_token({{"sub", "s"}, {"email", "a@example.org"}}, true), "s|a@example.org"},
        {"one of tid and oid", id_token({{"tid", "t"}, {"sub", "s"}, {"email", "a@example.org"}}),
         "s|a@example.org"},
        {"null counts as absent",
         id_token({{"tid", "t"},
                   {"oid", nullptr},
                   {"sub", "s"},
                   {"email", nullptr},
                   {"preferred_username", "p@example.org"}}),
         "s|p@example.org"},
        {"one piece", "abc", "identity_failed"},
        {"not base64url", "a.b+c.d", "identity_failed"},
        {"not JSON", "a." + base64url("not json") + ".c", "identity_failed"},
        {"not an object", "a." + base64url("[1]") + ".c", "identity_failed"},
        {"no identity", id_token({{"email", "a@example.org"}}), "identity_failed"},
        {"no address", id_token({{"sub", "s"}}), "identity_failed"},
        {"a number", id_token({{"sub", 5}, {"email", "a@example.org"}}), "identity_failed"},
        {"a display name", id_token({{"sub", "s"}, {"email", "A <a@example.org>"}}), "identity_failed"},
        {"twice", "a." + base64url(R"({"sub":"a","sub":"b","email":"a@example.org"})") + ".c",
         "identity_failed"},
    };
    for (const auto& c : cases) {
        auto read = microsoft::identity(c.token);
        EXPECT_EQ(read ? read->external + "|" + read->address : read.error(), c.outcome) << c.name;
    }
}

// ---- Outlook against Dovecot (XOAUTH2) ------------------------------------------------------------

class OutlookSignIn : public BrowserSignIn {
protected:
    // The base constructor has already run, so the HTTPS peer's address exists and can be given to
    // Dovecot, which asks /introspect there whether an access token is valid. The script's output
    // is the port it listens on.
    OutlookSignIn() {
        port_ = static_cast<std::uint16_t>(std::stoi(corvella::testing::run_peer_script(
            "dovecot.sh", {"start", peer_dir("dovecot").string(), "oauth2", peer_.url() + "/introspect",
                           (certs() / "ca.pem").string()})));
        env_.set("CORVELLA_OUTLOOK_IMAP_HOST", "127.0.0.1");
        env_.set("CORVELLA_OUTLOOK_IMAP_PORT", std::to_string(port_));
        outlook_token_ = {{"access_token", outlook_access},
                          {"refresh_token", outlook_refresh},
                          {"token_type", "Bearer"},
                          {"id_token", id_token({{"tid", "tenant"},
                                                 {"oid", "object"},
                                                 {"sub", "subject"},
                                                 {"email", "Outlook@Example.org"}})}};
    }
    // Runs before the base class members are destroyed, so Dovecot stops while the peer it asks
    // about tokens still exists.
    ~OutlookSignIn() override {
        corvella::testing::run_peer_script("dovecot.sh", {"stop", peer_dir("dovecot").string()});
    }
    std::uint16_t port_ = 0;
};

TEST_F(OutlookSignIn, OutlookAccountsSignInAndReadOverXoauth2) {
    {
        // One message in the account's mailbox, put there over XOAUTH2 as well.
        script_routes("");
        asio::io_context io;
        auto login = domain::server::Login::outlook("outlook@example.org", outlook_access);
        login.server = *settings::preset("outlook");
        auto session =
            corvella::testing::run(io, imap::connect(login, sync::watchers(*core_).limits().network));
        ASSERT_TRUE(session) << session.error();
        imap::Command append("APPEND");
        append.mailbox("INBOX").literal(
            "From: bob@example.org\r\nSubject: oi\r\nMessage-ID: <o1@example.org>\r\n\r\nbody\r\n");
        ASSERT_TRUE(corvella::testing::run(io, imap::command("append", *session, std::move(append))));
    }
    browser();
    auto snapshot = ok("outlook_connect", connect_args());
    const std::string id = "outlook:tenant:object";
    EXPECT_EQ(snapshot["selectedAccountId"], id);
    const auto url = opened();
    EXPECT_TRUE(url.starts_with(peer_.url() + "/common/oauth2/v2.0/authorize?")) << url;
    // Unlike the Google address there is no access_type: the refresh token is asked for through
    // the offline_access scope instead.
    EXPECT_EQ(query_names(url),
              (std::vector<std::string>{"response_type", "client_id", "redirect_uri", "state",
                                        "code_challenge", "code_challenge_method", "scope", "prompt"}));
    const auto resource = settings::value(settings::outlook_resource_url);
    EXPECT_EQ(query_value(url, "scope"), resource + "/IMAP.AccessAsUser.All " + resource +
                                             "/SMTP.Send offline_access openid email profile");
    EXPECT_EQ(query_value(url, "prompt"), "select_account");
    EXPECT_EQ(query_value(url, "redirect_uri"),
              "http://localhost:" + std::to_string(redirect_port(url)) + "/oauth/callback");
    // Copied, not bound by reference as in the Google test, because the vector it comes from is
    // gone at the end of this statement.
    const auto exchange = requests_to("/common/oauth2/v2.0/token").front()["form"];
    // No client_secret is sent; the code verifier is what ties the exchange to the authorization
    // request.
    EXPECT_EQ(HttpsPeer::names(exchange),
              (std::vector<std::string>{"grant_type", "code", "code_verifier", "redirect_uri", "client_id"}));

    auto account = stored(id);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->connection_state, "connected");
    EXPECT_EQ(account->address, "outlook@example.org");
    EXPECT_EQ(account->external_identity, "tenant:object");
    EXPECT_EQ(secret(outlook_key()), outlook_refresh);
    EXPECT_EQ(messages(id), "1"); // the first synchronisation, over XOAUTH2
    EXPECT_TRUE(eventually([&] { return watch_state(id) == "live"; }));

    // A reconnect that signs in to another Microsoft account writes nothing.
    outlook_token_["id_token"] = id_token({{"sub", "someone-else"}, {"email", "outlook@example.org"}});
    outlook_token_["refresh_token"] = "rt-other";
    browser();
    EXPECT_EQ(code("outlook_connect", connect_args(id)), "wrong_account");
    EXPECT_EQ(secret(outlook_key()), outlook_refresh);
    // Without a refresh token, or without an id token.
    outlook_token_.erase("refresh_token");
    browser();
    EXPECT_EQ(code("outlook_connect", connect_args(id)), "refresh_missing");
    outlook_token_["refresh_token"] = "rt-x";
    // With a refresh token present again, the run gets as far as the identity and fails there.
    outlook_token_.erase("id_token");
    browser();
    EXPECT_EQ(code("outlook_connect", connect_args(id)), "identity_failed");
}

} // namespace
} // namespace corvella::accounts::testing
