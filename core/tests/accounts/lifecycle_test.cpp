// "gmail_refresh" and "gmail_disconnect" of IMAP accounts through the command bus: against Dovecot
// (the proof re-check by Message-ID and by subject), and against the scripted IMAP server for a
// LOGOUT that fails after a good synchronisation.
#include "accounts/connect_fixture.h"
#include "accounts/login.h"
#include "accounts/report.h"
#include "imap/commands.h"
#include "imap/connect.h"
#include "setup/proof.h"

// A namespace of its own: the suite's files compile together and name their helpers alike.
namespace corvella::accounts::testing::lifecycle_cases {
namespace {

using domain::server::Security;
using domain::server::Server;

// The space and the double quotes cannot travel as a bare IMAP atom, so each login also exercises
// the quoting of the password.
const std::string dovecot_password = "s3cret \"q\"";
// Has to be a well-formed UUID: the subject-search test shows that a refresh refuses a report
// whose identifier is not one.
const std::string proof_id = "5d1c2b3a-1111-4222-8333-944455566677";

// Each test gets its own Dovecot and one IMAP account that is ready to sign in: a row, a server
// record and a password. Tests put mail on the server with append and then run commands through
// the bus, so what they check is what the refresh itself found.
class ImapJobs : public Jobs {
protected:
    ImapJobs() {
        // The script prints the port it listens on, and std::stoi turns that text into the number
        // that the account's server record needs.
        port_ = static_cast<std::uint16_t>(std::stoi(
            corvella::testing::run_peer_script("dovecot.sh", {"start", peer_dir("dovecot").string()})));
        add_password_account(port_);
    }
    ~ImapJobs() override {
        // Watchers hold connections to Dovecot, so they stop before the server does. This body
        // runs before the base class is destroyed, which keeps core_ usable here.
        sync::watchers(*core_).stop_all();
        corvella::testing::run_peer_script("dovecot.sh", {"stop", peer_dir("dovecot").string()});
    }

    // A refresh needs all three pieces: the account row, the server record and the password under
    // the key derived from the account id. Each value() throws on failure, so a broken setup
    // cannot pass for a result of the command under test.
    void add_password_account(std::uint16_t port) {
        core_->storage.upsert_account(account_).value();
        core_->storage.save_mail_server(account_.id, {"127.0.0.1", port, "127.0.0.1", 465, "tls", "alice"})
            .value();
        const std::string& p = dovecot_password;
        keychain_->write(login::password_key(account_.id), host::credentials::Secret(p.begin(), p.end()))
            .value();
    }
    // Uses a connection and an io_context of its own, apart from the command bus. A failed ASSERT
    // leaves only this helper, not the test that called it, so the caller's later expectations
    // still run.
    void append(const std::string& raw) {
        asio::io_context io;
        auto login = domain::server::Login::password(
            "alice@example.org", "alice", Server{"127.0.0.1", port_, "127.0.0.1", 465, Security::tls},
            dovecot_password);
        auto session =
            corvella::testing::run(io, imap::connect(login, sync::watchers(*core_).limits().network));
        ASSERT_TRUE(session) << session.error();
        imap::Command command("APPEND");
        // The message goes as a literal because it contains line breaks, which an IMAP quoted
        // string cannot carry.
        command.mailbox("INBOX").literal(raw);
        ASSERT_TRUE(corvella::testing::run(io, imap::command("append", *session, std::move(command))));
    }
    // The test message as a server that rewrote its Message-ID keeps it.
    std::string rewritten_proof() {
        auto raw = proof::test_message("alice@example.org", proof_id).value();
        const auto id = "<" + proof::message_id(proof_id) + ">";
        raw.replace(raw.find(id), id.size(),
                    "<rewritten@mail.example>\r\nX-Google-Original-Message-ID: " + id);
        return raw;
    }
    std::optional<report::Report> proof_report() { return report::load(core_->storage, account_.id).value(); }
    // Only the fourth value varies; the other flags start false, so any flag that is true
    // afterwards was set by the refresh.
    void save_report(bool received) {
        report::save(core_->storage, account_.id,
                     {proof_id, "accepted", false, received, false, false, false})
            .value();
    }

    std::uint16_t port_ = 0;
    // Starts as "reconnect", so reading "connected" after a refresh shows that the command changed
    // the state.
    domain::AccountRecord account_{
        "imap:alice@example.org", "email", "imap",     "alice@example.org", "Alice",
        "alice@example.org",      "anil",  "reconnect"};
};

TEST_F(ImapJobs, RefreshReadsAndWatches) {
    append("From: bob@example.org\r\nSubject: oi\r\nMessage-ID: <m1@example.org>\r\n\r\nbody\r\n");
    auto snapshot = ok("gmail_refresh", {{"accountId", account_.id}});
    EXPECT_EQ(snapshot["phase"], nullptr);
    EXPECT_EQ(snapshot["selectedAccountId"], account_.id);
    EXPECT_EQ(stored(account_.id)->connection_state, "connected");
    EXPECT_EQ(messages(account_.id), "1");
    // A refresh without a saved report does not create one.
    EXPECT_FALSE(proof_report());
    // The watcher comes up in the background after the command has answered, so its state is
    // polled rather than read once.
    EXPECT_TRUE(eventually([&] { return watch_state(account_.id) == "live"; }));

    // A report whose message is in the mailbox under its own Message-ID.
    save_report(false);
    append(proof::test_message("alice@example.org", proof_id).value());
    ok("gmail_refresh", {{"accountId", account_.id}});
    // The saved report had every flag false. Finding the message by its own Message-ID turns the
    // last four true.
    EXPECT_EQ(proof_report(), (report::Report{proof_id, "accepted", false, true, true, true, true}));

    // A refused password marks the account for reconnecting.
    keychain_->write(login::password_key(account_.id), host::credentials::Secret{'x'}).value();
    EXPECT_EQ(code("gmail_refresh", {{"accountId", account_.id}}), "password_rejected");
    EXPECT_EQ(stored(account_.id)->connection_state, "reconnect");
}

TEST_F(ImapJobs, TheSubjectSearchKeepsTheTwentyHighestUids) {
    save_report(false);
    append(rewritten_proof()); // UID 1: found by subject only
    // These replies contain the searched subject and take UIDs 2 to 25. The twenty highest are
    // then 6 to 25, which leaves the proof at UID 1 out of reach.
    for (int n = 0; n < 24; ++n)
        append("From: bob@example.org\r\nSubject: Re: prova CON-02 " + std::to_string(n) +
               "\r\nMessage-ID: <n" + std::to_string(n) + "@example.org>\r\n\r\nnada\r\n");
    ok("gmail_refresh", {{"accountId", account_.id}});
    // The fifth and sixth values turn true although the message was not found; the fourth and the
    // last stay false, since they depend on finding it.
    EXPECT_EQ(proof_report(), (report::Report{proof_id, "accepted", false, false, true, true, false}));

    append(rewritten_proof()); // UID 26: among the twenty highest
    ok("gmail_refresh", {{"accountId", account_.id}});
    // With 26 messages the window is UIDs 7 to 26, so the second copy is found and the two
    // remaining flags turn true.
    EXPECT_EQ(proof_report(), (report::Report{proof_id, "accepted", false, true, true, true, true}));

    // An identifier that is no UUID.
    report::save(core_->storage, account_.id, {"not-a-uuid", "accepted", false, false, false, false, false})
        .value();
    EXPECT_EQ(code("gmail_refresh", {{"accountId", account_.id}}), "network_failed");
    // The failed command leaves the stored report as it was: same identifier, still not marked as
    // refreshed.
    EXPECT_EQ(proof_report()->operation_id, "not-a-uuid");
    EXPECT_FALSE(proof_report()->refreshed);
}

TEST_F(ImapJobs, DisconnectRemovesTheAccountAndSelectsTheFirstRemaining) {
    ok("gmail_refresh", {{"accountId", account_.id}});
    // Waits for a running watcher first; otherwise the later check that none is left would prove
    // nothing.
    ASSERT_TRUE(eventually([&] { return watching(account_.id); }));
    for (const auto& id : {"icloud:zeca@example.org", "fastmail:bia@example.org"})
        core_->storage
            .upsert_account({id, "email", std::string(id).substr(0, std::string(id).find(':')),
                             std::string(id).substr(std::string(id).find(':') + 1), "L",
                             std::string(id).substr(std::string(id).find(':') + 1), "anil", "connected"})
            .value();
    save_report(true);
    ok("gmail_select", {{"accountId", "icloud:zeca@example.org"}});

    auto snapshot = ok("gmail_disconnect", {{"accountId", account_.id}});
    // The selection was on the icloud account, which still exists, yet it moves to the fastmail
    // one. That account was inserted last, so "first" does not mean insertion order.
    EXPECT_EQ(snapshot["selectedAccountId"], "fastmail:bia@example.org");
    EXPECT_EQ(snapshot["phase"], nullptr);
    EXPECT_FALSE(stored(account_.id));
    EXPECT_FALSE(secret(login::password_key(account_.id)));
    EXPECT_FALSE(watching(account_.id));
    EXPECT_EQ(messages(account_.id), "0");
    EXPECT_FALSE(report::load(core_->storage, account_.id).value());

    // Unlike login::forget, the command does not accept a repeat: once the row is gone, the
    // account counts as not connected.
    EXPECT_EQ(code("gmail_disconnect", {{"accountId", account_.id}}), "not_connected");
    ok("gmail_disconnect", {{"accountId", "fastmail:bia@example.org"}});
    // These two accounts never had a password or a server record, and disconnecting them still
    // succeeds. Removing the last one leaves a null selection and an empty list, not an error.
    snapshot = ok("gmail_disconnect", {{"accountId", "icloud:zeca@example.org"}});
    EXPECT_EQ(snapshot["selectedAccountId"], nullptr);
    EXPECT_EQ(snapshot["accounts"], json::array());
}

// ---- A LOGOUT that fails after a good synchronisation ------------------------------------------------

class FailingLogout : public Jobs {};

// Takes the place of Dovecot with a script, because the refusal has to come at LOGOUT, after the
// mailbox has been read without trouble.
TEST_F(FailingLogout, DoesNotFailTheRefresh) {
    asio::io_context io;
    using namespace corvella::testing;
    // The script fixes the exact dialogue, with tags C1 to C4 in the order the client sends its
    // commands. The mailbox is announced as empty (0 EXISTS, UIDNEXT 1), so no fetch comes between
    // EXAMINE and LOGOUT. A change in the client's command order has to be mirrored here.
    FakeServer imap(
        io, certs(),
        {send("* OK [CAPABILITY IMAP4rev1] ready\r\n"), expect("C1 LOGIN"), send("C1 OK done\r\n"),
         expect("C2 CAPABILITY"), send("* CAPABILITY IMAP4rev1\r\nC2 OK done\r\n"), expect("C3 EXAMINE"),
         send("* 0 EXISTS\r\n* OK [UIDVALIDITY 7] v\r\n* OK [UIDNEXT 1] n\r\nC3 OK [READ-ONLY] done\r\n"),
         expect("C4 LOGOUT"), send("C4 NO not now\r\n"), close()},
        {true, "server"});
    domain::AccountRecord account{"imap:alice@example.org", "email", "imap",     "alice@example.org", "Alice",
                                  "alice@example.org",      "anil",  "reconnect"};
    core_->storage.upsert_account(account).value();
    core_->storage.save_mail_server(account.id, {"127.0.0.1", imap.port(), "127.0.0.1", 465, "tls", "alice"})
        .value();
    keychain_->write(login::password_key(account.id), host::credentials::Secret{'p', 'w'}).value();

    // Dispatched on the same io_context that the scripted server was given, so one run drives both
    // ends of the conversation.
    auto answer =
        corvella::testing::run(io, commands::dispatch(core_, "gmail_refresh", {{"accountId", account.id}}));
    ASSERT_TRUE(answer) << answer.error().field;
    // Checked as well as the answer, since the refresh could succeed without having followed the
    // script up to the refused LOGOUT.
    EXPECT_TRUE(imap.mismatches().empty()) << ::testing::PrintToString(imap.lines());
    EXPECT_EQ(stored(account.id)->connection_state, "connected");
    EXPECT_TRUE(watching(account.id)); // its watcher was started
}

} // namespace
} // namespace corvella::accounts::testing::lifecycle_cases
