/*
 * Gives each Gmail test a `Core` over a temporary store and an in-memory keychain, and points the
 * token and REST URLs at a local HTTPS peer through environment variables. A test fills the peer
 * with a mailbox or scripted answers, runs a coroutine to its end on the fixture's io_context, and
 * then reads back the requests the peer recorded. Clients built from the fixture's options share
 * one quota, whose waits move a fake clock instead of taking real time.
 */
#pragma once
// What the Gmail suites share: the scripted HTTPS server with its Gmail mailbox model, a store and a
// `Core` with an in-memory keychain, a Google token endpoint, and clients whose quota runs on a fake
// clock (its sleeps are recorded and advance the clock at once).

#include "accounts/environment.h"
#include "accounts/oauth.h"
#include "gmail/client.h"
#include "gmail/mime.h"
#include "support/net_peers.h"
#include "support/store_fixture.h"

#include <asio/io_context.hpp>
#include <gtest/gtest.h>

namespace corvella::gmail::testing {

struct FakeTime {
    Quota::Instant now{};
    std::vector<Quota::Instant> sleeps;
};

// Both callbacks hold the shared pointer by value, so the clock lives as long as the quota, and
// the test sees the same instants the quota does.
inline std::shared_ptr<Quota> fake_quota(std::shared_ptr<FakeTime> time) {
    return std::make_shared<Quota>([time] { return time->now; },
                                   [time](Quota::Instant until) -> asio::awaitable<void> {
                                       time->sleeps.push_back(until);
                                       // The maximum keeps the clock from running backwards: with
                                       // `now` at 5, a wait until 3 is recorded but leaves the
                                       // clock at 5.
                                       time->now = std::max(time->now, until);
                                       co_return;
                                   });
}

inline const std::string me = "me@example.org";

// One message of the mailbox model: a text/plain payload with the usual headers.
inline nlohmann::json message(std::string id, std::string thread, std::vector<std::string> labels,
                              std::int64_t date_ms, std::string subject = "Subject",
                              std::string text = "Hello") {
    return {{"id", id},
            {"threadId", thread},
            {"labelIds", labels},
            {"internalDate", std::to_string(date_ms)},
            {"payload",
             {{"partId", ""},
              {"mimeType", "text/plain"},
              {"headers",
               {{{"name", "From"}, {"value", "Bo <bo@example.net>"}},
                {{"name", "To"}, {"value", me}},
                {{"name", "Subject"}, {"value", subject}},
                {{"name", "Message-ID"}, {"value", "<" + id + "@example.net>"}}}},
              {"body", {{"size", text.size()}, {"data", mime::encode_url(text)}}}}}};
}

class GmailFake : public ::testing::Test {
protected:
    GmailFake() : peer_(dir_.path() / "https", dir_.path() / "certs") {
        accounts::testing::configure_providers(env_);
        env_.set("CORVELLA_GOOGLE_TOKEN_URL", peer_.url());
        env_.set("CORVELLA_GMAIL_REST_URL", peer_.url());
        env_.unset(host::credentials::kNamespaceVariable);
        // The CA file lies in the directory handed to `peer_`; clients learn of it through
        // options().
        network_.ca_file = (dir_.path() / "certs" / "ca.pem").string();
        core_ = std::make_shared<host::Core>(storage::LockFile(-1),
                                             storage::testing::open_store(dir_.path() / "corvella.sqlite3"),
                                             "", "", "", nullptr);
        // The same store object that account() writes to, so a refresh token saved there is within
        // reach of the `Core`.
        core_->credentials = store_;
        peer_.script({{"/token", {{"json", {{"access_token", "at-1"}}}}}});
    }

    ClientOptions options() {
        ClientOptions o;
        o.network = network_;
        o.quota = quota_;
        // Reads `wall_` through the fixture at each call, so a test may change it after building a
        // client, but the client must not outlive the fixture.
        o.wall_clock = [this] {
            return wall_;
        };
        return o;
    }
    // Takes the access token directly, bypassing the keychain and token endpoint that
    // Client::for_account depends on.
    Client client() { return Client::for_identity("at-1", me, options()).value(); }

    // A REST account whose sign-in record is in the keychain.
    domain::AccountRecord account(std::string address = me) {
        domain::AccountRecord a{"gmail:" + address, "email",    "gmail", address, "Conta", address,
                                "#336699",          "connected"};
        core_->storage.upsert_account(a).value();
        const std::string refresh = "rt-1";
        store_
            ->write(accounts::DesktopClient::from_build()->credential_key(address),
                    host::credentials::Secret(refresh.begin(), refresh.end()))
            .value();
        return a;
    }

    template <class T> T run(asio::awaitable<T> op) { return corvella::testing::run(io_, std::move(op)); }

    // Requests to the Gmail REST paths, oldest first, with the base path cut off.
    std::vector<nlohmann::json> gmail_requests() const {
        std::vector<nlohmann::json> out;
        // Each request is copied, so shortening its path leaves the peer's record alone. Token
        // requests lack the base path and drop out here; "/gmail/v1/users/me/messages" becomes
        // "messages".
        for (auto r : peer_.requests()) {
            const std::string path = r["path"];
            if (!path.starts_with(base_path))
                continue;
            r["path"] = path.substr(base_path.size());
            out.push_back(std::move(r));
        }
        return out;
    }
    // Makes a script key for one method and path: GET and "drafts" give "GET
    // /gmail/v1/users/me/drafts".
    static std::string route(std::string method, std::string path) {
        return method + " " + std::string(base_path) + path;
    }

    accounts::testing::Environment env_;
    // Must stay above `peer_`, whose constructor arguments are paths inside this directory;
    // members are initialised in the order they are declared.
    corvella::testing::TempDir dir_;
    corvella::testing::HttpsPeer peer_;
    net::Settings network_;
    std::shared_ptr<host::credentials::InMemoryCredentialStore> store_ =
        std::make_shared<host::credentials::InMemoryCredentialStore>();
    std::shared_ptr<host::Core> core_;
    std::shared_ptr<FakeTime> time_ = std::make_shared<FakeTime>();
    // Must stay below `time_`, which its initialiser reads.
    std::shared_ptr<Quota> quota_ = fake_quota(time_);
    std::chrono::system_clock::time_point wall_ = std::chrono::sys_days(std::chrono::year(2025) / 3 / 1);
    asio::io_context io_;
};

} // namespace corvella::gmail::testing
