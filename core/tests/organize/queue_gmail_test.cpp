// The remote-action worker on Gmail accounts: the REST interface against the Gmail fake, and Gmail
// over IMAP against a scripted IMAP server (no real server speaks X-GM-THRID here).
#include "accounts/settings.h"
#include "gmail/fake.h"
#include "organize/fixture.h"
#include "organize/queue.h"

namespace corvella::organize {
namespace {

using Json = nlohmann::json;

// Inserts one queued action due now.
void queue_row(host::Core& core, const std::string& id, const std::string& account, const std::string& thread,
               const std::string& kind, const std::string& source, const std::string& target,
               const std::string& folder = "Gmail thread") {
    // The closing value() throws if the insert fails, so a broken setup stops the test here rather
    // than as a confusing mismatch later.
    core.storage
        .transaction([&](storage::Connection& db) -> storage::StorageResult<void> {
            // Validity 1 and the empty UID list are fixed, so a row names its mail by thread id
            // alone. The creation time ends in whatever follows the first letter of the id: "a3"
            // becomes 2025-01-01T00:00:03, which spaces the rows one second apart in id order. Ids
            // must stay one letter and one digit, since "a10" would give the malformed second 010.
            auto done = db.execute(
                "INSERT INTO mail_actions(id, account_id, thread_id, kind, source, target, folder,"
                " validity, uids_json, subject, due_at, created_at) VALUES (?1, ?2, ?3, ?4, ?5,"
                " ?6, ?7, 1, '[]', '', 0, ?8)",
                id, account, thread, kind, source, target, folder, "2025-01-01T00:00:0" + id.substr(1));
            if (!done)
                return std::unexpected(done.error());
            return {};
        })
        .value();
}

// Sums up what is left in the queue as "id state attempts error" entries. A finished action leaves
// no row, so the tests prove success by the absence of an id from this text.
std::string rows(host::Core& core) {
    auto value = core.storage.transaction([](storage::Connection& db) {
        // The inner SELECT fixes the order that group_concat sees. COALESCE is needed because
        // joining NULL with || gives NULL, and group_concat would then silently drop the row that
        // has no error.
        return db.query_row(
            "SELECT group_concat(id || ' ' || state || ' ' || attempts || ' ' || COALESCE(error, '-'),"
            " '; ') FROM (SELECT * FROM mail_actions ORDER BY id)",
            storage::testing::scalar_text);
    });
    return value.value().value_or("no row");
}

// Runs the worker against the Gmail fake. The constructor scripts every answer in advance, so a
// test only queues rows, runs the worker and compares the requests that arrived.
class QueueRest : public gmail::testing::GmailFake {
protected:
    QueueRest() {
        account_ = account();
        sync::WatchLimits limits;
        // The fake's network settings have to be in the watcher limits before the worker runs, as
        // this is how its requests reach the scripted peer.
        limits.network = network_;
        sync::watchers(*core_).set_limits(limits);
        const std::string threads = std::string(gmail::base_path) + "threads/";
        // Thread ff has its own 404 answer, while the pattern entry accepts any other POST below
        // threads/ with an empty object. Label_7 is the one user label, so "Work" can be resolved
        // to an id and any other folder name cannot.
        peer_.script(
            {{"/token", {{"json", {{"access_token", "at-1"}}}}},
             {"GET " + std::string(gmail::base_path) + "labels",
              {{"json", {{"labels", {{{"id", "Label_7"}, {"name", "Work"}, {"type", "user"}}}}}}}},
             {"POST " + threads + "ff/modify", {{"status", 404}, {"json", {{"error", {{"code", 404}}}}}}},
             {"POST " + threads + "*", {{"json", Json::object()}}}});
    }
    domain::AccountRecord account_;
};

TEST_F(QueueRest, EachActionBecomesItsRequests) {
    // Thread ids are stored in decimal and sent in hexadecimal: 4660 becomes 1234, and 255 becomes
    // ff, which is the thread scripted to answer 404.
    queue_row(*core_, "a1", account_.id, "4660", "move", "inbox", "trash");
    queue_row(*core_, "a2", account_.id, "4661", "move", "trash", "inbox");
    queue_row(*core_, "a3", account_.id, "4662", "star", "inbox", "");
    queue_row(*core_, "a4", account_.id, "4663", "move", "inbox", "folder:Work");
    queue_row(*core_, "a5", account_.id, "4664", "move", "folder:Work", "archive");
    queue_row(*core_, "a6", account_.id, "4665", "move", "inbox", "folder:Nowhere");
    queue_row(*core_, "a7", account_.id, "255", "move", "inbox", "archive");
    // A thread id that is no number cannot be turned into a request, so this row ends as
    // message_moved and adds nothing to the list of requests.
    queue_row(*core_, "a8", account_.id, "x", "unstar", "inbox", "");
    testing::run_void(io_, queue::run(core_, account_.id));

    std::vector<std::string> sent;
    for (const auto& r : gmail_requests())
        sent.push_back(std::string(r["method"]) + " " + std::string(r["path"]) +
                       (r.contains("json") ? " " + r["json"].dump() : ""));
    // Leaving the trash takes two calls, untrash and then a label change. Labels are fetched again
    // for each action that names a folder, hence three GETs: for a4, for a5, and for a6, whose
    // folder is not found and which therefore sends no modify. Archiving removes INBOX and SPAM,
    // plus the source label when the mail came from a folder.
    const std::vector<std::string> expected = {
        "POST threads/1234/trash",
        "POST threads/1235/untrash",
        R"(POST threads/1235/modify {"addLabelIds":["INBOX"],"removeLabelIds":["SPAM"]})",
        R"(POST threads/1236/modify {"addLabelIds":["STARRED"],"removeLabelIds":[]})",
        "GET labels",
        R"(POST threads/1237/modify {"addLabelIds":["Label_7"],"removeLabelIds":["INBOX"]})",
        "GET labels",
        R"(POST threads/1238/modify {"addLabelIds":[],"removeLabelIds":["INBOX","SPAM","Label_7"]})",
        "GET labels",
        R"(POST threads/ff/modify {"addLabelIds":[],"removeLabelIds":["INBOX","SPAM"]})",
    };
    EXPECT_EQ(sent, expected);
    // The three failures are final after one attempt, and none of them kept the rest of the batch
    // from running: a7 was still sent after a6 had failed.
    EXPECT_EQ(rows(*core_),
              "a6 failed 1 folder_missing; a7 failed 1 gmail_not_found; a8 failed 1 message_moved");
}

// Gmail over IMAP: one scripted session for a batch of actions.
class QueueGmailImap : public testing::OrganizeCore {
protected:
    QueueGmailImap() {
        corvella::testing::make_certs(certs_.path());
        add_account("gmail:g@gmail.com", "gmail_password", "g@gmail.com");
    }
    // Points the account's server at the scripted server.
    void serve(std::vector<corvella::testing::Step> steps) {
        // The server has to exist before the settings below are written, because its port is known
        // only once it has been built.
        server_.emplace(io_, certs_.path(), std::move(steps), corvella::testing::FakeServer::Options{true});
        core_->storage
            .save_mail_server("gmail:g@gmail.com",
                              {"imap.gmail.com", 993, "smtp.gmail.com", 465, "tls", "g@gmail.com"})
            .value();
        // Gmail over IMAP always dials the Gmail preset, whose host and port are settings.
        env_.set(accounts::settings::variable_name("gmail.imap_host"), "127.0.0.1");
        env_.set(accounts::settings::variable_name("gmail.imap_port"), std::to_string(server_->port()));
        // The login reads the password from the credential store under the account's key, so it
        // must be there before the worker connects.
        const std::string secret = "app-password";
        credentials_
            ->write(accounts::login::password_key("gmail:g@gmail.com"),
                    host::credentials::Secret(secret.begin(), secret.end()))
            .value();
        sync::WatchLimits limits;
        // The scripted server's certificate comes from the temporary directory, so the client is
        // given the CA file from the same place.
        limits.network.ca_file = (certs_.path() / "ca.pem").string();
        sync::watchers(*core_).set_limits(limits);
    }

    // Members are destroyed in reverse order: the server goes first, then the io_context it was
    // built on, then the certificate directory.
    accounts::testing::Environment env_;
    corvella::testing::TempDir certs_;
    asio::io_context io_;
    std::optional<corvella::testing::FakeServer> server_;
};

using corvella::testing::expect;
using corvella::testing::send;

// The part of the session shared by any batch, using up tags C1 to C3, so a script that follows
// starts at C4. X-GM-EXT-1 appears only in the answer to C2, not in the login reply. The \All,
// \Trash and \Junk flags tell which mailbox plays which role, and the later steps use the names
// listed here.
std::vector<corvella::testing::Step> opening() {
    return {send("* OK ready\r\n"),
            expect("C1 LOGIN"),
            send("C1 OK [CAPABILITY IMAP4rev1 MOVE UIDPLUS] logged in\r\n"),
            expect("C2 CAPABILITY"),
            send("* CAPABILITY IMAP4rev1 MOVE UIDPLUS X-GM-EXT-1\r\nC2 OK\r\n"),
            expect("C3 LIST"),
            send("* LIST (\\HasNoChildren) \"/\" \"INBOX\"\r\n"
                 "* LIST (\\All \\HasNoChildren) \"/\" \"[Gmail]/All Mail\"\r\n"
                 "* LIST (\\Trash \\HasNoChildren) \"/\" \"[Gmail]/Trash\"\r\n"
                 "* LIST (\\Junk \\HasNoChildren) \"/\" \"[Gmail]/Spam\"\r\n"
                 "* LIST (\\HasNoChildren) \"/\" \"Work\"\r\n"
                 "C3 OK\r\n")};
}

// UIDVALIDITY 9 differs from the validity 1 stored in each queued row, yet the actions go ahead:
// UIDs are searched afresh by thread in the selected mailbox.
std::vector<corvella::testing::Step> select(const std::string& tag, const std::string& mailbox) {
    return {expect(tag + " SELECT \"" + mailbox + "\""),
            send("* 3 EXISTS\r\n* OK [UIDVALIDITY 9] ok\r\n" + tag + " OK [READ-WRITE] selected\r\n")};
}

TEST_F(QueueGmailImap, OperationsByTheirTableAndAnArchiveNotConfirmed) {
    auto steps = opening();
    auto add = [&steps](std::vector<corvella::testing::Step> more) {
        steps.insert(steps.end(), more.begin(), more.end());
    };
    // a1: star, on the thread's newest message in all mail (a thread without inbox mail too).
    add(select("C4", "[Gmail]/All Mail"));
    // The search answers 30 and 12, and only 30, the highest UID, gets the flag.
    add({expect("C5 UID SEARCH X-GM-THRID 77"), send("* SEARCH 30 12\r\nC5 OK\r\n"),
         expect("C6 UID STORE 30 +FLAGS.SILENT (\\Flagged)"), send("C6 OK\r\n")});
    // a2: archive from the inbox, still there afterwards.
    add(select("C7", "INBOX"));
    // A move is checked by searching the inbox for the thread again. The answer 6 is not the moved
    // UID 5, but any hit means the thread is still in the inbox, so the action stays queued with
    // archive_not_confirmed.
    add({expect("C8 UID SEARCH X-GM-THRID 78"), send("* SEARCH 5\r\nC8 OK\r\n"),
         expect("C9 UID MOVE 5 \"[Gmail]/All Mail\""), send("C9 OK\r\n"),
         expect("C10 UID SEARCH X-GM-THRID 78"), send("* SEARCH 6\r\nC10 OK\r\n")});
    // a3: back from the archive: a copy to the inbox.
    add(select("C11", "[Gmail]/All Mail"));
    add({expect("C12 UID SEARCH X-GM-THRID 79"), send("* SEARCH 40\r\nC12 OK\r\n"),
         expect("C13 UID COPY 40 \"INBOX\""), send("C13 OK\r\n")});
    // a4: from a folder to the trash: from all mail.
    add(select("C14", "[Gmail]/All Mail"));
    // An empty search result means there is nothing to move. No command follows, and a4 counts as
    // done: it is missing from the rows left at the end.
    add({expect("C15 UID SEARCH X-GM-THRID 80"), send("* SEARCH\r\nC15 OK\r\n")});
    // a5: a source of spam is nothing the path can do; a6: an unknown folder. No command for either.
    add({expect("C16 LOGOUT"), send("* BYE\r\nC16 OK\r\n")});
    // Tags run through the whole script, so one command too many or too few for any action shifts
    // all later ones and shows up as a mismatch.
    serve(steps);

    queue_row(*core_, "a1", "gmail:g@gmail.com", "77", "star", "inbox", "");
    queue_row(*core_, "a2", "gmail:g@gmail.com", "78", "move", "inbox", "archive");
    queue_row(*core_, "a3", "gmail:g@gmail.com", "79", "move", "archive", "inbox");
    queue_row(*core_, "a4", "gmail:g@gmail.com", "80", "move", "folder:Work", "trash");
    queue_row(*core_, "a5", "gmail:g@gmail.com", "81", "move", "spam", "inbox");
    queue_row(*core_, "a6", "gmail:g@gmail.com", "82", "move", "inbox", "folder:Nowhere");
    testing::run_void(io_, queue::run(core_, "gmail:g@gmail.com"));
    EXPECT_TRUE(server_->mismatches().empty()) << ::testing::PrintToString(server_->mismatches());
    EXPECT_EQ(rows(*core_),
              "a2 queued 1 archive_not_confirmed; a5 failed 1 message_moved; a6 failed 1 folder_missing");
}

} // namespace
} // namespace corvella::organize
