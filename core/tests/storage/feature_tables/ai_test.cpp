/*
 * Runs the store's AI calls against an SQLite database and checks both what they return and what
 * the tables hold. Verdicts, facts and folder names go in through the save calls; the tests then
 * read them back through the store or with raw SQL. A saved verdict also takes its message out of
 * the candidates, so the candidate test depends on save_ai. Raw SQL is used where a test needs a
 * row the save calls would not write, such as one with an old timestamp or malformed JSON.
 */
#include "support.h"

#include <cmath>
#include <limits>

namespace corvella::storage {
namespace {

using testing::FeatureStore;
using testing::MessageRow;

class AiStore : public FeatureStore {
protected:
    // Now shifted back, in the stored form; the window is measured from SQLite's clock, so the
    // messages are placed relative to it.
    std::string ago(const std::string& shift) {
        return scalar("SELECT strftime('%Y-%m-%dT%H:%M:%SZ', 'now', '" + shift + "')");
    }
    // Keeps the order the store returned, so comparing the ids also checks the sorting.
    std::vector<std::string> ids(const std::vector<ai::AiCandidate>& candidates) {
        std::vector<std::string> out;
        for (const auto& c : candidates)
            out.push_back(c.id);
        return out;
    }
};

TEST_F(AiStore, CandidatesAreTheNewestReceivedNonListMessageOfTheirConversation) {
    // Larger numbers are older: recent(10) comes before recent(9), which is why own-2 is the
    // newest message of its conversation.
    auto recent = [&](int hours) {
        return ago("-" + std::to_string(hours) + " hours");
    };
    // Own reply is the newest: the earlier received message waits for nothing.
    add_message({.thread = "own", .id = "own-1", .sent_at = recent(10)});
    add_message({.thread = "own", .id = "own-2", .author_self = true, .sent_at = recent(9)});
    // List mail, and mail whose list headers are not read yet.
    add_message({.thread = "list", .id = "list-id", .sent_at = recent(8), .list_id = "news.example.com"});
    add_message({.thread = "unsub", .id = "unsub", .sent_at = recent(8), .list_unsubscribe = R"(["x"])"});
    add_message({.thread = "unread", .id = "unread", .sent_at = recent(8), .list_read = false});
    // Same time: the greater id is the newest; the other is its context.
    add_message({.thread = "tie", .id = "tie-a", .sent_at = recent(5), .body = "primeiro"});
    add_message({.thread = "tie", .id = "tie-b", .sent_at = recent(5), .body = "segundo"});
    // Outside the window, and already classified.
    add_message({.thread = "old", .id = "old", .sent_at = ago("-100 days")});
    add_message({.thread = "done", .id = "done", .sent_at = recent(3)});
    // The stored verdict alone excludes the message: without this call "done", at 3 hours, would
    // come between "first" and "tie-b".
    ASSERT_TRUE(store().save_ai("a1", {{.message_id = "done", .model = "m"}}));
    // A message of another folder is no candidate, even when newest.
    add_message({.thread = "sent", .id = "sent", .scope = "Sent", .sent_at = recent(2)});
    add_message({.thread = "first", .id = "first", .sent_at = recent(1)});

    // The arguments after the account are the window in days and the greatest number of
    // candidates. With 90 days, the message from 100 days ago falls outside.
    auto candidates = store().ai_candidates("a1", 90, 30);
    ASSERT_TRUE(candidates) << candidates.error().message();
    // Candidates come newest first: "first" is 1 hour old and "tie-b" 5 hours.
    EXPECT_EQ(ids(*candidates), (std::vector<std::string>{"first", "tie-b"}));
    EXPECT_TRUE(candidates->at(0).previous.empty());
    // The flag tells whether the account's owner wrote the message; false marks it as received.
    EXPECT_EQ(candidates->at(1).previous, (std::vector<ai::PreviousMessage>{{false, "primeiro"}}));
    EXPECT_EQ(candidates->at(1).body, "segundo");
    EXPECT_EQ(candidates->at(1).sender_address, std::optional<std::string>("ana@example.com"));

    // The limit applies after the sorting, so a limit of 1 keeps the newest candidate and not just
    // the first row found.
    auto limited = store().ai_candidates("a1", 90, 1);
    ASSERT_TRUE(limited);
    EXPECT_EQ(ids(*limited), std::vector<std::string>{"first"});
    auto other_account = store().ai_candidates("nobody", 90, 30);
    ASSERT_TRUE(other_account);
    EXPECT_TRUE(other_account->empty());
}

TEST_F(AiStore, ContextIsTheTwoLatestEarlierMessagesOldestFirst) {
    // Each "é" takes two bytes in UTF-8, so this body has 301 characters but 602 bytes. A cut at
    // 300 bytes would leave only 150 letters and fail the comparison with first_300.
    std::string accented;
    for (int i = 0; i < 301; ++i)
        accented += "é";
    add_message({.thread = "t", .id = "m1", .sent_at = ago("-6 hours"), .body = "um"});
    add_message({.thread = "t", .id = "m2", .sent_at = ago("-5 hours"), .body = "dois"});
    add_message(
        {.thread = "t", .id = "m3", .author_self = true, .sent_at = ago("-4 hours"), .body = accented});
    add_message(
        {.thread = "t", .id = "m4", .scope = std::nullopt, .sent_at = ago("-3 hours"), .body = "local"});
    // Taken once and used for both the row and the later query. Asking the clock again could give
    // a different second, and the time would no longer match the stored message.
    const std::string candidate_at = ago("-2 hours");
    add_message({.thread = "t", .id = "m5", .sent_at = candidate_at, .body = "cinco"});

    std::string first_300;
    for (int i = 0; i < 300; ++i)
        first_300 += "é";
    auto candidates = store().ai_candidates("a1", 90, 30);
    ASSERT_TRUE(candidates);
    ASSERT_EQ(candidates->size(), 1u);
    // Every earlier message counts here, local-only ones too; bodies are cut at 300 characters.
    EXPECT_EQ(candidates->at(0).previous,
              (std::vector<ai::PreviousMessage>{{true, first_300}, {false, "local"}}));

    // The fact pass's context leaves out messages without a scope.
    auto previous = store().ai_previous_messages("a1", "thread:t", "m5", candidate_at);
    ASSERT_TRUE(previous);
    // Of m1 to m4, m4 drops out for having no scope, so the two latest are m2 and m3. Candidates
    // above used m3 and m4 for the same message.
    EXPECT_EQ(*previous, (std::vector<ai::PreviousMessage>{{false, "dois"}, {true, first_300}}));
}

TEST_F(AiStore, TheFirstVerdictStays) {
    ASSERT_TRUE(
        store().save_ai("a1", {{"m1", "model-1", "prova", 0.9, 0.1, 120}, {"m2", "model-1", {}, 0, 1, 5}}));
    // Moves the time into the past so that a rewrite would show. Both saves can fall within the
    // same second, and an unchanged time would then prove nothing.
    sql("UPDATE mail_ai SET classified_at = '2025-01-01T00:00:00Z' WHERE message_id = 'm1'");
    ASSERT_TRUE(store().save_ai("a1", {{"m1", "model-2", "outra", 0.2, 0.8, 7}}));

    // Joins the columns into one string so a single comparison covers them. In SQL a NULL part
    // makes the whole result NULL, so this works only for a row that has evidence, as m1 does.
    EXPECT_EQ(
        scalar("SELECT model || '|' || evidence || '|' || needs_reply || '|' || classified_at FROM mail_ai"
               " WHERE message_id = 'm1'"),
        "model-1|prova|0.9|2025-01-01T00:00:00Z");
    auto verdicts = store().ai_verdicts("a1");
    ASSERT_TRUE(verdicts);
    // Sorted here so that the check does not depend on the order in which the store returns
    // verdicts.
    std::sort(verdicts->begin(), verdicts->end(),
              [](const auto& a, const auto& b) { return a.message_id < b.message_id; });
    EXPECT_EQ(*verdicts, (std::vector<ai::AiVerdict>{{"m1", 0.9, 0.1}, {"m2", 0, 1}}));
    auto evidence = store().ai_evidence("a1");
    ASSERT_TRUE(evidence);
    // m2 was saved without evidence, so it has no entry in the map instead of an empty one.
    EXPECT_EQ(*evidence, (std::map<std::string, std::string>{{"m1", "prova"}}));

    // An empty list is a success that writes nothing.
    EXPECT_TRUE(store().save_ai("a1", {}));
    // A verdict for an account that does not exist breaks the foreign key; the whole list rolls back.
    auto orphan = store().save_ai("ghost", {{"x1", "m", {}, 0.5, 0.5, 1}});
    ASSERT_FALSE(orphan);
    EXPECT_EQ(orphan.error().kind, StorageErrorKind::sqlite);
    // The two rows are still m1 and m2: neither the repeated m1 nor the refused x1 added one.
    EXPECT_EQ(count("SELECT COUNT(*) FROM mail_ai"), 2);
}

// The valid entry stands first in each list, so a store that kept rows up to the first bad one
// would leave "ok" behind and fail the count at the end.
TEST_F(AiStore, ProbabilitiesAndScoresOutsideZeroToOneRefuseTheWholeList) {
    // Comparisons such as nan < 0 and nan > 1 are both false, so a range check that only looks for
    // values outside the limits would let NaN through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const StorageError refused = StorageError::invalid_state("probabilidade fora de 0–1");
    for (double bad : {-0.0001, 1.0000001, nan, inf, -inf}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(
            store().save_ai("a1", {{"ok", "m", {}, 0.5, 0.5, 1}, {"bad", "m", {}, bad, 0.5, 1}}).error(),
            refused);
        // The same bad value in the second probability: both are checked, not just the first.
        EXPECT_EQ(
            store().save_ai("a1", {{"ok", "m", {}, 0.5, 0.5, 1}, {"bad", "m", {}, 0.5, bad, 1}}).error(),
            refused);
        ai_facts::AiFactRecord good{.message_id = "ok", .kind = ai_facts::AiFactKind::tab, .score = 1};
        ai_facts::AiFactRecord wrong{.message_id = "bad", .kind = ai_facts::AiFactKind::tab, .score = bad};
        EXPECT_EQ(store().save_ai_facts("a1", {good, wrong}).error(), refused);
    }
    // Adds the counts of both tables, so zero means that neither kept a row from any round of the
    // loop.
    EXPECT_EQ(count("SELECT (SELECT COUNT(*) FROM mail_ai) + (SELECT COUNT(*) FROM mail_ai_facts)"), 0);

    // Both ends of the range are allowed: exactly 0 and exactly 1 are stored.
    EXPECT_TRUE(store().save_ai("a1", {{"edge", "m", {}, 1.0, 0.0, 1}}));
    EXPECT_TRUE(
        store().save_ai_facts("a1", {{.message_id = "zero", .score = 0}, {.message_id = "one", .score = 1}}));
}

TEST_F(AiStore, UsageCountsTheLastThirtyDaysOfVerdictsAndFacts) {
    auto empty = store().ai_usage();
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, (ai::AiUsage{0, 0}));

    add_account("a2", "other@example.com");
    // The last field is the number of characters sent. 4000000000 is above 2147483647, the largest
    // signed 32-bit value, so a narrower signed type would break the total.
    ASSERT_TRUE(
        store().save_ai("a1", {{"m1", "m", {}, 0.5, 0.5, 100}, {"m2", "m", {}, 0.5, 0.5, 4000000000u}}));
    ASSERT_TRUE(store().save_ai("a2", {{"m3", "m", {}, 0.5, 0.5, 10}}));
    ASSERT_TRUE(store().save_ai_facts("a1", {{.message_id = "m1", .score = 1, .sent_chars = 7}}));
    // Written directly because the save calls take no time to store. The values follow the tables'
    // column order, so a new or moved column means changing this statement. At 31 days old, both
    // rows lie just outside the period; counting them would add 2000 characters.
    sql("INSERT INTO mail_ai VALUES ('a1', 'old', 0.5, 0.5, 'm', 1000, strftime('%Y-%m-%dT%H:%M:%SZ', 'now', "
        "'-31 days'), NULL);"
        "INSERT INTO mail_ai_facts VALUES ('a1', 'old', 'tab', 'x', 0.5, 'm', 1000, 0, "
        "strftime('%Y-%m-%dT%H:%M:%SZ', 'now', '-31 days'))");

    auto usage = store().ai_usage();
    ASSERT_TRUE(usage);
    // The total is 100 + 4000000000 + 10 + 7, across both accounts since the call takes none. The
    // fact for m1 adds its 7 characters but does not raise the count, because m1 is already
    // counted through its verdict.
    EXPECT_EQ(*usage, (ai::AiUsage{3, 4000000117ull}));
}

TEST_F(AiStore, FactsKeepTheirFirstAnswerAndDismissal) {
    using ai_facts::AiFactKind;
    ASSERT_TRUE(store().save_ai_facts("a1", {{"m1", AiFactKind::folder, "Contas", 0.7, "model-1", 10},
                                             {"m1", AiFactKind::tab, "updates", 0.9, "model-1", 11},
                                             {"m2", AiFactKind::folder, std::nullopt, 0, "model-1", 12}}));
    ASSERT_TRUE(store().dismiss_ai_fact("a1", "m1", AiFactKind::folder));
    // The folder fact for m1 already exists and is dismissed. This save must change neither its
    // value nor its model, and must not bring it back.
    ASSERT_TRUE(store().save_ai_facts("a1", {{"m1", AiFactKind::folder, "Viagens", 1, "model-2", 99}}));
    // A kind the message has no fact of, and a message without facts: nothing changes.
    ASSERT_TRUE(store().dismiss_ai_fact("a1", "m2", AiFactKind::signin));
    ASSERT_TRUE(store().dismiss_ai_fact("a1", "nothing", AiFactKind::folder));

    auto facts = store().ai_facts("a1");
    ASSERT_TRUE(facts);
    // Kinds are compared by their position in the enum, where tab comes before folder; the
    // expected list follows that order, not the alphabet.
    std::sort(facts->begin(), facts->end(), [](const auto& a, const auto& b) {
        return std::tie(a.message_id, a.kind) < std::tie(b.message_id, b.kind);
    });
    EXPECT_EQ(*facts, (std::vector<ai_facts::AiFactRecord>{
                          {"m1", AiFactKind::tab, "updates", 0.9, "model-1", 11, false},
                          {"m1", AiFactKind::folder, "Contas", 0.7, "model-1", 10, true},
                          {"m2", AiFactKind::folder, std::nullopt, 0, "model-1", 12, false},
                      }));
    // Holding a fact is enough to be listed: m1's is dismissed and m2's has no value, yet both ids
    // come back.
    EXPECT_EQ(store().ai_fact_ids("a1", AiFactKind::folder).value(), (std::set<std::string>{"m1", "m2"}));
    // Also shows that dismissing the missing signin fact of m2 did not create one.
    EXPECT_EQ(store().ai_fact_ids("a1", AiFactKind::signin).value(), std::set<std::string>{});

    // Every kind goes in and comes back under its own text.
    for (auto kind : {AiFactKind::signin, AiFactKind::notice, AiFactKind::bill, AiFactKind::bill_total,
                      AiFactKind::tab, AiFactKind::awaits, AiFactKind::folder}) {
        // One message id serves for the whole loop, since a fact is identified by message and kind
        // together.
        ASSERT_TRUE(store().save_ai_facts("a1", {{.message_id = "all", .kind = kind, .score = 0.5}}));
        EXPECT_EQ(store().ai_fact_ids("a1", kind).value().count("all"), 1u);
        EXPECT_EQ(ai_facts::parse_kind(ai_facts::kind_text(kind)), kind);
    }
    // An unknown spelling gives no kind; the capital letter is enough to miss.
    EXPECT_EQ(ai_facts::parse_kind("Folder"), std::nullopt);
}

TEST_F(AiStore, FolderNamesRoundTripAsCompactJson) {
    // No saved row reads as nullopt, while a saved empty list reads as an empty list with its
    // time. Callers can tell "never saved" from "saved with no folders".
    EXPECT_EQ(store().folder_names("a1").value(), std::nullopt);
    ASSERT_TRUE(store().save_folder_names("a1", {}, "2025-03-01T14:05:09Z"));
    EXPECT_EQ(store().folder_names("a1").value(), (ai_facts::FolderNames{{}, "2025-03-01T14:05:09Z"}));

    // Covers a quote, a backslash and a line break, which JSON must escape, and accented letters,
    // which are stored as plain UTF-8.
    const std::vector<std::string> names = {"Caixa \"A\"", "Contas\\2025", "Linha\nnova", "Ações"};
    ASSERT_TRUE(store().save_folder_names("a1", names, "2025-03-02T00:00:00Z"));
    EXPECT_EQ(scalar("SELECT names_json FROM mail_folder_names"),
              "[\"Caixa \\\"A\\\"\",\"Contas\\\\2025\",\"Linha\\nnova\",\"Ações\"]");
    EXPECT_EQ(store().folder_names("a1").value(), (ai_facts::FolderNames{names, "2025-03-02T00:00:00Z"}));

    // The account does not exist, so the foreign key refuses the row, as it does for verdicts.
    auto orphan = store().save_folder_names("ghost", {"x"}, "2025-03-02T00:00:00Z");
    ASSERT_FALSE(orphan);
    EXPECT_EQ(orphan.error().kind, StorageErrorKind::sqlite);

    // Valid JSON of the wrong shape counts as a read failure too: an object, and an array holding
    // a number. None of the three is returned as an empty list.
    for (const char* stored : {"{\"a\":1}", "[1]", "not json"}) {
        sql(std::string("UPDATE mail_folder_names SET names_json = ") + testing::quoted(std::string(stored)));
        auto read = store().folder_names("a1");
        ASSERT_FALSE(read) << stored;
        EXPECT_EQ(read.error().kind, StorageErrorKind::serialization);
    }
}

} // namespace
} // namespace corvella::storage
