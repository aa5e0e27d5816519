/*
 * Starts a mail server for a test, changes its mailboxes over IMAP and runs synchronisation into a
 * local store. The fixture keeps the server's port, the store and the account; helpers that talk
 * to the server open their own connection through `open`, while `pass` syncs over a session the
 * test supplies. A test typically seeds messages, opens a session, calls `pass`, then compares
 * `stored`, `cursor` or `scalar` with what it expects. Network operations are driven to completion
 * on the shared `io_`, so each helper returns with its work done.
 */
#pragma once
// A private Dovecot on loopback (tests/peers/dovecot.sh) with a store on a real file and one IMAP
// account, for the synchronisation tests.
#include "imap/commands.h"
#include "imap/connect.h"
#include "support/net_peers.h"
#include "support/store_fixture.h"
#include "sync/mailbox.h"
#include "sync/pass.h"

#include <functional>
#include <gtest/gtest.h>

namespace corvella::sync::testing_support {

// The space and double quotes keep this from being sent as a bare IMAP atom, so each login also
// exercises string quoting.
inline const std::string password = "s3cret \"q\"";

inline std::string message(int n) {
    return "From: bob@example.org\r\nTo: alice@example.org\r\nSubject: note " + std::to_string(n) +
           "\r\nMessage-ID: <n" + std::to_string(n) +
           "@example.org>\r\nDate: Mon, 7 Dec 2026 10:00:00 +0000\r\n\r\nbody " + std::to_string(n) + "\r\n";
}

class DovecotStore : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::string> args = {"start", (dir_.path() / "dovecot").string()};
        // A derived fixture must set the variant before this SetUp runs; later changes do not
        // affect the running server.
        if (!server_variant_.empty())
            args.push_back(server_variant_);
        port_ = static_cast<std::uint16_t>(std::stoi(testing::run_peer_script("dovecot.sh", args)));
        store_.emplace(storage::testing::open_store(dir_.path() / "store.db"));
        account_.id = "acct-1";
        account_.service = "email";
        account_.provider = "outlook";
        account_.address = "alice@example.org";
        account_.name = "Alice";
        account_.connection_state = "connected";
        // A fatal failure here makes GoogleTest skip the test body, but TearDown still runs and
        // stops the server.
        ASSERT_TRUE(store_->upsert_account(account_));
    }
    void TearDown() override {
        store_.reset();
        testing::run_peer_script("dovecot.sh", {"stop", (dir_.path() / "dovecot").string()});
    }

    // Restarts Dovecot with INBOX's UID list removed: the same messages come back under a new
    // UIDVALIDITY.
    void restart_without_uidlist() {
        // The server is stopped before its files are deleted, so it cannot write them back from
        // memory. The walk covers every folder under `home`, and the indexes go along with the UID
        // lists.
        const auto home = dir_.path() / "dovecot";
        testing::run_peer_script("dovecot.sh", {"stop", home.string()});
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home / "home"))
            if (entry.path().filename().string().starts_with("dovecot-uidlist") ||
                entry.path().filename() == "dovecot.index" ||
                entry.path().filename().string().starts_with("dovecot.index."))
                std::filesystem::remove(entry.path());
        // The port is read again because the restarted server may listen elsewhere. Sessions
        // opened earlier are dead; call `open` again.
        port_ = static_cast<std::uint16_t>(
            std::stoi(testing::run_peer_script("dovecot.sh", {"start", home.string()})));
    }
    // Throws on failure, because GoogleTest's ASSERT macros cannot be used in a function that
    // returns a value.
    imap::Session open() {
        auto login = domain::server::Login::password(
            "alice@example.org", "alice",
            domain::server::Server{"127.0.0.1", port_, "127.0.0.1", 465, domain::server::Security::tls},
            password);
        net::Settings s;
        s.ca_file = (dir_.path() / "dovecot" / "certs" / "ca.pem").string();
        auto session = testing::run(io_, imap::connect(login, s));
        if (!session)
            throw std::runtime_error(session.error());
        return std::move(*session);
    }
    // Messages first..first+count-1 (made by `make`) in MULTIAPPENDs of 200 (RFC 3502).
    void seed(int first, int count, const std::string& folder = "INBOX",
              const std::function<std::string(int)>& make = message) {
        auto s = open();
        // With first 1 and count 450 the batches start at 1, 201 and 401, and the last one holds
        // 50 messages. A count of 0 sends no APPEND.
        for (int start = first; start < first + count; start += 200) {
            imap::Command command("APPEND");
            command.mailbox(folder);
            for (int i = start; i < std::min(first + count, start + 200); ++i)
                command.literal(make(i));
            ASSERT_TRUE(testing::run(io_, imap::command("append", s, std::move(command))));
        }
    }
    void append_dated(const std::string& raw, const std::string& date) {
        auto s = open();
        imap::Command command("APPEND");
        // IMAP's grammar puts the date between mailbox and literal. It sets the server's internal
        // date, independent of the Date header in `raw`.
        command.mailbox("INBOX").string(date).literal(raw);
        ASSERT_TRUE(testing::run(io_, imap::command("append", s, std::move(command))));
    }
    void append(const std::string& folder, const std::string& raw) {
        auto s = open();
        imap::Command command("APPEND");
        command.mailbox(folder).literal(raw);
        ASSERT_TRUE(testing::run(io_, imap::command("append", s, std::move(command))));
    }
    // Expunges `uids` of `folder` from a second connection.
    void expunge(const std::string& folder, const std::vector<std::uint32_t>& uids) {
        auto other = open();
        ASSERT_TRUE(testing::run(io_, imap::select("select", other, folder)));
        std::vector<std::string> deleted = {"\\Deleted"};
        ASSERT_TRUE(testing::run(
            io_, imap::command(
                     "del", other,
                     std::move(imap::Command("UID STORE").set(uids).atom("+FLAGS.SILENT").flags(deleted)))));
        // Plain EXPUNGE removes whatever carries \Deleted in the folder, including messages
        // flagged before this call.
        ASSERT_TRUE(testing::run(io_, imap::command("expunge", other, imap::Command("EXPUNGE"))));
    }
    // A second client changing the inbox.
    void on_server(imap::Command command) {
        auto s = open();
        ASSERT_TRUE(testing::run(io_, imap::select("select", s, "INBOX")));
        ASSERT_TRUE(testing::run(io_, imap::command("change", s, std::move(command))));
    }
    SyncOutcome pass(imap::Session& s) {
        auto outcome = testing::run(io_, mailbox::sync(s, *store_, account_));
        if (!outcome)
            throw std::runtime_error(outcome.error());
        return *outcome;
    }
    std::vector<std::uint32_t> stored() { return store_->mail_uids(account_.id, "INBOX").value(); }
    // Empty both when the inbox has no saved state and when its state holds no cursor.
    std::optional<std::uint32_t> cursor() {
        auto state = store_->mail_scope_state(account_.id, "INBOX").value();
        return state ? state->cursor : std::nullopt;
    }
    // Failures come back as text starting "error: ", so a comparison shows the cause; an empty
    // result gives "no row" and an SQL NULL gives "NULL".
    std::string scalar(const std::string& query) {
        auto value = store_->transaction(
            [&](storage::Connection& db) { return db.query_row(query, storage::testing::scalar_text); });
        if (!value)
            return "error: " + value.error().message();
        return value->value_or("no row");
    }

    // Declared before `store_`, so it is destroyed after it and the folder outlives the open
    // database.
    testing::TempDir dir_;
    // What dovecot.sh starts ("no-esearch", ...); the default server when empty.
    std::string server_variant_;
    std::uint16_t port_ = 0;
    asio::io_context io_;
    std::optional<storage::Storage> store_;
    domain::AccountRecord account_;
};

// Both ends are included: range(3, 5) gives 3, 4, 5, and a `first` above `last` gives an empty
// list.
inline std::vector<std::uint32_t> range(std::uint32_t first, std::uint32_t last) {
    std::vector<std::uint32_t> out;
    for (auto u = first; u <= last; ++u)
        out.push_back(u);
    return out;
}

} // namespace corvella::sync::testing_support
