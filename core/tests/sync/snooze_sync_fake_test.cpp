// Snooze sync against the scripted IMAP server, for what Dovecot will not do: a server that gives one
// UID twice.
#include "accounts/login.h"
#include "organize/fixture.h"
#include "support/net_peers.h"
#include "sync/snooze_sync.h"
#include "sync/watchers.h"

#include <sstream>

namespace corvella::sync::snooze_sync {
namespace {

using corvella::testing::expect;
using corvella::testing::send;
using corvella::testing::Step;

constexpr const char* kAccount = "imap:ana@example.org";

class SnoozeSyncFake : public organize::testing::OrganizeCore {
protected:
    SnoozeSyncFake() {
        corvella::testing::make_certs(certs_.path());
        add_account(kAccount, "imap", "ana@example.org");
        core_->storage.set_setting(kSetting, "on").value();
        const std::string secret = "pw";
        credentials_
            ->write(accounts::login::password_key(kAccount),
                    host::credentials::Secret(secret.begin(), secret.end()))
            .value();
        sync::WatchLimits limits;
        limits.network.ca_file = (certs_.path() / "ca.pem").string();
        sync::watchers(*core_).set_limits(limits);
        forget_runs();
    }
    void serve(std::vector<Step> steps) {
        server_.emplace(io_, certs_.path(), std::move(steps), corvella::testing::FakeServer::Options{true});
        core_->storage
            .save_mail_server(kAccount, {"127.0.0.1", server_->port(), "127.0.0.1", 465, "tls", "ana"})
            .value();
    }
    // A state copy as an earlier run wrote it, answered to a FETCH of its UID.
    static std::string fetched(std::uint32_t uid, const std::string& uuid) {
        const std::string body =
            message("ana@example.org", SnoozeState{}, std::chrono::system_clock::now(), uuid);
        return "* " + std::to_string(uid) + " FETCH (UID " + std::to_string(uid) + " BODY[] {" +
               std::to_string(body.size()) + "}\r\n" + body + ")\r\n";
    }

    corvella::testing::TempDir certs_;
    asio::io_context io_;
    std::optional<corvella::testing::FakeServer> server_;
};

// Two copies read, one fresh state appended, then the copies removed: the server gave the appended
// state UID 5, which it had given a copy read before. Only the copy that still carries its own
// Message-ID goes; the fresh state stays.
TEST_F(SnoozeSyncFake, TheCopiesRemovedAreOnlyThoseStillCarryingTheirMessageIds) {
    const std::string a(32, 'a'), b(32, 'b');
    // The appended state's lines, each read as one line of the literal, and the command's own end.
    std::istringstream appended(message("ana@example.org", SnoozeState{}));
    std::vector<Step> literal = {expect("")};
    for (std::string line; std::getline(appended, line);)
        literal.push_back(expect(""));
    std::vector<Step> steps = {
        send("* OK ready\r\n"),
        expect("C1 LOGIN"),
        send("C1 OK [CAPABILITY IMAP4rev1 UIDPLUS] logged in\r\n"),
        expect("C2 CAPABILITY"),
        send("* CAPABILITY IMAP4rev1 UIDPLUS\r\nC2 OK\r\n"),
        expect("C3 LIST"),
        send("* LIST (\\HasNoChildren) \"/\" \"INBOX\"\r\n* LIST (\\HasNoChildren) \"/\" \"Corvella\"\r\nC3 "
             "OK\r\n"),
    };
    std::vector<Step> rest = {
        expect("C4 SELECT \"Corvella\""),
        send("* 2 EXISTS\r\n* OK [UIDVALIDITY 9] ok\r\nC4 OK [READ-WRITE] selected\r\n"),
        expect("C5 UID SEARCH NOT DELETED"),
        send("* SEARCH 5 6\r\nC5 OK\r\n"),
        expect("C6 UID FETCH 5 (UID BODY.PEEK[])"),
        send(fetched(5, a) + "C6 OK\r\n"),
        expect("C7 UID FETCH 6 (UID BODY.PEEK[])"),
        send(fetched(6, b) + "C7 OK\r\n"),
        expect("C8 APPEND \"Corvella\" (\\Seen)"),
        send("+ go on\r\n"),
    };
    steps.insert(steps.end(), rest.begin(), rest.end());
    steps.insert(steps.end(), literal.begin(), literal.end());
    rest = {
        send("C8 OK [APPENDUID 9 5] appended\r\n"),
        expect("C9 UID SEARCH UID 5:6 OR HEADER Message-ID \"<state-" + a +
               "@corvella.app>\" HEADER Message-ID "
               "\"<state-" +
               b + "@corvella.app>\""),
        send("* SEARCH 6\r\nC9 OK\r\n"),
        expect("C10 UID STORE 6 +FLAGS.SILENT (\\Deleted)"),
        send("C10 OK\r\n"),
        expect("C11 UID EXPUNGE 6"),
        send("C11 OK\r\n"),
        expect("C12 LOGOUT"),
        send("* BYE\r\nC12 OK\r\n"),
    };
    steps.insert(steps.end(), rest.begin(), rest.end());
    serve(steps);
    organize::testing::run_void(io_, run(core_, kAccount, true));
    EXPECT_TRUE(server_->mismatches().empty()) << ::testing::PrintToString(server_->mismatches());
    for (const auto& line : server_->lines())
        EXPECT_EQ(line.find("STORE 5"), std::string::npos) << line;
}

} // namespace
} // namespace corvella::sync::snooze_sync
