/*
 * Tests act on two sides and compare them: call() goes through the command bus into the core,
 * while append() and server() talk IMAP over sessions of their own, so what a command did is read
 * from the server itself. scalar() reads the database, and EventHost::take() the events sent in
 * between. Time in the core is the number behind now_, which stands still until a test changes it.
 * With Dovecot the order is start(), append(), sync_inbox(), and then thread_of() or message_of(),
 * whose rows the pass has to store first.
 */
#pragma once
// What the organize suites share: a core on a real database file with a host that records events,
// the command bus, inbox messages seeded straight into the store, and a private Dovecot with one
// account whose inbox is synchronised through the real pass.

#include "accounts/login.h"
#include "commands/dispatch.h"
#include "host/core.h"
#include "host/credentials.h"
#include "imap/commands.h"
#include "imap/connect.h"
#include "support/command_bus.h"
#include "support/net_peers.h"
#include "support/store_fixture.h"
#include "sync/pass.h"
#include "sync/watchers.h"

#include <gtest/gtest.h>
#include <mutex>

namespace corvella::organize::testing {

using namespace std::chrono_literals;
using corvella::testing::TempDir;

// Every request to the desktop is answered with false or ignored, so a test can neither show a
// notification nor open a window; emit() is the one call that leaves a trace.
class EventHost : public host::Host {
public:
    void emit(std::string_view event, nlohmann::json payload) override {
        std::lock_guard lock(mutex);
        // Name and compact JSON are joined by a space, for example gmail:sync
        // {"accountId":"a","changed":true}. dump() writes object keys in sorted order, so tests
        // can compare the whole string.
        events.push_back(std::string(event) + " " + payload.dump());
    }
    bool notify(std::string_view, std::string_view) override { return false; }
    bool notify_code(std::string_view, std::string_view, std::string_view, const host::CodeNotice&) override {
        return false;
    }
    bool open_url(std::string_view) override { return false; }
    bool open_path(const std::filesystem::path&) override { return false; }
    bool reveal_path(const std::filesystem::path&) override { return false; }
    void focus() override {}
    // Hands over the events and leaves the list empty, so a second call answers with what came
    // after the first. Tests call it once before the step they check, to drop the events of the
    // setup.
    std::vector<std::string> take() {
        std::lock_guard lock(mutex);
        return std::exchange(events, {});
    }

    std::mutex mutex;
    std::vector<std::string> events;
};

// Drives an awaitable without a value to its end.
inline void run_void(asio::io_context& io, asio::awaitable<void> op) {
    // The helper is given an operation with a result, so this wraps the void one in a coroutine
    // answering true. The operation is passed as a parameter and not captured: parameters live in
    // the coroutine's frame, while a capture would go away with the temporary lambda.
    corvella::testing::run(io, [](asio::awaitable<void> inner) -> asio::awaitable<bool> {
        co_await std::move(inner);
        co_return true;
    }(std::move(op)));
}

// A fixed instant: 2025-01-15T09:30:00Z.
inline constexpr std::int64_t kEpoch = 1736933400;

class OrganizeCore : public ::testing::Test {
protected:
    OrganizeCore() {
        auto host = std::make_unique<EventHost>();
        // Taken before the move below, which leaves the local pointer null; from then on the core
        // owns the host.
        host_ = host.get();
        core_ = std::make_shared<host::Core>(
            storage::LockFile(-1), storage::testing::open_store(dir_.path() / "store.db"), dir_.path(),
            dir_.path() / "cache", dir_.path() / "downloads", std::move(host));
        // The same store object is shared with the core, so a password the fixture writes later,
        // as start() does, is there for the core to read.
        core_->credentials = credentials_;
        // The clock outlives the test: runs the commands armed may still wake after it.
        core_->clock = [now = now_] {
            // Read again at each call: after *now_ += 10 the core's next look at the clock is
            // exactly 10 seconds later, with no real waiting.
            return std::chrono::system_clock::time_point(std::chrono::seconds(*now));
        };
    }

    void add_account(const std::string& id, const std::string& provider, const std::string& address) {
        // value() throws on a storage error, so a failed setup ends the test here instead of
        // showing up later as a wrong result.
        core_->storage
            .upsert_account({id, "email", provider, address, "Conta", address, "#336699", "connected"})
            .value();
    }

    // The command's answer through the bus as JSON, or {"error": code}.
    nlohmann::json call(std::string name, nlohmann::json args = nlohmann::json::object()) {
        return corvella::testing::answer_json(
            corvella::testing::dispatch(core_, std::move(name), std::move(args)));
    }
    static std::string error_of(const nlohmann::json& answer) {
        // Anything but an object with a text under "error" gives an empty string, so comparing
        // with "" checks for success. contains() has to come before the lookup, since operator[]
        // on a const object requires the key to exist.
        return answer.is_object() && answer.contains("error") && answer["error"].is_string()
                   ? std::string(answer["error"])
                   : std::string();
    }

    // An inbox message written straight into the store under UIDVALIDITY `validity`.
    static domain::MailRecord mail(std::string id, std::string thread, std::uint32_t uid, std::string sent_at,
                                   std::string subject = "Olá") {
        // Fields not set here keep their defaults. A test that needs another one, such as
        // rfc_message_id, sets it on the returned record.
        domain::MailRecord m;
        m.id = std::move(id);
        m.thread_id = std::move(thread);
        m.subject = std::move(subject);
        m.sender_name = "Bia Souza";
        m.sender_address = "bia@example.org";
        m.sent_at = std::move(sent_at);
        m.body = "corpo";
        m.segments = "[]";
        m.remote_uid = uid;
        return m;
    }
    void seed_inbox(const std::string& account, const std::vector<domain::MailRecord>& messages,
                    std::uint32_t validity = 7) {
        const std::string identity = std::to_string(validity);
        // The scope is begun under the same identity the batch is then applied with; both texts
        // come from `validity`, so 7 becomes "7" in both calls.
        core_->storage.begin_mail_scope(account, "INBOX", identity, "0").value();
        // The highest UID of the batch, whatever its order: 3, 9, 5 gives 9, and an empty list
        // gives 0.
        std::uint32_t last = 0;
        for (const auto& m : messages)
            last = std::max(last, m.remote_uid);
        core_->storage.apply_mail_batch(account, "INBOX", identity, messages, last, "0").value();
    }
    std::string scalar(const std::string& query) {
        auto value = core_->storage.transaction(
            [&](storage::Connection& db) { return db.query_row(query, storage::testing::scalar_text); });
        // A failed query becomes text and does not throw, so a failing expectation prints the
        // database's message. A query that finds nothing reads "no row", which tests use to check
        // that an action has left the queue.
        if (!value)
            return "error: " + value.error().message();
        return value->value_or("no row");
    }

    // Declared first and so destroyed last: the database, cache and downloads paths given to core_
    // all lie under it.
    TempDir dir_;
    std::shared_ptr<std::int64_t> now_ = std::make_shared<std::int64_t>(kEpoch);
    // Not owned; it points into the host held by core_ and is valid as long as the core is.
    EventHost* host_ = nullptr;
    std::shared_ptr<host::credentials::InMemoryCredentialStore> credentials_ =
        std::make_shared<host::credentials::InMemoryCredentialStore>();
    std::shared_ptr<host::Core> core_;
};

// Used both for the credential store in start() and for the login in open(), so the two cannot
// drift apart. Its space and double quotes cannot stand in a bare IMAP atom.
inline const std::string kPassword = "s3cret \"q\"";

// A private Dovecot (`variant`: "" or "no-move" or "no-archive") with the IMAP account
// "imap:alice@example.org".
class DovecotAccount : public OrganizeCore {
protected:
    void start(std::vector<std::string> variant = {}) {
        std::vector<std::string> args = {"start", (dir_.path() / "dovecot").string()};
        args.insert(args.end(), variant.begin(), variant.end());
        // The script's output starts with the port the server listens on; stoi throws if no number
        // is there.
        port_ = static_cast<std::uint16_t>(std::stoi(corvella::testing::run_peer_script("dovecot.sh", args)));
        account_ = {"imap:alice@example.org", "email",   "imap",     "alice@example.org", "Conta",
                    "alice@example.org",      "#336699", "connected"};
        core_->storage.upsert_account(account_).value();
        core_->storage.save_mail_server(account_.id, {"127.0.0.1", port_, "127.0.0.1", 465, "tls", "alice"})
            .value();
        credentials_
            ->write(accounts::login::password_key(account_.id),
                    host::credentials::Secret(kPassword.begin(), kPassword.end()))
            .value();
        sync::WatchLimits limits;
        // The server's certificate comes from a private authority, so its file has to be named
        // here for the core's side, just as open() names it for the test's own sessions.
        limits.network.ca_file = (dir_.path() / "dovecot" / "certs" / "ca.pem").string();
        sync::watchers(*core_).set_limits(limits);
        started_ = true;
    }
    // Runs before the members are destroyed, so the server is stopped while its directory still
    // exists. A derived fixture with its own TearDown() has to call this one.
    void TearDown() override {
        if (started_)
            corvella::testing::run_peer_script("dovecot.sh", {"stop", (dir_.path() / "dovecot").string()});
    }

    imap::Session open() {
        domain::server::Login login = domain::server::Login::password(
            "alice@example.org", "alice",
            domain::server::Server{"127.0.0.1", port_, "127.0.0.1", 465, domain::server::Security::tls},
            kPassword);
        net::Settings s;
        s.ca_file = (dir_.path() / "dovecot" / "certs" / "ca.pem").string();
        auto session = corvella::testing::run(io_, imap::connect(login, s));
        // Throws because gtest's ASSERT macros work only in functions returning void.
        if (!session)
            throw std::runtime_error(session.error());
        return std::move(*session);
    }
    // Appending to a fresh mailbox gives UIDs in order, 1 and then 2, which tests rely on. A
    // failed ASSERT leaves this helper but not the test that called it.
    void append(const std::string& mailbox, const std::string& raw) {
        auto s = open();
        imap::Command command("APPEND");
        command.mailbox(mailbox).literal(raw);
        ASSERT_TRUE(corvella::testing::run(io_, imap::command("append", s, std::move(command))));
    }
    static std::string raw(const std::string& id, const std::string& subject,
                           const std::string& from = "bob@example.org", const std::string& extra = "") {
        return "From: " + from + "\r\nTo: alice@example.org\r\nSubject: " + subject + "\r\nMessage-ID: <" +
               id + ">\r\nDate: Wed, 15 Jan 2025 09:00:00 +0000\r\n" + extra + "\r\ncorpo\r\n";
    }
    // One synchronisation pass of the inbox into the store.
    void sync_inbox() {
        auto s = open();
        auto outcome = corvella::testing::run(io_, sync::mailbox::sync(s, core_->storage, account_));
        if (!outcome)
            throw std::runtime_error(outcome.error());
    }
    // UIDs of `mailbox` on the server matching `criteria` ("ALL", "FLAGGED", ...).
    std::set<std::uint32_t> server(const std::string& mailbox, const std::string& criteria = "ALL") {
        auto s = open();
        auto selected = corvella::testing::run(io_, imap::select("select", s, mailbox));
        // A missing mailbox answers with the largest UID value, so it is not mistaken for an empty
        // one.
        if (!selected)
            return {std::numeric_limits<std::uint32_t>::max()}; // no such mailbox
        imap::SearchKeys keys;
        keys.atom(criteria);
        // UID SEARCH looks in the selected mailbox, so it has to run on the session that did the
        // select above.
        return corvella::testing::run(io_, imap::uid_search("search", s, std::move(keys))).value();
    }
    bool mailbox_exists(const std::string& mailbox) {
        auto s = open();
        return corvella::testing::run(io_, imap::select("select", s, mailbox)).has_value();
    }
    // The thread id the pass stored for the message with this subject.
    std::string thread_of(const std::string& subject) {
        // Commands take the external id, while a message row holds the conversation's internal
        // one, hence the join.
        return scalar(
            "SELECT c.external_id FROM messages m JOIN conversations c ON c.account_id = m.account_id"
            " AND c.id = m.conversation_id WHERE m.subject = '" +
            subject + "'");
    }
    std::string message_of(const std::string& subject) {
        return scalar("SELECT id FROM messages WHERE subject = '" + subject + "'");
    }

    bool started_ = false;
    std::uint16_t port_ = 0;
    // Shared by all helpers: a session opened on it is driven by further runs of the same context.
    asio::io_context io_;
    domain::AccountRecord account_;
};

} // namespace corvella::organize::testing
