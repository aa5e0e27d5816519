/*
 * Checks how message batches from the Gmail API end up in the mail tables. Tests build messages
 * with labels through fetched(), write them with apply() and read scope, flags and number back
 * with row(). Labels decide the scope and flags, and each message gets a number per account, kept
 * in gmail_api_ids, that serves as its remote_uid, so pending reads can refer to it as they do to
 * an IMAP UID. The first accepted batch also converts what an IMAP sync left behind, and the
 * history id decides whether messages already stored may change.
 */
#include "support.h"

#include <gtest/gtest.h>

namespace corvella::storage::testing {
namespace {

using contacts::PersonRole;
using contacts::SeenPerson;
using gmail_api::FetchedMessage;

FetchedMessage fetched(const std::string& id, std::vector<std::string> labels,
                       const std::string& thread = "t1", const std::string& at = "2025-01-10T10:00:00Z") {
    // The record carries UID 0; the remote_uid seen later is the number that the store assigns.
    return FetchedMessage{message(id, thread, 0, at), std::move(labels)};
}

class GmailApi : public MailStore {
protected:
    void SetUp() override { add_account("a1", "gmail"); }
    // The default history id lets a batch update stored messages; pass std::nullopt for one that
    // may only add. The assertion leaves this helper alone, so the calling test goes on after a
    // failure.
    void apply(const std::vector<FetchedMessage>& messages, const std::vector<std::string>& removed = {},
               const std::optional<std::string>& history = "h1") {
        auto applied = store().apply_gmail_api("a1", messages, removed, history);
        ASSERT_TRUE(applied) << applied.error().message();
    }
    // Unread and flagged stand side by side: "INBOX 10 1" is an unread message without a star,
    // numbered 1. A null in any of these columns would make the whole line null, as || does.
    std::string row(const std::string& id) {
        return scalar(
            "SELECT scope || ' ' || unread || flagged || ' ' || remote_uid FROM messages WHERE id = '" + id +
            "'");
    }
};

TEST_F(GmailApi, OnlyGoogleBrowserAccountsAreAccepted) {
    add_account("p1", "gmail_password");
    // An account with the wrong provider and one that does not exist get the same error, and
    // neither leaves a row behind.
    for (const char* account : {"p1", "missing"}) {
        auto refused = store().apply_gmail_api(account, {fetched("1", {"INBOX"})}, {}, "h");
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), StorageError::invalid_state("conta Google ausente"));
    }
    EXPECT_EQ(count("SELECT count(*) FROM messages"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM gmail_api_state"), 0);
}

TEST_F(GmailApi, ConversionOfAnAccountSynchronisedByImapBefore) {
    // Two folders with their own validity: x in INBOX and z in Arquivo both have UID 10. The
    // conversion must replace these UIDs with numbers that are unique across the account.
    begin("INBOX", "555");
    begin("Arquivo", "556");
    ASSERT_TRUE(store().apply_mail_batch("a1", "INBOX", "555",
                                         {message("x", "t1", 10), message("y", "t1", 11)}, 11, "1"));
    ASSERT_TRUE(store().apply_index_batch("a1", "Arquivo", "556", {message("z", "t2", 10)}));
    sql("INSERT INTO mail_seen_pending VALUES ('a1', 10, '555', 'c');"
        // A pending read whose UID only an archive message carries is not kept.
        "INSERT INTO mail_seen_pending VALUES ('a1', 99, '555', 'c');");
    sql("INSERT INTO gmail_api_ids (account_id, message_id) VALUES ('a1', 'seed')"); // numbers start at 2

    // An empty batch with a history id converts the account and stores the history id.
    EXPECT_EQ(store().gmail_history("a1").value(), std::nullopt);
    apply({}, {}, "h9");
    EXPECT_EQ(store().gmail_history("a1").value(), "h9");
    // Each message must carry the number listed for its id. The two lists are compared with each
    // other, so the test does not depend on the order in which numbers are given out; 'seed' has
    // no message and is left out.
    EXPECT_EQ(
        scalar("SELECT group_concat(id || '=' || remote_uid, ',') FROM (SELECT * FROM messages ORDER BY id)"),
        scalar("SELECT group_concat(message_id || '=' || uid, ',') FROM (SELECT * FROM gmail_api_ids"
               " WHERE message_id <> 'seed' ORDER BY message_id)"));
    const std::string x_uid = scalar("SELECT uid FROM gmail_api_ids WHERE message_id = 'x'");
    // The pending read held UID 10 under validity 555; it now holds x's new number under identity
    // 1, the same identity INBOX has below.
    EXPECT_EQ(scalar("SELECT group_concat(remote_uid || ':' || remote_identity) FROM mail_seen_pending"),
              x_uid + ":1");
    // quote() is needed for the empty cursors: joined as plain nulls they would turn each line
    // null, and group_concat would drop it.
    EXPECT_EQ(scalar("SELECT group_concat(scope || '=' || remote_identity || '/' || quote(cursor) || '/' || "
                     "updated_at,"
                     " ',') FROM (SELECT * FROM sync_state ORDER BY scope)"),
              "Arquivo=1:Gmail API/NULL/100,CONTEXT=1:Gmail API/NULL/0,INBOX=1/NULL/1,INDEX:all=1:Gmail "
              "API/NULL/0");
    EXPECT_EQ(count("SELECT count(*) FROM conversations"), 2);
    // The new numbers are what the read push turns back into message ids.
    EXPECT_EQ(store().gmail_seen_ids("a1", {static_cast<std::uint32_t>(std::stoul(x_uid)), 12345}).value(),
              (std::vector<std::string>{"x"}));

    // Converted once: a later batch leaves numbers and identities alone.
    sql("UPDATE sync_state SET remote_identity = 'kept' WHERE scope = 'Arquivo'");
    // A second conversion would overwrite the planted 'kept'. The batch has no history id, so the
    // stored h9 must stay too.
    apply({}, {}, std::nullopt);
    EXPECT_EQ(scalar("SELECT remote_identity FROM sync_state WHERE scope = 'Arquivo'"), "kept");
    EXPECT_EQ(store().gmail_history("a1").value(), "h9");
}

TEST_F(GmailApi, LabelsDecideScopeAndFlags) {
    // INBOX alone is not enough: TRASH or SPAM sends the message to CONTEXT, as does having no
    // INBOX label. The two digits are unread and flagged, taken from UNREAD and STARRED. Label
    // names respect case, so "inbox" does not count.
    const std::tuple<const char*, std::vector<std::string>, const char*> cases[] = {
        {"1", {"INBOX", "UNREAD", "STARRED"}, "INBOX 11"},
        {"2", {"INBOX", "TRASH"}, "CONTEXT 00"},
        {"3", {"INBOX", "SPAM", "UNREAD"}, "CONTEXT 10"},
        {"4", {"UNREAD"}, "CONTEXT 10"},
        {"5", {}, "CONTEXT 00"},
        {"6", {"inbox"}, "CONTEXT 00"},
    };
    std::vector<FetchedMessage> batch;
    for (const auto& [id, labels, _] : cases)
        batch.push_back(fetched(id, labels, std::string("t") + id));
    apply(batch);
    // Cuts the number off after the last space, leaving only scope and flags to compare.
    for (const auto& [id, labels, expected] : cases)
        EXPECT_EQ(row(id).substr(0, row(id).rfind(' ')), expected) << id;
    // Numbers follow the order of the batch and start at 1.
    EXPECT_EQ(
        scalar("SELECT group_concat(remote_uid, ',') FROM (SELECT remote_uid FROM messages ORDER BY id)"),
        "1,2,3,4,5,6");
}

TEST_F(GmailApi, AnInboxMessageThatLeftTheInboxMovesOut) {
    apply({fetched("1", {"INBOX"})});
    EXPECT_EQ(row("1"), "INBOX 00 1");
    // The same id keeps its number when it is fetched again; only the scope moves.
    apply({fetched("1", {"CATEGORY_UPDATES"})});
    EXPECT_EQ(row("1"), "CONTEXT 00 1");
}

TEST_F(GmailApi, PendingReadsAndQueuedStarsWinOverTheLabels) {
    apply({fetched("1", {"INBOX"}), fetched("2", {"INBOX", "STARRED"})});
    // The pending read refers to message 1 by its number. The queued unstar names thread t1 with
    // an empty UID list and still covers message 2.
    sql("INSERT INTO mail_seen_pending VALUES ('a1', 1, '1', 'c');"
        "INSERT INTO mail_actions (id, account_id, thread_id, kind, source, folder, validity, uids_json, "
        "due_at,"
        " state, created_at) VALUES ('act', 'a1', 't1', 'unstar', 'INBOX', 'INBOX', 1, '[]', 0, 'queued', "
        "'c')");
    sql("UPDATE messages SET flagged = 0 WHERE id = '2'"); // the user's unstar, not yet at Gmail
    // Both sets of labels are behind the user: they still say unread for 1 and starred for 2. The
    // local state must hold until those changes have been sent.
    apply({fetched("1", {"INBOX", "UNREAD"}), fetched("2", {"INBOX", "STARRED"})});
    EXPECT_EQ(row("1"), "INBOX 00 1");
    EXPECT_EQ(row("2"), "INBOX 00 2");
    // The batch respects the pending read without using it up.
    EXPECT_EQ(count("SELECT count(*) FROM mail_seen_pending"), 1);

    // Once the action has failed it no longer shields the message, so the star from Gmail returns
    // and 00 becomes 01.
    sql("UPDATE mail_actions SET state = 'failed'");
    apply({fetched("2", {"INBOX", "STARRED"})});
    EXPECT_EQ(row("2"), "INBOX 01 2");
}

TEST_F(GmailApi, WithoutAHistoryIdOnlyNewMessagesAreWritten) {
    apply({fetched("1", {"INBOX", "UNREAD"})});
    // Both labels and subject differ, so an update of either would show up in the checks below.
    FetchedMessage changed = fetched("1", {"STARRED"});
    changed.record.subject = "mudou";
    apply({changed, fetched("2", {"INBOX"})}, {}, std::nullopt);
    EXPECT_EQ(row("1"), "INBOX 10 1");
    EXPECT_EQ(scalar("SELECT subject FROM messages WHERE id = '1'"), "Assunto 1");
    EXPECT_EQ(row("2"), "INBOX 00 2");
    EXPECT_EQ(store().gmail_cached_ids("a1").value().size(), 2u);
}

TEST_F(GmailApi, RemovalsRunLastAndNumbersAreNeverReused) {
    apply({fetched("1", {"INBOX"}), fetched("2", {"INBOX"})});
    sql("INSERT INTO mail_seen_pending VALUES ('a1', 1, '1', 'c'), ('a1', 2, '1', 'c')");
    // Message 3 is added and removed in one batch and must end up absent, which holds only if
    // removals come after the writes. An unknown id is ignored.
    apply({fetched("3", {"INBOX"})}, {"1", "3", "unknown"});
    EXPECT_EQ(store().gmail_cached_ids("a1").value(), (std::vector<std::string>{"2"}));
    // The pending read of message 1 goes with it, while that of message 2 stays.
    EXPECT_EQ(scalar("SELECT group_concat(remote_uid) FROM mail_seen_pending"), "2");
    // Conversations are not pruned here.
    EXPECT_EQ(count("SELECT count(*) FROM conversations"), 1);

    // Numbers outlive their messages: 1 gets its old number back, and 4 gets 4 because 3 was spent
    // on the removed message.
    apply({fetched("1", {"INBOX"}), fetched("4", {"INBOX"})});
    EXPECT_EQ(row("1"), "INBOX 00 1");
    EXPECT_EQ(row("4"), "INBOX 00 4");
}

TEST_F(GmailApi, AFailedBatchLeavesTheAccountUnconverted) {
    begin("INBOX", "555");
    FetchedMessage broken = fetched("1", {"INBOX"});
    // A message stored under another id already holds external id '1', so writing the fetched
    // message 1 fails inside the batch.
    sql("INSERT INTO conversations (account_id, id, external_id, kind, title, participants_json)"
        " VALUES ('a1', 'thread:t1', 't1', 'email', 'x', '[]');"
        "INSERT INTO messages (account_id, conversation_id, id, external_id, author_self, sent_at, body, "
        "to_json,"
        " cc_json, attachments_json) VALUES ('a1', 'thread:t1', 'other', '1', 0, 's', 'b', '[]', '[]', "
        "'[]')");
    EXPECT_FALSE(store().apply_gmail_api("a1", {broken}, {}, "h"));
    // Numbers, history id and converted identities are undone together with the messages, so a
    // later batch finds the account as it was before, still with identity 555.
    EXPECT_EQ(count("SELECT count(*) FROM gmail_api_state"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM gmail_api_ids"), 0);
    EXPECT_EQ(scalar("SELECT remote_identity FROM sync_state WHERE scope = 'INBOX'"), "555");
}

TEST_F(GmailApi, PeopleAreCountedOncePerMessageAndRole) {
    // Addresses are trimmed and lowercased, and quotes around a name are removed. The noreply
    // sender is left out, and a name that only repeats the address counts as no name.
    const std::vector<SeenPerson> people = {
        {" Bia@Example.com ", "\"Bia\"", "2025-01-10T00:00:00Z", PersonRole::To},
        {"noreply@x.com", "Robô", "2025-01-10T00:00:00Z", PersonRole::From},
        {"carlos@x.com", "carlos@x.com", "2025-01-10T00:00:00Z", PersonRole::From},
    };
    ASSERT_TRUE(store().gmail_record_people("a1", "sent", "m1", people));
    // Repeats the call with the same message and role, which must add nothing.
    ASSERT_TRUE(store().gmail_record_people("a1", "sent", "m1", people));
    auto person = [&](const std::string& address) {
        return scalar("SELECT name || '|' || name_at || '|' || sent || '|' || received || '|' || last_at"
                      " FROM mail_people WHERE address = '" +
                      address + "'");
    };
    // Writing to someone in To adds 3 to sent, while a From adds 1 to received.
    EXPECT_EQ(person("bia@example.com"), "Bia|2025-01-10T00:00:00Z|3|0|2025-01-10T00:00:00Z");
    EXPECT_EQ(person("carlos@x.com"), "||0|1|2025-01-10T00:00:00Z");
    EXPECT_EQ(count("SELECT count(*) FROM mail_people"), 2);

    // The same message under the other role counts again; older or empty names never replace a name.
    ASSERT_TRUE(store().gmail_record_people(
        "a1", "inbox", "m1", {{"bia@example.com", "", "2025-02-01T00:00:00Z", PersonRole::From}}));
    ASSERT_TRUE(store().gmail_record_people(
        "a1", "inbox", "m2", {{"bia@example.com", "Velha", "2024-01-01T00:00:00Z", PersonRole::From}}));
    // Received goes from 0 to 2, one for each message. last_at takes the February date and does
    // not fall back to the 2024 one.
    EXPECT_EQ(person("bia@example.com"), "Bia|2025-01-10T00:00:00Z|3|2|2025-02-01T00:00:00Z");
    ASSERT_TRUE(store().gmail_record_people(
        "a1", "inbox", "m3", {{"bia@example.com", "Bia Souza", "2025-01-10T00:00:00Z", PersonRole::Cc}}));
    // A Cc adds 2, so sent goes from 3 to 5. The new name has the same date as the old one and
    // still replaces it, so only an older date loses.
    EXPECT_EQ(person("bia@example.com"), "Bia Souza|2025-01-10T00:00:00Z|5|2|2025-02-01T00:00:00Z");
    // An empty list still marks the message as counted.
    ASSERT_TRUE(store().gmail_record_people("a1", "inbox", "m4", {}));
    // One row for each pair of role and message: sent m1, then inbox m1 to m4. The repeated call
    // added none.
    EXPECT_EQ(count("SELECT count(*) FROM gmail_api_people"), 5);
}

} // namespace
} // namespace corvella::storage::testing
