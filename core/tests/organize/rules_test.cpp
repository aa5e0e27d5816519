// Mail rules: saving through the command bus, matching, and the passes over a seeded store.
#include "organize/fixture.h"
#include "organize/rules.h"

namespace corvella::organize {
namespace {

using storage::rules::Rule;

class Rules : public testing::OrganizeCore {
protected:
    // Rules in these tests are saved at 10:00 by default, and the mail is laid around that time.
    // In thread t1, m1 was sent at exactly 10:00, m2 later, and m3 is the owner's own reply. In
    // t2, m4 matches by subject but is one minute too old. In t3, m5 has an unrelated subject.
    Rules() {
        add_account("imap:a", "imap", "a@example.org");
        auto promo = mail("m1", "t1", 1, "2025-01-15T10:00:00Z", "Promoção de verão");
        auto second = mail("m2", "t1", 2, "2025-01-15T10:05:00Z", "Re: Promoção de verão");
        auto own = mail("m3", "t1", 3, "2025-01-15T10:06:00Z", "Re: Promoção de verão");
        own.author_self = true;
        auto early = mail("m4", "t2", 4, "2025-01-15T09:59:00Z", "Promoção antiga");
        auto other = mail("m5", "t3", 5, "2025-01-15T10:10:00Z", "Reunião");
        seed_inbox("imap:a", {promo, second, own, early, other});
    }
    // Saves at `created` (UTC text of the pinned clock).
    nlohmann::json save(nlohmann::json rule, std::int64_t at = testing::kEpoch + 1800) {
        *now_ = at; // 10:00
        // The clock is moved only for the call, since the creation time decides which mail a rule
        // covers. It then goes to 11:30, later than all the seeded mail.
        auto answer = call("mail_rule_save", {{"rule", std::move(rule)}});
        *now_ = testing::kEpoch + 7200;
        return answer;
    }
    // With an empty queue group_concat gives SQL NULL, which this helper returns as the text
    // "NULL".
    std::string actions() {
        return scalar(
            "SELECT group_concat(kind || ' ' || thread_id || ' ' || target, '; ') FROM mail_actions");
    }
    std::string seen() {
        return scalar("SELECT group_concat(message_id || '=' || rule_id, ',') FROM (SELECT * FROM "
                      "mail_rules_seen ORDER BY message_id)");
    }
};

TEST_F(Rules, InvalidRulesAreRefused) {
    // In order: no condition at all, a folder action without an account, a target of blanks only,
    // a name of blanks only, and an action that does not exist.
    const nlohmann::json cases[] = {
        {{"name", "Sem condição"}, {"action", "archive"}},
        {{"name", "Sem conta"}, {"subjectContains", "x"}, {"action", "folder"}, {"target", "Contas"}},
        {{"name", "Pasta vazia"},
         {"accountId", "imap:a"},
         {"subjectContains", "x"},
         {"action", "folder"},
         {"target", "   "}},
        {{"name", "  "}, {"subjectContains", "x"}, {"action", "read"}},
        {{"name", "Ação"}, {"subjectContains", "x"}, {"action", "delete"}},
    };
    for (const auto& rule : cases)
        EXPECT_EQ(error_of(save(rule)), "invalid_rule") << rule;
    // A rule without an action field fails while the request is read, before the rule checks, so
    // the error names the field instead of being invalid_rule.
    EXPECT_EQ(error_of(call("mail_rule_save", {{"rule", {{"name", "x"}}}})), "rule: missing field `action`");
    EXPECT_EQ(call("mail_rules").size(), 0u);

    // Saving answers with the list of rules. Text is trimmed on the way in, an empty account id is
    // stored as null, and a rule without an id is given one of 36 characters.
    auto listed =
        save({{"name", " Faturas "}, {"accountId", ""}, {"fromContains", " contas@ "}, {"action", "star"}});
    ASSERT_EQ(listed.size(), 1u) << listed;
    EXPECT_EQ(listed[0]["name"], "Faturas");
    EXPECT_TRUE(listed[0]["accountId"].is_null());
    EXPECT_EQ(listed[0]["id"].get<std::string>().size(), 36u);
    // Saving again under the same id keeps the first creation time.
    auto id = listed[0]["id"];
    // This second save happens at 12:00, yet created_at stays at 10:00. If it moved, editing a
    // rule would change which messages it reaches.
    save({{"id", id}, {"name", "Faturas 2"}, {"fromContains", "contas@"}, {"action", "star"}},
         testing::kEpoch + 9000);
    EXPECT_EQ(scalar("SELECT name || ' ' || created_at FROM mail_rules"), "Faturas 2 2025-01-15T10:00:00Z");
    EXPECT_EQ(call("mail_rule_delete", {{"id", id}}).size(), 0u);
}

TEST(RuleMatching, FullUnicodeLowerCasingWithoutFoldingAccents) {
    // The filter is the first argument and the searched text the second. A filter of blanks counts
    // as unset and matches anything.
    EXPECT_TRUE(rules::contains("PROMOÇÃO", "grande promoção hoje"));
    EXPECT_FALSE(rules::contains("promocao", "grande promoção hoje"));
    EXPECT_TRUE(rules::contains("  ", "anything"));
    EXPECT_TRUE(rules::contains("STRASSE", "strasse")); // plain lower-casing, no case folding of ß

    Rule rule;
    rule.enabled = true;
    // The sender filter is tried on the name and on the address: "bia" is found only in the name,
    // "@EXAMPLE.org" only in the address.
    rule.from_contains = "bia";
    domain::MailRecord m;
    m.sender_name = "Bia Souza";
    m.sender_address = "x@example.org";
    EXPECT_TRUE(rules::matches(rule, m));
    rule.from_contains = "@EXAMPLE.org";
    EXPECT_TRUE(rules::matches(rule, m));
    // Emptying the filter lifts that condition, so the checks below depend on the attachment and
    // list conditions alone.
    rule.from_contains = "";
    rule.has_attachment = true;
    m.attachments = {{"2", "logo.png", "image/png", 10, "base64", true}};
    EXPECT_FALSE(rules::matches(rule, m)); // an inline image is no attachment
    m.attachments.push_back({"3", "fatura.pdf", "application/pdf", 10, "base64", false});
    EXPECT_TRUE(rules::matches(rule, m));
    // Conditions add up: the PDF still satisfies has_attachment, but the mail has no list data
    // yet, so the rule as a whole fails.
    rule.only_lists = true;
    EXPECT_FALSE(rules::matches(rule, m));
    m.list = domain::MailList{};
    EXPECT_TRUE(rules::matches(rule, m));
    rule.enabled = false;
    EXPECT_FALSE(rules::matches(rule, m));
}

TEST_F(Rules, TheOldestMatchingRuleActsOncePerThreadWithinItsTime) {
    const std::string first =
        save({{"name", "Promoções"}, {"subjectContains", "promoção"}, {"action", "archive"}})[0]["id"];
    *now_ = testing::kEpoch + 1900;
    // This rule dates from 10:01:40 and also matches m2, sent at 10:05. No star is queued for it
    // because the older rule takes the message first.
    call("mail_rule_save",
         {{"rule", {{"name", "Estrela"}, {"subjectContains", "PROMOÇÃO"}, {"action", "star"}}}});
    *now_ = testing::kEpoch + 7200;

    // Drops the events caused by the saves, so the count checked further down belongs to the pass
    // alone.
    host_->take();
    // The result counts threads acted on, not messages: m1 and m2 are both marked but share t1,
    // which gives 1.
    EXPECT_EQ(rules::apply(core_, "imap:a", std::nullopt), 1u);
    // One action for the thread; marks for every message of it not written by the owner; the
    // message sent before the rule existed is left alone.
    EXPECT_EQ(actions(), "move t1 archive");
    EXPECT_EQ(seen(), "m1=" + first + ",m2=" + first);
    // The anchor is the newest message of the thread, even though m3 is the owner's own and gets
    // no mark.
    EXPECT_EQ(scalar("SELECT anchor FROM mail_archive"), "m3");
    EXPECT_EQ(host_->take().size(), 1u);

    // Nothing is offered again, and a message no rule matches stays a candidate.
    EXPECT_EQ(rules::apply(core_, "imap:a", std::nullopt), 0u);
    EXPECT_TRUE(host_->take().empty());

    // Applied now, the rule reaches the older message too.
    EXPECT_EQ(call("mail_rule_apply_now", {{"id", first}}), 1);
    EXPECT_EQ(actions(), "move t1 archive; move t2 archive");
}

TEST_F(Rules, ApplyNowCountsOnlyEnabledRulesOfTheAccount) {
    auto disabled =
        save({{"name", "Off"}, {"subjectContains", "Reunião"}, {"action", "read"}, {"enabled", false}});
    // A disabled rule and an unknown id both answer 0 rather than an error.
    EXPECT_EQ(call("mail_rule_apply_now", {{"id", disabled[0]["id"]}}), 0);
    EXPECT_EQ(call("mail_rule_apply_now", {{"id", "no-such-rule"}}), 0);
    auto read = save({{"name", "Ler"}, {"subjectContains", "Reunião"}, {"action", "read"}});
    // Both rules were saved at the same pinned second, so their order in the list is not relied
    // on; the new one is found by excluding the disabled one.
    const std::string id = read[1]["id"] == disabled[0]["id"] ? read[0]["id"] : read[1]["id"];
    EXPECT_EQ(call("mail_rule_apply_now", {{"id", id}}), 1);
    EXPECT_EQ(actions(), "NULL"); // reads go through the pending seen flags, not the queue
    EXPECT_EQ(seen(), "m5=" + id);
}

} // namespace
} // namespace corvella::organize
