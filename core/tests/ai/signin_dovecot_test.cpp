// Sign-in codes end to end: a mail with a code is appended on a private Dovecot, the account's
// watcher synchronises it, the scripted service confirms the code, and the follow-up of that sync
// announces it, copies it and, once it has been used long enough, queues its mail for the archive.
#include "accounts/login.h"
#include "ai/service.h"
#include "ai/signin_questions.h"
#include "host/core.h"
#include "imap/commands.h"
#include "imap/connect.h"
#include "support/net_peers.h"
#include "support/store_fixture.h"
#include "sync/watchers.h"

#include <fmt/core.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace corvella::ai {
namespace {

using namespace std::chrono_literals;

// An IMAP quoted string can carry these double quotes only when they are escaped, so the login has
// to encode the password properly.
const std::string password = "s3cret \"q\"";

// Records each call as one line of text, so the tests can check both content and order. The sync
// work may call it while the test thread reads, hence the lock around the list.
class CodeHost : public host::Host {
public:
    void emit(std::string_view event, nlohmann::json payload) override {
        add(fmt::format("emit {} {}", event, payload.dump()));
    }
    bool notify(std::string_view title, std::string_view) override {
        add(fmt::format("notify {}", title));
        return true;
    }
    // The fields are joined with bars in the order locale, title, body, code, and the tests match
    // on that layout.
    bool notify_code(std::string_view locale, std::string_view title, std::string_view body,
                     const host::CodeNotice& notice) override {
        add(fmt::format("notify_code {} | {} | {} | {}", locale, title, body, notice.code));
        return true;
    }
    bool open_url(std::string_view) override { return false; }
    bool open_path(const std::filesystem::path&) override { return false; }
    bool reveal_path(const std::filesystem::path&) override { return false; }
    void focus() override {}
    bool copy_text(std::string_view text) override {
        add(fmt::format("copy {}", text));
        return true;
    }

    // Returns a copy taken under the lock, so a test can search it while further calls arrive.
    std::vector<std::string> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // Counts by prefix, so "notify" would also count the notify_code lines; pass enough of the
    // call to tell them apart.
    std::size_t count(std::string_view prefix) {
        std::lock_guard lock(mutex_);
        return std::ranges::count_if(calls_, [&](const std::string& c) { return c.starts_with(prefix); });
    }

private:
    // Takes the lock itself, so it must not be called with the mutex held.
    void add(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    std::mutex mutex_;
    std::vector<std::string> calls_;
};

using corvella::testing::eventually;

class SignInDovecot : public ::testing::Test {
protected:
    SignInDovecot() : peer_(dir_.path() / "https", dir_.path() / "certs") {}

    void SetUp() override {
        // The script prints the port it listens on, and stoi throws if the output does not begin
        // with a number.
        port_ = static_cast<std::uint16_t>(
            std::stoi(testing::run_peer_script("dovecot.sh", {"start", (dir_.path() / "dovecot").string()})));
        auto host = std::make_unique<CodeHost>();
        // The core owns the host; this pointer only watches it and is invalid once TearDown resets
        // the core.
        host_ = host.get();
        core_ = std::make_shared<host::Core>(
            storage::LockFile(-1), storage::testing::open_store(dir_.path() / "store.db"), dir_.path(),
            dir_.path() / "cache", dir_.path() / "downloads", std::move(host));
        core_->credentials = credentials_;
        // The clock holds its own share of the offset, so a test can move time forward without
        // touching the core, and the value lives as long as the clock does.
        core_->clock = [offset = offset_] {
            return std::chrono::system_clock::now() + *offset;
        };
        account_ = {"imap:alice@example.org", "email",   "imap",     "alice@example.org", "Conta",
                    "alice@example.org",      "#336699", "connected"};
        core_->storage.upsert_account(account_).value();
        core_->storage.save_mail_server(account_.id, {"127.0.0.1", port_, "127.0.0.1", 465, "tls", "alice"})
            .value();
        // The watcher logs in with the stored password, so it has to be in place before a test
        // calls ensure.
        credentials_
            ->write(accounts::login::password_key(account_.id),
                    host::credentials::Secret(password.begin(), password.end()))
            .value();
        // Dovecot and the scripted service have separate CAs. The watcher gets the first here and
        // the AI client the second below; swapped, both connections would fail.
        sync::WatchLimits limits;
        limits.network.ca_file = (dir_.path() / "dovecot" / "certs" / "ca.pem").string();
        sync::watchers(*core_).set_limits(limits);

        net::Settings service_network;
        service_network.ca_file = (dir_.path() / "certs" / "ca.pem").string();
        service::set_network(service_network);
        service::set_server_access(service::Access{peer_.url(), "chave"});
    }
    void TearDown() override {
        // The watchers stop first because they work on the core, and Dovecot goes last, when
        // nothing should be using it any more.
        sync::watchers(*core_).stop_all();
        std::this_thread::sleep_for(100ms); // the aborted tasks let go of the core
        core_.reset();
        service::set_server_access(std::nullopt);
        service::set_network({});
        testing::run_peer_script("dovecot.sh", {"stop", (dir_.path() / "dovecot").string()});
    }

    // Logs in on a connection of its own, apart from the watcher's. The message goes as a literal
    // because it contains line breaks. A failed assertion here ends only this helper, so the test
    // itself goes on and fails later at its wait.
    void deliver(const std::string& message) {
        asio::io_context io;
        auto login = domain::server::Login::password(
            "alice@example.org", "alice",
            domain::server::Server{"127.0.0.1", port_, "127.0.0.1", 465, domain::server::Security::tls},
            password);
        net::Settings s;
        s.ca_file = (dir_.path() / "dovecot" / "certs" / "ca.pem").string();
        auto session = testing::run(io, imap::connect(login, s));
        ASSERT_TRUE(session) << session.error();
        imap::Command command("APPEND");
        command.mailbox("INBOX").literal(message);
        ASSERT_TRUE(testing::run(io, imap::command("append", *session, std::move(command))));
    }
    // Gives errors and missing rows back as text, so a polling check can run before the row exists
    // and simply find no match yet.
    std::string scalar(const std::string& query) {
        auto value = core_->storage.transaction(
            [&](storage::Connection& db) { return db.query_row(query, storage::testing::scalar_text); });
        if (!value)
            return "error: " + value.error().message();
        return value->value_or("no row");
    }

    // Counts the files in the Maildir on disk, without asking IMAP. If the archive folder does not
    // exist yet, the error code leaves an end iterator and the count is 0, so polling can start
    // early.
    std::size_t archived_on_server() const {
        std::size_t n = 0;
        for (const char* sub : {"cur", "new"}) {
            std::error_code ignored;
            for (auto it = std::filesystem::directory_iterator(
                     dir_.path() / "dovecot" / "home" / "alice" / "Maildir" / ".Archive" / sub, ignored);
                 it != std::filesystem::directory_iterator(); ++it)
                ++n;
        }
        return n;
    }

    // Comes first because the peer is built from its path, and so it is also removed last.
    testing::TempDir dir_;
    testing::HttpsPeer peer_;
    std::uint16_t port_ = 0;
    std::shared_ptr<host::credentials::InMemoryCredentialStore> credentials_ =
        std::make_shared<host::credentials::InMemoryCredentialStore>();
    std::shared_ptr<std::chrono::seconds> offset_ = std::make_shared<std::chrono::seconds>(0);
    CodeHost* host_ = nullptr;
    std::shared_ptr<host::Core> core_;
    domain::AccountRecord account_;
};

// The code's notice names the sender as the reading view does: a name that passes for a bank's
// domain, written with a one-dot leader, gives way to the real address.
TEST_F(SignInDovecot, TheNoticeNamesTheRealAddressWhereTheNamePassesForAnother) {
    peer_.script(
        {{"POST /api/ai/pelk",
          {{"json",
            {{"answers", {{"q0", {{"type", "choice"}, {"choice", "code"}, {"confidence", 0.97}}}}}}}}}});
    // The literal is split after the two bytes of the accented letter because a hex escape takes
    // in every hex digit that follows, and the d of "digo" is one.
    deliver("From: =?utf-8?b?YmFuY29zZWd1cm/igKRjb20=?= <no-reply@evil.example>\r\nTo: alice@example.org\r\n"
            "Subject: Seu acesso\r\nMessage-ID: <code-faked@evil.example>\r\n\r\n"
            "Use o c\xc3\xb3"
            "digo 482913 para entrar.\r\n");
    sync::watchers(*core_).ensure(core_, account_.id);
    ASSERT_TRUE(eventually([&] { return host_->count("notify_code") == 1; }))
        << fmt::format("{}", fmt::join(host_->calls(), "\n"));
    const auto calls = host_->calls();
    const auto notice =
        std::ranges::find_if(calls, [](const std::string& c) { return c.starts_with("notify_code"); });
    ASSERT_NE(notice, calls.end());
    // The bars require the address to fill a whole field, so an address merely placed next to the
    // false name would not pass.
    EXPECT_NE(notice->find("| no-reply@evil.example |"), std::string::npos) << *notice;
    EXPECT_EQ(notice->find("bancoseguro"), std::string::npos) << *notice;
}

TEST_F(SignInDovecot, ACodeArrivesIsConfirmedAnnouncedCopiedAndLaterArchived) {
    peer_.script(
        {{"POST /api/ai/pelk",
          {{"json",
            {{"answers", {{"q0", {{"type", "choice"}, {"choice", "code"}, {"confidence", 0.97}}}}}}}}}});
    // Turns copying on, which the test above leaves unset; the copy call and the wording of the
    // notice depend on it.
    ASSERT_TRUE(core_->storage.set_setting("signin_copy", "on"));
    deliver("From: Banco <no-reply@banco.example>\r\nTo: alice@example.org\r\nSubject: Seu acesso\r\n"
            "Message-ID: <code-1@banco.example>\r\n\r\n"
            "Use o c\xc3\xb3"
            "digo 482913 para entrar. Ele expira em 10 minutos.\r\n");
    auto& table = sync::watchers(*core_);
    table.ensure(core_, account_.id);
    // This event is the last of the three calls, so once it is there the copy and the notice are
    // recorded too.
    ASSERT_TRUE(eventually([&] { return host_->count("emit mail:signin") == 1; }))
        << fmt::format("{}", fmt::join(host_->calls(), "\n"));

    auto requests = peer_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["json"]["state"]["task"]["text"], signin::kSignInTask);
    auto calls = host_->calls();
    // Searches the one snapshot, so the iterators can be compared with each other for the order of
    // the calls.
    auto at = [&](std::string_view prefix) {
        return std::ranges::find_if(calls, [&](const std::string& c) { return c.starts_with(prefix); });
    };
    ASSERT_NE(at("copy "), calls.end());
    EXPECT_EQ(*at("copy "), "copy 482913");
    // The locale is empty, which leaves two spaces before the first bar.
    EXPECT_EQ(*at("notify_code"),
              "notify_code  | Código 482913 copiado | Banco · é só colar onde pedirem. | 482913");
    EXPECT_LT(at("copy "), at("notify_code"));
    EXPECT_LT(at("notify_code"), at("emit mail:signin"));
    EXPECT_EQ(scalar("SELECT code || ' ' || (copied_at IS NOT NULL) FROM mail_signin"), "482913 1");

    // A later sync announces nothing again; 900 s after the copy the mail goes to the archive queue.
    EXPECT_EQ(scalar("SELECT count(*) FROM mail_actions"), "0");
    *offset_ = 960s;
    // Wakes the watcher for another sync, since no new mail arrives to trigger one.
    table.nudge(account_.id);
    ASSERT_TRUE(eventually([&] { return scalar("SELECT count(*) FROM mail_actions") == "1"; }));
    EXPECT_EQ(scalar("SELECT kind || ' ' || source || ' ' || target FROM mail_actions"),
              "move inbox archive");
    // The mark is written after the move is queued: wait for it the same way.
    EXPECT_TRUE(eventually([&] { return scalar("SELECT archived_at IS NOT NULL FROM mail_signin") == "1"; }));
    // The remote-action worker carries the move to the server.
    ASSERT_TRUE(eventually([&] { return archived_on_server() == 1; }));
    // The queue may empty slightly after the file shows up on the server, so this is polled as
    // well.
    EXPECT_TRUE(eventually([&] { return scalar("SELECT count(*) FROM mail_actions") == "0"; }));
    // The counts are still 1 after the second sync: the stored result kept the code from being
    // asked about or announced again.
    EXPECT_EQ(host_->count("emit mail:signin"), 1u);
    EXPECT_EQ(host_->count("notify_code"), 1u);
    EXPECT_EQ(peer_.requests().size(), 1u);
}

} // namespace
} // namespace corvella::ai
