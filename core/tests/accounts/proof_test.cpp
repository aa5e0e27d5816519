// The connection proof: the test message and its recognition, "gmail_test_send" against the Gmail
// REST fake (look-ups that find the message late, never, a refused and an unconfirmed send), and
// "gmail_refresh" of a REST account with and without a proof report.
#include "accounts/connect_fixture.h"
#include "accounts/oauth.h"
#include "accounts/report.h"
#include "base/text/unicode.h"
#include "gmail/fake.h"
#include "gmail/quota.h"
#include "gmail/mime.h"
#include "message/mime.h"
#include "setup/proof.h"
#include "sync/pass.h"

namespace corvella::accounts::testing {
namespace {

// Tests the message an account sends to itself to prove its connection, from its bare text to the
// jobs that send it and look for it. TestMessage fixes how the message is built and by what it is
// known again. The RestJobs tests run the send and refresh commands against a scripted Gmail fake:
// routes_ decides what it answers, and its recorded requests show how often a job looked. The
// stored report carries the result from one command to the next, where an unfinished proof can
// hold back a new send.
const std::string proof_id = "0b9f3c1e-8a77-4c3e-9a51-2f1d6a7b8c90";

TEST(TestMessage, IsBuiltAndRecognised) {
    Environment env;
    auto raw = proof::test_message("ana@example.org", proof_id).value();
    const auto id = proof::message_id(proof_id);
    EXPECT_EQ(id, proof_id + "@proof.corvella.invalid");
    EXPECT_NE(raw.find("\r\nMessage-Id: <" + id + ">\r\n"), std::string::npos) << raw;
    EXPECT_NE(raw.find("\r\nSubject: Corvella =?UTF-8?B?4oCU?= prova CON-02\r\n"), std::string::npos)
        << "the dash travels as an encoded word:\n"
        << raw;
    EXPECT_EQ(raw.find("\n\n"), std::string::npos) << "CRLF line ends";
    auto parsed = message::read_message(raw).value();
    EXPECT_EQ(parsed.subject, "Corvella \u2014 prova CON-02");
    ASSERT_EQ(parsed.from.size(), 1u);
    EXPECT_EQ(parsed.from[0].address, "ana@example.org");
    EXPECT_EQ(parsed.to[0].address, "ana@example.org");
    EXPECT_TRUE(parsed.header("Date"));
    EXPECT_TRUE(proof::matches_test(raw, id));
    EXPECT_FALSE(proof::matches_test(raw, "other@proof.corvella.invalid"));

    const std::string body = std::string(proof::proof_text);
    const auto mail = [&](std::string headers, std::string text) {
        return headers + "From: a@example.org\r\nSubject: x\r\n\r\n" + text;
    };
    struct Case {
        std::string name;
        std::string raw;
        bool matches;
    };
    // The text must match apart from white space around it. The identifier may stand in Message-ID
    // or, where that was rewritten, in X-Google-Original-Message-ID, with or without brackets.
    // With neither, the right text alone does not make a match.
    const std::vector<Case> cases = {
        {"white space around", mail("Message-ID: <" + id + ">\r\n", "\r\n  " + body + " \r\n\r\n"), true},
        {"extra text", mail("Message-ID: <" + id + ">\r\n", body + " Mais."), false},
        {"rewritten id, original in brackets",
         mail("Message-ID: <x@mail.example>\r\nX-Google-Original-Message-ID: <" + id + ">\r\n", body), true},
        {"rewritten id, original bare",
         mail("Message-ID: <x@mail.example>\r\nX-Google-Original-Message-ID:  " + id + " \r\n", body), true},
        {"rewritten id only", mail("Message-ID: <x@mail.example>\r\n", body), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(proof::matches_test(c.raw, id), c.matches) << c.name;

    EXPECT_EQ(proof::test_message("Ana <ana@example.org>", proof_id).error(),
              "informe um endereço de e-mail válido, sem nome de exibição");
    EXPECT_EQ(proof::test_message("ana@example.org", "not-a-uuid").error(), "identidade da prova inválida");
    EXPECT_TRUE(proof::is_uuid(proof::new_proof_id()));
    EXPECT_NE(proof::new_proof_id(), proof::new_proof_id());
}

// A REST account "gmail:1234" with its refresh token, against the Gmail fake.
class RestJobs : public Jobs {
protected:
    RestJobs() : peer_(peer_dir("https"), certs()) {
        for (const char* name : {"CORVELLA_GOOGLE_TOKEN_URL", "CORVELLA_GMAIL_REST_URL"})
            env_.set(name, peer_.url());
        box_ = {{"profile", {{"emailAddress", "ana@example.org"}, {"historyId", "10"}}},
                {"historyId", "10"},
                {"messages", {gmail::testing::message("a1", "a1", {"INBOX"}, 1700000000000, "Oi")}}};
        peer_.mailbox(box_);
        routes_ = {
            {"POST /token", {{"json", {{"access_token", "at-1"}, {"scope", auth::mail_modify_scope()}}}}}};
        peer_.script(routes_);
        core_->storage.upsert_account(account_).value();
        // The refresh token is filed under the address, not under the account identifier
        // "gmail:1234".
        keychain_
            ->write(DesktopClient::from_build()->credential_key("ana@example.org"),
                    host::credentials::Secret{'r', 't'})
            .value();
        // The account's REST quota spaces requests as Gmail's does (its own suite checks that):
        // here the pacing would only make every case wait a second or more per send and look-up.
        quota_->set_paced(false);
    }
    // The quota is obtained by address and can outlive this fixture, so pacing is switched back on
    // for whoever uses it next.
    ~RestJobs() override { quota_->set_paced(true); }

    std::optional<report::Report> proof_report() { return report::load(core_->storage, account_.id).value(); }
    // The look-ups of the proof message so far.
    int lookups() {
        // Counts the lists with an rfc822msgid query and skips other lists of messages. A look-up
        // therefore counts once even when it finds nothing and lists twice.
        int n = 0;
        for (auto& r : peer_.requests())
            if (r["path"] == "/gmail/v1/users/me/messages")
                if (auto q = HttpsPeer::value(r["query"], "q"); q && q->starts_with("rfc822msgid:"))
                    ++n;
        return n;
    }
    int token_requests() {
        int n = 0;
        for (auto& r : peer_.requests())
            n += r["path"] == "/token";
        return n;
    }
    // The first `n` lists of sent mail find nothing (a look-up lists twice when it finds nothing).
    void hide_sent(int n) {
        // Lists restricted to SENT get an empty answer n times, after which the mailbox contents
        // show again. The complete routes_ is sent, so the token route stays in force.
        routes_["GET /gmail/v1/users/me/messages"] = {{{"match", {{"query", {{"labelIds", "SENT"}}}}},
                                                       {"times", n},
                                                       {"json", {{"resultSizeEstimate", 0}}}}};
        peer_.script(routes_);
    }

    std::shared_ptr<gmail::Quota> quota_ = gmail::quota::for_account("ana@example.org");
    HttpsPeer peer_;
    json box_;
    json routes_;
    domain::AccountRecord account_{"gmail:1234", "email",           "gmail", "1234",
                                   "Ana",        "ana@example.org", "anil",  "connected"};
};

TEST_F(RestJobs, TheMessageFoundAtTheThirdLookUp) {
    // Two look-ups of two lists each use up the four empty answers, so the third finds the
    // message.
    hide_sent(4);
    auto snapshot = ok("gmail_test_send", {{"accountId", account_.id}});
    EXPECT_EQ(snapshot["phase"], nullptr);
    EXPECT_EQ(snapshot["selectedAccountId"], account_.id);
    EXPECT_EQ(lookups(), 3 + 1); // three while waiting, one after the reconnect
    auto report = proof_report().value();
    EXPECT_TRUE(proof::is_uuid(report.operation_id));
    EXPECT_EQ(report.smtp, "accepted");
    EXPECT_TRUE(report.received);
    EXPECT_TRUE(report.refreshed);
    EXPECT_TRUE(report.reconnected);
    EXPECT_TRUE(report.received_after_reconnect);
    // IDLE belongs to IMAP, and this account is read over REST, so the flag stays false even in a
    // complete proof.
    EXPECT_FALSE(report.idle_observed);
    // The message went to the account itself, under its proof Message-ID.
    const auto state = peer_.mailbox_state();
    const auto& sent = state["messages"].back();
    EXPECT_EQ(sent["labelIds"], json::array({"SENT"}));
    const auto raw = gmail::mime::decode(sent["raw"].get<std::string>()).value();
    EXPECT_TRUE(proof::matches_test(raw, proof::message_id(report.operation_id)));

    // A finished proof lets a new one start, under a new identifier.
    const auto first = report.operation_id;
    ok("gmail_test_send", {{"accountId", account_.id}});
    EXPECT_NE(proof_report()->operation_id, first);
}

TEST_F(RestJobs, AMessageThatNeverArrives) {
    // Far more than the 14 lists that seven look-ups make, so the message stays hidden through the
    // whole run.
    hide_sent(1000);
    const auto tokens_before = token_requests();
    auto snapshot = ok("gmail_test_send", {{"accountId", account_.id}});
    EXPECT_EQ(lookups(), 6 + 1);
    EXPECT_EQ(token_requests() - tokens_before, 2); // the client's sign-in, then the refresh
    auto report = proof_report().value();
    // The send itself was accepted; what is missing is the arrival. Refresh and reconnect are
    // recorded all the same, since the run goes on after the sixth look-up.
    EXPECT_EQ(report.smtp, "accepted");
    EXPECT_FALSE(report.received);
    EXPECT_TRUE(report.refreshed);
    EXPECT_TRUE(report.reconnected);
    EXPECT_FALSE(report.received_after_reconnect);
    // An unfinished proof blocks a new one until a refresh finds the message.
    EXPECT_EQ(code("gmail_test_send", {{"accountId", account_.id}}), "verify_before_send");
    hide_sent(0);
    // The refresh looks for the message of the stored report and completes that report, which then
    // no longer blocks a send.
    ok("gmail_refresh", {{"accountId", account_.id}});
    report = proof_report().value();
    EXPECT_TRUE(report.received_after_reconnect);
    EXPECT_TRUE(report.received);
    ok("gmail_test_send", {{"accountId", account_.id}});
}

TEST_F(RestJobs, ARefusedSendGoesOnAndAnUnconfirmedOneEndsTheRun) {
    routes_["POST /gmail/v1/users/me/messages/send"] = {{"status", 400},
                                                        {"json", {{"error", {{"code", 400}}}}}};
    peer_.script(routes_);
    ok("gmail_test_send", {{"accountId", account_.id}});
    auto report = proof_report().value();
    EXPECT_EQ(report.smtp, "rejected");
    // A definite refusal is recorded, yet the run still makes all its look-ups and its refresh.
    EXPECT_EQ(lookups(), 6 + 1);
    EXPECT_FALSE(report.received);
    EXPECT_TRUE(report.refreshed);

    // Puts a finished proof in place of the refused one, so the next send starts from a complete
    // report. Its fixed identifier then shows whether the new run stored a report of its own.
    report::save(core_->storage, account_.id, {proof_id, "accepted", false, true, true, true, true}).value();
    peer_.clear_requests();
    // The connection ends without an answer, so the job cannot know whether the message went out.
    // It records "uncertain" and stops, with no look-up and no refresh.
    routes_["POST /gmail/v1/users/me/messages/send"] = {{"drop", true}};
    peer_.script(routes_);
    EXPECT_EQ(code("gmail_test_send", {{"accountId", account_.id}}), "send_uncertain");
    report = proof_report().value();
    EXPECT_NE(report.operation_id, proof_id);
    EXPECT_EQ(report.smtp, "uncertain");
    EXPECT_FALSE(report.received);
    EXPECT_FALSE(report.refreshed);
    EXPECT_EQ(lookups(), 0);
    EXPECT_EQ(core_->account_flow.view().phase, std::nullopt);
}

TEST_F(RestJobs, OnlyGmailRestAccountsAreProved) {
    core_->storage
        .upsert_account({"imap:bo@example.org", "email", "imap", "bo@example.org", "Bo", "bo@example.org",
                         "anil", "connected"})
        .value();
    core_->storage
        .upsert_account({"outlook:t:o", "email", "outlook", "t:o", "O", "o@example.org", "anil", "connected"})
        .value();
    EXPECT_EQ(code("gmail_test_send", {{"accountId", "imap:bo@example.org"}}), "not_connected");
    EXPECT_EQ(code("gmail_test_send", {{"accountId", "outlook:t:o"}}), "not_connected");
    EXPECT_EQ(code("gmail_test_send", {{"accountId", "nobody"}}), "not_connected");
    EXPECT_FALSE(report::load(core_->storage, "imap:bo@example.org").value());
    env_.set("CORVELLA_GOOGLE_CLIENT_SECRET", "");
    EXPECT_EQ(code("gmail_test_send", {{"accountId", account_.id}}), "google_not_configured");
    auto running = core_->account_flow.begin(host::Phase::reading);
    // The configuration is still the one refused just above, so "busy" shows that a running job is
    // noticed before the configuration is looked at.
    EXPECT_EQ(code("gmail_test_send", {{"accountId", account_.id}}), "busy");
}

TEST_F(RestJobs, RefreshSynchronisesAndLeavesNoReportBehind) {
    // Starting from "reconnect" makes the "connected" below a result of the refresh and not of the
    // fixture.
    core_->storage.set_connection_state(account_.id, "reconnect").value();
    auto snapshot = ok("gmail_refresh", {{"accountId", account_.id}});
    EXPECT_EQ(snapshot["selectedAccountId"], account_.id);
    EXPECT_EQ(stored(account_.id)->connection_state, "connected");
    EXPECT_EQ(messages(account_.id), "1");
    EXPECT_FALSE(proof_report());
    EXPECT_TRUE(eventually([&] { return watch_state(account_.id) != "none"; })); // its watcher was started
    // A report whose message is not there: the re-check records the reconnect, not the message.
    report::save(core_->storage, account_.id, {proof_id, "accepted", false, true, false, false, false})
        .value();
    ok("gmail_refresh", {{"accountId", account_.id}});
    // Against the report saved above, two flags have turned true for the refresh and the
    // reconnect, while the last stays false because the message was not found.
    EXPECT_EQ(proof_report(), (report::Report{proof_id, "accepted", false, true, true, true, false}));
    // An identifier that is no UUID cannot be looked up.
    report::save(core_->storage, account_.id, {"not-a-uuid", "accepted", false, false, false, false, false})
        .value();
    EXPECT_EQ(code("gmail_refresh", {{"accountId", account_.id}}), "verify_unavailable");
    EXPECT_EQ(code("gmail_refresh", {{"accountId", "nobody"}}), "not_connected");
    // The selection follows the identifier that was asked for, even though the command was
    // refused.
    EXPECT_EQ(core_->account_flow.view().selected, "nobody");
}

TEST_F(RestJobs, ARefreshWaitsForTheAccountsSyncLock) {
    // The watcher's pass of the account holds its sync lock.
    auto lock = sync::account_lock(account_.id);
    auto held = lock->try_lock();
    ASSERT_TRUE(held);
    commands::Answer answer;
    // The call does not come back while the lock is held, so it needs a thread of its own. The
    // answer may be read after the join, not before.
    std::thread refresh([&] { answer = call("gmail_refresh", {{"accountId", account_.id}}); });
    // Waits until the job has begun. Without this, the zero count below could also come from a
    // thread that had not started yet.
    ASSERT_TRUE(eventually([&] { return core_->account_flow.view().phase == host::Phase::reading; }));
    std::this_thread::sleep_for(300ms);
    const auto profile_requests = [&] {
        int n = 0;
        for (auto& r : peer_.requests())
            n += r["path"] == "/gmail/v1/users/me/profile";
        return n;
    };
    EXPECT_EQ(profile_requests(), 0) << "no pass beside the watcher's";
    // Assigning an empty guard gives up the lock and lets the waiting refresh go on. This has to
    // come before the join, which would otherwise wait for a job that cannot finish.
    held = host::AsyncMutex::Guard();
    refresh.join();
    ASSERT_TRUE(answer) << answer.error().field;
    EXPECT_EQ(profile_requests(), 1);
    EXPECT_EQ(messages(account_.id), "1");
}

} // namespace
} // namespace corvella::accounts::testing
