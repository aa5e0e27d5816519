/*
 * Runs account commands against a real engine whose outside world the test controls. Jobs builds a
 * core over a temporary folder, an in-memory keychain and shortened limits, and gives it a
 * BrowserHost. A command that asks for a page reaches open_url(), which plays the address to the
 * test's browser function on another thread; that function can read the address with the free
 * functions here and answer the loopback listener with redirect_request(). The results are then
 * read back from the database, the keychain and the watchers. Teardown joins the browser threads,
 * stops the watchers and then drops the core, in that order.
 */
#pragma once
// What the account-job suites share: an engine core on a real database file with an in-memory
// keychain, a host that plays the browser, the peers of tests/peers under one throw-away CA, and
// commands run through the command bus exactly as the application sends them.

#include "accounts/environment.h"
#include "accounts/loopback_visit.h"
#include "commands/dispatch.h"
#include "host/core.h"
#include "host/credentials.h"
#include "setup/job_limits.h"
#include "support/command_bus.h"
#include "support/net_peers.h"
#include "support/store_fixture.h"
#include "sync/watchers.h"

#include <asio/io_context.hpp>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace corvella::accounts::testing {

using namespace std::chrono_literals;
using corvella::testing::HttpsPeer;
using nlohmann::json;

// The application as the engine sees it: it records what it was asked to open and hands each
// address to the test's browser on a thread of its own.
class BrowserHost : public host::Host {
public:
    // A std::thread destroyed while still joinable ends the process, so the threads are joined
    // before the fields go.
    ~BrowserHost() override { join(); }
    void emit(std::string_view, nlohmann::json) override {}
    bool notify(std::string_view, std::string_view) override { return false; }
    bool notify_code(std::string_view, std::string_view, std::string_view, const host::CodeNotice&) override {
        return false;
    }
    bool open_url(std::string_view address) override {
        std::lock_guard held(lock);
        opened.emplace_back(address);
        if (browser) {
            // The function and the address are both copied for the thread: the string_view may not
            // outlive this call, and the test may replace the browser while the thread runs.
            auto play = browser;
            threads.emplace_back([play, url = std::string(address)] { play(url); });
        }
        // The answer is independent of the browser: a test can report that opening failed and
        // still have the address recorded and played.
        return open_answer;
    }
    bool open_path(const std::filesystem::path&) override { return false; }
    bool reveal_path(const std::filesystem::path&) override { return false; }
    void focus() override {
        std::lock_guard held(lock);
        ++focused;
    }
    void join() {
        std::vector<std::thread> running;
        {
            std::lock_guard held(lock);
            // The threads are taken out under the lock but joined without it. A browser function
            // that opens another address or reads the host under the lock would otherwise wait for
            // join() while join() waits for it.
            running.swap(threads);
        }
        for (auto& t : running)
            t.join();
    }

    // Held by the methods above whenever they touch the fields below, since the engine and the
    // browser threads can use the host at the same time.
    std::mutex lock;
    std::vector<std::string> opened;
    std::function<void(const std::string&)> browser;
    bool open_answer = true;
    int focused = 0;
    std::vector<std::thread> threads;
};

// The value of query parameter `name` of `url` (percent-decoded, "+" as space), or none.
inline std::optional<std::string> query_value(const std::string& url, const std::string& name) {
    const auto q = url.find('?');
    if (q == std::string::npos)
        return std::nullopt;
    std::string query = url.substr(q + 1);
    std::size_t at = 0;
    while (at <= query.size()) {
        // For the last field find() gives npos, which is cut to the size; the next start then lies
        // past the end and stops the loop. In "a=1&b=" the second field runs from 4 to 6, so "b"
        // gives an empty text, while "c" gives none.
        auto end = std::min(query.find('&', at), query.size());
        auto field = query.substr(at, end - at);
        auto eq = field.find('=');
        if (field.substr(0, eq) == name) {
            std::string raw = eq == std::string::npos ? "" : field.substr(eq + 1), out;
            for (std::size_t i = 0; i < raw.size(); ++i) {
                if (raw[i] == '+')
                    out += ' ';
                else if (raw[i] == '%' && i + 2 < raw.size()) {
                    // "%2F" becomes the number 47, which is "/". Two characters that do not start
                    // with a hex digit make std::stoi throw, which fails the test.
                    out += static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
                    i += 2;
                } else
                    out += raw[i];
            }
            return out;
        }
        at = end + 1;
    }
    return std::nullopt;
}

// The names of the query parameters of `url`, in order.
inline std::vector<std::string> query_names(const std::string& url) {
    std::vector<std::string> names;
    const auto q = url.find('?');
    if (q == std::string::npos)
        return names;
    std::string query = url.substr(q + 1);
    std::size_t at = 0;
    // With "<" a trailing "&" or an empty query adds no empty name. Names are kept as written,
    // without decoding, and repeated ones stay in the list.
    while (at < query.size()) {
        auto end = std::min(query.find('&', at), query.size());
        auto field = query.substr(at, end - at);
        names.push_back(field.substr(0, field.find('=')));
        at = end + 1;
    }
    return names;
}

// The port of the redirect address carried by an authorization address.
inline std::uint16_t redirect_port(const std::string& url) {
    auto redirect = query_value(url, "redirect_uri").value_or("");
    auto colon = redirect.rfind(':');
    return static_cast<std::uint16_t>(std::stoi(redirect.substr(colon + 1)));
}

// The query goes in as given, so the caller encodes it. The closing blank line completes the
// request, which spares the listener from waiting out its read window.
inline std::string redirect_request(const std::string& query) {
    return "GET /oauth/callback?" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

// A base64url text without padding.
inline std::string base64url(std::string_view bytes, bool padded = false) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // Three bytes form 24 bits, read off as four groups of six from the top. The casts to
        // unsigned char keep bytes from 0x80 up from being sign-extended into the higher bits.
        unsigned v =
            (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        for (int s = 18; s >= 0; s -= 6)
            out += alphabet[(v >> s) & 63];
    }
    // One byte left over gives two characters and two bytes give three: "a" becomes "YQ", or
    // "YQ==" when padded, and "ab" becomes "YWI" or "YWI=".
    if (bytes.size() - i == 1) {
        unsigned v = (unsigned char)bytes[i] << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        if (padded)
            out += "==";
    } else if (bytes.size() - i == 2) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        if (padded)
            out += "=";
    }
    return out;
}

// An unsigned id token with `claims` as its payload.
inline std::string id_token(const json& claims, bool padded = false) {
    // Padding can be asked for on the payload only, to test a reader of claims against both forms.
    // The signature is a fixed word, so the token suits only code that does not verify it.
    return base64url(R"({"alg":"none"})") + "." + base64url(claims.dump(), padded) + ".sig";
}

// Polls `done` for up to `limit`.
using corvella::testing::eventually;

class Jobs : public ::testing::Test {
protected:
    Jobs() {
        corvella::testing::make_certs(certs());
        configure_providers(env_);
        env_.unset(host::credentials::kNamespaceVariable);
        auto owned = std::make_unique<BrowserHost>();
        // The plain pointer is taken before ownership moves into the core, as this is the way for
        // tests to reach the host afterwards.
        host_ = owned.get();
        core_ = std::make_shared<host::Core>(
            storage::LockFile(-1), storage::testing::open_store(dir_.path() / "corvella.sqlite3"),
            dir_.path(), dir_.path() / "cache", dir_.path() / "downloads", std::move(owned));
        core_->credentials = keychain_;
        sync::WatchLimits limits;
        limits.backoff = {50ms, 100ms, 150ms, 200ms, 250ms};
        limits.network.ca_file = (certs() / "ca.pem").string();
        limits.network.limits.network = 5s;
        limits.network.limits.smtp_quit = 300ms;
        sync::watchers(*core_).set_limits(limits);
        // Starting from the default limits leaves the ones not named here unchanged. The short
        // read window matters most: a silent visitor costs 300 ms.
        JobLimits jobs;
        jobs.callback_wait = 5s;
        jobs.callback_read = 300ms;
        jobs.callback_write = 300ms;
        jobs.proof_pause = 20ms;
        set_job_limits(*core_, jobs);
    }
    ~Jobs() override {
        // The host belongs to the core, so its threads are joined while the core is still there.
        host_->join();
        sync::watchers(*core_).stop_all();
        std::this_thread::sleep_for(50ms); // the aborted watcher tasks let go of the core
        core_.reset();
    }

    std::filesystem::path certs() const { return dir_.path() / "certs"; }
    // A peer folder holding the shared certificates, so one CA signs every server.
    std::filesystem::path peer_dir(const std::string& name) const {
        auto d = dir_.path() / name;
        // Only the first call for a name copies the certificates; later calls return the same
        // folder untouched.
        if (!std::filesystem::exists(d / "certs")) {
            std::filesystem::create_directories(d);
            std::filesystem::copy(certs(), d / "certs", std::filesystem::copy_options::recursive);
        }
        return d;
    }

    // The command's answer through the bus: the snapshot, or "error: <code>".
    commands::Answer call(std::string name, json args = json::object()) {
        return corvella::testing::dispatch(core_, std::move(name), std::move(args));
    }
    std::string code(std::string name, json args = json::object()) {
        auto answer = call(std::move(name), std::move(args));
        // A command that succeeds where an error was expected yields "answered ..." with its
        // result, so the failed comparison shows what came back.
        return answer ? "answered " + *answer : answer.error().field;
    }
    json ok(std::string name, json args = json::object()) {
        auto answer = call(name, std::move(args));
        if (!answer) {
            ADD_FAILURE() << name << " failed: " << answer.error().field;
            return nullptr;
        }
        return json::parse(*answer);
    }

    std::optional<domain::AccountRecord> stored(const std::string& id) {
        return core_->storage.mail_account_by_id(id).value();
    }
    // A key that is absent and a read that fails both come out as none.
    std::optional<std::string> secret(const std::string& key) {
        auto read = keychain_->read(key);
        if (!read)
            return std::nullopt;
        return std::string(read->begin(), read->end());
    }
    // Messages stored for the account.
    std::string messages(const std::string& id) {
        // An account without messages gives "0", since COUNT always returns a row; "error" means
        // that the transaction itself failed.
        auto value = core_->storage.transaction([&](storage::Connection& db) {
            return db.query_row("SELECT COUNT(*) FROM messages WHERE account_id = '" + id + "'",
                                storage::testing::scalar_text);
        });
        return value ? value->value_or("none") : "error";
    }
    bool watching(const std::string& id) { return sync::watchers(*core_).running(id); }
    std::string watch_state(const std::string& id) {
        for (auto& s : sync::watchers(*core_).statuses())
            if (s.account_id == id)
                return s.state;
        return "none";
    }

    // Declared first and so destroyed last: the folder outlasts the core, whose database lies in
    // it.
    corvella::testing::TempDir dir_;
    Environment env_;
    std::shared_ptr<host::credentials::InMemoryCredentialStore> keychain_ =
        std::make_shared<host::credentials::InMemoryCredentialStore>();
    // Owned by the core and valid only as long as core_ is.
    BrowserHost* host_ = nullptr;
    std::shared_ptr<host::Core> core_;
};

} // namespace corvella::accounts::testing
