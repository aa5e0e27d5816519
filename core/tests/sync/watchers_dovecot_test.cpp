// The account watchers against a private Dovecot on loopback, with their limits shrunk.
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
#include "sync/unread.h"
#include "sync/watcher_session.h"
#include "sync/watchers.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace corvella::sync {
namespace {

using namespace std::chrono_literals;

// The space and the quotes make this a value that cannot go bare into an IMAP command. `SetUp`
// stores it as the account's secret and `deliver` logs in with it directly, so both must keep
// using the same constant.
const std::string password = "s3cret \"q\"";

// Keeps the emitted events for the tests and does nothing else; the calls with a bool result
// answer false. Tests compare `count()` before and after an action while the watchers emit from
// another thread, hence the mutex.
class EventHost : public host::Host {
public:
    // Each event becomes one string: the name, a space, then compact JSON. `nlohmann::json` sorts
    // object keys, so a test can compare the whole text however the payload was built.
    void emit(std::string_view event, nlohmann::json payload) override {
        std::lock_guard lock(mutex);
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
    // Clears the list and hands nothing back, so that a later `count()` starts from zero.
    void take() {
        std::lock_guard lock(mutex);
        events.clear();
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return events.size();
    }

    // Guards `events`. A test that reads the list itself must hold this lock, and must not call
    // `count()` or `take()` meanwhile, because one thread cannot lock a `std::mutex` twice.
    std::mutex mutex;
    std::vector<std::string> events;
};

std::string message(int n) {
    return "From: bob@example.org\r\nTo: alice@example.org\r\nSubject: note " + std::to_string(n) +
           "\r\nMessage-ID: <w" + std::to_string(n) + "@example.org>\r\n\r\nbody\r\n";
}

// Polls `done` for up to `limit`.
using corvella::testing::eventually;

// Gives each test a server, store and directory of its own. Watchers run in the background on
// `core_`, while helpers such as `deliver` and `pass` open separate connections and block until
// done, so a test can act as another mail client.
class WatchersDovecot : public ::testing::Test {
protected:
    // The order matters: the server comes first because its port goes into the account's server
    // record, and the password and limits are in place before a test starts a watcher, which needs
    // both to connect.
    void SetUp() override {
        // The script's start call prints the port it listens on. `std::stoi` throws if the output
        // does not begin with a number, which fails the test here instead of at a later connect.
        port_ = static_cast<std::uint16_t>(
            std::stoi(testing::run_peer_script("dovecot.sh", {"start", (dir_.path() / "dovecot").string()})));
        // The core takes ownership of the host, so the raw pointer is taken before the move. It
        // must not be used once the core is gone.
        auto host = std::make_unique<EventHost>();
        host_ = host.get();
        core_ = std::make_shared<host::Core>(
            storage::LockFile(-1), storage::testing::open_store(dir_.path() / "store.db"), dir_.path(),
            dir_.path() / "cache", dir_.path() / "downloads", std::move(host));
        core_->credentials = credentials_;
        account_ = {"imap:alice@example.org", "email",   "imap",     "alice@example.org", "Conta",
                    "alice@example.org",      "#336699", "connected"};
        core_->storage.upsert_account(account_).value();
        core_->storage.save_mail_server(account_.id, {"127.0.0.1", port_, "127.0.0.1", 465, "tls", "alice"})
            .value();
        set_password(password);
        WatchLimits limits;
        // Millisecond waits let a failing watcher go through several attempts within one test; the
        // defaults, checked in `NeedsPersonAndBackoff`, begin at five seconds.
        limits.backoff = {50ms, 100ms, 150ms, 200ms, 250ms};
        // The private server's own authority file lets the TLS check accept its certificate.
        // `deliver` needs the same setting because it connects without the watcher limits.
        limits.network.ca_file = (dir_.path() / "dovecot" / "certs" / "ca.pem").string();
        watchers(*core_).set_limits(limits);
    }
    // Watchers stop while the core still exists, and the server goes last, so no watcher sees its
    // connection break and starts to retry during the shutdown.
    void TearDown() override {
        watchers(*core_).stop_all();
        std::this_thread::sleep_for(50ms); // the aborted tasks let go of the core
        core_.reset();
        testing::run_peer_script("dovecot.sh", {"stop", (dir_.path() / "dovecot").string()});
    }

    // The key derives from `account_.id`, so `account_` must be filled in first. A second call
    // replaces the secret in the store that the core already shares, which is how a test plants a
    // wrong password.
    void set_password(const std::string& secret) {
        credentials_
            ->write(accounts::login::password_key(account_.id),
                    host::credentials::Secret(secret.begin(), secret.end()))
            .value();
    }
    // Empty when the account has no entry, as after `stop`. A watcher that ended over a rejected
    // password still has one, so an entry does not prove that a task is running.
    std::optional<WatchStatus> status() {
        for (auto& s : watchers(*core_).statuses())
            if (s.account_id == account_.id)
                return s;
        return std::nullopt;
    }
    bool live() {
        auto s = status();
        return s && s->state == "live";
    }
    // Counts what a sync has written to the local store, not what the server holds, so it shows
    // whether a delivered mail has come through.
    std::size_t stored() { return core_->storage.mail_uids(account_.id, "INBOX").value().size(); }
    // Appends a mail over a connection of its own, without touching the local store. The login
    // uses the constant password, not the credential store. A failed `ASSERT_TRUE` returns from
    // this helper alone; the calling test goes on.
    void deliver(int n) {
        asio::io_context io;
        domain::server::Login login = domain::server::Login::password(
            "alice@example.org", "alice",
            domain::server::Server{"127.0.0.1", port_, "127.0.0.1", 465, domain::server::Security::tls},
            password);
        net::Settings s;
        s.ca_file = (dir_.path() / "dovecot" / "certs" / "ca.pem").string();
        auto session = testing::run(io, imap::connect(login, s));
        ASSERT_TRUE(session) << session.error();
        imap::Command command("APPEND");
        // The mail contains line breaks, which an IMAP quoted string cannot hold, so it travels as
        // a literal.
        command.mailbox("INBOX").literal(message(n));
        ASSERT_TRUE(testing::run(io, imap::command("append", *session, std::move(command))));
    }

    // The command's answer through the bus, as JSON text, or "error: <code>".
    std::string call(std::string name, nlohmann::json args = nlohmann::json::object()) {
        auto answer = corvella::testing::dispatch(core_, std::move(name), std::move(args));
        if (!answer)
            return "error: " + answer.error().field;
        return *answer;
    }
    // Runs one sync in the foreground without a watcher. The watcher's follow-up is not part of
    // it: a test that wants that calls `watcher::after_sync` itself. Failures are thrown, so
    // googletest reports them with the error text.
    SyncOutcome pass() {
        asio::io_context io;
        auto connected =
            testing::run(io, accounts::login::connect(core_, account_, watchers(*core_).limits().network));
        if (!connected)
            throw std::runtime_error(connected.error());
        auto outcome = testing::run(io, mailbox::sync(connected->session, core_->storage, account_));
        if (!outcome)
            throw std::runtime_error(outcome.error());
        return *outcome;
    }
    // Errors and empty results come back as text too, so a failed comparison shows the cause. The
    // query runs in a transaction, which also allows `UPDATE ... RETURNING 1`: the answer is "1"
    // if a row changed and "no row" if none did.
    std::string scalar(const std::string& query) {
        auto value = core_->storage.transaction(
            [&](storage::Connection& db) { return db.query_row(query, storage::testing::scalar_text); });
        if (!value)
            return "error: " + value.error().message();
        return value->value_or("no row");
    }
    // UIDs the server holds as \Seen.
    std::set<std::uint32_t> seen_on_server() {
        asio::io_context io;
        auto connected =
            testing::run(io, accounts::login::connect(core_, account_, watchers(*core_).limits().network));
        EXPECT_TRUE(connected);
        // EXAMINE opens the mailbox read-only, so looking at the flags cannot change them.
        EXPECT_TRUE(testing::run(io, imap::examine("examine", connected->session, "INBOX")));
        imap::SearchKeys keys;
        keys.atom("SEEN");
        return testing::run(io, imap::uid_search("search", connected->session, std::move(keys))).value();
    }

    // Declared first and therefore destroyed last: the store, the cache and the server's files lie
    // under it.
    testing::TempDir dir_;
    std::uint16_t port_ = 0;
    std::shared_ptr<host::credentials::InMemoryCredentialStore> credentials_ =
        std::make_shared<host::credentials::InMemoryCredentialStore>();
    EventHost* host_ = nullptr;
    std::shared_ptr<host::Core> core_;
    domain::AccountRecord account_;
};

// Follows one watcher through its first pass, a mail reported by the server and a nudge with
// nothing new to fetch.
TEST_F(WatchersDovecot, MailArrivesThroughIdleAndANudgeRunsAPass) {
    deliver(1);
    auto& table = watchers(*core_);
    table.ensure(core_, account_.id);
    table.ensure(core_, account_.id); // still the one task
    ASSERT_TRUE(eventually([&] { return live() && stored() == 1; }));
    EXPECT_TRUE(status()->last_synced_at.has_value());
    EXPECT_TRUE(table.running(account_.id));
    // The people scan ran on the session after the pass: both folders have their record, and the
    // sender of the first message is counted.
    ASSERT_TRUE(eventually([&] {
        auto sent = core_->storage.people_scan(account_.id, "sent");
        auto inbox = core_->storage.people_scan(account_.id, "inbox");
        return sent && *sent && inbox && *inbox && (*inbox)->newest_uid >= 1;
    }));

    deliver(2); // reported through IDLE
    ASSERT_TRUE(eventually([&] { return stored() == 2 && live(); }));

    // A nudge during IDLE ends it with DONE, and a pass follows ("syncing", then "live").
    ASSERT_TRUE(eventually([&] { return live(); }));
    // Gives the watcher time to get from "live" into IDLE and lets late events arrive, so that
    // `before` does not count them as results of the nudge.
    std::this_thread::sleep_for(200ms);
    const auto before = host_->count();
    table.nudge(account_.id);
    // Two more events are the least a pass gives, one for "syncing" and one for "live". A bare
    // `live()` would hold at once, as the watcher was live before the nudge.
    ASSERT_TRUE(eventually([&] { return host_->count() >= before + 2 && live(); }));
    {
        // The follow-up of the pass (the sign-in code run) may report after the watcher.
        std::lock_guard lock(host_->mutex);
        // Copies the slice of events since the nudge under the lock; `count()` would try to take
        // the same mutex again.
        const std::vector<std::string> after(host_->events.begin() + static_cast<std::ptrdiff_t>(before),
                                             host_->events.end());
        // Searches the slice instead of checking its last entry, since the order of the closing
        // events is not fixed. "changed" is false because no mail came in after the second one.
        EXPECT_NE(
            std::ranges::find(after, R"(gmail:sync {"accountId":"imap:alice@example.org","changed":false})"),
            after.end());
    }
}

TEST_F(WatchersDovecot, StopDuringIdleRemovesTheStatusAndNothingReportsLater) {
    auto& table = watchers(*core_);
    table.ensure(core_, account_.id);
    ASSERT_TRUE(eventually([&] { return live(); }));
    std::this_thread::sleep_for(100ms); // in IDLE
    // The status and the task must be gone as soon as `stop` returns, so the two checks below do
    // not poll.
    table.stop(account_.id);
    EXPECT_FALSE(status());
    EXPECT_FALSE(table.running(account_.id));
    const auto after = host_->count();
    // A new mail would wake a connection still in IDLE. With the watcher stopped, half a second
    // passes without an event or a stored mail.
    deliver(1);
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(status());
    EXPECT_EQ(host_->count(), after);
    EXPECT_EQ(stored(), 0u);
}

// A watcher waiting for the account's sync lock ends at `stop`: it leaves the queue, so the lock is
// free once its holder lets go.
TEST_F(WatchersDovecot, StopWhileWaitingForTheSyncLock) {
    // Takes the same per-account lock that a sync pass needs, so the watcher connects and then
    // gets stuck behind the test.
    auto mutex = account_lock(account_.id);
    auto guard = mutex->try_lock();
    ASSERT_TRUE(guard);
    auto& table = watchers(*core_);
    table.ensure(core_, account_.id);
    // The state turns to "syncing" before the lock is obtained, so this alone does not prove that
    // the watcher is queued; the sleep below gives it time to get there.
    ASSERT_TRUE(eventually([&] {
        auto s = status();
        return s && s->state == "syncing";
    }));
    std::this_thread::sleep_for(200ms);
    table.stop(account_.id);
    EXPECT_FALSE(status());
    std::this_thread::sleep_for(100ms);
    // Assigning an empty guard releases the lock. A watcher still in the queue would get it now
    // and store mail or make the `try_lock` below fail.
    guard = {};
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(mutex->try_lock()); // nobody took it over
    EXPECT_EQ(stored(), 0u);
}

TEST_F(WatchersDovecot, RejectedPasswordAsksForReconnectAndEndsTheWatcher) {
    // Must come before `ensure`, so that the first connection already reads the wrong password.
    set_password("wrong");
    auto& table = watchers(*core_);
    table.ensure(core_, account_.id);
    ASSERT_TRUE(eventually([&] { return !table.running(account_.id); }));
    // Unlike after `stop`, the status outlives the task and tells the user interface why syncing
    // ended.
    ASSERT_TRUE(status());
    EXPECT_EQ(status()->state, "reconnect");
    EXPECT_EQ(status()->error, "password_rejected");
    // The state is also written to the account row. `gmail_start` starts no watcher for a row in
    // this state, as `AccountCommandsStartAndShowTheWatchers` checks.
    EXPECT_EQ(core_->storage.mail_account_by_id(account_.id).value()->connection_state, "reconnect");
}

TEST_F(WatchersDovecot, AnUnreachableServerIsRetried) {
    // Overwrites the server record from `SetUp` with a port where no mail server answers. In
    // contrast to a rejected password, the task must stay alive between attempts.
    core_->storage.save_mail_server(account_.id, {"127.0.0.1", 1, "127.0.0.1", 465, "tls", "alice"}).value();
    auto& table = watchers(*core_);
    table.ensure(core_, account_.id);
    ASSERT_TRUE(eventually([&] {
        auto s = status();
        return s && s->state == "retrying";
    }));
    EXPECT_TRUE(status()->error.has_value());
    EXPECT_TRUE(table.running(account_.id));
}

TEST_F(WatchersDovecot, MarkReadReachesTheServer) {
    deliver(1);
    deliver(2);
    pass();
    // SQLite's `substr` counts from 1, so 8 drops the first seven characters of the conversation
    // id and leaves the thread id that the commands take.
    const auto thread = scalar("SELECT substr(conversation_id, 8) FROM messages WHERE remote_uid = 2");
    EXPECT_EQ(call("mail_mark_read", {{"accountId", account_.id}, {"threadId", thread}}), "null");
    EXPECT_EQ(scalar("SELECT unread FROM messages WHERE remote_uid = 2"), "0");
    // The local flag is already 0 when the command answers, while the server is told afterwards,
    // so this has to poll. The exact set also proves that mail 1 stayed unread.
    ASSERT_TRUE(eventually([&] { return seen_on_server() == std::set<std::uint32_t>{2}; }));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM mail_seen_pending"), "0");
    // Nothing left unread: no push.
    EXPECT_EQ(call("mail_mark_read", {{"accountId", account_.id}, {"threadId", thread}}), "null");
}

TEST_F(WatchersDovecot, MarksOfAnOldInboxAreDroppedWithoutAStore) {
    deliver(1);
    pass();
    const auto thread = scalar("SELECT substr(conversation_id, 8) FROM messages WHERE remote_uid = 1");
    // Goes to the storage instead of the command, so the marks are recorded but not yet pushed.
    ASSERT_TRUE(core_->storage.mark_thread_read(account_.id, thread).value());
    // The marks were recorded under another UIDVALIDITY than the server's.
    ASSERT_EQ(scalar("UPDATE mail_seen_pending SET remote_identity = '7' RETURNING 1"), "1");
    // The sync state gets the same false value as the marks, so the two agree locally and the
    // mismatch appears against the server alone. UIDs hold within one UIDVALIDITY, so UID 1 might
    // now name another mail.
    ASSERT_EQ(scalar("UPDATE sync_state SET remote_identity = '7' WHERE scope = 'INBOX' RETURNING 1"), "1");
    asio::io_context io;
    asio::co_spawn(io, unread::push_seen(core_, account_.id), asio::detached);
    io.run();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM mail_seen_pending"), "0");
    EXPECT_TRUE(seen_on_server().empty());
}

TEST_F(WatchersDovecot, BlockedSendersAndMutedConversationsAreQueuedAfterAPass) {
    EXPECT_EQ(call("mail_blocked_senders"), "[]");
    // The address is trimmed and put in lower case, and the answer is the whole list. That is why
    // the same address in capitals adds no second entry below.
    EXPECT_EQ(call("mail_block_sender", {{"address", "  Bob@Example.ORG "}}), R"(["bob@example.org"])");
    EXPECT_EQ(call("mail_block_sender", {{"address", "BOB@example.org"}}), R"(["bob@example.org"])");
    EXPECT_EQ(call("mail_block_sender", {{"address", "no-at-sign"}}), "error: invalid_recipient");
    EXPECT_EQ(call("mail_block_sender", {{"address", std::string(321, 'a') + "@x"}}),
              "error: invalid_recipient");
    // Unblocking an address that is not on the list is no error and leaves the list as it was.
    EXPECT_EQ(call("mail_unblock_sender", {{"address", "nobody@example.org"}}), R"(["bob@example.org"])");
    deliver(1);
    pass();
    const auto thread = scalar("SELECT substr(conversation_id, 8) FROM messages WHERE remote_uid = 1");
    // Drops the events of the steps above, so the count of two below belongs to `after_sync`.
    host_->take();
    watcher::after_sync(core_, account_.id);
    EXPECT_EQ(scalar("SELECT kind || ' ' || source || ' ' || target FROM mail_actions WHERE thread_id = '" +
                     thread + "'"),
              "move inbox trash");
    // The queued move's "gmail:sync", and the one that ends the sign-in code run of the same pass.
    EXPECT_TRUE(eventually([&] { return host_->count() == 2; }));
    // `eventually` stops at the first moment the count is two; the extra wait shows that no third
    // event follows.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(host_->count(), 2u);
    EXPECT_EQ(call("mail_unblock_sender", {{"address", "BOB@EXAMPLE.org"}}), "[]");

    EXPECT_EQ(call("mail_mute", {{"accountId", account_.id}, {"threadId", "t-b"}, {"on", true}}),
              R"(["t-b"])");
    // The list comes back sorted: "t-a" was muted second but stands first.
    EXPECT_EQ(call("mail_mute", {{"accountId", account_.id}, {"threadId", "t-a"}, {"on", true}}),
              R"(["t-a","t-b"])");
    EXPECT_EQ(call("mail_mute", {{"accountId", account_.id}, {"threadId", "t-b"}, {"on", false}}),
              R"(["t-a"])");
}

// The account commands start, wake and show the watchers.
TEST_F(WatchersDovecot, AccountCommandsStartAndShowTheWatchers) {
    domain::AccountRecord other = account_;
    other.id = "imap:other@example.org";
    other.address = "other@example.org";
    other.external_identity = "other@example.org";
    // An account that waits for a new sign-in must be passed over by `gmail_start`, and so must
    // not appear in the status either.
    other.connection_state = "reconnect";
    core_->storage.upsert_account(other).value();
    auto& table = watchers(*core_);
    ASSERT_NE(call("gmail_start").rfind("error", 0), 0u);
    // The second call meets a running watcher and must succeed as well. `rfind` with position 0
    // gives 0 just when the text starts with "error".
    ASSERT_NE(call("gmail_start").rfind("error", 0), 0u);
    EXPECT_TRUE(table.running(account_.id));
    EXPECT_FALSE(table.running(other.id));
    ASSERT_TRUE(eventually([&] { return live(); }));
    auto snapshot = nlohmann::json::parse(call("gmail_status"));
    ASSERT_EQ(snapshot["sync"].size(), 1u);
    EXPECT_EQ(snapshot["sync"][0]["accountId"], account_.id);
    EXPECT_EQ(snapshot["sync"][0]["state"], "live");
    EXPECT_TRUE(snapshot["sync"][0]["lastSyncedAt"].is_string());

    // "gmail_nudge" wakes the watcher out of IDLE: a new message is stored without waiting.
    deliver(5);
    ASSERT_TRUE(eventually([&] { return stored() == 1; }));
    std::this_thread::sleep_for(100ms);
    const auto before = host_->count();
    EXPECT_EQ(call("gmail_nudge"), "null");
    ASSERT_TRUE(eventually([&] { return host_->count() >= before + 2; }));
}

TEST(Watcher, NeedsPersonAndBackoff) {
    for (auto code : {"scope_denied", "imap_disabled", "invalid_server", "session_expired", "refresh_missing",
                      "gmail_forbidden", "password_rejected", "gmail_api_disabled", "google_not_configured",
                      "credential_unavailable", "microsoft_not_configured"})
        EXPECT_TRUE(watcher::needs_person(code)) << code;
    // Codes are compared exactly: a capital letter, a free message or an empty text counts as a
    // passing failure, which the watcher retries.
    for (auto text : {"storage_failed", "tempo limite de rede; nenhuma tentativa automática",
                      "sessão IDLE interrompida", "Password_rejected", ""})
        EXPECT_FALSE(watcher::needs_person(text)) << text;
    WatchLimits limits;
    std::vector<std::chrono::seconds> waits;
    // Zero failures wait 5 s and four wait 120 s; five lie past the last step and stay at 120 s.
    for (std::uint64_t failures = 0; failures < 6; ++failures)
        waits.push_back(std::chrono::duration_cast<std::chrono::seconds>(watcher::backoff(limits, failures)));
    EXPECT_EQ(waits, (std::vector<std::chrono::seconds>{5s, 15s, 30s, 60s, 120s, 120s}));
}

// Nudges before a wait count as one permit; a cancelled wait consumes nothing.
TEST(Nudge, StoresOnePermit) {
    asio::io_context io;
    Nudge nudge;
    nudge.notify();
    nudge.notify();
    auto waited = asio::co_spawn(io, nudge.wait(), asio::use_future);
    io.run();
    waited.get();
    // After `run()` has returned for lack of work, asio needs a restart before the context runs
    // again.
    io.restart();
    bool woke = false;
    // The pointers are parameters, not captures, because the lambda object is gone after this
    // statement. Parameters live in the coroutine's frame until it ends.
    asio::co_spawn(
        io,
        [](Nudge* n, bool* w) -> asio::awaitable<void> {
            co_await n->wait();
            *w = true;
        }(&nudge, &woke),
        asio::detached);
    io.run_for(50ms);
    EXPECT_FALSE(woke); // the two notifies were one permit
    nudge.notify();
    io.restart();
    io.run_for(50ms);
    EXPECT_TRUE(woke);
}

} // namespace
} // namespace corvella::sync
