// The pass and the reading operations against the scripted IMAP server, for what Dovecot will not do.
#include "imap/connect.h"
#include "ingest/record.h"
#include "support/net_peers.h"
#include "support/store_fixture.h"
#include "sync/completion.h"
#include "sync/imap_fake_fixture.h"
#include "sync/mailbox.h"
#include "sync/pass.h"

#include <gtest/gtest.h>

namespace corvella::sync {
namespace {

using namespace std::chrono_literals;
using testing::expect;
using testing::FakeServer;
using testing::send;
using testing::Step;

// Drives the IMAP operations of the sync code against a server that follows a fixed script, then
// checks what was sent, what was returned and what was stored. A test passes logged_in a list of
// expect and send steps, whose tags start at C2 because the login takes the first one, and runs
// one or more operations on that session. Tests that need stored mail open a store in a temporary
// directory and seed it with begin_mail_scope, then apply_mail_batch, before the session starts.
// The steps are consumed in order, so a command added, dropped or moved in an operation shifts the
// later tags and shows up in mismatches. The folder rules at the end are checked on plain lists,
// with no server.
class PassFake : public testing_support::ImapFake {};

TEST_F(PassFake, AGmailAccountNeedsTheGmailExtensionsBeforeExamine) {
    testing::TempDir dir;
    auto store = storage::testing::open_store(dir.path() / "store.db");
    // The "gmail_password" kind is what makes the pass insist on the extensions: the "outlook"
    // account further down gets the same IMAP4rev1 IDLE answer and goes on to EXAMINE.
    domain::AccountRecord account{"g1",  "email",         "gmail_password", "ana@gmail.com",
                                  "Ana", "ana@gmail.com", "#336699",        "connected"};
    ASSERT_TRUE(store.upsert_account(account));
    auto s = logged_in({expect("C2 CAPABILITY"), send("* CAPABILITY IMAP4rev1 IDLE\r\nC2 OK done\r\n")});
    auto outcome = testing::run(io_, mailbox::sync(s, store, account));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "servidor sem extensões Gmail X-GM-EXT-1");
    // The error alone would not tell whether the folder had been opened first, so the recorded
    // lines are searched too.
    for (const auto& line : fake_->lines())
        EXPECT_EQ(line.find("EXAMINE"), std::string::npos) << line;
}

// All the calls share one session, so their order here must follow the script. Two of them,
// latest_uids with no messages and the rejected header batch, must send nothing; a command from
// either would take a tag and push the later ones off C3 or C5.
TEST_F(PassFake, ReadingOperationsAskForWhatTheyShould) {
    auto s = logged_in({
        expect("C2 FETCH 151:250 (UID)"),
        send("* 151 FETCH (UID 900)\r\n* 152 FETCH (FLAGS ())\r\n* 250 FETCH (UID 20)\r\nC2 OK done\r\n"),
        expect("C3 UID SEARCH UID 121:*"),
        send("* SEARCH 120\r\nC3 OK done\r\n"),
        expect("C4 UID SEARCH ALL"),
        send("* SEARCH 9 3 9 1\r\nC4 OK done\r\n"),
        expect("C5 EXAMINE \"INBOX\""),
        send("* 3 EXISTS\r\n* OK [UIDNEXT 57] next\r\nC5 OK [READ-ONLY] done\r\n"),
    });
    // The 100 newest of 250 messages are sequence numbers 151 to 250 (250 - 100 + 1 = 151), read
    // with a plain FETCH since the UIDs are not known yet. The answer for 152 carries only flags
    // and yields no UID; the other two come back sorted by UID, not in message order.
    EXPECT_EQ(testing::run(io_, mailbox::latest_uids(s, 250, 100)).value(),
              (std::vector<std::uint32_t>{20, 900}));
    // With an empty mailbox there is no valid sequence range to ask for, because numbering starts
    // at 1.
    EXPECT_TRUE(testing::run(io_, mailbox::latest_uids(s, 0, 100)).value().empty());
    // In IMAP, "121:*" also covers the last message when its UID is below 121, as the ends of a
    // range may be in either order. The server therefore answers 120, which is already known and
    // must be dropped.
    EXPECT_TRUE(testing::run(io_, mailbox::new_uids(s, 120)).value().empty());
    imap::SearchKeys all;
    all.atom("ALL");
    // The order and the repetition of a SEARCH answer are the server's affair: 9 3 9 1 has to
    // become 1, 3, 9.
    EXPECT_EQ(testing::run(io_, mailbox::search(s, std::move(all))).value(),
              (std::vector<std::uint32_t>{1, 3, 9}));
    // A list of 21 UIDs is refused before anything is sent, which is why the EXAMINE below still
    // carries tag C5.
    std::vector<std::uint32_t> many(21, 1);
    EXPECT_EQ(testing::run(io_, mailbox::fetch_headers(s, many, 1, "a@b", false)).error(),
              "lote de UIDs inválido");
    // The server says OK and gives EXISTS and UIDNEXT, yet the folder is refused: without
    // UIDVALIDITY nothing tells whether stored UIDs still name the same messages.
    EXPECT_EQ(testing::run(io_, mailbox::examine(s, "INBOX")).error(), "pasta sem UIDVALIDITY");
    EXPECT_TRUE(fake_->mismatches().empty());
}

// A Gmail inbox thread of 60 messages in All Mail (one a draft): the 50 newest non-drafts are
// stored as context, fetched 20 at a time with their thread identifiers.
TEST_F(PassFake, GmailThreadsAreCompletedFromAllMail) {
    testing::TempDir dir;
    auto store = storage::testing::open_store(dir.path() / "store.db");
    domain::AccountRecord account{"g1",  "email",         "gmail_password", "ana@gmail.com",
                                  "Ana", "ana@gmail.com", "#336699",        "connected"};
    ASSERT_TRUE(store.upsert_account(account));
    domain::MailRecord inbox;
    // The id lies outside 5001 to 5060, the identifiers given to the All Mail messages below, so
    // this row stays distinct from them in the final count. The thread id is the number that the
    // X-GM-THRID search must ask for.
    inbox.id = "9001";
    inbox.thread_id = "77";
    inbox.subject = "Oi";
    inbox.sender_address = "bob@x.org";
    inbox.sent_at = "2026-12-07T10:00:00Z";
    inbox.remote_uid = 3;
    // The scope has to be opened before a batch is applied to it, and both calls name the same
    // "1". The 3 passed with the batch is the highest UID it holds.
    ASSERT_TRUE(store.begin_mail_scope(account.id, "INBOX", "1", "1"));
    ASSERT_TRUE(store.apply_mail_batch(account.id, "INBOX", "1", {inbox}, 3, "1"));

    std::string search = "* SEARCH";
    std::string ids;
    // Message n gets identifier 5000 + n, so the stored ids tell which UIDs were taken. UID 60 is
    // in the search answer although the query says NOT DRAFT; only its \DRAFT label marks it, so
    // the labels have to be checked as well.
    for (int uid = 1; uid <= 60; ++uid) {
        search += " " + std::to_string(uid);
        ids += "* " + std::to_string(uid) + " FETCH (UID " + std::to_string(uid) + " X-GM-MSGID " +
               std::to_string(5000 + uid) + " X-GM-THRID 77 X-GM-LABELS (" +
               (uid == 60 ? "\\DRAFT" : "\\Inbox") + "))\r\n";
    }
    // The folder is found by its \All flag in the LIST answer, with the \Sent one beside it as a
    // decoy. The search gives the candidates, and a light fetch of identifiers and labels decides
    // which of them deserve a body fetch.
    std::vector<Step> script = {
        expect("C2 LIST \"\" \"*\""),
        send("* LIST (\\HasNoChildren \\All) \"/\" \"[Gmail]/All Mail\"\r\n"
             "* LIST (\\HasNoChildren \\Sent) \"/\" \"[Gmail]/Sent Mail\"\r\nC2 OK done\r\n"),
        expect("C3 EXAMINE \"[Gmail]/All Mail\""),
        send("* 60 EXISTS\r\n* OK [UIDVALIDITY 5] v\r\n* OK [UIDNEXT 61] n\r\nC3 OK [READ-ONLY] done\r\n"),
        expect("C4 UID SEARCH NOT DRAFT X-GM-THRID 77"),
        send(search + "\r\nC4 OK done\r\n"),
        expect("C5 UID FETCH 1:60 (UID X-GM-MSGID X-GM-THRID X-GM-LABELS)"),
        send(ids + "C5 OK done\r\n"),
    };
    int tag = 6;
    // UIDs 1 to 59 are left once the draft is out, and the newest 50 of them are 10 to 59. In
    // batches of 20 that makes 10 to 29, 30 to 49 and a last one of ten, 50 to 59.
    for (auto [first, last] : {std::pair{10, 29}, std::pair{30, 49}, std::pair{50, 59}}) {
        const std::string range = std::to_string(first) + ":" + std::to_string(last);
        std::string bodies, threads;
        for (int uid = first; uid <= last; ++uid) {
            // Lines end in CRLF and a blank line parts headers from text, as in a real message;
            // each one has its own Message-ID, so no two can be taken for the same mail.
            const std::string raw = "From: bob@x.org\r\nSubject: Re: Oi\r\nMessage-ID: <g" +
                                    std::to_string(uid) + "@x.org>\r\n\r\nmensagem " + std::to_string(uid) +
                                    "\r\n";
            // The number in braces is the IMAP literal length and must equal the bytes that
            // follow, otherwise the client would read the closing parenthesis as body or body as
            // protocol. Taking it from raw.size() keeps it right as the UID grows digits.
            bodies += "* " + std::to_string(uid) + " FETCH (UID " + std::to_string(uid) +
                      " INTERNALDATE \"07-Dec-2026 10:00:00 +0000\" RFC822.SIZE " +
                      std::to_string(raw.size()) + " X-GM-MSGID " + std::to_string(5000 + uid) +
                      " BODY[]<0> {" + std::to_string(raw.size()) + "}\r\n" + raw + ")\r\n";
            threads +=
                "* " + std::to_string(uid) + " FETCH (UID " + std::to_string(uid) + " X-GM-THRID 77)\r\n";
        }
        // Each batch uses two tags, one for the bodies and one for the thread identifiers, so the
        // three batches run from C6 to C11.
        const std::string fetch_tag = "C" + std::to_string(tag++);
        // The expected text stops before the closing parenthesis, so the remaining items of the
        // request are not pinned down here.
        script.push_back(
            expect(fetch_tag + " UID FETCH " + range + " (UID FLAGS INTERNALDATE RFC822.SIZE X-GM-MSGID"));
        script.push_back(send(bodies + fetch_tag + " OK done\r\n"));
        const std::string thread_tag = "C" + std::to_string(tag++);
        // The thread identifiers are asked for again per batch, in a command of their own: the
        // body answers above do not carry X-GM-THRID.
        script.push_back(expect(thread_tag + " UID FETCH " + range + " (UID X-GM-THRID)"));
        script.push_back(send(threads + thread_tag + " OK done\r\n"));
    }
    auto s = logged_in(std::move(script));
    auto outcome = testing::run(io_, threads::complete(s, store, account));
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->added, 50u);
    EXPECT_EQ(outcome->removed, 0u);
    // Another folder has been selected on this session, so INBOX can no longer be taken as the
    // open one. The test without a sent folder expects the opposite.
    EXPECT_TRUE(outcome->examined);
    EXPECT_FALSE(outcome->reset);
    EXPECT_TRUE(fake_->mismatches().empty());
    auto ids_stored = store.mail_ids(account.id).value();
    // Fifty context messages plus the inbox row 9001.
    EXPECT_EQ(ids_stored.size(), 51u);
    // Both edges of the window are checked: 5010 is the oldest message kept and 5009 the first one
    // cut off, while 5059 is the newest kept and 5060 is the draft.
    EXPECT_TRUE(ids_stored.contains("5010"));
    EXPECT_TRUE(ids_stored.contains("5059"));
    EXPECT_FALSE(ids_stored.contains("5009"));
    EXPECT_FALSE(ids_stored.contains("5060"));
}

// Without a numeric thread identifier in the inbox there is nothing to look up: no command at all.
TEST_F(PassFake, GmailWithoutThreadIdentifiersClearsTheContext) {
    testing::TempDir dir;
    auto store = storage::testing::open_store(dir.path() / "store.db");
    domain::AccountRecord account{"g1",  "email",         "gmail_password", "ana@gmail.com",
                                  "Ana", "ana@gmail.com", "#336699",        "connected"};
    ASSERT_TRUE(store.upsert_account(account));
    // The store holds no mail for this account, hence no identifier, and the script is empty. Even
    // a LIST would raise the count of recorded lines above one.
    auto s = logged_in({});
    auto outcome = testing::run(io_, threads::complete(s, store, account));
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_FALSE(outcome->examined);
    EXPECT_EQ(fake_->lines().size(), 1u); // the LOGIN
}

// Without a sent folder there is nowhere to look: the context is cleared and INBOX stays selected.
TEST_F(PassFake, NoSentFolderClearsTheContextWithoutLeavingInbox) {
    testing::TempDir dir;
    auto store = storage::testing::open_store(dir.path() / "store.db");
    domain::AccountRecord account{"o1",  "email",     "outlook", "ana@x.org",
                                  "Ana", "ana@x.org", "#336699", "connected"};
    ASSERT_TRUE(store.upsert_account(account));
    domain::MailRecord inbox;
    inbox.id = "m1";
    inbox.thread_id = "t1";
    inbox.rfc_message_id = "a@x.org";
    inbox.sender_address = "bob@x.org";
    inbox.sent_at = "2026-12-07T10:00:00Z";
    inbox.remote_uid = 3;
    ASSERT_TRUE(store.begin_mail_scope(account.id, "INBOX", "1", "1"));
    ASSERT_TRUE(store.apply_mail_batch(account.id, "INBOX", "1", {inbox}, 3, "1"));
    // Neither folder has the \Sent flag or a name that sent_folder accepts. The script ends with
    // the LIST answer, so selecting any folder after it has no step to match.
    auto s =
        logged_in({expect("C2 LIST \"\" \"*\""),
                   send("* LIST (\\HasNoChildren) \"/\" INBOX\r\n* LIST (\\HasNoChildren) \"/\" Notas\r\n"
                        "C2 OK done\r\n")});
    auto outcome = testing::run(io_, sent::complete(s, store, account));
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_FALSE(outcome->examined);
    EXPECT_EQ(outcome->added, 0u);
    EXPECT_TRUE(fake_->mismatches().empty());
}

// GNU imap4d answers "UID SEARCH UID n:*" with nothing though "UID n:m" works. The new mail is then
// read with "UID FETCH n:* (UID FLAGS)" from the lowest stored UID, and the marks of that answer
// are the ones stored: the searches for unread and starred mail would answer nothing as well.
TEST_F(PassFake, AServerThatAnswersNothingToUidRangesToTheEndIsReadByFetch) {
    testing::TempDir dir;
    auto store = storage::testing::open_store(dir.path() / "store.db");
    domain::AccountRecord account{"o1",  "email",     "outlook", "ana@x.org",
                                  "Ana", "ana@x.org", "#336699", "connected"};
    ASSERT_TRUE(store.upsert_account(account));
    std::vector<domain::MailRecord> held;
    for (std::uint32_t uid = 1; uid <= 3; ++uid) {
        domain::MailRecord record;
        record.id = "m" + std::to_string(uid);
        record.thread_id = record.id;
        record.rfc_message_id = record.id + "@x.org";
        record.sender_address = "bob@x.org";
        record.sent_at = "2026-12-07T10:00:00Z";
        record.layout = "chat";
        // UID 1 starts as read, 2 and 3 as unread. The server later reports 2 as read, so a pass
        // that left the old marks alone would be caught by that row.
        record.unseen = uid != 1;
        record.remote_uid = uid;
        held.push_back(record);
    }
    ASSERT_TRUE(store.begin_mail_scope(account.id, "INBOX", "1", "1"));
    // The batch leaves the cursor at 3, which is why the pass first searches from 4.
    ASSERT_TRUE(store.apply_mail_batch(account.id, "INBOX", "1", held, 3, "1"));

    std::string bodies;
    for (int uid : {4, 5}) {
        const std::string raw = "From: bob@x.org\r\nSubject: Nova " + std::to_string(uid) +
                                "\r\nMessage-ID: <n" + std::to_string(uid) +
                                "@x.org>\r\nDate: Mon, 7 Dec 2026 10:00:00 +0000\r\n\r\nmensagem\r\n";
        // UID 4 comes with an empty flag list and UID 5 with \Seen, matching the marks the flag
        // listing gives for them.
        bodies += "* " + std::to_string(uid) + " FETCH (UID " + std::to_string(uid) + " FLAGS (" +
                  (uid == 5 ? "\\Seen" : "") + ") INTERNALDATE \"07-Dec-2026 10:00:00 +0000\" RFC822.SIZE " +
                  std::to_string(raw.size()) + " BODY[]<0> {" + std::to_string(raw.size()) + "}\r\n" + raw +
                  ")\r\n";
    }
    // Five messages exist, so "4:*" should name at least the last one; an answer with no UID at
    // all is what sends the pass to FETCH. That listing starts at 1, the lowest stored UID, so one
    // command yields both the new UIDs 4 and 5 and fresh marks for the old rows. The bounded
    // search "1:5" does work on this server and is still used.
    auto s = logged_in({
        expect("C2 CAPABILITY"),
        send("* CAPABILITY IMAP4rev1 IDLE\r\nC2 OK done\r\n"),
        expect("C3 EXAMINE \"INBOX\""),
        send("* 5 EXISTS\r\n* OK [UIDVALIDITY 1] v\r\n* OK [UIDNEXT 6] n\r\nC3 OK [READ-ONLY] done\r\n"),
        expect("C4 UID SEARCH UID 4:*"),
        send("* SEARCH\r\nC4 OK SEARCH completed\r\n"),
        expect("C5 UID FETCH 1:* (UID FLAGS)"),
        send("* 1 FETCH (UID 1 FLAGS (\\Seen))\r\n* 2 FETCH (UID 2 FLAGS (\\Seen \\Flagged))\r\n"
             "* 3 FETCH (UID 3 FLAGS ())\r\n* 4 FETCH (UID 4 FLAGS ())\r\n"
             "* 5 FETCH (UID 5 FLAGS (\\Seen))\r\nC5 OK FETCH completed\r\n"),
        expect("C6 UID FETCH 4:5 (UID FLAGS INTERNALDATE RFC822.SIZE"),
        send(bodies + "C6 OK FETCH completed\r\n"),
        expect("C7 UID SEARCH UID 1:5"),
        send("* SEARCH 1 2 3 4 5\r\nC7 OK SEARCH completed\r\n"),
        expect("C8 LIST \"\" \"*\""),
        send("* LIST (\\HasNoChildren) \".\" INBOX\r\nC8 OK LIST completed\r\n"),
    });
    auto outcome = testing::run(io_, mailbox::sync(s, store, account));
    ASSERT_TRUE(outcome) << outcome.error();
    // The listing named five UIDs, but only 4 and 5 were not yet stored and had their bodies read.
    EXPECT_EQ(outcome->fetched, 2u);
    EXPECT_TRUE(fake_->mismatches().empty());
    for (const auto& line : fake_->lines())
        EXPECT_EQ(line.find("UNSEEN"), std::string::npos) << line;
    // Expected marks after the pass. Row 2 went from unread to read and starred, row 3 stayed
    // unread, and rows 4 and 5 took their marks on arrival.
    const struct {
        int uid;
        const char* unread;
        const char* flagged;
    } rows[] = {{1, "0", "0"}, {2, "0", "1"}, {3, "1", "0"}, {4, "1", "0"}, {5, "0", "0"}};
    for (const auto& row : rows) {
        const std::string where =
            " FROM messages WHERE scope = 'INBOX' AND remote_uid = " + std::to_string(row.uid);
        auto read = [&](const std::string& column) {
            auto value = store.transaction([&](storage::Connection& db) {
                return db.query_row("SELECT " + column + where, storage::testing::scalar_text);
            });
            // A failed query gives "?", which equals neither "0" nor "1", so the check fails and
            // names the UID instead of ending the test on a missing value.
            return value ? *value : std::string("?");
        };
        EXPECT_EQ(read("unread"), row.unread) << row.uid;
        EXPECT_EQ(read("flagged"), row.flagged) << row.uid;
    }
}

// The marks of the stored rows are asked for up to the highest stored UID, which every server
// answers, rather than to "*".
TEST_F(PassFake, MarksAreSearchedUpToTheHighestStoredUid) {
    testing::TempDir dir;
    auto store = storage::testing::open_store(dir.path() / "store.db");
    domain::AccountRecord account{"o1",  "email",     "outlook", "ana@x.org",
                                  "Ana", "ana@x.org", "#336699", "connected"};
    ASSERT_TRUE(store.upsert_account(account));
    std::vector<domain::MailRecord> held;
    for (std::uint32_t uid = 7; uid <= 8; ++uid) {
        domain::MailRecord record;
        record.id = "m" + std::to_string(uid);
        record.thread_id = record.id;
        record.sender_address = "bob@x.org";
        record.sent_at = "2026-12-07T10:00:00Z";
        record.layout = "chat";
        // Both rows start unread and unstarred, so the marks found below differ from the stored
        // ones for UID 7: it is absent from the UNSEEN answer and present in the FLAGGED one.
        record.unseen = true;
        record.remote_uid = uid;
        held.push_back(record);
    }
    ASSERT_TRUE(store.begin_mail_scope(account.id, "INBOX", "1", "1"));
    // The cursor of 8 gives the first search its start, 9.
    ASSERT_TRUE(store.apply_mail_batch(account.id, "INBOX", "1", held, 8, "1"));
    // The answer 8 to "9:*" is only the last message again, so nothing is fetched. It is not
    // empty, though, and so does not trigger the FETCH listing of the test above. The pass then
    // asks which of 7 to 8 still exist, and after that for their unread and starred marks, over
    // the same closed range.
    auto s = logged_in({
        expect("C2 CAPABILITY"),
        send("* CAPABILITY IMAP4rev1\r\nC2 OK done\r\n"),
        expect("C3 EXAMINE \"INBOX\""),
        send("* 2 EXISTS\r\n* OK [UIDVALIDITY 1] v\r\n* OK [UIDNEXT 9] n\r\nC3 OK [READ-ONLY] done\r\n"),
        expect("C4 UID SEARCH UID 9:*"),
        send("* SEARCH 8\r\nC4 OK done\r\n"),
        expect("C5 UID SEARCH UID 7:8"),
        send("* SEARCH 7 8\r\nC5 OK done\r\n"),
        expect("C6 UID SEARCH UID 7:8 UNSEEN"),
        send("* SEARCH 8\r\nC6 OK done\r\n"),
        expect("C7 UID SEARCH UID 7:8 FLAGGED"),
        send("* SEARCH 7\r\nC7 OK done\r\n"),
        expect("C8 LIST \"\" \"*\""),
        send("* LIST (\\HasNoChildren) \"/\" INBOX\r\nC8 OK done\r\n"),
    });
    auto outcome = testing::run(io_, mailbox::sync(s, store, account));
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->flags, 2u);
    EXPECT_TRUE(fake_->mismatches().empty());
}

// One UID given twice, the Courier way: a delivery seen during IDLE under EXAMINE got UID 5, which
// the server did not keep; a later APPEND got 5 and the first mail 6. Nothing was done to the mail
// in between. The pass that reads 6 re-files the stored row there and is cut off (the program
// killed) before it asks again; the next start, on the same store, still asks from 5 and stores the
// appended mail. The cursor is never lowered.
TEST_F(PassFake, AUidGivenTwiceLosesNoMailAcrossARestart) {
    testing::TempDir dir;
    // The path is kept outside the block below because both halves of the test must open the same
    // database file.
    const auto file = dir.path() / "store.db";
    domain::AccountRecord account{"o1",  "email",     "outlook", "ana@x.org",
                                  "Ana", "ana@x.org", "#336699", "connected"};
    auto raw = [](const std::string& id, const std::string& subject) {
        return "From: bob@x.org\r\nTo: ana@x.org\r\nSubject: " + subject + "\r\nMessage-ID: <" + id +
               ">\r\nDate: Mon, 7 Dec 2026 10:00:00 +0000\r\n\r\nmensagem\r\n";
    };
    // Builds a complete body answer for one UID, so the same message text can be served under
    // whichever UID the scenario needs.
    auto answer = [](std::uint32_t uid, const std::string& raw) {
        const std::string n = std::to_string(uid);
        return "* " + n + " FETCH (UID " + n + " FLAGS () INTERNALDATE \"07-Dec-2026 10:00:00 +0000\"" +
               " RFC822.SIZE " + std::to_string(raw.size()) + " BODY[]<0> {" + std::to_string(raw.size()) +
               "}\r\n" + raw + ")\r\n";
    };
    const std::string first = raw("entrega@x.org", "Entrega"), appended = raw("anexada@x.org", "Anexada");
    // The tag C3 is part of this text. It serves both sessions only because EXAMINE is the third
    // command in each.
    const std::string examined =
        "* 2 EXISTS\r\n* OK [UIDVALIDITY 1] v\r\n* OK [UIDNEXT 7] n\r\nC3 OK [READ-ONLY] done\r\n";
    auto subjects = [](storage::Storage& store) {
        return store
            .transaction([](storage::Connection& db) {
                // One string such as "5 Anexada, 6 Entrega" shows at once how many rows there are,
                // under which UID and in what order; the inner query puts the rows in UID order
                // before they are joined.
                return db.query_row("SELECT group_concat(remote_uid || ' ' || subject, ', ') FROM"
                                    " (SELECT * FROM messages ORDER BY remote_uid)",
                                    storage::testing::scalar_text);
            })
            .value();
    };
    {
        // The store and the session live only inside this block. Leaving it destroys them, so the
        // second half works from what reached the file and not from anything held in memory.
        auto store = storage::testing::open_store(file);
        ASSERT_TRUE(store.upsert_account(account));
        // The delivery as the watcher's pass stored it under UID 5.
        domain::MailRecord seen;
        // The id is derived from the Message-ID, not from the UID. The mail read below under UID 6
        // has the same Message-ID, which lets it be recognized as this row instead of becoming a
        // second one.
        seen.id = "m" + ingest::identifier_hash("entrega@x.org");
        seen.thread_id = "t1";
        seen.rfc_message_id = "entrega@x.org";
        seen.subject = "Entrega";
        seen.sender_address = "bob@x.org";
        seen.sent_at = "2026-12-07T10:00:00Z";
        seen.layout = "chat";
        seen.remote_uid = 5;
        ASSERT_TRUE(store.begin_mail_scope(account.id, "INBOX", "1", "1"));
        ASSERT_TRUE(store.apply_mail_batch(account.id, "INBOX", "1", {seen}, 5, "1"));

        // From cursor 5 the pass searches "6:*", reads UID 6 and finds the known mail there. A
        // stored mail turning up under a new UID means that 5 may now belong to another, so it
        // asks about 5 to 6, and the connection closes in place of the answer.
        auto s = logged_in({
            expect("C2 CAPABILITY"),
            send("* CAPABILITY IMAP4rev1\r\nC2 OK done\r\n"),
            expect("C3 EXAMINE \"INBOX\""),
            send(examined),
            expect("C4 UID SEARCH UID 6:*"),
            send("* SEARCH 6\r\nC4 OK done\r\n"),
            expect("C5 UID FETCH 6 (UID FLAGS INTERNALDATE RFC822.SIZE"),
            send(answer(6, first) + "C5 OK done\r\n"),
            expect("C6 UID SEARCH UID 5:6"),
            testing::close(),
        });
        // The pass must report failure, yet the row moved before the cut has to stay moved.
        ASSERT_FALSE(testing::run(io_, mailbox::sync(s, store, account)));
        EXPECT_TRUE(fake_->mismatches().empty()) << ::testing::PrintToString(fake_->mismatches());
        EXPECT_EQ(subjects(store), "6 Entrega");
    }
    auto store = storage::testing::open_store(file);
    // The cursor is now 6, so the search starts at 7 and brings nothing new. The appended mail
    // under 5 lies below the cursor and would never be seen that way; it is found only because the
    // unfinished question about 5 to 6 was stored and is asked again. The second "5:6" search
    // comes after the fetch and covers the rows then stored, including the new one.
    auto s = logged_in({
        expect("C2 CAPABILITY"),
        send("* CAPABILITY IMAP4rev1\r\nC2 OK done\r\n"),
        expect("C3 EXAMINE \"INBOX\""),
        send(examined),
        expect("C4 UID SEARCH UID 7:*"),
        send("* SEARCH 6\r\nC4 OK done\r\n"),
        expect("C5 UID SEARCH UID 5:6"),
        send("* SEARCH 5 6\r\nC5 OK done\r\n"),
        expect("C6 UID FETCH 5 (UID FLAGS INTERNALDATE RFC822.SIZE"),
        send(answer(5, appended) + "C6 OK done\r\n"),
        expect("C7 UID SEARCH UID 5:6"),
        send("* SEARCH 5 6\r\nC7 OK done\r\n"),
        expect("C8 UID SEARCH UID 5:6 UNSEEN"),
        send("* SEARCH 5 6\r\nC8 OK done\r\n"),
        expect("C9 UID SEARCH UID 5:6 FLAGGED"),
        send("* SEARCH\r\nC9 OK done\r\n"),
        expect("C10 LIST \"\" \"*\""),
        send("* LIST (\\HasNoChildren) \"/\" INBOX\r\nC10 OK done\r\n"),
    });
    auto outcome = testing::run(io_, mailbox::sync(s, store, account));
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_TRUE(fake_->mismatches().empty()) << ::testing::PrintToString(fake_->mismatches());
    // Only UID 5 was read; UID 6 was already in the store.
    EXPECT_EQ(outcome->fetched, 1u);
    EXPECT_EQ(subjects(store), "5 Anexada, 6 Entrega");
    // Fetching UID 5 last must not pull the cursor back from 6.
    EXPECT_EQ(store.mail_scope_state(account.id, "INBOX").value()->cursor, 6u);
    // With the appended mail stored, the pending question is gone.
    EXPECT_EQ(store.mail_recheck_from(account.id, "INBOX").value(), std::nullopt);
}

TEST(FolderRules, SentAndContextFolders) {
    using imap::response::ListEntry;
    // The \Sent flag outweighs the name: a plain folder called Sent comes first in the list and
    // still loses to the flagged Enviadas.
    const std::vector<ListEntry> flagged = {{{}, '/', "Sent"},
                                            {{"\\HasNoChildren", "\\Sent"}, '/', "Enviadas"}};
    EXPECT_EQ(mailbox::sent_folder(flagged), "Enviadas");
    // With no flags the name decides. "SENT ITEMS" is accepted in capitals, and is taken although
    // INBOX.Sent is there too.
    const std::vector<ListEntry> named = {
        {{}, '.', "INBOX"}, {{}, '.', "SENT ITEMS"}, {{}, '.', "INBOX.Sent"}};
    EXPECT_EQ(mailbox::sent_folder(named), "SENT ITEMS");
    // A sent folder directly under INBOX counts when there is no better one, with the delimiter
    // the server listed.
    const std::vector<ListEntry> nested = {{{}, '.', "INBOX.Sent"}};
    EXPECT_EQ(mailbox::sent_folder(nested), "INBOX.Sent");
    // The last part of the path is not enough: Sent below another parent is not taken.
    const std::vector<ListEntry> elsewhere = {{{}, '/', "Archive/Sent"}};
    EXPECT_EQ(mailbox::sent_folder(elsewhere), std::nullopt);
    const std::vector<ListEntry> gmail = {{{"\\Sent"}, '/', "[Gmail]/Sent"},
                                          {{"\\All"}, '/', "[Gmail]/All Mail"}};
    EXPECT_EQ(mailbox::folder_with(gmail, "\\All"), "[Gmail]/All Mail");
    // Flags are compared with their case, unlike the folder names above.
    EXPECT_EQ(mailbox::folder_with(gmail, "\\all"), std::nullopt);
}

} // namespace
} // namespace corvella::sync
