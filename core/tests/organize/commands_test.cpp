// The organising commands through the command bus, on a real database file with the clock pinned.
#include "organize/fixture.h"
#include "organize/queue.h"
#include "sync/listing.h"

namespace corvella::organize {
namespace {

using testing::kEpoch;

// Starts each case with two accounts: plain IMAP with thread t1 (m1 and m2, UIDs 11 and 12) and t2
// (m3, UID 13), and Gmail with thread 1234. Cases send commands through call() or move(), then
// compare the two things a move leaves behind: the queued action, which is still to reach the
// server, and the local mark, which says where the thread now belongs.
class OrganizeCommands : public testing::OrganizeCore {
protected:
    OrganizeCommands() {
        add_account("imap:a", "imap", "a@example.org");
        add_account("gmail:g", "gmail_password", "g@gmail.com");
        seed_inbox("imap:a", {mail("m1", "t1", 11, "2025-01-14T08:00:00Z", "Primeira"),
                              mail("m2", "t1", 12, "2025-01-14T09:00:00Z", "Primeira"),
                              mail("m3", "t2", 13, "2025-01-14T10:00:00Z", "Segunda")});
        seed_inbox("gmail:g", {mail("g1", "1234", 5, "2025-01-14T08:00:00Z")});
    }
    // Moves out of the inbox get the anchor m2, the newest message of t1, unless the caller gives
    // one. A move of another thread must therefore pass its own, and an explicit null counts as
    // given and is left alone.
    nlohmann::json move(const std::string& account, const std::string& thread, const std::string& source,
                        const std::string& target, nlohmann::json extra = nlohmann::json::object()) {
        extra["accountId"] = account;
        extra["threadId"] = thread;
        extra["source"] = source;
        extra["target"] = target;
        if (!extra.contains("anchor") && source == "inbox")
            extra["anchor"] = "m2";
        return call("mail_move", extra);
    }
    // Writes a queued action as "kind source>target state due folder uids", joined by "; " if
    // there are several. group_concat over no rows is null, so an empty queue reads as "NULL".
    std::string actions() {
        return scalar(
            "SELECT group_concat(kind || ' ' || source || '>' || target || ' ' || state || ' ' || due_at"
            " || ' ' || folder || ' ' || uids_json, '; ') FROM mail_actions");
    }
    // Lists the marks as thread:destination, for example "t1:archive", and reads "NULL" when there
    // are none.
    std::string marks() {
        return scalar("SELECT group_concat(thread_id || ':' || destination, ',') FROM mail_archive");
    }
};

TEST_F(OrganizeCommands, TagsAnswerTheSnapshotAndATakenNameInAnyCaseIsNetworkFailed) {
    auto created = call("tag_create", {{"id", "tag-1"}, {"name", "Trabalho"}});
    ASSERT_TRUE(created.contains("tags")) << created;
    EXPECT_EQ(created["tags"].size(), 1u);
    // Names are compared without regard to case, and a taken name and a blank one give the same
    // error code.
    EXPECT_EQ(error_of(call("tag_create", {{"id", "tag-2"}, {"name", "TRABALHO"}})), "network_failed");
    EXPECT_EQ(error_of(call("tag_create", {{"id", "tag-3"}, {"name", "   "}})), "network_failed");
    EXPECT_TRUE(call("tag_rename", {{"id", "tag-1"}, {"name", "Casa"}}).contains("tags"));
    EXPECT_TRUE(call("tag_conversation",
                     {{"tagId", "tag-1"}, {"accountId", "imap:a"}, {"threadId", "t1"}, {"on", true}})
                    .contains("conversationTags"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM conversation_tags"), "1");
    EXPECT_EQ(call("tag_delete", {{"id", "tag-1"}})["tags"].size(), 0u);
    // Deleting the tag also removed its link to the conversation.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM conversation_tags"), "0");
}

TEST_F(OrganizeCommands, MoveOutOfTheInboxIsQueuedTenSecondsAheadWithTheSubjectCut) {
    const std::string subject = std::string(195, 'a') + "ççççççççç"; // 204 characters, 213 bytes
    auto answer = move("imap:a", "t1", "inbox", "archive", {{"subject", subject}});
    ASSERT_TRUE(answer["action"].is_string()) << answer;
    EXPECT_TRUE(answer.contains("snapshot"));
    // The move is due ten seconds after the pinned clock and carries the UIDs of both messages of
    // t1, although the anchor names just m2.
    EXPECT_EQ(actions(), "move inbox>archive queued " + std::to_string(kEpoch + 10) + " INBOX [11,12]");
    // The cut is at 200 characters, not bytes: 195 letters and 5 of the 9 ç remain, which is 205
    // bytes.
    EXPECT_EQ(scalar("SELECT subject FROM mail_actions"), std::string(195, 'a') + "ççççç");
    EXPECT_EQ(marks(), "t1:archive");

    // A missing subject is queued as empty text.
    move("imap:a", "t2", "inbox", "trash", {{"anchor", "m3"}});
    EXPECT_EQ(scalar("SELECT subject FROM mail_actions WHERE thread_id = 't2'"), "");
}

TEST_F(OrganizeCommands, SecondMoveRedirectsTheQueuedOneAndMovingBackDeletesIt) {
    const std::string first = move("imap:a", "t1", "inbox", "archive")["action"];
    *now_ += 3;
    auto second = move("imap:a", "t1", "archive", "trash");
    // The source "archive" was never listed: no place, so the move is refused before the queue.
    EXPECT_EQ(error_of(second), "message_moved");

    // Gives the archive a known listing, so that a move naming it as source can be placed.
    sync::listing::remember("imap:a", "archive",
                            {"Archive", {mail("m1", "t1", 40, "2025-01-14T08:00:00Z")}, 99});
    second = move("imap:a", "t1", "archive", "trash");
    // The queued action is redirected, not replaced: it keeps its id, its inbox source and UIDs 11
    // and 12, because the mail has not left the inbox yet. The UID 40 of the archive listing is
    // not used. The target changes, and the delay starts again from the second move, 3 + 10 = 13.
    EXPECT_EQ(second["action"], first);
    EXPECT_EQ(actions(), "move inbox>trash queued " + std::to_string(kEpoch + 13) + " INBOX [11,12]");
    EXPECT_EQ(marks(), "t1:trash");

    // Going back to where the queued move started leaves nothing to do on the server, so the
    // action and the mark are both deleted and no action id is returned.
    auto back = move("imap:a", "t1", "archive", "inbox");
    EXPECT_TRUE(back["action"].is_null());
    EXPECT_EQ(actions(), "NULL");
    EXPECT_EQ(marks(), "NULL");
    // The listing is held outside the test's database, so it has to be forgotten here or later
    // cases in the same process would still find it.
    sync::listing::forget("imap:a", "");
}

TEST_F(OrganizeCommands, InboxToInboxRestoresLocallyOnPlainImapAndQueuesOnGmail) {
    move("imap:a", "t1", "inbox", "archive");
    // The archive is still queued, so restoring means cancelling it locally; the server never
    // hears of either move.
    auto restored = move("imap:a", "t1", "inbox", "inbox");
    EXPECT_TRUE(restored["action"].is_null()) << restored;
    EXPECT_EQ(actions(), "NULL");
    EXPECT_EQ(marks(), "NULL");

    // Gmail: the move out already happened on the server (no queued move), so one comes back.
    core_->storage.set_archived("gmail:g", "1234", std::string("g1")).value();
    // The source is taken from the thread's mark, so a request that says "inbox" is queued as
    // coming from the archive. The action addresses the Gmail thread and needs no UIDs. The null
    // anchor keeps the helper from adding m2, which belongs to the other account.
    auto back = move("gmail:g", "1234", "inbox", "inbox", {{"anchor", nullptr}});
    ASSERT_TRUE(back["action"].is_string()) << back;
    EXPECT_EQ(actions(), "move archive>inbox queued " + std::to_string(kEpoch + 10) + " Gmail thread []");
    // A mark that went to the trash brings the thread back from there.
    core_->storage.transaction([](storage::Connection& db) -> storage::StorageResult<void> {
        (void)db.execute("DELETE FROM mail_actions");
        (void)db.execute("UPDATE mail_archive SET destination = 'trash'");
        return {};
    });
    move("gmail:g", "1234", "inbox", "inbox", {{"anchor", nullptr}});
    EXPECT_EQ(scalar("SELECT source FROM mail_actions"), "trash");

    EXPECT_EQ(error_of(move("nobody", "1", "inbox", "inbox")), "not_connected");
}

// Once the archive has reached the server the inbox rows stay marked until the sync: bringing the
// thread back then is a move of its own from where the server keeps it, never the mark dropped alone
// (the inbox would show a thread the server has in Archive).
TEST_F(OrganizeCommands, BackToTheInboxAfterTheMoveReachedTheServerMovesItBack) {
    const std::string id = move("imap:a", "t1", "inbox", "archive")["action"];
    *now_ += 10;
    // An action can be claimed from the very second it is due: it was queued for ten seconds ahead
    // and the clock has moved by ten.
    ASSERT_EQ(core_->storage.claim_actions("imap:a", *now_).value().size(), 1u);
    core_->storage.finish_action(id, storage::actions::ActionOutcome::done(), *now_).value();
    // Finishing the archive leaves the mark in place, and the rows below depend on that.
    ASSERT_EQ(marks(), "t1:archive");

    // The rows run in order on the same database, so the refused first one must leave the queue
    // and the mark as they were for the second. The clock already stands at 10, which makes the
    // new action due at 20, and its UIDs 40 and 41 come from the archive listing rather than the
    // inbox rows.
    const struct {
        const char* what;
        bool listed;
        std::string error;
        std::string actions;
    } table[] = {
        // The archive not listed in this run: nothing tells where the mail is; the mark stays.
        {"unlisted", false, "message_moved", "NULL"},
        {"listed", true, "", "move archive>inbox queued " + std::to_string(kEpoch + 20) + " Archive [40,41]"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        if (row.listed)
            sync::listing::remember("imap:a", "archive",
                                    {"Archive",
                                     {mail("m1", "t1", 40, "2025-01-14T08:00:00Z"),
                                      mail("m2", "t1", 41, "2025-01-14T09:00:00Z")},
                                     99});
        auto back = move("imap:a", "t1", "inbox", "inbox");
        if (row.error.empty())
            EXPECT_TRUE(back["action"].is_string()) << back;
        else
            EXPECT_EQ(error_of(back), row.error);
        EXPECT_EQ(actions(), row.actions);
        EXPECT_EQ(marks(), "t1:archive"); // cleared only when the move back is done
    }
    // Done, the mark goes and the inbox shows the thread.
    auto claimed = core_->storage.claim_actions("imap:a", *now_ + 10).value();
    // The claim is made at 10 + 10 = 20, just when the move back falls due.
    ASSERT_EQ(claimed.size(), 1u);
    core_->storage.finish_action(claimed[0].id, storage::actions::ActionOutcome::done(), *now_ + 10).value();
    EXPECT_EQ(marks(), "NULL");
    // A thread marked nowhere is left as it is.
    EXPECT_TRUE(move("imap:a", "t2", "inbox", "inbox")["action"].is_null());
    sync::listing::forget("imap:a", "");
}

TEST_F(OrganizeCommands, MoveOfAThreadBeingSentIsBusyAndUndoOnlyWhileQueued) {
    const std::string id = move("imap:a", "t1", "inbox", "archive")["action"];
    // Undoing a queued move drops its mark with it. The action is then gone, so a second undo of
    // the same id is too late.
    EXPECT_TRUE(call("mail_undo", {{"actionId", id}}).contains("messages"));
    EXPECT_EQ(marks(), "NULL");
    EXPECT_EQ(error_of(call("mail_undo", {{"actionId", id}})), "too_late");

    const std::string again = move("imap:a", "t1", "inbox", "archive")["action"];
    *now_ += 10;
    // Claiming marks the start of sending. From here the action can be neither redirected nor
    // undone, so another move of the thread is busy.
    ASSERT_EQ(core_->storage.claim_actions("imap:a", *now_).value().size(), 1u);
    EXPECT_EQ(error_of(move("imap:a", "t1", "inbox", "trash")), "action_busy");
    EXPECT_EQ(error_of(call("mail_undo", {{"actionId", again}})), "too_late");

    // A failed action is listed until it is dismissed.
    core_->storage.finish_action(again, storage::actions::ActionOutcome::failed("message_moved"), *now_)
        .value();
    EXPECT_EQ(call("mail_undo", {{"actionId", again}})["error"], "too_late");
    // Undo refuses a failed action as well; dismissing it is what takes it out of the queue.
    call("mail_action_dismiss", {{"actionId", again}});
    EXPECT_EQ(actions(), "NULL");
}

TEST_F(OrganizeCommands, StarIsQueuedTwoSecondsAheadOnTheFlaggedMessage) {
    auto answer = call("mail_star", {{"accountId", "imap:a"}, {"threadId", "t1"}, {"on", true}});
    EXPECT_TRUE(answer.contains("messages")) << answer;
    // A star has no target, hence nothing after the ">". It goes to the newest message alone, m2
    // with UID 12.
    EXPECT_EQ(actions(), "star inbox> queued " + std::to_string(kEpoch + 2) + " INBOX [12]");
    EXPECT_EQ(scalar("SELECT group_concat(id) FROM messages WHERE flagged = 1"), "m2");
    call("mail_star", {{"accountId", "imap:a"}, {"threadId", "t1"}, {"on", false}});
    // Removing the star takes the place of the queued one instead of adding a second action, and
    // covers the whole thread, UIDs 11 and 12, so no older message keeps its flag.
    EXPECT_EQ(actions(), "unstar inbox> queued " + std::to_string(kEpoch + 2) + " INBOX [11,12]");
}

TEST_F(OrganizeCommands, ArchiveSnoozeTurnFollowupAndBills) {
    // This command sets the mark and queues nothing. The anchor decides the direction: with one
    // the thread is archived, without one the mark is cleared.
    call("mail_archive", {{"accountId", "imap:a"}, {"threadId", "t2"}, {"anchor", "m3"}});
    EXPECT_EQ(marks(), "t2:archive");
    call("mail_archive", {{"accountId", "imap:a"}, {"threadId", "t2"}});
    EXPECT_EQ(marks(), "NULL");
    EXPECT_EQ(actions(), "NULL");

    EXPECT_TRUE(call("mail_snooze", {{"accountId", "imap:a"},
                                     {"threadId", "t2"},
                                     {"anchor", "m3"},
                                     {"until", "2030-01-16T08:00:00Z"}})
                    .contains("snoozes"));
    EXPECT_EQ(scalar("SELECT until FROM mail_snoozes"), "2030-01-16T08:00:00Z");
    // Leaving out "until" ends the snooze. Its row is deleted and the time of removal, here the
    // pinned clock, is kept in a table of its own.
    call("mail_snooze", {{"accountId", "imap:a"}, {"threadId", "t2"}, {"anchor", "m3"}});
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM mail_snoozes"), "0");
    EXPECT_EQ(scalar("SELECT removed_at FROM mail_snooze_removed"), "2025-01-15T09:30:00Z");
    // "until" has to be a real time; free text such as "amanhã" is refused.
    EXPECT_EQ(
        error_of(call("mail_snooze",
                      {{"accountId", "imap:a"}, {"threadId", "t2"}, {"anchor", "m3"}, {"until", "amanhã"}})),
        "network_failed");

    call("mail_set_turn", {{"accountId", "imap:a"}, {"threadId", "t2"}, {"turn", "mine"}, {"anchor", "m3"}});
    EXPECT_EQ(scalar("SELECT turn FROM mail_turns"), "mine");
    // No turn given clears the stored one. An unknown turn is refused too, but as storage_failed
    // where the bad snooze time gave network_failed.
    call("mail_set_turn", {{"accountId", "imap:a"}, {"threadId", "t2"}, {"anchor", "m3"}});
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM mail_turns"), "0");
    EXPECT_EQ(
        error_of(call("mail_set_turn",
                      {{"accountId", "imap:a"}, {"threadId", "t2"}, {"turn", "maybe"}, {"anchor", "m3"}})),
        "storage_failed");

    call(
        "mail_bill_set",
        {{"accountId", "imap:a"}, {"messageId", "m3"}, {"amount", "\u00a0R$ 10,00 "}, {"due", "2025-02-01"}});
    // The amount is trimmed of the no-break space in front and the plain one behind, and a bill
    // entered this way is recorded as manual.
    EXPECT_EQ(scalar("SELECT amount || '|' || due || '|' || source FROM mail_bills"),
              "R$ 10,00|2025-02-01|manual");
    call("mail_bill_paid", {{"accountId", "imap:a"}, {"messageId", "m3"}, {"paid", true}});
    EXPECT_EQ(scalar("SELECT paid_at FROM mail_bills_paid"), "2025-01-15T09:30:00Z");
    call("mail_bill_dismiss", {{"accountId", "imap:a"}, {"messageId", "m3"}, {"dismissed", true}});
    // Dismissing sets a flag and keeps the row, and payment is stored in a separate table.
    EXPECT_EQ(scalar("SELECT dismissed FROM mail_bills"), "1");

    // Nothing read from the text writes nothing: an empty reading would show as an invoice alert.
    call("mail_bill_from_text", {{"accountId", "imap:a"},
                                 {"messageId", "m2"},
                                 {"sentAt", "2025-01-14T09:00:00Z"},
                                 {"text", "Oi, tudo bem?"}});
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM mail_bills WHERE message_id = 'm2'"), "0");
    call("mail_bill_from_text", {{"accountId", "imap:a"},
                                 {"messageId", "m2"},
                                 {"sentAt", "2025-01-14T09:00:00Z"},
                                 {"text", "Valor total: R$ 123,45. Vencimento: 20/02/2025"}});
    // A text that does yield an amount and a due date creates the bill, with "pdf" as its source
    // to tell it from a manual one.
    EXPECT_EQ(scalar("SELECT source FROM mail_bills WHERE message_id = 'm2'"), "pdf");

    EXPECT_EQ(error_of(call("mail_followup_set", {{"accountId", "imap:a"},
                                                  {"threadId", "t2"},
                                                  {"messageId", "m3"},
                                                  {"dueAt", "2025-01-20T09:00:00Z"}})),
              "network_failed"); // no confirmed send of that message
    call("mail_followup_clear", {{"accountId", "imap:a"}, {"messageId", "m3"}});
}

} // namespace
} // namespace corvella::organize
