// The send queue and its attachment rows on a real database file.

#include "support.h"

#include <algorithm>
#include <gtest/gtest.h>

// A namespace of its own: the suite's files compile together and name their helpers alike.
namespace corvella::storage::testing::send_queue_cases {
namespace {

using domain::SenderIdentity;
using domain::SendFile;
using domain::SendOperation;
using domain::SendState;
using send::CheckOutcome;

// UTC times of fixed width sort as text in the order of time, so holds and cutoffs written this
// way can be moved by a second to test an edge.
constexpr const char* kNow = "2025-01-15T10:00:00Z";

// A reply whose times lie an hour before kNow, so a changed updated_at can be seen. The message id
// is derived from the id (op1 gives op1@corvella); follow-ups and stored copies are matched
// through it.
SendOperation operation(const std::string& id, const std::string& conversation = "thread:t1",
                        const std::string& created_at = "2025-01-15T09:00:00Z") {
    SendOperation op;
    op.id = id;
    op.account_id = "acc";
    op.conversation_id = conversation;
    op.body = "Olá, tudo bem?";
    op.reply_mode = "reply";
    op.to = {"bia@example.com"};
    op.cc = {"caio@example.com", "dani@example.com"};
    op.subject = "Reunião";
    op.message_id = id + "@corvella";
    op.references = {"root@example.com"};
    op.created_at = created_at;
    op.updated_at = created_at;
    return op;
}

// b.pdf stands before a.txt, so a listing sorted by name would differ from the order in which the
// files were given.
const std::vector<SendFile> kFiles = {{"b.pdf", "application/pdf", 1200, "/out/op/b.pdf"},
                                      {"a.txt", "text/plain", 3, "/out/op/a.txt"}};

class SendQueue : public ::testing::Test {
protected:
    SendQueue() {
        db.add_account("acc");
        db.add_account("other");
        db.add_thread("acc", "t1");
    }

    // Passes no title and subject for a new conversation, so the conversation must exist already.
    // On failure it returns an empty operation, and a comparison with the result fails as well.
    SendOperation submit(const SendOperation& op, std::optional<std::string> hold = std::nullopt,
                         std::vector<SendFile> files = {},
                         std::optional<SenderIdentity> identity = std::nullopt) {
        auto stored = db.storage().submit_send_with(op, files, std::nullopt, hold, identity);
        EXPECT_TRUE(stored) << stored.error().message();
        return stored.value_or(SendOperation{});
    }
    // Writes past the storage's own rules to put an operation straight into a state. Further
    // columns go into extra with a leading comma, such as ", error = 'timeout'"; updated_at stays
    // as it was unless given there.
    void set_state(const std::string& id, const std::string& state, const std::string& extra = "") {
        db.exec("UPDATE send_operations SET state = '" + state + "'" + extra + " WHERE id = '" + id + "'");
    }
    // Reply mode and subject differ from those of operation(), so a draft overwritten by a message
    // taken back can be told from one left alone.
    void add_draft(const std::string& conversation, const std::string& body, int revision) {
        db.exec(
            "INSERT INTO drafts(account_id, conversation_id, body, reply_mode, to_json, cc_json, bcc_json,"
            " subject, revision, updated_at) VALUES ('acc', '" +
            conversation + "', '" + body + "', 'replyAll', '[]', '[]', '[]', 'rascunho', " +
            std::to_string(revision) + ", 'x')");
    }
    void add_follow_up(const std::string& message_id) {
        db.exec(
            "INSERT INTO mail_followups(account_id, message_id, conversation_id, sent_at, due_at, created_at)"
            " VALUES ('acc', '" +
            message_id + "', 'thread:t1', 'x', 'y', 'z')");
    }

    QueueDb db;
};

TEST_F(SendQueue, SubmitStoresTheOperationWithItsExtrasAndTakesTheDraft) {
    add_draft("thread:t1", "rascunho antigo", 3);
    SenderIdentity identity{"alias@example.com", "Ana Alias", "reply@example.com"};
    auto stored = submit(operation("op1"), "2025-01-15T10:00:10Z", kFiles, identity);

    SendOperation expected = operation("op1");
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM drafts"), 0);
    // The four lists are stored as JSON arrays; bcc is empty and still reads [], not NULL, which
    // would blank the whole text.
    EXPECT_EQ(db.scalar("SELECT to_json || cc_json || bcc_json || references_json FROM send_operations"),
              R"(["bia@example.com"]["caio@example.com","dani@example.com"][]["root@example.com"])");
    EXPECT_EQ(db.scalar("SELECT hold_until FROM send_operations"), "2025-01-15T10:00:10Z");
    EXPECT_EQ(db.scalar("SELECT from_address || '|' || from_name || '|' || reply_to FROM send_identities"),
              "alias@example.com|Ana Alias|reply@example.com");
    EXPECT_EQ(db.storage().send_files("op1"), kFiles); // handed-over order, not sorted by name
    EXPECT_EQ(ok(db.storage().send_operation("op1")), std::optional{expected});
}

TEST_F(SendQueue, SubmitWithoutExtrasAndEnqueue) {
    auto stored = db.storage().submit_send(operation("op1"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(db.storage().send_files("op1"), std::vector<SendFile>{});
    EXPECT_EQ(db.scalar("SELECT hold_until FROM send_operations"), "NULL");
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM send_identities"), 0);

    ASSERT_TRUE(db.storage().enqueue_send(operation("op2")));
    auto changed = operation("op2");
    changed.body = "outro";
    ASSERT_TRUE(db.storage().enqueue_send(changed)); // an existing id is left as stored
    EXPECT_EQ(db.storage().send_operation("op2")->value().body, "Olá, tudo bem?");
}

TEST_F(SendQueue, BornSentIsRefusedBySubmitAndEnqueue) {
    add_draft("thread:t1", "fica", 1);
    // Comes with files and a new conversation, so the counts below show that the refusal stored
    // neither. The one conversation left is the fixture's t1.
    auto op = operation("thread-sent", "thread:new:op1");
    op.state = SendState::sent;
    auto submitted = db.storage().submit_send_with(op, kFiles, std::pair{std::string("T"), std::string("S")},
                                                   std::nullopt, std::nullopt);
    ASSERT_FALSE(submitted);
    EXPECT_EQ(submitted.error(), StorageError::invalid_state("uma operação nova não pode nascer como sent"));
    EXPECT_EQ(db.storage().enqueue_send(op).error(), submitted.error());
    EXPECT_EQ(db.storage().submit_send(op).error(), submitted.error());
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM send_operations"), 0);
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM send_attachments"), 0);
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM conversations"), 1);
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM drafts"), 1);
}

TEST_F(SendQueue, ADuplicateSubmitIsHarmless) {
    auto first =
        submit(operation("op1"), "2025-01-15T10:00:10Z", {kFiles[0]}, SenderIdentity{"a@x", "A", ""});
    add_draft("thread:t1", "escrito depois", 1);
    auto again = operation("op1");
    again.body = "segunda versão";
    // Differs from the first in body, hold, files and identity, and none of it takes effect: the
    // id decides, and the stored operation is returned. The draft written in between survives, as
    // this call is no first submit.
    auto second = submit(again, "2030-01-01T00:00:00Z", kFiles, SenderIdentity{"b@x", "B", "r@x"});

    EXPECT_EQ(second, first);
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM drafts"), 1); // deleted only by the first submit
    EXPECT_EQ(db.scalar("SELECT hold_until FROM send_operations"), "2025-01-15T10:00:10Z");
    EXPECT_EQ(db.scalar("SELECT from_address FROM send_identities"), "a@x");
    EXPECT_EQ(db.storage().send_files("op1"), std::vector{kFiles[0]});
}

TEST_F(SendQueue, AnIdOfAnotherAccountIsRefusedAndRolledBack) {
    submit(operation("op1"));
    // The id belongs to acc, so its use by another account must not pass as a harmless duplicate.
    // The new conversation and the files offered with it are gone after the refusal, as all is one
    // transaction.
    auto foreign = operation("op1", "thread:new:op1");
    foreign.account_id = "other";
    auto submitted = db.storage().submit_send_with(
        foreign, kFiles, std::pair{std::string("T"), std::string("S")}, std::nullopt, std::nullopt);
    ASSERT_FALSE(submitted);
    EXPECT_EQ(submitted.error(), StorageError::invalid_state("operação de outra conta"));
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM conversations WHERE account_id = 'other'"), 0);
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM send_attachments"), 0);
}

TEST_F(SendQueue, ANewMessageCreatesItsConversationAndAReplyNeedsOne) {
    auto op = operation("op9", "thread:new:op9");
    // The pair gives title and subject, and its presence lets the conversation be created. The
    // external id is the conversation id without its "thread:" prefix.
    auto stored = db.storage().submit_send_with(
        op, {}, std::pair{std::string("Título"), std::string("Assunto")}, std::nullopt, std::nullopt);
    ASSERT_TRUE(stored) << stored.error().message();
    EXPECT_EQ(db.scalar("SELECT external_id || '|' || kind || '|' || title || '|' || subject || '|' ||"
                        " participants_json FROM conversations WHERE id = 'thread:new:op9'"),
              "new:op9|email|Título|Assunto|[]");

    // No title and subject are given and the conversation does not exist, so the database refuses
    // the row: sqlite kind, and no operation is left.
    auto orphan = db.storage().submit_send(operation("op10", "thread:gone"));
    ASSERT_FALSE(orphan);
    EXPECT_EQ(orphan.error().kind, StorageErrorKind::sqlite);
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM send_operations WHERE id = 'op10'"), 0);
}

TEST_F(SendQueue, ClaimHonoursTheHoldIncludingItsEdge) {
    submit(operation("held"), "2025-01-15T10:00:10Z");
    // Held back is no error: the call succeeds with an empty result. One second later the hold is
    // reached and the operation can be claimed.
    EXPECT_EQ(ok(db.storage().claim_send("held", "2025-01-15T10:00:09Z")), std::optional<SendOperation>{});
    auto claimed = db.storage().claim_send("held", "2025-01-15T10:00:10Z");
    ASSERT_TRUE(claimed && *claimed);
    EXPECT_EQ((*claimed)->state, SendState::pending);
    EXPECT_EQ((*claimed)->attempts, 1u);
    EXPECT_EQ((*claimed)->updated_at, "2025-01-15T10:00:10Z");
}

TEST_F(SendQueue, ClaimTakesOnlyClaimableStates) {
    struct Case {
        const char* state;
        const char* extra;
        bool claimed;
    };
    // A queued or failed send can be claimed; an uncertain one only after a search for it has set
    // checked_at, since it may have been delivered already. Pending belongs to a delivery under
    // way, and sent is finished.
    const Case cases[] = {
        {"queued", "", true},
        {"failed", ", error = 'timeout', remote_reference = 'r1'", true},
        {"uncertain", ", checked_at = '2025-01-15T09:50:00Z'", true},
        {"uncertain", "", false},
        {"pending", "", false},
        {"sent", "", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Ids run from op0 in the order of the table: op1 is the failed case and op2 the checked
        // one, which the lines after the loop rely on.
        const std::string id = "op" + std::to_string(n++);
        submit(operation(id));
        set_state(id, c.state, std::string(", attempts = 2") + c.extra);
        auto claimed = db.storage().claim_send(id, kNow);
        ASSERT_TRUE(claimed) << claimed.error().message();
        EXPECT_EQ(claimed->has_value(), c.claimed) << c.state << c.extra;
        if (*claimed) {
            EXPECT_EQ((*claimed)->state, SendState::pending);
            EXPECT_EQ((*claimed)->attempts, 3u);
            EXPECT_EQ((*claimed)->error, std::nullopt);
        }
    }
    // The claim leaves checked_at and the reference alone.
    EXPECT_EQ(db.scalar("SELECT remote_reference FROM send_operations WHERE id = 'op1'"), "r1");
    EXPECT_EQ(db.scalar("SELECT checked_at FROM send_operations WHERE id = 'op2'"), "2025-01-15T09:50:00Z");
    EXPECT_EQ(ok(db.storage().claim_send("missing", kNow)), std::optional<SendOperation>{});
}

TEST_F(SendQueue, FinishAppliesOnlyToAPendingOperation) {
    submit(operation("op1"));
    EXPECT_EQ(db.storage().finish_send("op1", SendState::pending, std::nullopt, std::nullopt, kNow).error(),
              StorageError::invalid_state("resultado não pode ser pending"));
    // False and not an error: only a claimed operation, which is pending, can take a result.
    EXPECT_EQ(db.storage().finish_send("op1", SendState::sent, "ref", std::nullopt, kNow), false); // queued

    // Old values in each column show what a result replaces: without a new reference the old one
    // is kept, the error is overwritten, and checked_at is cleared, because a search made before
    // this attempt says nothing about it.
    set_state("op1", "pending", ", remote_reference = 'old', checked_at = 'x', error = 'e'");
    EXPECT_EQ(db.storage().finish_send("op1", SendState::failed, std::nullopt, "SMTP 550", kNow), true);
    auto stored = db.storage().send_operation("op1")->value();
    EXPECT_EQ(stored.state, SendState::failed);
    EXPECT_EQ(stored.remote_reference, "old");
    EXPECT_EQ(stored.error, "SMTP 550");
    EXPECT_EQ(stored.checked_at, std::nullopt);
    EXPECT_EQ(stored.updated_at, kNow);
    // Finished once: a second report changes nothing.
    EXPECT_EQ(db.storage().finish_send("op1", SendState::sent, "new", std::nullopt, kNow), false);

    set_state("op1", "pending");
    // Here a reference is given and no error: new replaces old, and the earlier SMTP 550 is
    // cleared.
    EXPECT_EQ(db.storage().finish_send("op1", SendState::sent, "new", std::nullopt, kNow), true);
    stored = db.storage().send_operation("op1")->value();
    EXPECT_EQ(stored.remote_reference, "new");
    EXPECT_EQ(stored.error, std::nullopt);
}

TEST_F(SendQueue, PendingSendsBecomeUncertainAtStart) {
    EXPECT_EQ(db.storage().interrupt_pending_sends(kNow), 0u);
    submit(operation("p1"));
    submit(operation("p2"));
    submit(operation("q1"));
    // Stands for a search done before this attempt. If it survived the interruption, the send
    // would count as checked and could be delivered a second time, so checked_at has to be
    // cleared.
    set_state("p1", "pending", ", checked_at = 'x'");
    set_state("p2", "pending");
    EXPECT_EQ(db.storage().interrupt_pending_sends(kNow), 2u);
    EXPECT_EQ(db.scalar("SELECT group_concat(id || ':' || state || ':' || IFNULL(checked_at, '-') || ':' ||"
                        " updated_at, ' ') FROM (SELECT * FROM send_operations ORDER BY id)"),
              "p1:uncertain:-:2025-01-15T10:00:00Z p2:uncertain:-:2025-01-15T10:00:00Z"
              " q1:queued:-:2025-01-15T09:00:00Z");
    // An uncertain send is neither delivered again nor dropped before a search.
    EXPECT_EQ(ok(db.storage().claim_send("p1", kNow)), std::optional<SendOperation>{});
    EXPECT_EQ(ok(db.storage().discard_send("p1", kNow)), std::optional<SendOperation>{});
}

TEST_F(SendQueue, CheckSettlesAnUncertainSend) {
    submit(operation("op1"));
    submit(operation("op2"));
    set_state("op1", "uncertain", ", updated_at = '2025-01-15T09:58:00Z', error = 'x'");
    set_state("op2", "uncertain", ", updated_at = '2025-01-15T09:58:00Z', remote_reference = '18c'");
    // Earlier than the updates at 09:58, so a search without a hit would still be too soon. A hit
    // needs no waiting and settles the send at once.
    const char* cutoff = "2025-01-15T09:57:00Z";
    EXPECT_EQ(db.storage().check_send("op1", true, kNow, cutoff), CheckOutcome::Confirmed);
    EXPECT_EQ(db.storage().check_send("op2", true, kNow, cutoff), CheckOutcome::Confirmed);
    auto first = db.storage().send_operation("op1")->value();
    EXPECT_EQ(first.state, SendState::sent);
    // No reference was known, so the word "found" is stored in its place; op2 keeps its own 18c.
    EXPECT_EQ(first.remote_reference, "found");
    EXPECT_EQ(first.error, std::nullopt);
    EXPECT_EQ(db.storage().send_operation("op2")->value().remote_reference, "18c");
}

TEST_F(SendQueue, AnEmptySearchCountsOnlyAfterTheCutoff) {
    submit(operation("op1"));
    set_state("op1", "uncertain", ", updated_at = '2025-01-15T09:58:00Z'");
    // A message can turn up on the server with a delay, so no hit proves nothing until the last
    // update is at or before the cutoff: 09:57:59 is too early, 09:58:00 is enough.
    EXPECT_EQ(db.storage().check_send("op1", false, kNow, "2025-01-15T09:57:59Z"), CheckOutcome::TooSoon);
    EXPECT_EQ(db.scalar("SELECT checked_at FROM send_operations"), "NULL");
    EXPECT_EQ(db.storage().check_send("op1", false, kNow, "2025-01-15T09:58:00Z"), CheckOutcome::Checked);
    // The search is recorded in checked_at alone; updated_at keeps the time that a cutoff is
    // compared with.
    EXPECT_EQ(db.scalar("SELECT checked_at || ' ' || updated_at FROM send_operations"),
              "2025-01-15T10:00:00Z 2025-01-15T09:58:00Z");

    // A checked send may be delivered again or discarded.
    auto claimed = db.storage().claim_send("op1", kNow);
    ASSERT_TRUE(claimed && *claimed);
    // The claim has made the send pending, so the checked state is set up again for the discard.
    set_state("op1", "uncertain", ", checked_at = 'x'");
    EXPECT_TRUE(db.storage().discard_send("op1", kNow)->has_value());
}

TEST_F(SendQueue, CheckIgnoresWhatIsNotUncertain) {
    submit(operation("queued"));
    submit(operation("sent"));
    set_state("sent", "sent");
    // A search result that arrives after the state has changed must not alter it, whether the
    // message was found or not.
    for (const char* id : {"queued", "sent", "missing"})
        for (bool found : {true, false})
            EXPECT_EQ(db.storage().check_send(id, found, kNow, kNow), CheckOutcome::NotUncertain) << id;
    EXPECT_EQ(db.scalar("SELECT group_concat(state) FROM (SELECT state FROM send_operations ORDER BY id)"),
              "queued,sent");
}

TEST_F(SendQueue, TakingBackAReplyRestoresItsDraft) {
    // The hold ends ten seconds after kNow, so the send is still held and can be withdrawn whole.
    // Everything that belongs to it goes, down to the follow-up, which is tied to it by message
    // id.
    submit(operation("op1"), "2025-01-15T10:00:10Z", kFiles, SenderIdentity{"a@x", "", ""});
    add_follow_up("op1@corvella");
    auto taken = db.storage().take_back_send("op1", kNow);
    ASSERT_TRUE(taken && *taken) << (taken ? "none" : taken.error().message());
    EXPECT_EQ((*taken)->first, operation("op1"));
    EXPECT_EQ((*taken)->second, kFiles);
    EXPECT_EQ(
        db.scalar("SELECT body || '|' || reply_mode || '|' || to_json || cc_json || bcc_json || '|' ||"
                  " subject || '|' || revision || '|' || updated_at FROM drafts"),
        R"(Olá, tudo bem?|reply|["bia@example.com"]["caio@example.com","dani@example.com"][]|Reunião|1|)"
        "2025-01-15T10:00:00Z");
    for (const char* table : {"send_operations", "send_attachments", "send_identities", "mail_followups"})
        EXPECT_EQ(db.count(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;

    // A draft written meanwhile takes the message with its revision raised.
    submit(operation("op2"), "2025-01-15T10:00:10Z");
    // The message replaces the text of this draft and its reply mode replyAll, and revision 4
    // becomes 5.
    add_draft("thread:t1", "novo rascunho", 4);
    ASSERT_TRUE(db.storage().take_back_send("op2", kNow)->has_value());
    EXPECT_EQ(db.scalar("SELECT body || '|' || reply_mode || '|' || revision FROM drafts"),
              "Olá, tudo bem?|reply|5");
}

// The conversation came into being with the message and holds nothing else, so it goes too. With
// it goes the place for a draft; the caller gets the message only as the result.
TEST_F(SendQueue, TakingBackANewMessageRemovesItsEmptyConversation) {
    auto op = operation("op9", "thread:new:op9");
    ASSERT_TRUE(db.storage().submit_send_with(op, {}, std::pair{std::string("T"), std::string("S")},
                                              "2025-01-15T10:00:10Z", std::nullopt));
    auto taken = db.storage().take_back_send("op9", kNow);
    ASSERT_TRUE(taken && *taken);
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM conversations WHERE id = 'thread:new:op9'"), 0);
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM drafts"), 0);
}

TEST_F(SendQueue, TakingBackIsTooLateOnceClaimedOrWhenNeverHeld) {
    // This hold has passed and the send is claimed. The second operation is still queued but never
    // had a hold, and that alone is enough to rule out taking it back; both give an empty result,
    // as does the unknown id.
    submit(operation("claimed"), "2025-01-15T09:59:00Z");
    ASSERT_TRUE(db.storage().claim_send("claimed", kNow)->has_value());
    submit(operation("unheld"));
    for (const char* id : {"claimed", "unheld", "missing"}) {
        auto taken = db.storage().take_back_send(id, kNow);
        ASSERT_TRUE(taken);
        EXPECT_FALSE(taken->has_value()) << id;
    }
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM send_operations"), 2);
}

TEST_F(SendQueue, DiscardKeepsTheUsersDraftAndTakesEverythingElse) {
    submit(operation("op1"), std::nullopt, kFiles, SenderIdentity{"a@x", "", ""});
    set_state("op1", "failed", ", error = 'timeout'");
    add_follow_up("op1@corvella");
    // A draft that the user wrote afterwards wins here: text and revision 2 stay. Taking back does
    // the opposite and overwrites it.
    add_draft("thread:t1", "meu rascunho", 2);
    auto discarded = db.storage().discard_send("op1", kNow);
    ASSERT_TRUE(discarded && *discarded);
    EXPECT_EQ((*discarded)->error, "timeout");
    EXPECT_EQ(db.scalar("SELECT body || '|' || revision FROM drafts"), "meu rascunho|2");
    for (const char* table : {"send_operations", "send_attachments", "send_identities", "mail_followups"})
        EXPECT_EQ(db.count(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
}

TEST_F(SendQueue, DiscardOffersANewMessageBackAsTheDraftOfItsConversation) {
    auto op = operation("op9", "thread:new:op9");
    ASSERT_TRUE(db.storage().submit_send_with(op, {}, std::pair{std::string("T"), std::string("S")},
                                              std::nullopt, std::nullopt));
    // Unlike taking back, discarding keeps the new conversation and leaves the message there as a
    // draft. None existed, so it starts at revision 1.
    ASSERT_TRUE(db.storage().discard_send("op9", kNow)->has_value());
    EXPECT_EQ(
        db.scalar("SELECT body || '|' || revision FROM drafts WHERE conversation_id = 'thread:new:op9'"),
        "Olá, tudo bem?|1");
}

TEST_F(SendQueue, DiscardRefusesWhatMayBeLeaving) {
    submit(operation("pending"));
    submit(operation("sent"));
    set_state("pending", "pending");
    set_state("sent", "sent");
    for (const char* id : {"pending", "sent", "missing"})
        EXPECT_EQ(ok(db.storage().discard_send(id, kNow)), std::optional<SendOperation>{}) << id;
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM send_operations"), 2);
}

TEST_F(SendQueue, ListingsOfDueAndHeldSends) {
    submit(operation("newer", "thread:t1", "2025-01-15T09:05:00Z"));
    submit(operation("older", "thread:t1", "2025-01-15T09:01:00Z"));
    // The oldest by creation, so it would head the list if its hold, one second past kNow, were
    // ignored.
    submit(operation("held", "thread:t1", "2025-01-15T09:00:00Z"), "2025-01-15T10:00:01Z");
    // A hold that ends exactly now is over: the send is due and not listed as held.
    submit(operation("hold-now", "thread:t1", "2025-01-15T09:03:00Z"), kNow);
    submit(operation("failed"));
    submit(operation("uncertain"));
    set_state("failed", "failed");
    set_state("uncertain", "uncertain", ", checked_at = 'x'");

    // Oldest first by created_at. Failed and checked uncertain sends are missing although a claim
    // would take them: this lists only what is still queued.
    EXPECT_EQ(db.storage().queued_sends("acc", kNow),
              (std::vector<std::string>{"older", "hold-now", "newer"}));
    EXPECT_EQ(db.storage().queued_sends("other", kNow), std::vector<std::string>{});
    EXPECT_EQ(db.storage().held_sends("acc", kNow),
              (std::map<std::string, std::string>{{"held", "2025-01-15T10:00:01Z"}}));
    // This call takes neither account nor time, so the hold that ends at kNow is included as well.
    auto times = db.storage().held_send_times();
    ASSERT_TRUE(times);
    std::sort(times->begin(), times->end());
    EXPECT_EQ(*times, (std::vector<std::pair<std::string, std::string>>{{"held", "2025-01-15T10:00:01Z"},
                                                                        {"hold-now", kNow}}));
}

TEST_F(SendQueue, TheOutboxDropsASentMessageOnceItsCopyIsStored) {
    db.add_account("gm", "gmail");
    db.add_thread("gm", "g1");
    // The limit applies to sent operations: old-sent falls out, while the failed and uncertain
    // ones of 2024 stay, because their delivery is not settled.
    const char* since = "2025-01-08T10:00:00Z";
    auto add = [&](const std::string& id, const std::string& state, const std::string& created,
                   const std::string& account = "acc", const std::string& extra = "") {
        auto op = operation(id, account == "acc" ? "thread:t1" : "thread:g1", created);
        op.account_id = account;
        submit(op);
        set_state(id, state, extra);
    };
    add("old-sent", "sent", "2025-01-01T00:00:00Z");
    add("old-failed", "failed", "2024-01-01T00:00:00Z");
    add("old-uncertain", "uncertain", "2024-02-01T00:00:00Z");
    add("synced", "sent", "2025-01-14T00:00:00Z");
    add("local-copy", "sent", "2025-01-14T00:01:00Z");
    add("fresh", "sent", "2025-01-14T00:02:00Z");
    // An empty message id must match nothing, or the stored message m3, whose id is empty too,
    // would count as the copy.
    add("no-id", "sent", "2025-01-14T00:03:00Z", "acc", ", message_id = ''");
    add("gm-ref", "sent", "2025-01-14T00:04:00Z", "gm", ", remote_reference = '18c'");
    add("gm-other", "sent", "2025-01-14T00:05:00Z", "gm", ", remote_reference = '18d'");

    db.add_message("acc", "t1", {.id = "m1", .scope = "Sent", .rfc_message_id = "synced@corvella"});
    // Only a copy with a scope ends the listing: m1 takes synced off the list, whereas m2 is local
    // and leaves local-copy there.
    db.add_message("acc", "t1", {.id = "m2", .scope = std::nullopt, .rfc_message_id = "local-copy@corvella"});
    db.add_message("acc", "t1", {.id = "m3", .scope = "INBOX", .rfc_message_id = ""});
    // Gmail names the message 0x18c = 396; only the user's own copy counts.
    db.add_message("gm", "g1", {.id = "396", .scope = "INBOX", .author_self = true});
    // 0x18d is 397, but its author is not the user, so gm-other stays listed.
    db.add_message("gm", "g1", {.id = "397", .scope = "INBOX", .author_self = false});

    auto listed = [&](const std::string& account) {
        std::vector<std::string> ids;
        auto outbox = db.storage().outbox(account, since);
        EXPECT_TRUE(outbox) << outbox.error().message();
        for (const auto& op : outbox.value_or(std::vector<SendOperation>{}))
            ids.push_back(op.id);
        return ids;
    };
    EXPECT_EQ(listed("acc"),
              (std::vector<std::string>{"old-failed", "old-uncertain", "local-copy", "fresh", "no-id"}));
    EXPECT_EQ(listed("gm"), (std::vector<std::string>{"gm-other"}));
}

TEST_F(SendQueue, AnUnreadableRowFailsTheRead) {
    submit(operation("op1"));
    // In turn: an object instead of a list, a number instead of a text, no JSON at all, and counts
    // of 2^32 and -1, both outside an unsigned 32-bit number.
    const char* damages[] = {"to_json = '{\"a\":1}'", "cc_json = '[1]'", "references_json = 'nope'",
                             "attempts = 4294967296", "attempts = -1"};
    for (const char* damage : damages) {
        db.exec("UPDATE send_operations SET " + std::string(damage) + " WHERE id = 'op1'");
        auto read = db.storage().send_operation("op1");
        ASSERT_FALSE(read) << damage;
        EXPECT_EQ(read.error().kind, StorageErrorKind::sqlite) << damage;
        // One bad row fails the whole listing; it is not skipped, which would hide a message from
        // the user without a word.
        EXPECT_FALSE(db.storage().outbox("acc", kNow)) << damage;
        db.exec("UPDATE send_operations SET to_json = '[]', cc_json = '[]', references_json = '[]', attempts "
                "= 0");
    }
    // A state outside the five cannot even be stored (the table's check), so it cannot be read either.
    EXPECT_FALSE(db.storage().transaction(
        [](Connection& c) { return c.exec("UPDATE send_operations SET state = 'Queued'"); }));
}

TEST_F(SendQueue, AttachedFilesKeepTheFirstRowOfEachPosition) {
    submit(operation("op1"));
    ASSERT_TRUE(db.storage().attach_send_files("op1", kFiles));
    // Positions count from the start of each list. The first two are taken by b.pdf and a.txt, so
    // c.doc and d.doc are dropped and only e.doc finds a free place, the third.
    ASSERT_TRUE(db.storage().attach_send_files(
        "op1", {{"c.doc", "x", 1, "/c"}, {"d.doc", "y", 2, "/d"}, {"e.doc", "z", 3, "/e"}}));
    EXPECT_EQ(db.storage().send_files("op1"),
              (std::vector<SendFile>{kFiles[0], kFiles[1], {"e.doc", "z", 3, "/e"}}));

    auto orphan = db.storage().attach_send_files("missing", kFiles);
    ASSERT_FALSE(orphan);
    EXPECT_EQ(orphan.error().kind, StorageErrorKind::sqlite);
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM send_attachments WHERE operation_id = 'missing'"), 0);
    // Reading for an unknown operation gives an empty list, while attaching to one fails.
    EXPECT_EQ(db.storage().send_files("missing"), std::vector<SendFile>{});
}

} // namespace
} // namespace corvella::storage::testing::send_queue_cases
