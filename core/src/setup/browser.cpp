/*
 * Signs a Google or Microsoft account in through the browser and connects it. Each connect call
 * gathers its settings into one Run, and run_frame brackets sign_in with the shared account_flow,
 * which holds the phase and the cancel signal. sign_in races the authorization against that
 * signal. The authorization listens on loopback, opens the browser, trades the returned code for
 * tokens and reads who signed in. Only after that identity matches what was expected is the
 * refresh token stored and the record and login passed to finish_connect.
 */
#include "setup/browser.h"

#include "accounts/errors.h"
#include "accounts/flow.h"
#include "accounts/keychain.h"
#include "accounts/settings.h"
#include "base/json/reader.h"
#include "base/text/unicode.h"
#include "gmail/mime.h"
#include "host/core.h"
#include "imap/connect.h"
#include "setup/callback.h"
#include "setup/job_limits.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace corvella::accounts {
namespace {

using wire::snapshot::StatusSnapshot;
using Pairs = std::vector<std::pair<std::string, std::string>>;

std::unexpected<std::string> fail(std::string_view code) {
    return std::unexpected(std::string(code));
}

enum class Provider { google, microsoft };

// What a provider's authorization hands to the frame.
struct Authorized {
    SignedIdentity identity;
    std::string access_token;
    // Goes to the credential store under the address, while the access token is only put into the
    // login for this connection.
    std::string refresh_token;
};

// One run's provider settings, read before the gate is taken.
struct Run {
    Provider provider;
    OAuthClient client;
    std::string credential_key_prefix; // the key is this and the address
    std::shared_ptr<host::Core> core;
    std::string label;
    std::string color;
    std::optional<std::string> expected;
};

// The word is the first part of the account id, as in "gmail:123", and also the provider name
// given to the identity check, the preset lookup and the record. A changed word would therefore
// change the ids of accounts.
std::string provider_word(Provider provider) {
    return provider == Provider::google ? "gmail" : "outlook";
}

// Dereferences client.redirect unchecked, so the caller has to set it first. The client passed in
// is the copy that carries this run's redirect; run.client does not have it.
std::string authorization_address(const Run& run, const OAuthClient& client, const auth::Pkce& pkce,
                                  const std::string& state) {
    std::string scopes;
    Pairs extra;
    if (run.provider == Provider::google) {
        // Offline access asks Google for a refresh token, and the consent prompt makes it issue
        // one again for an account that has already agreed. google_checks refuses an answer
        // without it.
        scopes = auth::mail_modify_scope() + " openid email";
        extra = {{"access_type", "offline"}, {"prompt", "select_account consent"}};
    } else {
        const auto resource = settings::value(settings::outlook_resource_url);
        // offline_access brings the refresh token and openid the id_token; microsoft_checks fails
        // when either is absent.
        scopes = resource + "/IMAP.AccessAsUser.All " + resource +
                 "/SMTP.Send offline_access openid email profile";
        extra = {{"prompt", "select_account"}};
    }
    Pairs query = {
        {"response_type", "code"}, {"client_id", client.client_id},    {"redirect_uri", *client.redirect},
        {"state", state},          {"code_challenge", pkce.challenge}, {"code_challenge_method", "S256"},
        {"scope", scopes}};
    query.insert(query.end(), extra.begin(), extra.end());
    return client.authorization_endpoint + "?" + net::form_encode(query);
}

// Takes its arguments by value because the coroutine suspends during the request and must own them
// until it resumes. The granted scope is checked first, so a token with the wrong rights is
// refused before any request is sent.
asio::awaitable<Outcome<Authorized>> google_checks(auth::TokenResponse token, net::Settings network) {
    if (auto scope = auth::validate_scope(token.scope); !scope)
        co_return std::unexpected(std::move(scope.error()));
    if (!token.refresh_token)
        co_return fail("refresh_missing");
    auto http = net::http_client(network);
    if (!http)
        co_return std::unexpected(std::move(http.error()));
    net::HttpRequest request;
    request.url = settings::value(settings::google_userinfo_url) + "/v1/userinfo";
    request.headers = {{"Authorization", "Bearer " + token.access_token}, {"Accept", "application/json"}};
    request.body_limit = auth::token_answer_limit;
    auto answer = co_await http->send(std::move(request));
    // A failed transport and a status of 400 or more end in the same code. Any lower status goes
    // to the parser, which refuses a body that lacks the members it needs.
    if (!answer || answer->status >= 400)
        co_return fail("identity_failed");
    auto identity = google::identity(answer->body);
    if (!identity)
        co_return std::unexpected(std::move(identity.error()));
    co_return Authorized{std::move(*identity), std::move(token.access_token),
                         std::move(*token.refresh_token)};
}

// Needs no request, unlike the Google path, since the identity is read out of the id_token that
// came with the other tokens.
Outcome<Authorized> microsoft_checks(auth::TokenResponse token) {
    if (!token.refresh_token)
        return fail("refresh_missing");
    if (!token.id_token)
        return fail("identity_failed");
    auto identity = microsoft::identity(*token.id_token);
    if (!identity)
        return std::unexpected(std::move(identity.error()));
    return Authorized{std::move(*identity), std::move(token.access_token), std::move(*token.refresh_token)};
}

// Steps from binding the listener to the provider's identity.
asio::awaitable<Outcome<Authorized>> authorization_steps(const Run* run) {
    // The run is borrowed through a pointer into the frame of sign_in, which must stay alive until
    // this coroutine has ended.
    auto& core = *run->core;
    const auto limits = job_limits(core);
    const auto network = job_network(core);
    asio::ip::tcp::acceptor listener(co_await asio::this_coro::executor);
    std::error_code error;
    error = net::open_listener(listener, asio::ip::tcp::v4());
    // Port 0 lets the system pick a free port, so the real number is known only from
    // local_endpoint below. Each step runs only if the one before succeeded, and one check then
    // covers all of them.
    if (!error)
        listener.bind({asio::ip::make_address_v4("127.0.0.1"), 0}, error);
    if (!error)
        listener.listen(asio::socket_base::max_listen_connections, error);
    const auto endpoint = error ? asio::ip::tcp::endpoint() : listener.local_endpoint(error);
    if (error)
        co_return fail("callback_unavailable");

    // Microsoft accepts a loopback redirect only under the name localhost; the listener itself
    // stays on 127.0.0.1, where the browser reaches it.
    const std::string host = run->provider == Provider::google ? "127.0.0.1" : "localhost";
    // A copy, because the redirect belongs to this run's port. The same address must appear in the
    // browser request and in the token request, or the provider rejects the code.
    OAuthClient client = run->client;
    client.redirect = "http://" + host + ":" + std::to_string(endpoint.port()) + "/oauth/callback";
    // Only the challenge travels through the browser; the verifier stays here until the token
    // request proves that both came from the same run.
    const auto pkce = auth::make_pkce();
    const auto state = auth::make_state();
    // The listener is already accepting at this point, so a browser that returns at once still
    // finds it.
    if (auto opened = open_browser(core, authorization_address(*run, client, pkce, state)); !opened)
        co_return std::unexpected(std::move(opened.error()));

    // The result has two layers: the outer one fails when the wait runs out, the inner one carries
    // the callback's own error. The code itself is therefore **waited, readable only after both
    // checks below.
    auto waited = co_await net::within(
        limits.callback_wait,
        auth::wait_for_callback(listener, state,
                                auth::ListenerWindows{limits.callback_read, limits.callback_write}));
    // Closed before either result is looked at, so the port is released on failure too. The error
    // argument keeps a failed close from throwing, and its value is not used.
    listener.close(error);
    if (!waited)
        co_return fail("authorization_timeout");
    if (!*waited)
        co_return std::unexpected(std::move(waited->error()));

    auto http = net::http_client(network);
    if (!http)
        co_return std::unexpected(std::move(http.error()));
    Pairs grant = {{"grant_type", "authorization_code"},
                   {"code", **waited},
                   {"code_verifier", pkce.verifier},
                   {"redirect_uri", *client.redirect}};
    auto token = co_await auth::token_request(*http, client, std::move(grant));
    if (!token)
        co_return fail("authorization_failed");
    if (run->provider == Provider::google)
        co_return co_await google_checks(std::move(*token), network);
    co_return microsoft_checks(std::move(*token));
}

// The authorization branch of the race: whatever its end, "gmail_cancel" no longer reaches the run
// afterwards, and the cancel watcher below is let go.
asio::awaitable<Outcome<Authorized>> authorization(const Run* run) {
    auto result = co_await authorization_steps(run);
    run->core->account_flow.take_cancel();
    co_return result;
}

// A timer that the cancel watcher fires. The run's own branch waits on it rather than on the
// cancel signal itself, so a dropped run's task goes with its io_context like any timer wait.
struct CancelWake {
    // The latest possible time point means the timer does not expire by itself; the wait ends only
    // when it is cancelled.
    explicit CancelWake(asio::any_io_executor executor)
        : timer(std::move(executor), asio::steady_timer::time_point::max()) {}
    asio::steady_timer timer;
};

// Runs detached and may outlive the sign-in, so it holds the wake weakly. If the run is gone, lock
// gives null and nothing happens.
asio::awaitable<void> watch_cancel(host::CancelReceiver receiver, std::weak_ptr<CancelWake> wake) {
    co_await receiver.changed();
    if (auto alive = wake.lock())
        alive->timer.cancel();
}

asio::awaitable<void> cancelled(std::shared_ptr<CancelWake> wake) {
    // Cancelling the timer completes the wait with an error. as_tuple returns that error as a
    // value; thrown as an exception it would count as a failed branch, and the race would go on
    // waiting for the authorization.
    co_await wake->timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
}

// Owns the Run by value, since the authorization keeps a pointer to it across its suspensions.
// Label and colour are checked first, so bad input ends the run before a browser opens.
asio::awaitable<Outcome<void>> sign_in(Run run) {
    auto& flow = run.core->account_flow;
    if (auto label = check_label(run.label, run.color); !label)
        co_return std::unexpected(std::move(label.error()));

    auto executor = co_await asio::this_coro::executor;
    auto wake = std::make_shared<CancelWake>(executor);
    asio::co_spawn(executor, watch_cancel(flow.install_cancel(), wake), asio::detached);
    using namespace asio::experimental::awaitable_operators;
    // Index 0 is the authorization and 1 the cancellation. An authorization that ends in an error
    // value still finishes normally, so it also arrives as index 0 and is unpacked below.
    auto raced = co_await (authorization(&run) || cancelled(wake));
    if (raced.index() == 1)
        co_return fail("cancelled");
    auto authorized = std::move(std::get<0>(raced));
    if (!authorized)
        co_return std::unexpected(std::move(authorized.error()));

    flow.phase(host::Phase::reading);
    const auto provider = provider_word(run.provider);
    // A reference into authorized, which must therefore not be moved from while the address and id
    // are still read below.
    const auto& identity = authorized->identity;
    // A Google sub of "123" gives "gmail:123"; a Microsoft tid "t1" and oid "o1" give
    // "outlook:t1:o1".
    const std::string account_id = provider + ":" + identity.external;
    // Comes before the keychain write, so signing in with an unexpected account leaves no
    // credential behind.
    if (auto expected =
            expect_identity(run.core->storage, provider, identity.external, account_id, run.expected);
        !expected)
        co_return std::unexpected(std::move(expected.error()));
    auto key = run.credential_key_prefix + identity.address;
    auto written = co_await keychain::write(run.core->credentials, std::move(key), authorized->refresh_token);
    if (!written)
        co_return std::unexpected(std::move(written.error()));
    auto login = run.provider == Provider::google
                     ? domain::server::Login::gmail(identity.address, authorized->access_token)
                     : domain::server::Login::outlook(identity.address, authorized->access_token);
    // The preset of this build: its hosts and ports are settings.
    if (auto preset = settings::preset(provider))
        login.server = std::move(*preset);
    auto record = oauth_record(account_id, provider, identity, run.label, run.color);
    co_return co_await finish_connect(run.core, std::move(record), std::move(login));
}

// begin comes before any other step, and its refusal is answered without starting a sign-in. What
// it returns is held across the whole sign-in and then handed to job_answer.
asio::awaitable<Outcome<StatusSnapshot>> run_frame(Run run) {
    auto running = run.core->account_flow.begin(host::Phase::authorizing);
    if (!running)
        co_return std::unexpected(ui_error(running.error()));
    // Kept separately because run is moved into sign_in on the next line, and job_answer still
    // needs the core.
    auto core = run.core;
    auto done = co_await sign_in(std::move(run));
    co_return job_answer(*core, std::move(*running), std::move(done));
}

// Treats a null claim like an absent one. Any other type than a string would make get throw, so
// the type loop in microsoft::identity has to run first.
std::optional<std::string> claim(const nlohmann::json& claims, const char* name) {
    const auto found = claims.find(name);
    if (found == claims.end() || found->is_null())
        return std::nullopt;
    return found->get<std::string>();
}

} // namespace

namespace microsoft {

Outcome<SignedIdentity> identity(std::string_view id_token) {
    const auto first = id_token.find('.');
    if (first == std::string_view::npos)
        return fail("identity_failed");
    auto payload = id_token.substr(first + 1);
    // Keeps the middle part: "aaa.bbb.ccc" has been cut to "bbb.ccc" and becomes "bbb". Without a
    // second dot find returns npos, and min then keeps the whole rest.
    payload = payload.substr(0, std::min(payload.find('.'), payload.size()));
    while (payload.ends_with('='))
        payload.remove_suffix(1);
    const auto bytes = gmail::mime::decode(payload);
    if (!bytes)
        return fail("identity_failed");
    static const std::vector<std::string> members = {"tid", "oid", "sub", "email", "preferred_username"};
    json::ReadOptions options;
    options.refused_duplicates = members;
    const auto claims = json::read_value(*bytes, options);
    if (!claims || !claims->is_object())
        return fail("identity_failed");
    // Each of the five claims may be absent, null or a string; one of another type refuses the
    // whole token, even if that claim would not have been used.
    for (const auto& name : members)
        if (const auto found = claims->find(name);
            found != claims->end() && !found->is_string() && !found->is_null())
            return fail("identity_failed");
    const auto tid = claim(*claims, "tid");
    const auto oid = claim(*claims, "oid");
    const auto sub = claim(*claims, "sub");
    std::string external;
    // tid and oid count only as a pair. If one is missing, sub alone becomes the external id, and
    // without sub the token is refused.
    if (tid && oid)
        external = *tid + ":" + *oid;
    else if (sub)
        external = *sub;
    else
        return fail("identity_failed");
    auto address = claim(*claims, "email");
    if (!address)
        address = claim(*claims, "preferred_username");
    if (!address)
        return fail("identity_failed");
    // Trimmed and lowered before validation, so the checked text is exactly what is stored and
    // used in the credential key.
    std::string lowered = text::lower(text::trim(*address));
    if (!imap::validate_address(lowered))
        return fail("identity_failed");
    return SignedIdentity{std::move(lowered), std::move(external)};
}

} // namespace microsoft

namespace google {

Outcome<SignedIdentity> identity(std::string_view answer) {
    const auto read = json::read_value(answer);
    if (!read || !read->is_object())
        return fail("identity_failed");
    const auto sub = read->find("sub");
    const auto email = read->find("email");
    const auto verified = read->find("email_verified");
    // email_verified has to be a JSON boolean; the string "true" is refused like a missing member.
    if (sub == read->end() || !sub->is_string() || email == read->end() || !email->is_string() ||
        verified == read->end() || !verified->is_boolean())
        return fail("identity_failed");
    if (!verified->get<bool>() || sub->get_ref<const std::string&>().empty())
        return fail("identity_failed");
    const auto& address = email->get_ref<const std::string&>();
    if (auto valid = imap::validate_address(address); !valid)
        return std::unexpected(std::move(valid.error()));
    return SignedIdentity{text::lower(address), sub->get<std::string>()};
}

} // namespace google

asio::awaitable<Outcome<StatusSnapshot>> gmail_connect(std::shared_ptr<host::Core> core, std::string label,
                                                       std::string color,
                                                       std::optional<std::string> expected) {
    // Without a client in the build the call ends here, before run_frame touches the account flow.
    auto client = DesktopClient::from_build();
    if (!client)
        co_return std::unexpected(ui_error(client.error()));
    // Built before the await: g++ 12 destroys an aggregate temporary of an awaited call twice.
    Run run{Provider::google, client->client(), client->credential_key(""), std::move(core),
            std::move(label), std::move(color), std::move(expected)};
    co_return co_await run_frame(std::move(run));
}

asio::awaitable<Outcome<StatusSnapshot>> outlook_connect(std::shared_ptr<host::Core> core, std::string label,
                                                         std::string color,
                                                         std::optional<std::string> expected) {
    auto client = MicrosoftClient::from_build();
    if (!client)
        co_return std::unexpected(ui_error(client.error()));
    // A named variable for the same reason as in gmail_connect. An empty address passed to
    // credential_key yields the bare prefix, to which sign_in appends the real address once it is
    // known.
    Run run{Provider::microsoft, client->client(), client->credential_key(""), std::move(core),
            std::move(label),    std::move(color), std::move(expected)};
    co_return co_await run_frame(std::move(run));
}

} // namespace corvella::accounts
