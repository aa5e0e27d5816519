/*
 * Checks mail rules from validation to use, and the sorting of inbox messages into categories. A
 * rule is validated, trimmed and saved; `rule_candidates` then lists the messages no rule has
 * handled yet, and `mark_rule_applied` takes messages off that list for good. Categories work
 * separately: a batch of uid lists is applied to the inbox only while the folder still has the
 * identity the lists were made for.
 */
#include "support.h"

namespace corvella::storage {
namespace {

using rules::Rule;
using testing::FeatureStore;
using testing::MessageRow;

// A rule that is valid as it stands, with one condition and an action that needs no target. Tests
// change one thing at a time, so a refusal can be traced to that change.
Rule archive_rule() {
    Rule rule;
    rule.id = "r1";
    rule.name = "Boletos";
    rule.from_contains = "banco";
    rule.action = "archive";
    rule.created_at = "2025-03-01T14:05:09Z";
    return rule;
}

TEST(RuleValidation, Table) {
    // `change` is a plain function pointer, which works because the lambdas in the table capture
    // nothing.
    struct Case {
        const char* name;
        void (*change)(Rule&);
        bool valid;
    };
    // A rule needs an id, a name, a known action and at least one condition. A text of blanks is
    // no condition, and Unicode blanks such as U+3000 and U+00A0 count as blanks too. The id is
    // treated differently: a single space is accepted, an empty one is not. Actions must match in
    // lower case, and "folder" also needs an account and a target that is not blank.
    const Case cases[] = {
        {"plain", [](Rule&) {}, true},
        {"attachment only",
         [](Rule& r) {
             r.from_contains.clear();
             r.has_attachment = true;
         },
         true},
        {"lists only",
         [](Rule& r) {
             // The blank text does not count, so the list flag alone makes this rule valid.
             r.from_contains = " ";
             r.only_lists = true;
         },
         true},
        {"body only",
         [](Rule& r) {
             r.from_contains.clear();
             r.body_contains = "pix";
         },
         true},
        {"no condition",
         [](Rule& r) {
             r.from_contains = "  ";
             r.subject_contains = "\t";
             r.body_contains = "\u3000";
         },
         false},
        {"empty id", [](Rule& r) { r.id.clear(); }, false},
        {"blank id is an id", [](Rule& r) { r.id = " "; }, true},
        {"blank name", [](Rule& r) { r.name = " \u00a0"; }, false},
        {"capital action", [](Rule& r) { r.action = "Archive"; }, false},
        {"unknown action", [](Rule& r) { r.action = "delete"; }, false},
        {"every action", [](Rule& r) { r.action = "star"; }, true},
        {"folder without account",
         [](Rule& r) {
             r.action = "folder";
             r.target = "Contas";
         },
         false},
        {"folder with blank target",
         [](Rule& r) {
             r.action = "folder";
             r.target = "  ";
             r.account_id = "a1";
         },
         false},
        {"folder",
         [](Rule& r) {
             r.action = "folder";
             r.target = "Contas";
             r.account_id = "a1";
         },
         true},
    };
    for (const auto& c : cases) {
        // A fresh rule per case keeps one change from leaking into the next.
        Rule rule = archive_rule();
        c.change(rule);
        EXPECT_EQ(rules::valid_rule(rule), c.valid) << c.name;
    }
    // These four actions are valid with neither an account nor a target, unlike "folder".
    for (const char* action : {"read", "star", "trash", "archive"}) {
        Rule rule = archive_rule();
        rule.action = action;
        EXPECT_TRUE(rules::valid_rule(rule)) << action;
    }
}

TEST_F(FeatureStore, RulesAreStoredTrimmedAndKeepTheirPlace) {
    Rule first = archive_rule();
    first.name = "  Boletos ";
    first.from_contains = " banco ";
    first.target = " ";
    ASSERT_TRUE(store().save_rule(first));
    Rule second = archive_rule();
    second.id = "r2";
    second.name = "Promo";
    second.created_at = "2025-03-02T00:00:00Z";
    ASSERT_TRUE(store().save_rule(second));

    // Same id as the first rule, so saving replaces it; nearly every other field changes, to show
    // that the whole rule is written.
    Rule replaced = first;
    replaced.name = "Contas";
    replaced.account_id = "a1";
    replaced.from_contains = "";
    replaced.subject_contains = "fatura";
    replaced.action = "folder";
    replaced.target = " Contas ";
    replaced.enabled = false;
    replaced.has_attachment = true;
    // This date must not be stored. If it were, the rule would move behind "r2", which dates from
    // March 2nd.
    replaced.created_at = "2030-01-01T00:00:00Z";
    ASSERT_TRUE(store().save_rule(replaced));

    // What should come back is the replacement with two differences: the target without its blanks
    // and the creation time of the first save.
    Rule expected = replaced;
    expected.target = "Contas";
    expected.created_at = first.created_at;
    auto rules = store().rules();
    ASSERT_TRUE(rules);
    ASSERT_EQ(rules->size(), 2u);
    EXPECT_EQ(rules->at(0), expected);
    EXPECT_EQ(rules->at(1).id, "r2");

    // Two refusals from different places: a bad action fails validation with an invalid state,
    // while the rule for "ghost" is well formed and fails in the database.
    Rule invalid = archive_rule();
    invalid.action = "Archive";
    EXPECT_EQ(store().save_rule(invalid).error(), StorageError::invalid_state("regra inválida"));
    Rule orphan = replaced;
    orphan.account_id = "ghost";
    EXPECT_EQ(store().save_rule(orphan).error().kind, StorageErrorKind::sqlite);

    // Deleting an id that does not exist succeeds.
    ASSERT_TRUE(store().delete_rule("missing"));
    ASSERT_TRUE(store().delete_rule("r1"));
    EXPECT_EQ(store().rules()->size(), 1u);
}

TEST_F(FeatureStore, RuleCandidatesAreUnhandledReceivedInboxMessagesNewestFirst) {
    add_message({.thread = "t1", .id = "old", .sent_at = "2025-01-01T00:00:00Z", .remote_uid = 1});
    add_message({.thread = "t1", .id = "new", .sent_at = "2025-01-03T00:00:00Z", .remote_uid = 3});
    add_message({.thread = "t2", .id = "mine", .author_self = true, .sent_at = "2025-01-04T00:00:00Z"});
    add_message({.thread = "t2", .id = "elsewhere", .scope = "Archive", .sent_at = "2025-01-04T00:00:00Z"});
    // Would qualify like "old" and "new", and drops out only because it is marked as handled
    // below.
    add_message({.thread = "t3", .id = "seen", .sent_at = "2025-01-02T00:00:00Z"});

    ASSERT_TRUE(store().save_rule(archive_rule()));
    ASSERT_TRUE(store().mark_rule_applied("a1", "r1", {"seen"}, "2025-01-05T00:00:00Z"));
    // The second mark for the same message is ignored without an error: the first rule and time
    // stay. An empty list of messages is accepted as well.
    ASSERT_TRUE(store().mark_rule_applied("a1", "r2", {"seen"}, "2025-01-06T00:00:00Z"));
    ASSERT_TRUE(store().mark_rule_applied("a1", "r2", {}, "2025-01-06T00:00:00Z"));
    EXPECT_EQ(scalar("SELECT rule_id || ' ' || applied_at FROM mail_rules_seen"), "r1 2025-01-05T00:00:00Z");
    // Deleting the rule keeps its marks, so "seen" does not return as a candidate and no other
    // rule acts on it later.
    ASSERT_TRUE(store().delete_rule("r1"));

    auto candidates = store().rule_candidates("a1");
    ASSERT_TRUE(candidates) << candidates.error().message();
    ASSERT_EQ(candidates->size(), 2u);
    EXPECT_EQ(candidates->at(0).id, "new");
    EXPECT_EQ(candidates->at(0).thread_id, "t1");
    EXPECT_EQ(candidates->at(0).remote_uid, 3u);
    EXPECT_EQ(candidates->at(0).sender_address, "ana@example.com");
    EXPECT_EQ(candidates->at(1).id, "old");

    // A foreign key failure rolls back every insert of the call.
    auto orphan = store().mark_rule_applied("ghost", "r1", {"x", "y"}, "2025-01-06T00:00:00Z");
    EXPECT_EQ(orphan.error().kind, StorageErrorKind::sqlite);
    // Still the one row for "seen": neither "x" nor "y" was written.
    EXPECT_EQ(count("SELECT COUNT(*) FROM mail_rules_seen"), 1);
}

TEST_F(FeatureStore, RuleCandidatesStopAtFiveHundred) {
    add_conversation("a1", "bulk");
    // One message more than the limit, a minute apart, so the newest is "m501" and the oldest,
    // "m1", is the one left out.
    sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 501)"
        " INSERT INTO messages(account_id, conversation_id, id, author_self, sent_at, body, to_json, cc_json,"
        " attachments_json, scope, remote_uid) SELECT 'a1', 'thread:bulk', 'm' || i, 0,"
        " strftime('%Y-%m-%dT%H:%M:%SZ', '2025-01-01', '+' || i || ' minutes'), '', '[]', '[]', '[]', "
        "'INBOX', i"
        " FROM n");
    auto candidates = store().rule_candidates("a1");
    ASSERT_TRUE(candidates);
    ASSERT_EQ(candidates->size(), 500u);
    EXPECT_EQ(candidates->front().id, "m501");
    EXPECT_EQ(candidates->back().id, "m2");
}

// Holds five received inbox messages with uids 1 to 5 and three that must stay without a category:
// the user's own, one in another folder and one without a uid.
class Categories : public FeatureStore {
protected:
    void SetUp() override {
        // The base setup has to run first, since the inserts below use the store and the account
        // "a1".
        FeatureStore::SetUp();
        sql("INSERT INTO sync_state(account_id, scope, remote_identity, updated_at)"
            " VALUES ('a1', 'INBOX', '77', '2025-01-01T00:00:00Z')");
        for (int uid = 1; uid <= 5; ++uid)
            add_message({.id = "m" + std::to_string(uid), .remote_uid = uid});
        add_message({.id = "mine", .author_self = true, .remote_uid = 6});
        // Shares uid 2 with "m2". Uids are unique only within a folder, so a match by uid alone
        // would change this message too.
        add_message({.id = "other", .scope = "Archive", .remote_uid = 2});
        add_message({.id = "no-uid", .no_uid = true});
    }
    // Lists every message in id order with its category, and "-" for none, so one comparison also
    // shows which rows were left alone.
    std::string categories() {
        return scalar("SELECT group_concat(id || '=' || COALESCE(category, '-'), ' ')"
                      " FROM (SELECT id, category FROM messages ORDER BY id)");
    }
};

TEST_F(Categories, EveryReceivedInboxMessageWithAUidGetsOne) {
    // The first list holds promotions, the second updates. Uid 3 is in both and becomes a
    // promotion; 99 matches no message and is ignored; 2 and 5 are in neither and become primary.
    // All five rows had no category before, so the count is 5.
    auto changed = store().apply_categories("a1", "77", {1, 3}, {3, 4, 99});
    ASSERT_TRUE(changed) << changed.error().message();
    EXPECT_EQ(*changed, 5u);
    EXPECT_EQ(categories(),
              "m1=promotions m2=primary m3=promotions m4=updates m5=primary mine=- no-uid=- other=-");

    // The same lists again: nothing to write.
    EXPECT_EQ(store().apply_categories("a1", "77", {1, 3}, {3, 4, 99}).value(), 0u);
    // Left out of both lists now: back to primary; only the changed rows count.
    EXPECT_EQ(store().apply_categories("a1", "77", {}, {4}).value(), 2u);
    // "m1" and "m3" went back to primary, while "m4" already had its value and was not counted.
    EXPECT_EQ(categories(), "m1=primary m2=primary m3=primary m4=updates m5=primary mine=- no-uid=- other=-");
}

TEST_F(Categories, ListsForAnotherFolderIdentityChangeNothing) {
    const StorageError foreign = StorageError::invalid_state("lote calculado para outra identidade da pasta");
    EXPECT_EQ(store().apply_categories("a1", "78", {1}, {}).error(), foreign);
    // "7" is a prefix of the stored "77", so the identities must be equal as a whole.
    EXPECT_EQ(store().apply_categories("a1", "7", {1}, {}).error(), foreign);
    // A folder with no known identity, or with no row at all as below, matches no batch.
    sql("UPDATE sync_state SET remote_identity = NULL");
    EXPECT_EQ(store().apply_categories("a1", "77", {1}, {}).error(), foreign);
    sql("DELETE FROM sync_state");
    EXPECT_EQ(store().apply_categories("a1", "77", {1}, {}).error(), foreign);
    // None of the five refusals left a category behind, so the identity is checked before anything
    // is kept.
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages WHERE category IS NOT NULL"), 0);
}

} // namespace
} // namespace corvella::storage
