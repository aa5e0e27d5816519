// Snoozes and follow-up reminders.

#include "support.h"

// A namespace of its own: the suite's files compile together and name their helpers alike.
namespace corvella::storage::testing::later_cases {
namespace {

using later::Followup;
using later::Snooze;

// Drives snoozes and follow-up reminders through the storage object and then reads the tables back
// with plain SQL. Malformed or out-of-place requests go to expect_refused with a named error,
// while an unknown account is left to fail inside SQLite. Listing is not a plain read: snoozes()
// deletes rows that ended long ago and followups() deletes those that were answered, so where a
// test places a listing call matters. Times are passed in by the caller, and kNow stands in
// wherever a test does not care about the exact moment.
constexpr const char* kNow = "2025-01-15T09:30:00Z";

class Later : public FeatureStore {
protected:
    // Snooze rows need an existing account; the tests that write to "missing" show the failure
    // without one.
    Later() { add_account("acc"); }

    // Flattens each follow-up to "message@conversation" so a test can compare both in one string.
    // Calling it also settles answered follow-ups, so a second call may return fewer keys than the
    // first.
    std::vector<std::string> followup_keys(const std::string& account) {
        auto listed = storage_->followups(account);
        // The streamed message is evaluated only when the check fails, so error() is not touched
        // on a result that holds a value.
        EXPECT_TRUE(listed) << listed.error().message();
        std::vector<std::string> keys;
        // EXPECT_TRUE does not stop the function, so a failed listing has to fall back to an empty
        // vector here.
        for (const auto& f : listed.value_or(std::vector<Followup>{}))
            keys.push_back(f.message_id + "@" + f.conversation_id);
        return keys;
    }
};

TEST_F(Later, SnoozeChecksTimeAndAnchorFirst) {
    // A date without a time, a time without an offset, a plain word and an empty string are each
    // refused.
    for (auto until : {"2025-03-01", "2025-03-01T09:00:00", "amanhã", ""}) {
        SCOPED_TRACE(until);
        // The anchor is valid here, so the refusal can only come from the time.
        expect_refused(storage_->set_snooze("acc", "t1", "m1", until, kNow), later::kInvalidTime);
    }
    expect_refused(storage_->set_snooze("acc", "t1", "", "2025-03-01T09:00:00Z", kNow),
                   later::kSnoozeWithoutAnchor);
    // Fractions of a second and a numeric offset are both accepted; the time need not end in Z.
    EXPECT_TRUE(storage_->set_snooze("acc", "t1", "m1", "2025-03-01T09:00:00.5-03:00", kNow));
    // No time means the snooze is being taken away, and then an empty anchor is allowed.
    EXPECT_TRUE(storage_->set_snooze("acc", "t1", "", std::nullopt, kNow));
    // The arguments pass both checks, so the unknown account is caught by the database and not by
    // a refusal.
    expect_sqlite_failure(storage_->set_snooze("missing", "t1", "m1", "2025-03-01T09:00:00Z", kNow));
}

// Walks one thread through clear, set, replace, clear and set again. After each step checked here
// the thread has a row in mail_snoozes or in mail_snooze_removed, not in both.
TEST_F(Later, SnoozeLifecycleKeepsSnoozeAndRemovalApart) {
    ASSERT_TRUE(storage_->set_snooze("acc", "t1", "", std::nullopt, "2025-01-01T00:00:00Z"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM mail_snooze_removed"), 0) << "nothing to take away";

    ASSERT_TRUE(storage_->set_snooze("acc", "t1", "m1", "2025-02-01T09:00:00Z", "2025-01-01T00:00:00Z"));
    // A second snooze of the same thread overwrites the first: anchor and until become the new
    // ones, updated_at moves to 2 January, and created_at stays at 1 January.
    ASSERT_TRUE(storage_->set_snooze("acc", "t1", "m2", "2025-02-02T09:00:00Z", "2025-01-02T00:00:00Z"));
    // In SQLite, joining with NULL gives NULL, so a column left unset would also fail this
    // comparison.
    EXPECT_EQ(
        scalar("SELECT anchor || '|' || until || '|' || created_at || '|' || updated_at FROM mail_snoozes"),
        "m2|2025-02-02T09:00:00Z|2025-01-01T00:00:00Z|2025-01-02T00:00:00Z");

    // The time given with the clearing call is what ends up in removed_at.
    ASSERT_TRUE(storage_->set_snooze("acc", "t1", "", std::nullopt, "2025-01-03T00:00:00Z"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM mail_snoozes"), 0);
    EXPECT_EQ(scalar("SELECT removed_at FROM mail_snooze_removed WHERE thread_id = 't1'"),
              "2025-01-03T00:00:00Z");

    // Snoozing again deletes the removal mark. The old row is gone by now, so created_at starts
    // afresh at 4 January.
    ASSERT_TRUE(storage_->set_snooze("acc", "t1", "m3", "2025-02-03T09:00:00Z", "2025-01-04T00:00:00Z"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM mail_snooze_removed"), 0);
    EXPECT_EQ(scalar("SELECT created_at FROM mail_snoozes"), "2025-01-04T00:00:00Z");
}

TEST_F(Later, SnoozesEndedThirtyDaysAgoArePruned) {
    // Thirty days before this moment is 2025-03-01T12:00:00Z, the limit the rows below are placed
    // around.
    const auto now = utc(2025, 3, 31, 12);
    // A row stays only if it ended after the limit: 12:00:01Z is kept and 12:00:00Z goes.
    // 09:00:00-03:00 is that same instant and goes too, so the offset must be applied before
    // comparing. A time that cannot be read is pruned as well.
    const std::pair<const char*, const char*> rows[] = {
        {"running", "2025-04-10T00:00:00Z"},
        {"ended-29-days", "2025-03-02T12:00:00Z"},
        {"ended-30-days-less-1s", "2025-03-01T12:00:01Z"},
        {"ended-30-days", "2025-03-01T12:00:00Z"},
        {"ended-30-days-by-offset", "2025-03-01T09:00:00-03:00"},
        {"unreadable", "2025-03-01"},
    };
    // Written by SQL because set_snooze would refuse the date without a time.
    for (auto [thread, until] : rows)
        sql(std::string("INSERT INTO mail_snoozes(account_id, thread_id, anchor, until, created_at) VALUES "
                        "('acc', '") +
            thread + "', 'm', '" + until + "', '2025-01-01T00:00:00Z')");

    auto listed = storage_->snoozes("acc", now);
    ASSERT_TRUE(listed) << listed.error().message();
    std::set<std::string> kept;
    for (const auto& s : *listed)
        kept.insert(s.thread_id);
    EXPECT_EQ(kept, (std::set<std::string>{"running", "ended-29-days", "ended-30-days-less-1s"}));
    // The pruned rows are deleted from the table, not just left out of the answer.
    EXPECT_EQ(count("SELECT COUNT(*) FROM mail_snoozes"), 3);
    // Expiry leaves no removal mark, unlike clearing a snooze by hand.
    EXPECT_EQ(count("SELECT COUNT(*) FROM mail_snooze_removed"), 0);
}

TEST_F(Later, FollowupsSettleOnlyOnStrictlyLaterIncomingMail) {
    struct Case {
        const char* label;
        MessageRow reply;
        bool settled;
    };
    // The followed message was sent at 10:00:00Z. 07:00:00-03:00 is that same second and does not
    // settle it, while 07:00:01-03:00 is one second later and does, although both sort before
    // 10:00 as text.
    const Case cases[] = {
        {"own later message", {.id = "r", .author_self = true, .sent_at = "2025-01-10T12:00:00Z"}, false},
        {"incoming at the same second", {.id = "r", .sent_at = "2025-01-10T10:00:00Z"}, false},
        {"incoming at the same second, other offset",
         {.id = "r", .sent_at = "2025-01-10T07:00:00-03:00"},
         false},
        {"incoming one second later", {.id = "r", .sent_at = "2025-01-10T10:00:01Z"}, true},
        {"incoming later by offset", {.id = "r", .sent_at = "2025-01-10T07:00:01-03:00"}, true},
        {"incoming later but local only",
         {.id = "r", .sent_at = "2025-01-10T12:00:00Z", .scope = std::nullopt},
         false},
        {"incoming with an unreadable time", {.id = "r", .sent_at = "ontem"}, false},
        {"incoming earlier", {.id = "r", .sent_at = "2025-01-10T09:00:00Z"}, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets its own account, since all of them reuse the same message id and
        // follow-up key.
        const std::string account = "case" + std::to_string(n++);
        add_account(account);
        ASSERT_TRUE(storage_->set_followup(
            account, {"<sent@x>", "thread:t1", "2025-01-10T10:00:00Z", "2025-01-12T10:00:00Z", "Proposta"},
            kNow));
        // The cases are const, so the reply is copied before its account is filled in.
        MessageRow reply = c.reply;
        reply.account = account;
        add_message(reply);
        auto listed = storage_->followups(account);
        ASSERT_TRUE(listed);
        EXPECT_EQ(listed->empty(), c.settled);
        // The listing just above is what deletes a settled follow-up; one that still waits keeps
        // its row.
        EXPECT_EQ(count("SELECT COUNT(*) FROM mail_followups WHERE account_id = '" + account + "'"),
                  c.settled ? 0 : 1);
    }
}

// Without a readable sent time there is nothing to be later than, so even mail from 2030 does not
// count as an answer.
TEST_F(Later, FollowupWithUnreadableSentTimeIsNeverSettled) {
    // set_followup refuses such a time, so the row is inserted directly. The statement names no
    // columns and therefore depends on the table's column order.
    sql("INSERT INTO mail_followups VALUES ('acc', '<m@x>', 'thread:t1', 'sometime', '2025-01-12T10:00:00Z', "
        "'', 'n')");
    add_message({.id = "r", .sent_at = "2030-01-01T00:00:00Z"});
    EXPECT_EQ(followup_keys("acc"), (std::vector<std::string>{"<m@x>@thread:t1"}));
}

TEST_F(Later, FollowupFollowsItsMessageIntoAnotherThread) {
    add_account("gmail", "eu@gmail.com", "gmail");
    // Three ways a stored message is the followed one: its Message-ID, its stored id, or being the
    // sent copy (by Gmail id) of a send with that Message-ID.
    add_message(
        {.conversation = "thread:moved-a", .id = "a", .author_self = true, .rfc_message_id = "<a@x>"});
    add_message({.conversation = "thread:moved-b", .id = "b", .author_self = true});
    // The remote reference is hexadecimal and the stored message id is decimal: "ff" is 15 * 16 +
    // 15 = 255, the id added next.
    add_send({.id = "op",
              .account = "gmail",
              .conversation = "thread:old-c",
              .message_id = "<c@x>",
              .remote_reference = "ff"});
    add_message({.account = "gmail", .conversation = "thread:moved-c", .id = "255", .author_self = true});
    // All three follow-ups are registered under the old thread, so a moved thread in the listing
    // can only come from finding the message itself.
    for (auto [account, key, conversation] : {std::tuple{"acc", "<a@x>", "thread:old-a"},
                                              {"acc", "stored:b", "thread:old-b"},
                                              {"gmail", "<c@x>", "thread:old-c"}})
        ASSERT_TRUE(storage_->set_followup(
            account, {key, conversation, "2025-01-10T10:00:00Z", "2025-01-12T10:00:00Z", ""}, kNow));
    std::set<std::string> keys;
    for (const auto& k : followup_keys("acc"))
        keys.insert(k);
    EXPECT_EQ(keys, (std::set<std::string>{"<a@x>@thread:moved-a", "stored:b@thread:moved-b"}));
    EXPECT_EQ(followup_keys("gmail"), (std::vector<std::string>{"<c@x>@thread:moved-c"}));

    // The answer is looked for where the message is now.
    add_message({.conversation = "thread:old-a", .id = "in-old", .sent_at = "2025-01-11T00:00:00Z"});
    // This answers "stored:b" in the thread it moved to, so that follow-up is settled. The mail in
    // thread:old-a does nothing for "<a@x>", which now lives in thread:moved-a.
    add_message({.conversation = "thread:moved-b", .id = "in-moved", .sent_at = "2025-01-11T00:00:00Z"});
    EXPECT_EQ(followup_keys("acc"), (std::vector<std::string>{"<a@x>@thread:moved-a"}));
}

TEST_F(Later, SetFollowupChangesOnlyTheDueTimeOfAKnownKey) {
    // Both the sent time and the due time must be readable; one bad value of the two is enough for
    // a refusal.
    expect_refused(
        storage_->set_followup("acc", {"k", "thread:t1", "2025-01-10", "2025-01-12T10:00:00Z", ""}, kNow),
        later::kInvalidTime);
    expect_refused(storage_->set_followup("acc", {"k", "thread:t1", "2025-01-10T10:00:00Z", "x", ""}, kNow),
                   later::kInvalidTime);
    // The due time lies before the sent time and is still accepted, as this method checks the form
    // of the times and not their order.
    ASSERT_TRUE(
        storage_->set_followup("acc", {"k", "thread:t1", "2025-01-10T10:00:00Z", "2025-01-01T00:00:00Z", "A"},
                               "2025-01-10T10:00:00Z"));
    ASSERT_TRUE(
        storage_->set_followup("acc", {"k", "thread:t9", "2025-01-11T10:00:00Z", "2025-01-20T00:00:00Z", "B"},
                               "2025-01-11T10:00:00Z"));
    // From the second call only the due time, 20 January, is taken. Thread, sent time, subject and
    // creation time remain those of the first.
    EXPECT_EQ(
        scalar(
            "SELECT conversation_id || '|' || sent_at || '|' || due_at || '|' || subject || '|' || created_at"
            " FROM mail_followups"),
        "thread:t1|2025-01-10T10:00:00Z|2025-01-20T00:00:00Z|A|2025-01-10T10:00:00Z");
    ASSERT_TRUE(storage_->clear_followup("acc", "k"));
    // Clearing a key that is already gone succeeds.
    ASSERT_TRUE(storage_->clear_followup("acc", "k"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM mail_followups"), 0);
}

TEST_F(Later, FollowupAfterSendChecksTheSendAndTheThread) {
    // A due time equal to now is refused, so it has to be strictly later. No send "op" exists yet,
    // which shows that the times are checked before the send is looked up.
    expect_refused(storage_->followup_after_send("acc", "t1", "op", kNow, kNow),
                   later::kReminderMustBeFuture);
    expect_refused(storage_->followup_after_send("acc", "t1", "op", "2025-01-20", kNow), later::kInvalidTime);
    expect_refused(storage_->followup_after_send("acc", "t1", "op", "2025-01-20T00:00:00Z", "agora"),
                   later::kInvalidTime);

    // The send exists but is still queued, and that is reported like a send that was not found.
    add_send({.id = "queued", .state = "queued", .message_id = "<q@x>"});
    expect_refused(storage_->followup_after_send("acc", "t1", "queued", "2025-01-20T00:00:00Z", kNow),
                   later::kSendNotFound);

    // Created at 09:00 and updated at 10:00: the follow-up takes 10:00 as its sent time.
    add_send({.id = "op",
              .message_id = "<op@x>",
              .created_at = "2025-01-10T09:00:00Z",
              .updated_at = "2025-01-10T10:00:00Z"});
    // The queued send above was created before the sent time: it does not count as newer.
    sql("UPDATE send_operations SET created_at = '2025-01-10T08:00:00Z' WHERE id = 'queued'");
    // Created after the sent time, but a failed send does not count as newer mail in the thread.
    add_send({.id = "later-failed", .state = "failed", .created_at = "2025-01-11T00:00:00Z"});
    // A follow-up already in the thread under another key does not stop the new one.
    sql("INSERT INTO mail_followups VALUES ('acc', 'old-key', 'thread:t1', '2025-01-01T00:00:00Z',"
        " '2025-01-02T00:00:00Z', '', 'n')");
    // The thread is passed as "t1" and stored as "thread:t1".
    ASSERT_TRUE(storage_->followup_after_send("acc", "t1", "op", "2025-01-20T00:00:00Z", kNow));
    EXPECT_EQ(
        scalar(
            "SELECT message_id || '|' || conversation_id || '|' || sent_at || '|' || due_at || '|' || subject"
            " FROM mail_followups"),
        "<op@x>|thread:t1|2025-01-10T10:00:00Z|2025-01-20T00:00:00Z|Assunto");

    // Newer mail in the thread, even the user's own, means the thread moved on.
    add_message({.id = "mine", .author_self = true, .sent_at = "2025-01-10T11:00:00Z"});
    expect_refused(storage_->followup_after_send("acc", "t1", "op", "2025-01-21T00:00:00Z", kNow),
                   later::kConversationMoved);
    // The refused call asked for 21 January; the stored due time has not changed.
    EXPECT_EQ(scalar("SELECT due_at FROM mail_followups"), "2025-01-20T00:00:00Z");
}

// Here the id names a stored message and not a send, and the key is taken from the best identifier
// that message offers.
TEST_F(Later, FollowupAfterSendKeysAStoredMessage) {
    add_account("gmail", "eu@gmail.com", "gmail");
    struct Case {
        const char* label;
        std::string account;
        std::optional<std::string> rfc;
        std::optional<SendRow> send;
        std::string key;
    };
    // "1f" is 16 + 15 = 31, so the send matches message 31 even though it is filed under another
    // thread. An empty Message-ID counts as none and gives "stored:31".
    const Case cases[] = {
        {"sent copy of a send by Gmail id", "gmail", std::nullopt,
         SendRow{.id = "s1",
                 .account = "gmail",
                 .conversation = "thread:other",
                 .message_id = "<send@x>",
                 .remote_reference = "1f"},
         "<send@x>"},
        {"own Message-ID", "acc", "<own@x>", std::nullopt, "<own@x>"},
        {"no Message-ID", "acc", "", std::nullopt, "stored:31"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The cases share accounts and the message id, so leftovers of one would change the key
        // found in the next.
        sql("DELETE FROM messages; DELETE FROM send_operations; DELETE FROM mail_followups");
        if (c.send)
            add_send(*c.send);
        add_message({.account = c.account,
                     .id = "31",
                     .author_self = true,
                     .subject = std::nullopt,
                     .rfc_message_id = c.rfc});
        ASSERT_TRUE(storage_->followup_after_send(c.account, "t1", "31", "2025-01-20T00:00:00Z", kNow));
        // A message without a subject is stored with an empty text; a NULL would turn the whole
        // joined string into NULL.
        EXPECT_EQ(scalar("SELECT message_id || '|' || sent_at || '|' || subject FROM mail_followups"),
                  c.key + "|2025-01-10T10:00:00Z|");
    }
}

} // namespace
} // namespace corvella::storage::testing::later_cases
