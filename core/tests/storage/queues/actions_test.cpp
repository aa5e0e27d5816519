// The remote-action queue on a real database file: merging, withdrawal, claims, retries and the
// archive marks and flags that go with the actions.

#include "support.h"

#include <gtest/gtest.h>

// A namespace of its own: the suite's files compile together and name their helpers alike.
namespace corvella::storage::testing::actions_cases {
namespace {

using actions::ActionOutcome;
using actions::MailAction;
using actions::MoveRequest;
using actions::ThreadPlace;

// Due and claim times below are offsets from this instant, and the SQL helpers subtract it again,
// so an expected text can say due=10 instead of a ten-digit number.
constexpr std::int64_t kT = 1'736'935'200; // 2025-01-15T10:00:00Z

// GoogleTest builds this fixture anew for each test. Account acc holds t1, with two inbox
// messages, one archived and one local, and t2, with archived mail alone; account other starts
// without threads and without an inbox identity.
class ActionQueue : public ::testing::Test {
protected:
    ActionQueue() {
        db.add_account("acc");
        db.add_account("other");
        db.set_inbox_identity("acc", "7");
        db.add_thread("acc", "t1");
        // UID 15 goes in before 12, so a list that reads [12,15] was sorted. The archived m-arch
        // is newer than m15, yet a star must prefer the inbox message.
        db.add_message("acc", "t1", {.id = "m15", .uid = 15, .sent_at = "2025-01-15T09:00:00Z"});
        db.add_message("acc", "t1", {.id = "m12", .uid = 12, .sent_at = "2025-01-15T08:00:00Z"});
        db.add_message("acc", "t1",
                       {.id = "m-arch", .scope = "Archive", .uid = 3, .sent_at = "2025-01-15T09:30:00Z"});
        db.add_message("acc", "t1", {.id = "m-local", .scope = std::nullopt, .flagged = true});
        db.add_thread("acc", "t2");
        db.add_message("acc", "t2",
                       {.id = "n1", .scope = "Archive", .uid = 4, .sent_at = "2025-01-10T00:00:00Z"});
        db.add_message("acc", "t2",
                       {.id = "n2", .scope = "Archive", .uid = 5, .sent_at = "2025-01-11T00:00:00Z"});
    }

    static MoveRequest move(const std::string& id, const std::string& source, const std::string& target,
                            std::int64_t due = kT + 10, const std::string& thread = "t1") {
        MoveRequest request;
        request.id = id;
        request.account_id = "acc";
        request.thread_id = thread;
        request.source = source;
        request.target = target;
        request.subject = "Reunião";
        request.anchor = "m15";
        request.due_at = due;
        // For the inbox the storage finds the UIDs in its own rows; for another folder the caller
        // must say where the mail lies. The values match no row of t2 (its UIDs are 4 and 5), so
        // [3] and 99 in an action of t2 can only come from the request.
        if (source != "inbox")
            request.place = ThreadPlace{"Archive", {3}, 99};
        return request;
    }
    // Gives the id of the action that now stands for the thread's move, which after a merge is the
    // earlier one's, or none when no move is left to send.
    std::optional<std::string> queue(const MoveRequest& request) {
        auto queued = db.storage().queue_move(request);
        EXPECT_TRUE(queued) << queued.error().message();
        return queued.value_or(std::nullopt);
    }
    std::string mark(const std::string& thread = "t1") {
        return db.scalar("SELECT anchor || '>' || destination FROM mail_archive WHERE account_id = 'acc'"
                         " AND thread_id = '" +
                         thread + "'");
    }
    // Puts an action into one text, for example "move inbox>archive queued due=10 attempts=0
    // error=-". In SQLite || with a NULL operand gives NULL, so without IFNULL an action that has
    // no error would lose the whole text.
    std::string row(const std::string& id) {
        return db.scalar(
            "SELECT kind || ' ' || source || '>' || target || ' ' || state || ' due=' || (due_at - " +
            std::to_string(kT) +
            ") || ' attempts=' || attempts || ' error=' || IFNULL(error, '-')"
            " FROM mail_actions WHERE id = '" +
            id + "'");
    }
    // The inner SELECT sorts first because group_concat has no order of its own to rely on. In
    // byte order '-' precedes the digits, so m-local comes before m15. Messages of all accounts
    // are included.
    std::string flags() {
        return db.scalar(
            "SELECT group_concat(id) FROM (SELECT id FROM messages WHERE flagged = 1 ORDER BY id)");
    }

    QueueDb db;
};

TEST_F(ActionQueue, AMoveOutOfTheInboxMarksTheThreadAtOnce) {
    EXPECT_EQ(queue(move("a1", "inbox", "archive")), "a1");
    EXPECT_EQ(mark(), "m15>archive");
    // Checks the place the storage worked out: folder INBOX, validity from identity 7, and the
    // UIDs of m12 and m15 without the archived UID 3. Each _ in the LIKE pattern stands for one
    // character, so the closing 1 says that created_at has the form of a UTC time, whatever its
    // value.
    EXPECT_EQ(db.scalar("SELECT folder || ' ' || validity || ' ' || uids_json || ' ' || subject || ' ' ||"
                        " (created_at LIKE '____-__-__T__:__:__Z') FROM mail_actions"),
              "INBOX 7 [12,15] Reunião 1");
    EXPECT_EQ(row("a1"), "move inbox>archive queued due=10 attempts=0 error=-");

    // Each target writes its own destination word.
    const std::pair<const char*, const char*> words[] = {
        {"trash", "trash"}, {"spam", "spam"}, {"folder:Projetos", "folder"}};
    for (const auto& [target, word] : words) {
        // Without the wipe the next round would meet the waiting move of the round before and
        // would no longer test a first move.
        db.exec("DELETE FROM mail_actions; DELETE FROM mail_archive");
        ASSERT_TRUE(queue(move("w", "inbox", target)));
        EXPECT_EQ(mark(), std::string("m15>") + word) << target;
    }
}

// The two requests add up to inbox>inbox. Nothing would change on the server, so the waiting row
// is deleted rather than a second one added, and the mark that it had set goes too.
TEST_F(ActionQueue, AMovedBackThreadLeavesNoQueuedMoveAndNoMark) {
    ASSERT_TRUE(queue(move("a1", "inbox", "archive")));
    EXPECT_EQ(queue(move("a2", "archive", "inbox")), std::nullopt);
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM mail_actions"), 0);
    EXPECT_EQ(mark(), "<none>");
}

// Two waiting moves of one thread become one: the first keeps its id and source, the second gives
// target and due time. inbox>archive at 10 and archive>trash at 25 thus leave inbox>trash at 25.
TEST_F(ActionQueue, AMergedMoveChangesTheDestination) {
    ASSERT_TRUE(queue(move("a1", "inbox", "archive", kT + 10)));
    auto later = move("a2", "archive", "trash", kT + 25);
    later.anchor = "other-anchor";
    EXPECT_EQ(queue(later), "a1");
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM mail_actions"), 1);
    EXPECT_EQ(row("a1"), "move inbox>trash queued due=25 attempts=0 error=-");
    EXPECT_EQ(mark(), "m15>trash"); // the anchor stays

    // A merged move from another folder leaves marks alone.
    ASSERT_TRUE(db.storage().set_archived("acc", "t2", "n2"));
    ASSERT_TRUE(queue(move("b1", "archive", "trash", kT, "t2")));
    EXPECT_EQ(queue(move("b2", "trash", "folder:X", kT, "t2")), "b1");
    EXPECT_EQ(mark("t2"), "n2>archive");
    // Folder, UIDs and validity come through a merge unchanged: the mail lies in Archive until the
    // action is sent, whatever target was picked last.
    EXPECT_EQ(
        db.scalar("SELECT uids_json || ' ' || folder || ' ' || validity FROM mail_actions WHERE id = 'b1'"),
        "[3] Archive 99");
}

TEST_F(ActionQueue, RefusedMovesChangeNothing) {
    struct Case {
        MoveRequest request;
        const char* error;
    };
    auto with = [](MoveRequest request, auto change) {
        change(request);
        return request;
    };
    // A bad source, id or thread is an error of the request; target, anchor and place have errors
    // of their own. Names must match exactly (Inbox is refused), folder: needs a name after the
    // colon on either side, and spam is a target but not a source. The anchor is needed to leave
    // the inbox, the place to leave another folder.
    const Case cases[] = {
        {move("x", "spam", "inbox"), "pedido inválido"},
        {move("x", "folder:", "inbox"), "pedido inválido"},
        {move("x", "Inbox", "archive"), "pedido inválido"},
        {move("", "inbox", "archive"), "pedido inválido"},
        {with(move("x", "inbox", "archive"), [](auto& r) { r.thread_id.clear(); }), "pedido inválido"},
        {move("x", "inbox", "folder:"), "destino inválido"},
        {move("x", "inbox", "junk"), "destino inválido"},
        {with(move("x", "inbox", "archive"), [](auto& r) { r.anchor.reset(); }), "arquivo inválido"},
        {with(move("x", "inbox", "archive"), [](auto& r) { r.anchor = ""; }), "arquivo inválido"},
        {with(move("x", "archive", "trash"), [](auto& r) { r.place.reset(); }), "lugar desconhecido"},
    };
    for (const auto& c : cases) {
        auto queued = db.storage().queue_move(c.request);
        ASSERT_FALSE(queued) << c.error;
        EXPECT_EQ(queued.error(), StorageError::invalid_state(c.error));
    }
    // A move to where the thread already is writes nothing.
    EXPECT_EQ(queue(move("x", "archive", "archive")), std::nullopt);
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM mail_actions"), 0);
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM mail_archive"), 0);
}

TEST_F(ActionQueue, TheInboxPlaceNeedsAReadableFolderIdentity) {
    struct Case {
        std::optional<std::string> identity;
        const char* error; // nullptr: queued
    };
    // The action needs the stored text as an unsigned 32-bit number. NULL gets an error of its
    // own; the other refused values have no digits, carry trailing text, are negative or are too
    // large: 4294967296 is 2^32, one past the greatest 32-bit value. The last case is that
    // greatest value, and its plus sign is accepted.
    const Case cases[] = {
        {std::nullopt, "caixa sem sincronização"},
        {"", "identidade inválida"},
        {"+", "identidade inválida"},
        {"7a", "identidade inválida"},
        {"-7", "identidade inválida"},
        {"4294967296", "identidade inválida"},
        {"+4294967295", nullptr},
    };
    for (const auto& c : cases) {
        db.set_inbox_identity("acc", c.identity);
        auto queued = db.storage().queue_move(move("x", "inbox", "archive"));
        if (!c.error) {
            ASSERT_TRUE(queued) << queued.error().message();
            // Stored as a number, without the sign. The accepted case has to stay last: its action
            // and mark remain, and a refused case after it would find that mark.
            EXPECT_EQ(db.scalar("SELECT validity FROM mail_actions"), "4294967295");
            continue;
        }
        ASSERT_FALSE(queued);
        EXPECT_EQ(queued.error(), StorageError::invalid_state(c.error)) << c.identity.value_or("NULL");
        EXPECT_EQ(mark(), "<none>"); // the mark goes with the failed transaction
        EXPECT_FALSE(db.storage().queue_star("s", "acc", "t1", true, kT));
    }
    // An account without any INBOX row.
    db.add_thread("other", "o1");
    auto other = move("z", "inbox", "archive", kT, "o1");
    other.account_id = "other";
    EXPECT_EQ(db.storage().queue_move(other).error(), StorageError::invalid_state("caixa sem sincronização"));
}

// The inbox place is read through the conversation, whatever the rest of the inbox holds: the UIDs
// of other threads around and between the thread's own, and the same thread name in another
// account, stay out of it, and the thread's own come in UID order whatever their dates.
TEST_F(ActionQueue, TheInboxPlaceHoldsTheThreadsOwnInboxUidsInOrder) {
    db.add_thread("acc", "t3");
    // Thread t1 exists in the other account too. If the account were left out of the lookup, its
    // UID 13 would slip in and t1 would read [12,13,15,30].
    db.set_inbox_identity("other", "8");
    db.add_thread("other", "t1");
    for (std::uint32_t uid : {11u, 13u, 14u, 16u, 40u})
        db.add_message("acc", "t3",
                       {.id = "x" + std::to_string(uid), .uid = uid, .sent_at = "2025-01-15T07:00:00Z"});
    // The highest UID has the oldest date: sorted by date the list would be [30,12,15].
    db.add_message("acc", "t1", {.id = "m30", .uid = 30, .sent_at = "2025-01-14T00:00:00Z"});
    db.add_message("other", "t1", {.id = "o13", .uid = 13, .sent_at = "2025-01-15T07:00:00Z"});
    const struct {
        const char* thread;
        const char* uids;
    } cases[] = {{"t1", "[12,15,30]"}, {"t3", "[11,13,14,16,40]"}, {"t2", "[]"}};
    for (const auto& c : cases) {
        db.exec("DELETE FROM mail_actions; DELETE FROM mail_archive");
        ASSERT_TRUE(queue(move("p", "inbox", "archive", kT, c.thread))) << c.thread;
        EXPECT_EQ(db.scalar("SELECT folder || ' ' || validity || ' ' || uids_json FROM mail_actions"),
                  std::string("INBOX 7 ") + c.uids)
            << c.thread;
    }
}

TEST_F(ActionQueue, AThreadWithoutInboxUidsQueuesAnEmptyList) {
    ASSERT_TRUE(queue(move("a1", "inbox", "archive", kT, "t2")));
    EXPECT_EQ(db.scalar("SELECT uids_json FROM mail_actions"), "[]");
}

TEST_F(ActionQueue, AMoveBeingSentMakesTheThreadBusy) {
    ASSERT_TRUE(queue(move("a1", "inbox", "archive", kT)));
    ASSERT_EQ(db.storage().claim_actions("acc", kT)->size(), 1u);
    // Even archive>archive, which writes nothing on an idle thread, is refused here, so the check
    // for a move being sent comes before that shortcut. The same holds for the way back to the
    // inbox, which would withdraw a move that is still waiting.
    for (const auto& request : {move("a2", "archive", "trash"), move("a3", "archive", "archive"),
                                move("a4", "archive", "inbox"), move("a5", "inbox", "spam")}) {
        auto queued = db.storage().queue_move(request);
        ASSERT_FALSE(queued) << request.id;
        EXPECT_EQ(queued.error(), StorageError::invalid_state("action_busy"));
    }
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM mail_actions"), 1);
    EXPECT_EQ(mark(), "m15>archive");

    // A star being sent does not block a move.
    ASSERT_TRUE(db.storage().queue_star("s1", "acc", "t2", true, kT));
    ASSERT_EQ(db.storage().claim_actions("acc", kT)->size(), 1u);
    EXPECT_EQ(queue(move("b1", "archive", "trash", kT, "t2")), "b1");
}

// A star sets the local flag at once and queues one action for the server. A waiting star of the
// same thread is replaced by the newer one, id included, whereas a merged move keeps the first id.
TEST_F(ActionQueue, StarsFlagOneMessageAndReplaceAWaitingStar) {
    ASSERT_TRUE(db.storage().queue_star("s1", "acc", "t1", true, kT + 2));
    EXPECT_EQ(flags(), "m-local,m15"); // the newest inbox message, not the newer archived one
    ASSERT_TRUE(db.storage().queue_star("s2", "acc", "t1", true, kT + 5));
    // The closing [] holds target and subject, both empty for a star. They must be empty texts and
    // not NULL, as NULL would swallow the whole line.
    EXPECT_EQ(
        db.scalar("SELECT group_concat(id || ' ' || kind || ' ' || (due_at - " + std::to_string(kT) +
                  ") || ' ' || source || ' ' || folder || ' ' || uids_json || ' [' || target || subject ||"
                  " ']') FROM mail_actions"),
        "s2 star 5 inbox INBOX [15] []"); // only the flagged message

    // Without inbox mail the newest message of any other folder carries it.
    ASSERT_TRUE(db.storage().queue_star("s3", "acc", "t2", true, kT));
    EXPECT_EQ(flags(), "m-local,m15,n2");

    // Unstarring clears every message of the thread, local ones included, and replaces s2.
    ASSERT_TRUE(db.storage().queue_star("u1", "acc", "t1", false, kT));
    EXPECT_EQ(flags(), "n2");
    EXPECT_EQ(db.scalar("SELECT group_concat(id) FROM (SELECT id FROM mail_actions ORDER BY id)"), "s3,u1");

    db.add_thread("acc", "empty");
    // A thread whose only message is local gives the server nothing to flag, so starring is
    // refused as an empty conversation. Unstarring needs no such message and succeeds.
    db.add_message("acc", "empty", {.id = "lonely", .scope = std::nullopt});
    EXPECT_EQ(db.storage().queue_star("s4", "acc", "empty", true, kT).error(),
              StorageError::invalid_state("conversa vazia"));
    EXPECT_TRUE(db.storage().queue_star("s5", "acc", "empty", false, kT));
}

TEST_F(ActionQueue, AStarBeingSentIsNotReplaced) {
    ASSERT_TRUE(db.storage().queue_star("s1", "acc", "t1", true, kT));
    ASSERT_EQ(db.storage().claim_actions("acc", kT)->size(), 1u);
    ASSERT_TRUE(db.storage().queue_star("u1", "acc", "t1", false, kT));
    EXPECT_EQ(
        db.scalar("SELECT group_concat(id || ':' || state) FROM (SELECT * FROM mail_actions ORDER BY id)"),
        "s1:sending,u1:queued");
}

// apply_flagged takes the UIDs that the server reports as flagged, treats inbox mail outside the
// list as unflagged and returns how many messages changed. A thread with a star action keeps its
// local flags, or a sync before delivery would undo the star.
TEST_F(ActionQueue, ServerFlagsLeaveThreadsWithAStarOnItsWayAlone) {
    db.add_thread("acc", "t3");
    db.add_message("acc", "t3", {.id = "k1", .uid = 30, .flagged = true});
    db.add_message("acc", "t3", {.id = "k2", .uid = 31});
    db.add_message("acc", "t3", {.id = "k3", .uid = 32});
    ASSERT_TRUE(db.storage().queue_star("s1", "acc", "t1", true, kT)); // flags m15 locally

    // The server does not know the star yet and reports k2 flagged instead of k1.
    EXPECT_EQ(db.storage().apply_flagged("acc", "7", {31, 12, 999}), 2u);
    // k1 loses its flag and k2 gains it, which makes two. UID 12 is in the list but belongs to t1,
    // so it is passed over like the unknown 999, and m15 stays flagged although 15 is absent.
    EXPECT_EQ(flags(), "k2,m-local,m15");
    EXPECT_EQ(db.storage().apply_flagged("acc", "7", {31}), 0u);

    // Also while the star is being sent; once it is done the thread follows the server again.
    ASSERT_EQ(db.storage().claim_actions("acc", kT)->size(), 1u);
    EXPECT_EQ(db.storage().apply_flagged("acc", "7", {}), 1u);
    EXPECT_EQ(flags(), "m-local,m15");
    ASSERT_TRUE(db.storage().finish_action("s1", ActionOutcome::done(), kT));
    EXPECT_EQ(db.storage().apply_flagged("acc", "7", {}), 1u);
    EXPECT_EQ(flags(), "m-local"); // a message without a scope is not the server's to change

    // UIDs mean something only under the folder identity they were read with. A batch for identity
    // 7 is refused whole when the folder now has 8 or none, since its numbers might name other
    // messages.
    for (std::optional<std::string> stored :
         {std::optional<std::string>("8"), std::optional<std::string>()}) {
        db.set_inbox_identity("acc", stored);
        auto applied = db.storage().apply_flagged("acc", "7", {30, 31, 32});
        ASSERT_FALSE(applied);
        EXPECT_EQ(applied.error(),
                  StorageError::invalid_state("lote calculado para outra identidade da pasta"));
    }
    EXPECT_EQ(flags(), "m-local");
    EXPECT_EQ(db.storage().flagged_mail_ids("acc"), (std::set<std::string>{"m-local"}));
    EXPECT_EQ(db.storage().flagged_mail_ids("other"), std::set<std::string>{});
}

TEST_F(ActionQueue, ClaimsTakeDueActionsInOrderAndReturnStaleOnes) {
    ASSERT_TRUE(queue(move("late", "inbox", "archive", kT + 1)));
    ASSERT_TRUE(queue(move("due", "archive", "trash", kT, "t2")));
    ASSERT_TRUE(db.storage().queue_star("early", "acc", "t1", true, kT - 5));

    auto claimed = db.storage().claim_actions("acc", kT);
    ASSERT_TRUE(claimed);
    ASSERT_EQ(claimed->size(), 2u);
    EXPECT_EQ((*claimed)[0].id, "early");
    // The attempts stay 0, as a claim alone is not an attempt; failures are counted when they are
    // reported. Being due exactly at kT is enough to be taken.
    EXPECT_EQ(
        (*claimed)[1],
        (MailAction{
            "due", "acc", "t2", "move", "archive", "trash", "Archive", 99, {3}, "Reunião", 0, std::nullopt}));
    EXPECT_EQ(db.storage().claim_actions("other", kT + 1000)->size(), 0u);
    // The earliest of the waiting due times and the moments at which claims go stale: kT + 1 comes
    // before kT + 301.
    EXPECT_EQ(ok(db.storage().next_action_due("acc")), std::optional<std::int64_t>{kT + 1});

    // Claimed at kT: still owned by its batch 300 s later, returned to the queue a second after.
    ASSERT_EQ(db.storage().claim_actions("acc", kT + 1)->size(), 1u); // "late", claimed at kT + 1
    EXPECT_EQ(db.storage().claim_actions("acc", kT + 300)->size(), 0u);
    // One call both returns the stale actions to the queue and claims them again. "late" was
    // claimed a second later, is 300 s old and stays with its batch.
    auto returned = db.storage().claim_actions("acc", kT + 301);
    ASSERT_TRUE(returned);
    ASSERT_EQ(returned->size(), 2u);
    EXPECT_EQ((*returned)[0].id, "early");
    EXPECT_EQ((*returned)[1].id, "due");
    // claimed_at moves to 301 for the two retaken actions, which starts a new term for them. Their
    // attempts stay 0: a batch that never reported is not counted as a failure.
    EXPECT_EQ(db.scalar("SELECT group_concat(id || ':' || state || ':' || (claimed_at - " +
                        std::to_string(kT) +
                        ") || ':' || attempts) FROM (SELECT * FROM mail_actions ORDER BY id)"),
              "due:sending:301:0,early:sending:301:0,late:sending:1:0");
}

// After a failed try the action waits 30 s, then twice as long each time: 30, 60, 120, 240. The
// fifth failure ends it, even though the outcome still asks for a retry.
TEST_F(ActionQueue, RetriesBackOffAndTheFifthFailureIsFinal) {
    ASSERT_TRUE(queue(move("a1", "inbox", "archive", kT)));
    std::int64_t now = kT;
    for (std::int64_t delay : {30, 60, 120, 240}) {
        ASSERT_EQ(db.storage().claim_actions("acc", now)->size(), 1u);
        // Seven seconds pass between claim and report. If the delay were counted from the claim,
        // the first wait would show as 23 instead of 30.
        now += 7;
        ASSERT_TRUE(
            db.storage().finish_action("a1", ActionOutcome::retry("timeout " + std::to_string(delay)), now));
        EXPECT_EQ(db.scalar("SELECT (due_at - " + std::to_string(now) +
                            ") || ' ' || state || ' ' ||"
                            " IFNULL(claimed_at, '-') || ' ' || error FROM mail_actions"),
                  std::to_string(delay) + " queued - timeout " + std::to_string(delay));
        EXPECT_EQ(mark(), "m15>archive"); // still on its way
        now += delay;
    }
    ASSERT_EQ(db.storage().claim_actions("acc", now)->size(), 1u);
    ASSERT_TRUE(db.storage().finish_action("a1", ActionOutcome::retry("fifth"), now));
    EXPECT_EQ(db.scalar("SELECT state || ' ' || attempts || ' ' || error || ' ' || IFNULL(claimed_at, '-')"
                        " FROM mail_actions"),
              "failed 5 fifth -");
    EXPECT_EQ(mark(), "<none>"); // the thread shows in the inbox again
    EXPECT_EQ(ok(db.storage().next_action_due("acc")), std::optional<std::int64_t>{});

    auto failed = db.storage().failed_actions("acc");
    ASSERT_TRUE(failed);
    ASSERT_EQ(failed->size(), 1u);
    EXPECT_EQ(failed->front().error, "fifth");
    EXPECT_EQ(failed->front().attempts, 5u);
    EXPECT_EQ(db.storage().failed_actions("other")->size(), 0u);
}

// Only a move out of the inbox wrote its mark itself, so only there does a final failure take the
// mark back. The mark of t2 was set on its own, and its move began in the archive.
TEST_F(ActionQueue, AFinalFailureClearsOnlyTheMarkOfAMoveOutOfTheInbox) {
    ASSERT_TRUE(db.storage().set_archived("acc", "t2", "n2"));
    ASSERT_TRUE(queue(move("b1", "archive", "trash", kT, "t2")));
    ASSERT_TRUE(queue(move("a1", "inbox", "archive", kT)));
    ASSERT_EQ(db.storage().claim_actions("acc", kT)->size(), 2u);
    ASSERT_TRUE(db.storage().finish_action("b1", ActionOutcome::failed("account_missing"), kT));
    ASSERT_TRUE(db.storage().finish_action("a1", ActionOutcome::failed("account_missing"), kT));
    EXPECT_EQ(row("b1"), "move archive>trash failed due=0 attempts=1 error=account_missing");
    EXPECT_EQ(mark("t2"), "n2>archive");
    EXPECT_EQ(mark("t1"), "<none>");

    // Dismissing removes only failed actions.
    ASSERT_TRUE(db.storage().queue_star("s1", "acc", "t1", true, kT));
    for (const char* id : {"b1", "s1", "missing"})
        ASSERT_TRUE(db.storage().dismiss_action(id));
    EXPECT_EQ(db.scalar("SELECT group_concat(id) FROM (SELECT id FROM mail_actions ORDER BY id)"), "a1,s1");
}

// When a move out of the inbox succeeds, its mark stays and goes on keeping the thread out of the
// inbox; a finished move back into the inbox has to end the mark, or the thread would stay hidden.
TEST_F(ActionQueue, SuccessDeletesTheActionAndEndsTheMarkOnlyOnTheWayIn) {
    ASSERT_TRUE(queue(move("out", "inbox", "archive", kT)));
    ASSERT_TRUE(db.storage().set_archived("acc", "t2", "n2"));
    ASSERT_TRUE(queue(move("in", "archive", "inbox", kT, "t2")));
    ASSERT_EQ(db.storage().claim_actions("acc", kT)->size(), 2u);
    ASSERT_TRUE(db.storage().finish_action("out", ActionOutcome::done(), kT));
    ASSERT_TRUE(db.storage().finish_action("in", ActionOutcome::done(), kT));
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM mail_actions"), 0);
    EXPECT_EQ(mark("t1"), "m15>archive");
    EXPECT_EQ(mark("t2"), "<none>");
    EXPECT_TRUE(db.storage().finish_action("out", ActionOutcome::retry("late report"), kT));
}

// An undo is possible up to the claim. The result tells whether anything was withdrawn; an
// unknown, claimed or failed action gives false, not an error.
TEST_F(ActionQueue, UndoWorksOnlyWhileQueued) {
    ASSERT_TRUE(queue(move("a1", "inbox", "archive", kT + 50)));
    ASSERT_TRUE(queue(move("b1", "archive", "trash", kT, "t2")));
    ASSERT_EQ(db.storage().claim_actions("acc", kT)->size(), 1u); // b1
    EXPECT_EQ(db.storage().cancel_action("b1"), false);
    EXPECT_EQ(db.storage().cancel_action("missing"), false);
    EXPECT_EQ(db.storage().cancel_action("a1"), true);
    EXPECT_EQ(mark(), "<none>");
    ASSERT_TRUE(db.storage().finish_action("b1", ActionOutcome::failed("x"), kT));
    EXPECT_EQ(db.storage().cancel_action("b1"), false);
    EXPECT_EQ(db.scalar("SELECT group_concat(id || ':' || state) FROM mail_actions"), "b1:failed");
}

// The result says whether a queued move was withdrawn. Only then does the mark go with it, since
// the mail has not yet left the inbox on the server.
TEST_F(ActionQueue, RestoringAHiddenThreadWithdrawsItsQueuedMove) {
    ASSERT_TRUE(queue(move("a1", "inbox", "trash", kT + 50)));
    EXPECT_EQ(db.storage().restore_hidden("acc", "t1"), true);
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM mail_actions"), 0);
    EXPECT_EQ(mark(), "<none>");

    // Without a queued move the mail is no longer in the inbox on the server: the mark stays.
    ASSERT_TRUE(db.storage().set_archived("acc", "t1", "m15"));
    EXPECT_EQ(db.storage().restore_hidden("acc", "t1"), false);
    EXPECT_EQ(mark(), "m15>archive");
    db.exec("DELETE FROM mail_archive");

    // A move being sent is left to finish.
    ASSERT_TRUE(queue(move("a2", "inbox", "archive", kT)));
    ASSERT_EQ(db.storage().claim_actions("acc", kT)->size(), 1u);
    EXPECT_EQ(db.storage().restore_hidden("acc", "t1"), false);
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM mail_actions"), 1);
}

// A failed action is never due again; one being sent is due only once its claim has gone stale, so
// that a batch that never reported (the process ended mid-send) is taken back without other work.
TEST_F(ActionQueue, NextDueIgnoresFailedActionsAndWaitsOnClaimsTillTheyAreStale) {
    EXPECT_EQ(ok(db.storage().next_action_due("acc")), std::optional<std::int64_t>{});
    ASSERT_TRUE(queue(move("a1", "inbox", "archive", kT)));
    ASSERT_TRUE(queue(move("b1", "archive", "trash", kT + 1, "t2")));
    ASSERT_EQ(db.storage().claim_actions("acc", kT)->size(), 1u);
    // Two times compete: b1 waits until kT + 1 and the claim on a1 goes stale at kT + 301. The
    // earlier one wins.
    EXPECT_EQ(ok(db.storage().next_action_due("acc")), std::optional<std::int64_t>{kT + 1});
    ASSERT_EQ(db.storage().claim_actions("acc", kT + 1)->size(), 1u);
    ASSERT_TRUE(db.storage().finish_action("b1", ActionOutcome::failed("x"), kT));
    EXPECT_EQ(ok(db.storage().next_action_due("acc")), std::optional<std::int64_t>{kT + 301});
    ASSERT_TRUE(db.storage().finish_action("a1", ActionOutcome::failed("x"), kT));
    EXPECT_EQ(ok(db.storage().next_action_due("acc")), std::optional<std::int64_t>{});
}

// If a due row cannot be read, the whole claim is undone. The action stays queued instead of being
// left as sending with no batch that holds it.
TEST_F(ActionQueue, AnUnreadableRowFailsTheClaim) {
    ASSERT_TRUE(queue(move("a1", "inbox", "archive", kT)));
    // In turn: a negative UID, a UID of 2^32, an object instead of a list, text instead of a
    // number, a negative validity and a count past 32 bits.
    for (const char* damage : {"uids_json = '[1,-2]'", "uids_json = '[4294967296]'", "uids_json = '{}'",
                               "uids_json = '[\"1\"]'", "validity = -1", "attempts = 4294967296"}) {
        db.exec(std::string("UPDATE mail_actions SET ") + damage);
        auto claimed = db.storage().claim_actions("acc", kT);
        ASSERT_FALSE(claimed) << damage;
        EXPECT_EQ(claimed.error().kind, StorageErrorKind::sqlite);
        EXPECT_EQ(db.scalar("SELECT state FROM mail_actions"), "queued"); // rolled back
        // Puts back the values that the queueing wrote, so the next round has one damaged value
        // only.
        db.exec("UPDATE mail_actions SET uids_json = '[12,15]', validity = 7, attempts = 0");
    }
}

} // namespace
} // namespace corvella::storage::testing::actions_cases
