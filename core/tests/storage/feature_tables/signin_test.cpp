/*
 * Follows a sign-in code through its life in `mail_signin`: found in fresh mail, recorded, copied
 * by the user and finally due for archiving. A row means the message has been examined, with or
 * without a code, and takes it out of `fresh_inbound_mail`. `used_signins` later lists the rows
 * whose code was copied at or before a cutoff, unless something holds them back.
 */
#include "support.h"

namespace corvella::storage {
namespace {

using testing::FeatureStore;
using testing::MessageRow;

class SigninStore : public FeatureStore {
protected:
    // Sets just the id and the thread, which is enough to record a code; the message itself need
    // not be stored.
    domain::MailRecord record(const std::string& id, const std::string& thread) {
        domain::MailRecord message;
        message.id = id;
        message.thread_id = thread;
        return message;
    }
    std::vector<std::string> fresh_ids(const std::string& since) {
        auto fresh = store().fresh_inbound_mail("a1", since);
        EXPECT_TRUE(fresh) << fresh.error().message();
        std::vector<std::string> ids;
        // On an error `value_or` supplies an empty list, so the test reports the failure above and
        // goes on without reading a missing value.
        for (const auto& message : fresh.value_or(std::vector<domain::MailRecord>{}))
            ids.push_back(message.id);
        return ids;
    }
    std::vector<std::string> used_ids(const std::string& cutoff) {
        auto used = store().used_signins(cutoff);
        EXPECT_TRUE(used) << used.error().message();
        std::vector<std::string> ids;
        for (const auto& row : used.value_or(std::vector<signin::UsedSignin>{}))
            ids.push_back(row.message_id);
        // Sorted here, so tests do not depend on the order in which the store returns the rows.
        std::sort(ids.begin(), ids.end());
        return ids;
    }
};

TEST_F(SigninStore, FreshMailIsReceivedInboxMailWithoutARowOldestFirst) {
    // One second before the start and therefore left out; "at" lies exactly on it and is included.
    add_message({.thread = "t1", .id = "before", .sent_at = "2025-01-10T09:59:59Z"});
    add_message({.thread = "t1", .id = "at", .sent_at = "2025-01-10T10:00:00Z", .subject = "Seu código"});
    add_message({.thread = "t2", .id = "later", .sent_at = "2025-01-10T10:05:00Z"});
    add_message({.thread = "t2", .id = "mine", .author_self = true, .sent_at = "2025-01-10T10:06:00Z"});
    add_message({.thread = "t3", .id = "archive", .scope = "Archive", .sent_at = "2025-01-10T10:06:00Z"});
    add_message({.thread = "t4", .id = "copied", .sent_at = "2025-01-10T10:07:00Z"});

    auto fresh = store().fresh_inbound_mail("a1", "2025-01-10T10:00:00Z");
    ASSERT_TRUE(fresh) << fresh.error().message();
    ASSERT_EQ(fresh->size(), 3u);
    EXPECT_EQ(fresh->at(0).id, "at");
    EXPECT_EQ(fresh->at(0).thread_id, "t1");
    EXPECT_EQ(fresh->at(0).subject, "Seu código");

    EXPECT_EQ(store().record_signin("a1", fresh->at(0), "123456").value(), true);
    // False means a row already exists. The second code is dropped and "123456" stays.
    EXPECT_EQ(store().record_signin("a1", fresh->at(0), "999999").value(), false);
    EXPECT_EQ(scalar("SELECT code || ' ' || thread_id FROM mail_signin WHERE message_id = 'at'"),
              "123456 t1");
    // A copy of a message the pass never recorded makes a row without a code.
    ASSERT_TRUE(store().mark_signin_copied("a1", "copied", "t4"));
    EXPECT_EQ(scalar("SELECT code FROM mail_signin WHERE message_id = 'copied'"), "NULL");
    EXPECT_EQ(store().record_signin("a1", record("copied", "t4"), "111111").value(), false);

    // "at" and "copied" now have rows, so just "later" is still to be examined, although the start
    // time is unchanged.
    EXPECT_EQ(fresh_ids("2025-01-10T10:00:00Z"), std::vector<std::string>{"later"});
}

TEST_F(SigninStore, FreshMailStopsAtTwenty) {
    // Starting at 10 keeps the seconds at two digits. The 25 messages run from "m10" to "m34"; the
    // 20 oldest end at "m29", and the rest wait for a later call.
    for (int i = 10; i < 35; ++i)
        add_message({.thread = "t" + std::to_string(i),
                     .id = "m" + std::to_string(i),
                     .sent_at = "2025-01-10T10:00:" + std::to_string(i) + "Z"});
    auto first = fresh_ids("2025-01-10T00:00:00Z");
    ASSERT_EQ(first.size(), 20u);
    EXPECT_EQ(first.front(), "m10");
    EXPECT_EQ(first.back(), "m29");
}

TEST_F(SigninStore, CopiedCodesAreDueExactlyAtTheCutoff) {
    add_message({.thread = "t1", .id = "code", .sent_at = "2025-01-10T10:00:00Z"});
    ASSERT_TRUE(store().record_signin("a1", record("code", "t1"), "123456"));
    EXPECT_EQ(used_ids("9999-12-31T23:59:59Z"), std::vector<std::string>{}); // not copied yet
    ASSERT_TRUE(store().mark_signin_copied("a1", "code", "ignored"));

    // `mark_signin_copied` takes no time, so the test reads back the one the store wrote and
    // builds cutoffs one second either side of it. A fixed time would not match.
    const std::string copied_at = scalar("SELECT copied_at FROM mail_signin WHERE message_id = 'code'");
    const std::string second_before =
        scalar("SELECT strftime('%Y-%m-%dT%H:%M:%SZ', " + testing::quoted(copied_at) + ", '-1 seconds')");
    const std::string second_after =
        scalar("SELECT strftime('%Y-%m-%dT%H:%M:%SZ', " + testing::quoted(copied_at) + ", '+1 seconds')");
    EXPECT_EQ(used_ids(second_before), std::vector<std::string>{});
    // The cutoff is inclusive: a code copied at exactly that time is due.
    EXPECT_EQ(used_ids(copied_at), std::vector<std::string>{"code"});
    EXPECT_EQ(used_ids(second_after), std::vector<std::string>{"code"});

    // A second copy keeps the first time, and the row's thread and code.
    sql("UPDATE mail_signin SET copied_at = '2025-01-10T10:01:00Z'");
    // The time was set back to a fixed value first, so a second copy that wrote a new time would
    // show. The thread "other" is ignored too, because the row exists.
    ASSERT_TRUE(store().mark_signin_copied("a1", "code", "other"));
    EXPECT_EQ(scalar("SELECT copied_at || ' ' || thread_id || ' ' || code FROM mail_signin"),
              "2025-01-10T10:01:00Z t1 123456");

    auto used = store().used_signins("2025-01-10T10:01:00Z");
    ASSERT_TRUE(used);
    EXPECT_EQ(*used, (std::vector<signin::UsedSignin>{{"a1", "t1", "code", "assunto", "corpo"}}));

    ASSERT_TRUE(store().mark_signin_archived("a1", "code"));
    EXPECT_EQ(used_ids("2025-01-10T10:01:00Z"), std::vector<std::string>{});
    // Archiving ends the wait but not the memory: the message still counts as copied.
    EXPECT_EQ(store().copied_signins("a1").value(), std::set<std::string>{"code"});
}

TEST_F(SigninStore, WhatKeepsACopiedCodeFromBeingArchived) {
    const std::string copied = "2025-01-10T10:01:00Z";
    // Records and copies a code in one step. A failed assertion leaves this lambda only, not the
    // test.
    auto copied_code = [&](const std::string& id, const std::string& thread) {
        ASSERT_TRUE(store().record_signin("a1", record(id, thread), "4242"));
        ASSERT_TRUE(store().mark_signin_copied("a1", id, thread));
    };
    add_message({.thread = "reply", .id = "r1", .sent_at = "2025-01-10T10:00:00Z"});
    // The user's own later message in the thread holds "r1" back, even though it lies in another
    // folder.
    add_message({.thread = "reply",
                 .id = "r2",
                 .scope = "Sent",
                 .author_self = true,
                 .sent_at = "2025-01-10T10:00:30Z"});
    copied_code("r1", "reply");
    add_message({.thread = "forgot", .id = "f1"});
    copied_code("f1", "forgot");
    ASSERT_TRUE(store().forget_signin_code("a1", "f1"));
    add_message({.thread = "plain", .id = "p1"});
    copied_code("p1", "plain");
    copied_code("gone", "gone-thread"); // the message is no longer stored
    ASSERT_TRUE(store().mark_signin_copied("a1", "no-code", "t9"));
    // All rows get the cutoff itself as their time, so time cannot be the reason any of them is
    // left out.
    sql("UPDATE mail_signin SET copied_at = " + testing::quoted(copied));

    // Left out are "r1" with its reply, "f1" whose code was forgotten and "no-code" which never
    // had one. "gone" stays due although its message is not stored; its subject and body are then
    // empty optionals, not empty strings.
    EXPECT_EQ(used_ids(copied), (std::vector<std::string>{"gone", "p1"}));
    auto used = store().used_signins(copied).value();
    for (const auto& row : used) {
        if (row.message_id == "gone") {
            EXPECT_EQ(row, (signin::UsedSignin{"a1", "gone-thread", "gone", std::nullopt, std::nullopt}));
        }
    }
    // A forgotten code keeps its row: the message is not examined again.
    EXPECT_EQ(count("SELECT COUNT(*) FROM mail_signin WHERE message_id = 'f1'"), 1);
    // Even with a start far in the past nothing is fresh: "r1", "f1" and "p1" have rows, and "r2"
    // is the user's own.
    EXPECT_EQ(fresh_ids("2000-01-01T00:00:00Z"), std::vector<std::string>{});

    // Updates of messages without a row succeed and change nothing; a row for no account fails.
    EXPECT_TRUE(store().forget_signin_code("a1", "nothing"));
    EXPECT_TRUE(store().mark_signin_archived("a1", "nothing"));
    EXPECT_EQ(store().mark_signin_copied("ghost", "m", "t").error().kind, StorageErrorKind::sqlite);
}

} // namespace
} // namespace corvella::storage
