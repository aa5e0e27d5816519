/*
 * Checks which inbox threads the store offers for moving away because their sender is blocked or
 * their thread is muted. The first two tests cover the block and mute lists by themselves. The
 * next two insert rows straight into the action and archive tables, so every state can be set up
 * without running the queue. The last test drives the real queue instead and reads both selections
 * after each step. Both selections return a thread id, an anchor message id and a subject, and
 * both depend on the same two tables: pending moves in `mail_actions` and marks in `mail_archive`.
 */
#include "support.h"

namespace corvella::storage {
namespace {

using blocked::InboxThreadRecord;
using testing::FeatureStore;
using testing::MessageRow;
using testing::quoted;

// Gives direct access to the two tables that can hide a thread from the selections. Writing rows
// here skips the checks and side effects of `queue_move`, so an action can exist without a mark
// and a mark without an action, which lets a test show the effect of each alone.
class BlockingStore : public FeatureStore {
protected:
    // Inserts an action in any state, including "sending" and "failed", which otherwise need a
    // claim and a finish. The source, folder, uid list and due time are fixed, so tests that use
    // it may vary only the id, thread, kind and state.
    void queue(const std::string& id, const std::string& thread, const std::string& kind,
               const std::string& state) {
        sql("INSERT INTO mail_actions(id, account_id, thread_id, kind, source, folder, validity, uids_json, "
            "due_at,"
            " state, created_at) VALUES (" +
            quoted(id) + ", 'a1', " + quoted(thread) + ", " + quoted(kind) +
            ", 'INBOX', 'Trash', 1, '[1]', 0, " + quoted(state) + ", '2025-01-01T00:00:00Z')");
    }
    // Writes the archive mark a queued move would leave. The anchor is a message id stored as
    // plain text; a mark may name a message that was never added, as "some-older-message" does
    // below.
    void mark(const std::string& thread, const std::string& anchor) {
        sql("INSERT OR REPLACE INTO mail_archive(account_id, thread_id, anchor, archived_at) VALUES ('a1', " +
            quoted(thread) + ", " + quoted(anchor) + ", '2025-01-01T00:00:00Z')");
    }
    // Orders records by thread id so that comparisons do not depend on the order in which the
    // store returns them. It takes a copy, so the caller's result keeps its own order.
    static std::vector<InboxThreadRecord> sorted(std::vector<InboxThreadRecord> records) {
        std::sort(records.begin(), records.end(),
                  [](const auto& a, const auto& b) { return a.thread_id < b.thread_id; });
        return records;
    }
};

TEST_F(BlockingStore, BlockedAddressesAreOneNormalisedList) {
    ASSERT_TRUE(store().block_sender("  Spam@Bad.COM \n", "2025-01-01T00:00:00Z"));
    // Same address after trimming and lowercasing, so this succeeds without adding a row or moving
    // `created_at` to February.
    ASSERT_TRUE(store().block_sender("SPAM@bad.com", "2025-02-01T00:00:00Z"));
    ASSERT_TRUE(store().block_sender("ÉLIO@Example.com", "2025-01-01T00:00:00Z"));
    ASSERT_TRUE(store().block_sender("a@b", "2025-01-01T00:00:00Z"));
    EXPECT_EQ(scalar("SELECT address || ' ' || created_at FROM mail_blocked WHERE address = 'spam@bad.com'"),
              "spam@bad.com 2025-01-01T00:00:00Z");
    // The list comes back by address, not by time of blocking. "élio" lands last because its first
    // UTF-8 byte is higher than any ASCII letter. Blocking lowered the É as well, not just the
    // ASCII letters.
    EXPECT_EQ(store().blocked_senders().value(),
              (std::vector<std::string>{"a@b", "spam@bad.com", "élio@example.com"}));

    const StorageError invalid = StorageError::invalid_state("endereço inválido");
    const std::string local(64, 'x');
    // 64 + 1 + 255 = 320 characters, the longest address accepted. One more "d" makes 321 and is
    // refused.
    const std::string at_320 = local + "@" + std::string(255, 'd');
    EXPECT_TRUE(store().block_sender(at_320, "2025-01-01T00:00:00Z"));
    EXPECT_EQ(store().block_sender(at_320 + "d", "2025-01-01T00:00:00Z").error(), invalid);
    EXPECT_EQ(store().block_sender(" sem-arroba ", "2025-01-01T00:00:00Z").error(), invalid);
    EXPECT_EQ(store().block_sender("", "2025-01-01T00:00:00Z").error(), invalid);

    // Unblocking trims and lowers ASCII letters as blocking does. Removing an address that is not
    // on the list also counts as success, so callers need not look it up first.
    ASSERT_TRUE(store().unblock_sender("  SPAM@BAD.com "));
    ASSERT_TRUE(store().unblock_sender("nobody@x"));
    ASSERT_TRUE(store().unblock_sender(at_320));
    // Letters outside ASCII must match exactly.
    ASSERT_TRUE(store().unblock_sender("ÉLIO@example.com"));
    EXPECT_EQ(store().blocked_senders().value(), (std::vector<std::string>{"a@b", "élio@example.com"}));
}

TEST_F(BlockingStore, MutingKeepsTheFirstTime) {
    ASSERT_TRUE(store().mute_thread("a1", "t2", true, "2025-01-01T00:00:00Z"));
    ASSERT_TRUE(store().mute_thread("a1", "t2", true, "2025-02-01T00:00:00Z"));
    ASSERT_TRUE(store().mute_thread("a1", "t1", true, "2025-01-01T00:00:00Z"));
    // Unmuting a thread that was never muted succeeds and leaves no row, which is why "t3" is
    // absent from the list below.
    ASSERT_TRUE(store().mute_thread("a1", "t3", false, "2025-01-01T00:00:00Z"));
    EXPECT_EQ(scalar("SELECT muted_at FROM mail_muted WHERE thread_id = 't2'"), "2025-01-01T00:00:00Z");
    // Sorted by thread id: "t2" was muted first but follows "t1".
    EXPECT_EQ(store().muted_threads("a1").value(), (std::vector<std::string>{"t1", "t2"}));
    ASSERT_TRUE(store().mute_thread("a1", "t2", false, "2025-03-01T00:00:00Z"));
    EXPECT_EQ(store().muted_threads("a1").value(), std::vector<std::string>{"t1"});
    // Muting needs an existing account; for an unknown one the database refuses the row, so the
    // error is of the sqlite kind and not an invalid state.
    EXPECT_EQ(store().mute_thread("ghost", "t", true, "2025-01-01T00:00:00Z").error().kind,
              StorageErrorKind::sqlite);
}

TEST_F(BlockingStore, BlockedThreadsSkipMarkedAndMovingThreads) {
    ASSERT_TRUE(store().block_sender("spam@bad.com", "2025-01-01T00:00:00Z"));
    const std::optional<std::string> spam = "SPAM@bad.com";
    // Picked: the newest scoped message lies in another folder; a local-only one is newer still.
    add_message({.thread = "b1",
                 .id = "b1-a",
                 .sent_at = "2025-01-01T00:00:00Z",
                 .subject = "Oferta A",
                 .sender_address = spam});
    // The newest message from the blocked sender in the inbox supplies the subject, so "Oferta B"
    // wins over "Oferta A".
    add_message({.thread = "b1",
                 .id = "b1-b",
                 .sent_at = "2025-01-02T00:00:00Z",
                 .subject = "Oferta B",
                 .sender_address = spam});
    add_message({.thread = "b1", .id = "b1-c", .scope = "Archive", .sent_at = "2025-01-03T00:00:00Z"});
    // Without a scope the message cannot become the anchor, although it is the newest of the four;
    // the anchor stays at "b1-c".
    add_message({.thread = "b1", .id = "b1-local", .scope = std::nullopt, .sent_at = "2025-01-04T00:00:00Z"});
    // A null subject must come out as an empty string, not drop the thread.
    add_message({.thread = "no-subject", .id = "ns", .subject = std::nullopt, .sender_address = spam});
    // Not picked.
    add_conversation("a1", "no-ext", false);
    // This message is in the inbox and comes from the blocked address, so the flag given as false
    // to `add_conversation` is what keeps the thread out.
    sql("INSERT INTO messages(account_id, conversation_id, id, author_self, sent_at, body, to_json, cc_json,"
        " attachments_json, scope, sender_address) VALUES ('a1', 'thread:no-ext', 'ne', 0, "
        "'2025-01-01T00:00:00Z',"
        " '', '[]', '[]', '[]', 'INBOX', 'spam@bad.com')");
    add_message({.thread = "marked", .id = "mk", .sender_address = spam});
    // For blocked threads a mark counts whatever message it names. "mk" is not the anchor, yet the
    // thread stays out; muted threads treat the mark differently, as the next test shows.
    mark("marked", "some-older-message");
    // A message the user wrote does not select its thread, even when the sender address is a
    // blocked one.
    add_message({.thread = "own", .id = "own", .author_self = true, .sender_address = spam});
    add_message({.thread = "elsewhere", .id = "ew", .scope = "Spam", .sender_address = spam});
    add_message({.thread = "friend", .id = "fr"});
    // Queued and sending moves hide their threads. A failed move no longer does, so "move-failed"
    // is expected in the result and the other two are not.
    for (const char* state : {"queued", "sending", "failed"}) {
        add_message({.thread = std::string("move-") + state,
                     .id = std::string("mv-") + state,
                     .sender_address = spam});
        queue(std::string("q-") + state, std::string("move-") + state, "move", state);
    }
    add_message({.thread = "starred", .id = "st", .sender_address = spam});
    // Pending actions of another kind do not hide a thread; only moves do.
    queue("q-star", "starred", "star", "queued");

    auto threads = store().blocked_threads("a1");
    ASSERT_TRUE(threads) << threads.error().message();
    EXPECT_EQ(sorted(*threads), (std::vector<InboxThreadRecord>{
                                    {"b1", "b1-c", "Oferta B"},
                                    {"move-failed", "mv-failed", "assunto"},
                                    {"no-subject", "ns", ""},
                                    {"starred", "st", "assunto"},
                                }));
}

TEST_F(BlockingStore, MutedThreadsComeBackWhenANewerMessageArrives) {
    // Muting works by thread id alone and may come before the first message of the thread is
    // stored.
    for (const char* thread : {"mu", "own", "moving", "quiet"})
        ASSERT_TRUE(store().mute_thread("a1", thread, true, "2025-01-01T00:00:00Z"));
    add_message({.thread = "mu", .id = "mu-1", .sent_at = "2025-01-01T00:00:00Z", .subject = "Grupo"});
    // Unlike the blocked selection, the muted one also takes a thread whose inbox message is the
    // user's own.
    add_message({.thread = "own", .id = "own-1", .author_self = true, .subject = std::nullopt});
    add_message({.thread = "moving", .id = "mv-1"});
    queue("q1", "moving", "move", "sending");
    add_message({.thread = "quiet", .id = "q-1", .scope = "Archive"}); // no inbox message
    add_message({.thread = "loud", .id = "l-1"});                      // not muted

    EXPECT_EQ(sorted(store().muted_inbox_threads("a1").value()),
              (std::vector<InboxThreadRecord>{{"mu", "mu-1", "Grupo"}, {"own", "own-1", ""}}));

    // Moved away: the mark anchored at the newest message keeps it out ...
    mark("mu", "mu-1");
    // The mark names "mu-1", the newest message of the thread, so the thread counts as dealt with.
    // "own" has no mark and stays.
    EXPECT_EQ(store().muted_inbox_threads("a1").value(),
              (std::vector<InboxThreadRecord>{{"own", "own-1", ""}}));
    // ... until a reply arrives, which becomes the new anchor.
    add_message({.thread = "mu", .id = "mu-2", .sent_at = "2025-01-05T00:00:00Z", .subject = "Re: Grupo"});
    EXPECT_EQ(sorted(store().muted_inbox_threads("a1").value()),
              (std::vector<InboxThreadRecord>{{"mu", "mu-2", "Re: Grupo"}, {"own", "own-1", ""}}));
}

// The whole cycle through the real remote-action queue: a queued move and its archive mark keep a
// thread out of both selections; a reply brings a muted thread back, an undone move a blocked one.
TEST_F(BlockingStore, SelectionsFollowTheActionQueue) {
    sql("INSERT INTO sync_state(account_id, scope, remote_identity, updated_at)"
        " VALUES ('a1', 'INBOX', '77', '2025-01-01T00:00:00Z')");
    ASSERT_TRUE(store().mute_thread("a1", "mu", true, "2025-01-01T00:00:00Z"));
    ASSERT_TRUE(store().block_sender("spam@bad.com", "2025-01-01T00:00:00Z"));
    add_message({.thread = "mu", .id = "mu-1", .sent_at = "2025-01-01T00:00:00Z", .remote_uid = 1});
    add_message({.thread = "bl", .id = "bl-1", .sender_address = "spam@bad.com", .remote_uid = 2});
    // Builds the request for one thread. The anchor must be the newest message at that moment,
    // since the mark made from it is later compared with the messages that arrive.
    auto move = [](const std::string& id, const std::string& thread, const std::string& target,
                   const std::string& anchor) {
        actions::MoveRequest request;
        request.id = id;
        request.account_id = "a1";
        request.thread_id = thread;
        request.source = "inbox";
        request.target = target;
        request.anchor = anchor;
        return request;
    };
    auto muted = [&] {
        return store().muted_inbox_threads("a1").value();
    };
    auto blocked = [&] {
        return store().blocked_threads("a1").value();
    };

    ASSERT_TRUE(store().queue_move(move("q-mu", "mu", "archive", "mu-1")));
    ASSERT_TRUE(store().queue_move(move("q-bl", "bl", "trash", "bl-1")));
    // Queuing alone hides both threads at once, before anything has been sent.
    EXPECT_TRUE(muted().empty());
    EXPECT_TRUE(blocked().empty());

    // Sent and done: the marks stay and keep both threads out.
    ASSERT_EQ(store().claim_actions("a1", 0).value().size(), 2u);
    // Claiming changes the state of the actions, not the selections.
    EXPECT_TRUE(muted().empty());
    ASSERT_TRUE(store().finish_action("q-mu", actions::ActionOutcome::done(), 1));
    EXPECT_TRUE(muted().empty());
    // The mark still names "mu-1", so this newer message makes it stale and the muted thread is
    // selected again, now anchored at "mu-2".
    add_message({.thread = "mu", .id = "mu-2", .sent_at = "2025-01-02T00:00:00Z", .remote_uid = 3});
    EXPECT_EQ(muted(), (std::vector<InboxThreadRecord>{{"mu", "mu-2", "assunto"}}));

    // A move that failed for good gives the thread back (the queue clears its mark), and so does an
    // undone one.
    ASSERT_TRUE(store().finish_action("q-bl", actions::ActionOutcome::failed("no"), 1));
    const std::vector<InboxThreadRecord> back = {{"bl", "bl-1", "assunto"}};
    EXPECT_EQ(blocked(), back);
    // The same thread can be queued again under a new id, because the failed action no longer
    // holds it. This action is never claimed, so it can still be cancelled below, and cancelling
    // takes the mark away too.
    ASSERT_TRUE(store().queue_move(move("q-bl-2", "bl", "trash", "bl-1")));
    EXPECT_TRUE(blocked().empty());
    EXPECT_EQ(store().cancel_action("q-bl-2").value(), true);
    EXPECT_EQ(blocked(), back);
}

} // namespace
} // namespace corvella::storage
