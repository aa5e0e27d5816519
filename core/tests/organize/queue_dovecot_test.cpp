// The remote-action worker against a private Dovecot, with the engine's clock injected: actions are
// queued through the commands, and each batch is run by hand at a chosen time.
#include "organize/fixture.h"
#include "organize/queue.h"
#include "organize/rules.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

namespace corvella::organize {
namespace {

using testing::kEpoch;
using namespace std::chrono_literals;

class QueueDovecot : public testing::DovecotAccount {
protected:
    void run_batch() { testing::run_void(io_, queue::run(core_, account_.id)); }
    // Armed runs start 20 ms after their due second instead of 300: a test waits for them in real time.
    static void quick_wake() {
        auto timing = queue::timing();
        timing.wake = 20ms;
        queue::set_timing(timing);
    }
    void TearDown() override {
        queue::set_timing({});
        DovecotAccount::TearDown();
    }
    // Waits up to 10 s for `done`, which the worker's own tasks bring about.
    static void wait_until(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!done() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(20ms);
    }
    std::string action_row() {
        return scalar("SELECT state || ' ' || attempts || ' ' || COALESCE(error, '-') || ' ' || due_at FROM "
                      "mail_actions");
    }
    // Two conversations in the inbox, synchronised into the store.
    void two_threads() {
        append("INBOX", raw("a1@example.org", "Alfa"));
        append("INBOX", raw("b1@example.org", "Beta"));
        sync_inbox();
    }
    // Whether `mailbox` on the server holds the message with this Message-ID.
    bool holds(const std::string& mailbox, const std::string& message_id) {
        auto s = open();
        if (!corvella::testing::run(io_, imap::select("select", s, mailbox)))
            return false;
        imap::SearchKeys keys;
        keys.atom("HEADER").atom("Message-ID").string("<" + message_id + ">");
        return !corvella::testing::run(io_, imap::uid_search("search", s, std::move(keys))).value().empty();
    }
    // The inbox made again on the server while the program was away: its messages, their UIDs
    // and Dovecot's indexes are gone, and a UID list that keeps `validity` makes the next message
    // appended take UID 1 again under it (Dovecot alone would number the folder anew, as RFC 3501
    // section 2.3.1.1 asks).
    void make_inbox_again(std::uint32_t validity) {
        namespace fs = std::filesystem;
        const fs::path maildir = dir_.path() / "dovecot" / "home" / "alice" / "Maildir";
        for (const char* sub : {"cur", "new"})
            for (const auto& entry : fs::directory_iterator(maildir / sub))
                fs::remove(entry.path());
        for (const auto& entry : fs::directory_iterator(maildir)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("dovecot.index") || name == "dovecot-uidlist")
                fs::remove(entry.path());
        }
        const fs::path list = maildir / "dovecot-uidlist";
        std::ofstream(list) << "3 V" << validity << " N1\n";
        if (::geteuid() == 0 && ::chown(list.c_str(), 65534, 65534) != 0)
            throw std::runtime_error("chown of the UID list failed");
    }
    // "Reunião" stored under UID 1; then the server holds "Novidades da semana" under UID 1 and
    // "Reunião" under 2, the same UIDVALIDITY. Answers the conversation's thread.
    std::string uid_given_twice() {
        start();
        append("INBOX", raw("reuniao@example.org", "Reunião"));
        sync_inbox();
        make_inbox_again(inbox_validity());
        append("INBOX", raw("novidades@example.org", "Novidades da semana"));
        append("INBOX", raw("reuniao@example.org", "Reunião"));
        EXPECT_EQ(server("INBOX"), (std::set<std::uint32_t>{1, 2}));
        EXPECT_EQ(scalar("SELECT subject FROM messages WHERE remote_uid = 1"), "Reunião");
        return thread_of("Reunião");
    }
    std::uint32_t inbox_validity() {
        return static_cast<std::uint32_t>(
            std::stoul(scalar("SELECT remote_identity FROM sync_state WHERE scope = 'INBOX'")));
    }
    nlohmann::json move(const std::string& subject, const std::string& target) {
        return call("mail_move", {{"accountId", account_.id},
                                  {"threadId", thread_of(subject)},
                                  {"source", "inbox"},
                                  {"target", target},
                                  {"anchor", message_of(subject)},
                                  {"subject", subject}});
    }
};

TEST_F(QueueDovecot, ArchiveLandsInTheArchiveAfterItsDueTime) {
    start();
    two_threads();
    ASSERT_TRUE(move("Alfa", "archive")["action"].is_string());
    host_->take();
    *now_ += 9;
    run_batch(); // still inside the undo window
    EXPECT_EQ(server("INBOX").size(), 2u);
    EXPECT_TRUE(host_->take().empty());
    *now_ += 1;
    run_batch();
    EXPECT_EQ(server("INBOX").size(), 1u);
    EXPECT_EQ(server("Archive").size(), 1u);
    EXPECT_EQ(action_row(), "no row");
    EXPECT_EQ(scalar("SELECT destination FROM mail_archive"), "archive"); // kept until the sync takes over
    EXPECT_EQ(host_->take(), std::vector<std::string>{
                                 "gmail:sync {\"accountId\":\"imap:alice@example.org\",\"changed\":true}"});
}

TEST_F(QueueDovecot, WithoutMoveTheArchiveGoesThroughCopyAndExpunge) {
    start({"no-move"});
    two_threads();
    move("Alfa", "archive");
    move("Beta", "trash");
    *now_ += 10;
    run_batch();
    EXPECT_TRUE(server("INBOX").empty());
    EXPECT_EQ(server("Archive").size(), 1u);
    EXPECT_EQ(server("Trash").size(), 1u);
    EXPECT_EQ(action_row(), "no row");
}

TEST_F(QueueDovecot, AMissingArchiveIsCreatedFromTheFolderPrefix) {
    start({"no-archive"});
    two_threads();
    ASSERT_FALSE(mailbox_exists("Archive"));
    move("Alfa", "archive");
    move("Beta", "archive");
    *now_ += 10;
    run_batch();
    EXPECT_EQ(server("Archive").size(), 2u);
    EXPECT_EQ(action_row(), "no row");
}

TEST_F(QueueDovecot, TrashAndCustomFolderMoves) {
    start();
    {
        auto s = open();
        ASSERT_TRUE(corvella::testing::run(io_, imap::create("create", s, "Projetos")));
    }
    two_threads();
    move("Alfa", "trash");
    move("Beta", "folder:Projetos");
    *now_ += 10;
    run_batch();
    EXPECT_TRUE(server("INBOX").empty());
    EXPECT_EQ(server("Trash").size(), 1u);
    EXPECT_EQ(server("Projetos").size(), 1u);
}

// A conversation found by the server search, never stored, moved with the source the interface
// sends for it: the move starts from the folder the search found it in.
TEST_F(QueueDovecot, AServerSearchHitMovesFromTheFolderItWasFoundIn) {
    start();
    {
        auto s = open();
        ASSERT_TRUE(corvella::testing::run(io_, imap::create("create", s, "Projetos")));
    }
    append("Projetos", raw("p1@example.org", "Orcamento anual"));
    append("INBOX", raw("a1@example.org", "Alfa"));
    // On the fixture's own io_context, which outlives the search's per-account tasks (a context made
    // for one command would be gone before they let go of the channel bound to it).
    const auto found = corvella::testing::answer_json(corvella::testing::run(
        io_, commands::dispatch(core_, "mail_server_search",
                                {{"query", "Orcamento"}, {"accountId", account_.id}})));
    ASSERT_EQ(found["messages"].size(), 1u) << found;
    const auto& hit = found["messages"][0];
    const auto moved = call("mail_move", {{"accountId", account_.id},
                                          {"threadId", hit["threadId"]},
                                          {"source", "found"},
                                          {"target", "trash"},
                                          {"anchor", hit["id"]},
                                          {"subject", "Orcamento anual"}});
    ASSERT_TRUE(moved["action"].is_string()) << moved;
    *now_ += 10;
    run_batch();
    EXPECT_EQ(action_row(), "no row");
    EXPECT_TRUE(server("Projetos").empty());
    EXPECT_EQ(server("Trash").size(), 1u);
    EXPECT_EQ(server("INBOX").size(), 1u);

    // A thread no search listed is still "message_moved".
    EXPECT_EQ(call("mail_move", {{"accountId", account_.id},
                                 {"threadId", "999"},
                                 {"source", "found"},
                                 {"target", "trash"},
                                 {"anchor", "1"},
                                 {"subject", "x"}}),
              nlohmann::json({{"error", "message_moved"}}));
}

TEST_F(QueueDovecot, StarAndUnstarAlsoOnAConversationWithoutInboxMail) {
    start();
    two_threads();
    // The user's own sent mail: stored from the sent folder, nothing of the thread in the inbox.
    append("Sent", raw("s1@example.org", "Enviada", "alice@example.org"));
    std::uint32_t sent_validity = 0;
    {
        auto s = open();
        sent_validity =
            corvella::testing::run(io_, imap::select("select", s, "Sent")).value().uid_validity.value();
    }
    const std::string identity = std::to_string(sent_validity) + ":Sent";
    core_->storage.begin_mail_scope(account_.id, "CONTEXT", identity, "0").value();
    // As the completion stores it: with the Message-ID the worker finds it by again.
    auto sent = mail("s1", "sent-thread", 1, "2025-01-15T08:00:00Z", "Enviada");
    sent.rfc_message_id = "s1@example.org";
    core_->storage.apply_context_batch(account_.id, identity, {sent}).value();

    call("mail_star", {{"accountId", account_.id}, {"threadId", thread_of("Alfa")}, {"on", true}});
    call("mail_star", {{"accountId", account_.id}, {"threadId", "sent-thread"}, {"on", true}});
    *now_ += 2;
    run_batch();
    EXPECT_EQ(server("INBOX", "FLAGGED").size(), 1u);
    EXPECT_EQ(server("Sent", "FLAGGED"), std::set<std::uint32_t>{1});
    EXPECT_EQ(action_row(), "no row");

    call("mail_star", {{"accountId", account_.id}, {"threadId", thread_of("Alfa")}, {"on", false}});
    call("mail_star", {{"accountId", account_.id}, {"threadId", "sent-thread"}, {"on", false}});
    *now_ += 2;
    run_batch();
    EXPECT_TRUE(server("INBOX", "FLAGGED").empty());
    EXPECT_TRUE(server("Sent", "FLAGGED").empty());
}

TEST_F(QueueDovecot, AnotherUidValidityFailsAtOnceAndShowsTheThreadAgain) {
    start();
    two_threads();
    move("Alfa", "archive");
    core_->storage.transaction([](storage::Connection& db) -> storage::StorageResult<void> {
        (void)db.execute("UPDATE mail_actions SET validity = validity + 1");
        return {};
    });
    *now_ += 10;
    run_batch();
    EXPECT_EQ(action_row(), "failed 1 message_moved " + std::to_string(kEpoch + 10));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM mail_archive"), "0");
    EXPECT_EQ(server("INBOX").size(), 2u);
}

// The inbox made again on the server between two runs, the next message taking the UID the open
// conversation's message had: the move queued from the rows stored before must not reach the
// newcomer, whether the server numbers the folder anew or keeps its old UIDVALIDITY.
// The inbox rebuilt on the server between two runs from an old UID list: its UIDVALIDITY is the
// one the rows were stored under, and the newsletter that arrived first took the UID the open
// conversation's message had. The move queued from those rows must not reach the newsletter.
TEST_F(QueueDovecot, AMoveFromRowsOfAnInboxRenumberedUnderItsUidValidityLeavesTheNewcomer) {
    start();
    append("INBOX", raw("reuniao@example.org", "Reunião"));
    sync_inbox();
    ASSERT_TRUE(move("Reunião", "archive")["action"].is_string());
    make_inbox_again(inbox_validity());
    append("INBOX", raw("novidades@example.org", "Novidades da semana"));
    append("INBOX", raw("reuniao@example.org", "Reunião"));
    ASSERT_EQ(server("INBOX"), (std::set<std::uint32_t>{1, 2}));
    *now_ += 10;
    run_batch();
    EXPECT_TRUE(holds("INBOX", "novidades@example.org"));
    EXPECT_FALSE(holds("Archive", "novidades@example.org"));
    EXPECT_TRUE(holds("INBOX", "reuniao@example.org"));
    EXPECT_EQ(action_row(), "failed 1 message_moved " + std::to_string(*now_));
}

// A UID given twice: the server holds another message under the UID stored for the conversation
// shown (a Courier folder delivered into while open read-only, or an inbox numbered anew under its
// UIDVALIDITY). Neither a star nor a read mark reaches the stranger; the stored row is taken as gone
// and the next pass brings what the server holds under that UID, and the conversation's own mail
// from where it is now.
TEST_F(QueueDovecot, AStarOnAUidGivenTwiceReachesNoStrangerAndTheNextPassBringsBoth) {
    const std::string thread = uid_given_twice();
    call("mail_star", {{"accountId", account_.id}, {"threadId", thread}, {"on", true}});
    *now_ += 2;
    run_batch();
    EXPECT_TRUE(action_row().starts_with("failed 1 message_moved")) << action_row();
    EXPECT_TRUE(server("INBOX", "FLAGGED").empty());
    sync_inbox();
    EXPECT_EQ(scalar("SELECT subject FROM messages WHERE remote_uid = 1"), "Novidades da semana");
    EXPECT_EQ(scalar("SELECT subject FROM messages WHERE remote_uid = 2"), "Reunião");
}

TEST_F(QueueDovecot, AReadMarkOnAUidGivenTwiceReachesNoStrangerAndTheNextPassBringsBoth) {
    const std::string thread = uid_given_twice();
    ASSERT_EQ(error_of(call("mail_mark_read", {{"accountId", account_.id}, {"threadId", thread}})), "");
    wait_until([&] { return scalar("SELECT COUNT(*) FROM messages WHERE remote_uid = 1") == "0"; });
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM messages WHERE remote_uid = 1"), "0");
    EXPECT_TRUE(server("INBOX", "SEEN").empty());
    sync_inbox();
    EXPECT_EQ(scalar("SELECT subject FROM messages WHERE remote_uid = 1"), "Novidades da semana");
    EXPECT_EQ(scalar("SELECT subject FROM messages WHERE remote_uid = 2"), "Reunião");
}

// A UID given twice with nothing done in between: the pass that finds the conversation's mail under
// its new UID re-files the row there and then asks again below it, so the newcomer that took the old
// UID is stored too.
TEST_F(QueueDovecot, AUidGivenTwiceWithNothingDoneInBetweenLeavesBothMailsStored) {
    uid_given_twice();
    sync_inbox();
    EXPECT_EQ(scalar("SELECT group_concat(remote_uid || ' ' || subject, ', ') FROM"
                     " (SELECT * FROM messages WHERE scope = 'INBOX' ORDER BY remote_uid)"),
              "1 Novidades da semana, 2 Reunião");
    EXPECT_EQ(
        scalar("SELECT cursor || ' ' || COALESCE(recheck_from, '-') FROM sync_state WHERE scope = 'INBOX'"),
        "2 -");
}

// The UIDs a move changes are checked by their Message-IDs: a thread of several messages finds all
// of them in one search, and a message without a Message-ID, which nothing can vouch for, moves as
// its stored UID says.
TEST_F(QueueDovecot, AThreadOfSeveralMessagesAndAMessageWithoutAnIdStillMove) {
    start();
    append("INBOX", raw("a1@example.org", "Alfa"));
    append("INBOX",
           raw("a2@example.org", "Re: Alfa", "carla@example.org", "References: <a1@example.org>\r\n"));
    append("INBOX", "From: bob@example.org\r\nTo: alice@example.org\r\nSubject: Sem identificação\r\n"
                    "Date: Wed, 15 Jan 2025 09:00:00 +0000\r\n\r\ncorpo\r\n");
    sync_inbox();
    ASSERT_EQ(thread_of("Alfa"), thread_of("Re: Alfa"));
    ASSERT_TRUE(move("Re: Alfa", "archive")["action"].is_string());
    ASSERT_TRUE(move("Sem identificação", "trash")["action"].is_string());
    *now_ += 10;
    run_batch();
    EXPECT_TRUE(server("INBOX").empty());
    EXPECT_EQ(server("Archive").size(), 2u);
    EXPECT_EQ(server("Trash").size(), 1u);
    EXPECT_EQ(action_row(), "no row");
}

TEST_F(QueueDovecot, AConnectionFailureIsRetriedFourTimesThenFails) {
    start();
    two_threads();
    move("Alfa", "archive");
    // The server goes away: nothing listens on the account's port any more.
    core_->storage.save_mail_server(account_.id, {"127.0.0.1", 1, "127.0.0.1", 465, "tls", "alice"}).value();
    *now_ += 10;
    for (std::int64_t wait : {30, 60, 120, 240}) {
        run_batch();
        const std::string row = action_row();
        EXPECT_TRUE(row.starts_with("queued ")) << row;
        EXPECT_TRUE(row.ends_with(" " + std::to_string(*now_ + wait))) << row;
        *now_ += wait - 1;
        run_batch(); // not due yet
        EXPECT_EQ(action_row(), row);
        *now_ += 1;
    }
    run_batch();
    EXPECT_TRUE(action_row().starts_with("failed 5 ")) << action_row();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM mail_archive"), "0");
}

TEST_F(QueueDovecot, AClaimLeftSendingReturnsAfterThreeHundredSeconds) {
    start();
    two_threads();
    move("Alfa", "archive");
    *now_ += 10;
    ASSERT_EQ(core_->storage.claim_actions(account_.id, *now_).value().size(), 1u); // a batch that died
    *now_ += 300;
    run_batch();
    EXPECT_TRUE(action_row().starts_with("sending")) << action_row();
    *now_ += 1;
    run_batch();
    EXPECT_EQ(action_row(), "no row");
    EXPECT_EQ(server("Archive").size(), 1u);
}

// A batch killed right after its claim leaves the move 'sending', with nothing else queued: the
// worker armed at the start (after the first sync) takes the claim back once it is stale and the
// move reaches the server; until then no other move of the thread is placed, whatever road asks.
TEST_F(QueueDovecot, AMoveClaimedByAKilledBatchReachesTheServerOnceTheClaimIsStale) {
    start();
    two_threads();
    quick_wake();
    const std::string action = move("Alfa", "archive")["action"];
    *now_ += 10;
    ASSERT_EQ(core_->storage.claim_actions(account_.id, *now_).value().size(), 1u); // then kill -9

    // The window shows it archived; bringing it back, from any place, waits for the move.
    const std::string thread = thread_of("Alfa");
    for (const char* source : {"archive", "inbox", "found"}) {
        SCOPED_TRACE(source);
        const auto back = call("mail_move", {{"accountId", account_.id},
                                             {"threadId", thread},
                                             {"source", source},
                                             {"target", "inbox"},
                                             {"anchor", message_of("Alfa")},
                                             {"subject", "Alfa"}});
        EXPECT_EQ(error_of(back), "action_busy");
    }
    EXPECT_EQ(error_of(call("mail_undo", {{"actionId", action}})), "too_late");
    EXPECT_TRUE(action_row().starts_with("sending")) << action_row();

    // Started again later, the program's first sync arms the worker; nothing else is queued.
    *now_ += 301;
    queue::schedule(core_, account_.id);
    wait_until([&] { return action_row() == "no row"; });
    EXPECT_EQ(action_row(), "no row");
    EXPECT_EQ(server("Archive").size(), 1u);
    EXPECT_EQ(server("INBOX").size(), 1u);
}

TEST_F(QueueDovecot, AnUnknownAccountFailsItsActionsWithoutAnEvent) {
    start();
    two_threads();
    move("Alfa", "archive");
    core_->storage.transaction([](storage::Connection& db) -> storage::StorageResult<void> {
        (void)db.execute("UPDATE accounts SET service = 'calendar'");
        return {};
    });
    host_->take();
    *now_ += 10;
    run_batch();
    EXPECT_EQ(action_row(), "failed 1 account_missing " + std::to_string(kEpoch + 10));
    EXPECT_TRUE(host_->take().empty());
}

TEST_F(QueueDovecot, ScheduleRunsTheBatchOnceTheActionIsDue) {
    start();
    two_threads();
    quick_wake();
    move("Alfa", "archive"); // schedules a run 10 s ahead of the pinned clock: far off in real time
    *now_ += 10;
    queue::schedule(core_, account_.id); // now due: runs after the wake-up alone
    wait_until([&] { return action_row() == "no row"; });
    EXPECT_EQ(action_row(), "no row");
    EXPECT_EQ(server("Archive").size(), 1u);
}

TEST_F(QueueDovecot, RulesReachTheServerAfterASync) {
    start();
    {
        auto s = open();
        ASSERT_TRUE(corvella::testing::run(io_, imap::create("create", s, "Contas")));
    }
    *now_ = kEpoch - 3600; // the rules exist before the mail was sent
    for (const auto& [name, subject, action] :
         std::vector<std::tuple<std::string, std::string, std::string>>{{"A", "arquivar", "archive"},
                                                                        {"L", "lixo", "trash"},
                                                                        {"P", "conta", "folder"},
                                                                        {"E", "estrela", "star"},
                                                                        {"R", "lida", "read"}}) {
        nlohmann::json rule = {{"name", name}, {"subjectContains", subject}, {"action", action}};
        if (action == "folder") {
            rule["target"] = "Contas";
            rule["accountId"] = account_.id;
        }
        ASSERT_FALSE(call("mail_rule_save", {{"rule", rule}}).contains("error"));
    }
    *now_ = kEpoch;
    for (const std::string subject : {"arquivar", "lixo", "conta", "estrela", "lida"})
        append("INBOX", raw(subject + "@example.org", subject));
    sync_inbox();
    EXPECT_EQ(rules::apply(core_, account_.id, std::nullopt), 5u);
    run_batch();
    EXPECT_EQ(server("Archive").size(), 1u);
    EXPECT_EQ(server("Trash").size(), 1u);
    EXPECT_EQ(server("Contas").size(), 1u);
    EXPECT_EQ(server("INBOX").size(), 2u);
    EXPECT_EQ(server("INBOX", "FLAGGED").size(), 1u);
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (server("INBOX", "SEEN").empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(server("INBOX", "SEEN").size(), 1u);
}

// An action on the conversation shown, checked against what its UID holds on the server: by the
// Message-ID, or, for mail without one, by the witness stored with the row. Where the inbox was
// numbered anew under the same UIDVALIDITY and the newcomer took the UID (the witness disagrees),
// nothing reaches the newcomer and the action is shown failed; a row stored before witnesses were
// kept, with nothing to check it by, fails for good too; where the UID still holds the mail, the
// action lands.
enum class Witness { agrees, disagrees, none };
struct GuardCase {
    const char* name;
    const char* kind; // "star", "read", "archive" or "trash"
    bool message_id;
    Witness witness;
};
void PrintTo(const GuardCase& c, std::ostream* out) {
    *out << c.name;
}

class QueueDovecotGuard : public QueueDovecot, public ::testing::WithParamInterface<GuardCase> {
protected:
    static std::string mail_of(const std::string& local, const std::string& subject, bool message_id) {
        if (message_id)
            return raw(local + "@example.org", subject, local + "@example.org");
        return "From: " + local + "@example.org\r\nTo: alice@example.org\r\nSubject: " + subject +
               "\r\nDate: Wed, 15 Jan 2025 09:00:00 +0000\r\n\r\ncorpo de " + subject + "\r\n";
    }
    // What the server's inbox shows of the action on UID `uid`.
    bool landed_on(std::uint32_t uid, const std::string& kind) {
        if (kind == "star")
            return server("INBOX", "FLAGGED").contains(uid);
        if (kind == "read")
            return server("INBOX", "SEEN").contains(uid);
        return !server("INBOX").contains(uid);
    }
};

TEST_P(QueueDovecotGuard, TheActionReachesOnlyTheMailShown) {
    const GuardCase& c = GetParam();
    start();
    const std::string meeting = mail_of("reuniao", "Reunião", c.message_id);
    append("INBOX", meeting);
    sync_inbox();
    if (c.witness == Witness::none) {
        // Stored before witnesses were kept.
        ASSERT_TRUE(core_->storage.transaction([](storage::Connection& db) -> storage::StorageResult<void> {
            if (auto cleared = db.execute("UPDATE messages SET witness = NULL"); !cleared)
                return std::unexpected(cleared.error());
            return {};
        }));
    }
    if (c.witness == Witness::disagrees) {
        make_inbox_again(inbox_validity());
        append("INBOX", mail_of("novidades", "Novidades da semana", c.message_id));
        append("INBOX", meeting);
        ASSERT_EQ(server("INBOX"), (std::set<std::uint32_t>{1, 2}));
    }
    const std::string thread = thread_of("Reunião");
    const std::string kind = c.kind;
    if (kind == "star") {
        call("mail_star", {{"accountId", account_.id}, {"threadId", thread}, {"on", true}});
        *now_ += 2;
        run_batch();
    } else if (kind == "read") {
        ASSERT_EQ(error_of(call("mail_mark_read", {{"accountId", account_.id}, {"threadId", thread}})), "");
        wait_until([&] { return scalar("SELECT COUNT(*) FROM mail_seen_pending") == "0"; });
    } else {
        ASSERT_TRUE(move("Reunião", kind)["action"].is_string());
        *now_ += 10;
        run_batch();
    }
    const std::string failed =
        scalar("SELECT group_concat(kind || ' ' || state || ' ' || COALESCE(error, '-'))"
               " FROM mail_actions");
    const std::string shown = std::string(kind == "star"   ? "star"
                                          : kind == "read" ? "read"
                                                           : "move") +
                              " failed ";
    switch (c.witness) {
    case Witness::agrees:
        EXPECT_TRUE(landed_on(1, kind));
        EXPECT_EQ(failed, "NULL");
        break;
    case Witness::disagrees:
        EXPECT_FALSE(landed_on(1, kind)) << "the newcomer was reached";
        EXPECT_FALSE(landed_on(2, kind));
        EXPECT_EQ(failed, shown + "message_moved");
        // And the next pass brings both mails where the server holds them.
        sync_inbox();
        EXPECT_EQ(scalar("SELECT group_concat(remote_uid || ' ' || subject, ', ') FROM"
                         " (SELECT * FROM messages WHERE scope = 'INBOX' ORDER BY remote_uid)"),
                  "1 Novidades da semana, 2 Reunião");
        break;
    case Witness::none:
        EXPECT_FALSE(landed_on(1, kind));
        EXPECT_EQ(failed, shown + "message_unverified");
        break;
    }
}

std::vector<GuardCase> guard_cases() {
    std::vector<GuardCase> cases;
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const char* kind : {"star", "read", "archive", "trash"})
            for (const char* shape : {"WithIdAgrees", "WithIdDisagrees", "WithoutIdAgrees",
                                      "WithoutIdDisagrees", "WithoutIdOrWitness"})
                out.push_back(std::string(kind) + shape);
        return out;
    }();
    std::size_t i = 0;
    for (const char* kind : {"star", "read", "archive", "trash"})
        for (const auto& [id, witness] :
             {std::pair{true, Witness::agrees}, std::pair{true, Witness::disagrees},
              std::pair{false, Witness::agrees}, std::pair{false, Witness::disagrees},
              std::pair{false, Witness::none}})
            cases.push_back({names[i++].c_str(), kind, id, witness});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, QueueDovecotGuard, ::testing::ValuesIn(guard_cases()),
                         [](const ::testing::TestParamInfo<GuardCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace corvella::organize
