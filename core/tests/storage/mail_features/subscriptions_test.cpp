// Mailing lists found in received mail, their grouping and order, and the user's marks.

#include "support.h"

#include <fmt/core.h>

// A namespace of its own: the suite's files compile together and name their helpers alike.
namespace corvella::storage::testing::subscriptions_cases {
namespace {

using subscriptions::SubscriptionMark;
using subscriptions::SubscriptionRecord;

// 2025-03-31T12:00:00Z: mail since 2025-03-01T12:00:00Z is recent.
const auto kNow = utc(2025, 3, 31, 12);

// Subscriptions are not stored by these tests; storage works them out from received messages when
// asked, and adds the user's marks from mail_subscriptions.
class Subscriptions : public FeatureStore {
protected:
    Subscriptions() { add_account("acc"); }

    // Subject and sender name are built from the message id, so a check can tell which message
    // supplied a value. Passing no list id leaves the sender's address to identify the list.
    void list_mail(const std::string& id, const std::string& thread, const std::string& sent_at,
                   std::optional<std::string> list_id, std::optional<std::string> sender,
                   std::optional<std::string> unsubscribe = R"(["https://x/u"])") {
        add_message({.conversation = "thread:" + thread,
                     .id = id,
                     .sent_at = sent_at,
                     .subject = "Assunto " + id,
                     .sender_name = "Nome " + id,
                     .sender_address = std::move(sender),
                     .list_id = std::move(list_id),
                     .list_unsubscribe = std::move(unsubscribe)});
    }

    // Uses the fixed kNow, so which mail counts as recent does not depend on the day of the run.
    // On failure it records the error and returns an empty list.
    std::vector<SubscriptionRecord> lists() {
        auto listed = storage_->subscriptions("acc", kNow);
        EXPECT_TRUE(listed) << listed.error().message();
        return listed.value_or(std::vector<SubscriptionRecord>{});
    }
};

TEST_F(Subscriptions, GroupsByListIdOrSender) {
    // Messages 1 and 2 come from different senders but share a List-Id, which is enough to make
    // them one list.
    list_mail("1", "a", "2025-03-20T00:00:00Z", "<news.loja.com>", "ofertas@loja.com");
    list_mail("2", "b", "2025-03-25T00:00:00Z", "<news.loja.com>", "outra@loja.com",
              R"(["mailto:sair@loja.com"])");
    list_mail("3", "c", "2025-03-21T00:00:00Z", std::nullopt, " Boletim@Jornal.com ");
    // An empty array of links is still a list header and makes the message count; message 5 has no
    // header and does not.
    list_mail("4", "d", "2025-03-22T00:00:00Z", std::nullopt, "boletim@jornal.COM", "[]");
    // No list headers at all: not a list, even from a list's sender.
    list_mail("5", "e", "2025-03-30T00:00:00Z", std::nullopt, "boletim@jornal.com", std::nullopt);
    // Own mail, mail outside the inbox and mail without a sender or List-Id are left out.
    add_message({.id = "6", .author_self = true, .sender_address = "x@own.com", .list_id = "<own>"});
    add_message({.id = "7", .scope = "Archive", .sender_address = "x@arch.com", .list_id = "<arch>"});
    // This one has links, but neither a sender nor a List-Id to build a key from.
    add_message({.id = "8", .list_unsubscribe = R"(["https://x/u"])"});
    sql("UPDATE messages SET list_one_click = 1 WHERE id = '2'");

    auto found = lists();
    ASSERT_EQ(found.size(), 2u);
    // Picked by key, since this test does not depend on the order of the lists.
    const auto& news = found[0].key == "list:<news.loja.com>" ? found[0] : found[1];
    const auto& journal = found[0].key == "list:<news.loja.com>" ? found[1] : found[0];
    EXPECT_EQ(news.sender_address, "outra@loja.com") << "the newest message speaks for the list";
    EXPECT_EQ(news.sender_name, "Nome 2");
    EXPECT_EQ(news.list_id, "<news.loja.com>");
    EXPECT_EQ(news.unsubscribe_links, (std::vector<std::string>{"mailto:sair@loja.com"}));
    EXPECT_TRUE(news.one_click);
    EXPECT_EQ(news.last_at, "2025-03-25T00:00:00Z");
    EXPECT_EQ(news.total, 2u);

    EXPECT_EQ(journal.key, "from:boletim@jornal.com");
    EXPECT_EQ(journal.total, 2u);
    EXPECT_EQ(journal.list_id, std::nullopt);
    EXPECT_EQ(journal.unsubscribe_links, std::vector<std::string>{}) << "its newest message has no links";
    // Only the key is normalised; the address shown keeps the spelling of the newest message.
    EXPECT_EQ(journal.sender_address, "boletim@jornal.COM");
}

TEST_F(Subscriptions, ListsOrderByRecentMailThenTotalThenKey) {
    // "list:a": 3 messages, 1 recent. "list:b": 2 messages, 2 recent. "list:c" and "list:d": 1 old
    // message each.
    list_mail("a1", "a1", "2025-03-30T00:00:00Z", "a", "a@x.com");
    list_mail("a2", "a2", "2025-01-01T00:00:00Z", "a", "a@x.com");
    // One second before the cutoff, so it counts towards the total but not as recent.
    list_mail("a3", "a3", "2025-03-01T11:59:59Z", "a", "a@x.com");
    // Exactly on the cutoff still counts as recent.
    list_mail("b1", "b1", "2025-03-01T12:00:00Z", "b", "b@x.com");
    list_mail("b2", "b2", "2025-03-02T00:00:00-03:00", "b", "b@x.com");
    list_mail("d1", "d1", "2024-12-01T00:00:00Z", "d", "d@x.com");
    list_mail("c1", "c1", "2024-11-01T00:00:00Z", "c", "c@x.com");
    // A time that cannot be read counts in the total and not as recent. It brings "list:c" to 0/2,
    // ahead of "list:d" with 0/1.
    list_mail("z1", "z1", "quando?", "c", "c@x.com");

    std::vector<std::string> order;
    for (const auto& list : lists())
        order.push_back(fmt::format("{}:{}/{}", list.key, list.last_30_days, list.total));
    // Recent mail outranks the total: "list:b" with 2 of 2 comes before "list:a" with 1 of 3.
    EXPECT_EQ(order, (std::vector<std::string>{"list:b:2/2", "list:a:1/3", "list:c:0/2", "list:d:0/1"}));
}

TEST_F(Subscriptions, ThreadsAreTheTwentyMostRecentlyActive) {
    for (int i = 0; i < 25; ++i)
        list_mail(fmt::format("m{:02}", i), fmt::format("t{:02}", i),
                  fmt::format("2025-03-{:02}T10:00:00Z", i + 1), "<lista>", "l@x.com");
    // A newer message in an old thread brings that thread to the front, with its subject and time.
    list_mail("late", "t00", "2025-03-30T10:00:00Z", "<lista>", "l@x.com");
    // Equal times: the smaller id comes first.
    list_mail("eq-b", "tb", "2025-03-30T11:00:00Z", "<lista>", "l@x.com");
    // Added after "eq-b", so coming first must be due to the id and not to the order of insertion.
    list_mail("eq-a", "ta", "2025-03-30T11:00:00Z", "<lista>", "l@x.com");

    auto found = lists();
    ASSERT_EQ(found.size(), 1u);
    const auto& threads = found[0].threads;
    ASSERT_EQ(threads.size(), 20u);
    // The total counts messages and is not cut to twenty: 25 from the loop and 3 added after it.
    EXPECT_EQ(found[0].total, 28u);
    // The same tie rule picks the message that speaks for the whole list.
    EXPECT_EQ(found[0].sender_name, "Nome eq-a");
    EXPECT_EQ(threads[0], (subscriptions::SubscriptionThread{"ta", "Assunto eq-a", "2025-03-30T11:00:00Z"}));
    EXPECT_EQ(threads[1].thread_id, "tb");
    EXPECT_EQ(threads[2], (subscriptions::SubscriptionThread{"t00", "Assunto late", "2025-03-30T10:00:00Z"}));
    EXPECT_EQ(threads[3].thread_id, "t24");
    // Three places go to ta, tb and t00, and the other 17 run from t24 down to t08.
    EXPECT_EQ(threads[19].thread_id, "t08");
}

TEST_F(Subscriptions, MalformedLinksFailOnlyInTheNewestMessage) {
    list_mail("new", "a", "2025-03-30T00:00:00Z", "<l>", "l@x.com");
    // These links are an object and not an array, but they are not read because a newer message
    // exists in the list.
    list_mail("old", "b", "2025-03-01T00:00:00Z", "<l>", "l@x.com", R"({"not":"a list"})");
    EXPECT_EQ(lists().size(), 1u);
    // Now the newest message holds a number among its links. That fails the whole listing, not
    // just this one list.
    sql(R"(UPDATE messages SET list_unsubscribe = '["ok", 3]' WHERE id = 'new')");
    expect_sqlite_failure(storage_->subscriptions("acc", kNow));
}

TEST_F(Subscriptions, MarksAndUnsubscribeAttempts) {
    // "list:" has 5 characters, so 295 more make 300, the longest key accepted; one more is
    // refused below.
    const std::string key300 = "list:" + std::string(295, 'k');
    // Besides the length, a key needs something after its prefix, and the prefix must be a known
    // one in lower case.
    for (auto key : {std::string("list:"), std::string("List:x"), std::string("to:abcdef"), key300 + "k"}) {
        SCOPED_TRACE(key);
        expect_refused(storage_->mark_subscription("acc", key, true, std::nullopt),
                       subscriptions::kInvalidSubscription);
        expect_refused(storage_->record_unsubscribe("acc", key, "opened", "page", ""),
                       subscriptions::kInvalidSubscription);
    }
    // The key is valid here, so the refusal comes from the state "done".
    expect_refused(storage_->record_unsubscribe("acc", "list:x", "done", "page", ""),
                   subscriptions::kInvalidUnsubscribe);
    // With neither mark given, the call succeeds and no mark is listed.
    ASSERT_TRUE(storage_->mark_subscription("acc", key300, std::nullopt, std::nullopt));
    EXPECT_EQ(storage_->subscription_marks("acc").value(), std::vector<SubscriptionMark>{});

    // An absent value leaves that mark alone: this sets the first, and the later call adds the
    // second without clearing it.
    ASSERT_TRUE(storage_->mark_subscription("acc", "list:<l>", true, std::nullopt));
    ASSERT_TRUE(storage_->record_unsubscribe("acc", "list:<l>", "uncertain", "oneClick", "in_progress"));
    // The newer attempt replaces the earlier one completely, including its detail, which becomes
    // empty.
    ASSERT_TRUE(storage_->record_unsubscribe("acc", "list:<l>", "opened", "page", ""));
    ASSERT_TRUE(storage_->mark_subscription("acc", "list:<l>", std::nullopt, true));
    EXPECT_EQ(storage_->subscription_marks("acc").value(),
              (std::vector<SubscriptionMark>{{"list:<l>", true, true}}));

    list_mail("1", "a", "2025-03-30T00:00:00Z", "<l>", "l@x.com");
    auto found = lists();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].organized);
    EXPECT_TRUE(found[0].not_newsletter);
    EXPECT_EQ(found[0].unsubscribe_state, "opened");
    EXPECT_EQ(found[0].unsubscribe_method, "page");
    EXPECT_EQ(found[0].unsubscribe_detail, "");
    ASSERT_TRUE(found[0].unsubscribe_at);
    // The time comes from the clock, so only its length is checked: "2025-03-30T00:00:00Z" has 20
    // characters.
    EXPECT_EQ(found[0].unsubscribe_at->size(), 20u);

    // Setting both marks to false drops the list from the marks, but its row stays and keeps the
    // unsubscribe attempt.
    ASSERT_TRUE(storage_->mark_subscription("acc", "list:<l>", false, false));
    EXPECT_EQ(storage_->subscription_marks("acc").value(), std::vector<SubscriptionMark>{});
    EXPECT_EQ(scalar("SELECT unsubscribe_state FROM mail_subscriptions WHERE list_key = 'list:<l>'"),
              "opened");
    expect_sqlite_failure(storage_->mark_subscription("missing", "list:<l>", true, true));
}

} // namespace
} // namespace corvella::storage::testing::subscriptions_cases
