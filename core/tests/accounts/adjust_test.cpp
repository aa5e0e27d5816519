/*
 * Tests how `adjust` changes a message view in place from what is known of its account: AI facts
 * with scores, bill records and folder names. The helpers build one message, "m1", and the facts
 * that refer to it, so a test sets only what it is about. The table-driven tests give each case a
 * fresh view, so that one case can't leave marks for the next.
 */
#include "accounts/snapshot.h"

#include <gtest/gtest.h>

namespace corvella::accounts::snapshot {
namespace {

using storage::ai_facts::AiFactKind;
using storage::ai_facts::AiFactRecord;
using storage::bills::BillRecord;
using wire::snapshot::Alert;

// Ties the fact to "m1", the id that view() gives. The tests use a bill fact without an answer as
// a denial.
AiFactRecord fact(AiFactKind kind, std::optional<std::string> answer, double score, bool dismissed = false) {
    return AiFactRecord{"m1", kind, std::move(answer), score, "pelk-latest", 10, dismissed};
}

// Later checks rely on these starting values: the category is "primary", so a move to "updates"
// shows, and the body holds "sobre o orçamento", the words the awaits evidence quotes.
MailView view(bool own = false) {
    MailView v;
    v.id = "m1";
    v.account_id = "a1";
    v.subject = "Sua fatura chegou";
    v.body = "Segue a fatura de março. Aguardo sua resposta sobre o orçamento.";
    v.at = "2025-03-10T12:00:00Z";
    v.author_self = own;
    v.category = "primary";
    return v;
}

// Takes the amount before the date, while Alert is filled with the date before the amount. Both
// are optional strings, so a swap would still compile.
Alert alert(std::string kind, std::optional<std::string> amount = std::nullopt,
            std::optional<std::string> date = std::nullopt) {
    return Alert{"urgent",     std::move(kind), std::nullopt,     std::nullopt,
                 std::nullopt, std::move(date), std::move(amount)};
}

// The folder names cover a plain name, one under a prefix and one in the modified UTF-7 that IMAP
// uses for names outside ASCII. Tests add bill records themselves.
AccountFacts facts_of(std::vector<AiFactRecord> facts, bool gmail = false) {
    AccountFacts account;
    account.facts = FactTable(std::move(facts));
    account.gmail = gmail;
    account.folder_names = {"Financeiro", "INBOX.Viagens", "Caf&AOk-"};
    return account;
}

// Pins the score at which a fact takes effect, with one case at the bound and one 0.01 below. The
// bounds are inclusive: a bill fact counts at 0.6 and not at 0.59.
TEST(SnapshotAdjust, ThresholdsAreMetAtTheirValue) {
    struct Case {
        std::string name;
        AiFactRecord fact;
        std::optional<Alert> before;
        bool gmail;
        std::function<bool(const MailView&)> applied;
    };
    auto confirmed = [](const MailView& v) {
        return v.alert && v.alert->kind == "invoiceDue";
    };
    auto total = [](const MailView& v) {
        return v.alert && v.alert->amount == "R$ 9,90";
    };
    auto tab = [](const MailView& v) {
        return v.category == "updates";
    };
    auto folder = [](const MailView& v) {
        return v.ai_folder.has_value();
    };
    // The notice fact works the other way round: a low score takes the alert away, so 0.25 expects
    // it kept and 0.24 expects it gone.
    auto kept = [](const MailView& v) {
        return v.alert.has_value();
    };
    // std::not_fn turns a predicate into the expectation that the effect is absent. The Gmail case
    // has a score of 1.0, so only the account flag can be what keeps the tab unchanged.
    const std::vector<Case> cases = {
        {"bill 0.6", fact(AiFactKind::bill, "sim", 0.6), std::nullopt, false, confirmed},
        {"bill 0.59", fact(AiFactKind::bill, "sim", 0.59), std::nullopt, false, std::not_fn(confirmed)},
        {"bill_total 0.5", fact(AiFactKind::bill_total, "R$ 9,90", 0.5), alert("invoiceDue"), false, total},
        {"bill_total 0.49", fact(AiFactKind::bill_total, "R$ 9,90", 0.49), alert("invoiceDue"), false,
         std::not_fn(total)},
        {"tab 0.5", fact(AiFactKind::tab, "updates", 0.5), std::nullopt, false, tab},
        {"tab 0.49", fact(AiFactKind::tab, "updates", 0.49), std::nullopt, false, std::not_fn(tab)},
        {"tab on a Gmail account", fact(AiFactKind::tab, "updates", 1.0), std::nullopt, true,
         std::not_fn(tab)},
        {"folder 0.6", fact(AiFactKind::folder, "Financeiro", 0.6), std::nullopt, false, folder},
        {"folder 0.59", fact(AiFactKind::folder, "Financeiro", 0.59), std::nullopt, false,
         std::not_fn(folder)},
        {"notice 0.25", fact(AiFactKind::notice, std::nullopt, 0.25), alert("paymentFailed"), false, kept},
        {"notice 0.24", fact(AiFactKind::notice, std::nullopt, 0.24), alert("paymentFailed"), false,
         std::not_fn(kept)},
    };
    for (const auto& c : cases) {
        MailView v = view();
        v.alert = c.before;
        adjust(v, facts_of({c.fact}, c.gmail));
        EXPECT_TRUE(c.applied(v)) << c.name;
    }
}

// Covers what a bill record does to the alert, the bill source and the PDF candidate flag. The
// record is filled with amount, date, a flag that makes the source "manual" rather than "pdf", and
// a dismissed flag.
TEST(SnapshotAdjust, BillRecordMatrix) {
    struct Case {
        std::string name;
        BillRecord record;
        std::optional<Alert> before;
        std::optional<std::string> source;
        std::optional<Alert> after;
        bool candidate;
    };
    const Alert bare{"attention",  "invoiceDue", std::nullopt, std::nullopt,
                     std::nullopt, std::nullopt, std::nullopt};
    auto with = [](Alert a, std::optional<std::string> amount, std::optional<std::string> date) {
        a.amount = std::move(amount);
        a.date = std::move(date);
        return a;
    };
    // A manual record replaces the alert outright, so a usage alert becomes an invoice. A PDF
    // record overwrites only what it has: "R$ 10,00" replaces "R$ 1,00" while the date 2025-01-01
    // stays. A dismissed record removes the paymentFailed alert but leaves the usage alert, and
    // its source is still set.
    const std::vector<Case> cases = {
        {"manual, no alert",
         {"R$ 80,00", "2025-03-20", true, false},
         std::nullopt,
         "manual",
         with(bare, "R$ 80,00", "2025-03-20"),
         true},
        {"manual over a usage alert",
         {"R$ 80,00", std::nullopt, true, false},
         alert("usage"),
         "manual",
         with(bare, "R$ 80,00", std::nullopt),
         true},
        {"pdf with amount, keeps the alert's kind and level",
         {"R$ 10,00", std::nullopt, false, false},
         alert("paymentFailed", "R$ 1,00", "2025-01-01"),
         "pdf",
         alert("paymentFailed", "R$ 10,00", "2025-01-01"),
         true},
        {"pdf without amount or date",
         {std::nullopt, std::nullopt, false, false},
         std::nullopt,
         "pdf",
         bare,
         true},
        {"pdf with a date only",
         {std::nullopt, "2025-04-01", false, false},
         std::nullopt,
         "pdf",
         with(bare, std::nullopt, "2025-04-01"),
         true},
        {"dismissed against paymentFailed",
         {std::nullopt, std::nullopt, true, true},
         alert("paymentFailed"),
         "manual",
         std::nullopt,
         false},
        {"dismissed against usage",
         {std::nullopt, std::nullopt, false, true},
         alert("usage"),
         "pdf",
         alert("usage"),
         false},
    };
    for (const auto& c : cases) {
        MailView v = view();
        v.alert = c.before;
        // Starts as true so that the dismissed cases can show it being cleared.
        v.bill_pdf_candidate = true;
        AccountFacts account = facts_of({});
        account.bills.emplace("m1", c.record);
        adjust(v, account);
        EXPECT_EQ(v.bill_source, c.source) << c.name;
        EXPECT_EQ(v.bill_pdf_candidate, c.candidate) << c.name;
        // ASSERT leaves the test at a mismatch, so the dereferences below run only when both
        // alerts are present.
        ASSERT_EQ(v.alert.has_value(), c.after.has_value()) << c.name;
        if (c.after) {
            EXPECT_EQ(v.alert->level, c.after->level) << c.name;
            EXPECT_EQ(v.alert->kind, c.after->kind) << c.name;
            EXPECT_EQ(v.alert->amount, c.after->amount) << c.name;
            EXPECT_EQ(v.alert->date, c.after->date) << c.name;
        }
    }
}

// Checks when facts take an alert away. A notice score of 0.2, under the 0.25 bound, removes it
// unless a manual bill, a PDF bill with an amount or a bill fact at 0.6 backs it. A denied bill
// removes an invoiceDue alert but not a suspension, and a notice score of 0.9 doesn't save the
// invoice.
TEST(SnapshotAdjust, AlertReviewByNoticeAndBillFacts) {
    struct Case {
        std::string name;
        std::vector<AiFactRecord> facts;
        std::optional<BillRecord> record;
        std::string kind;
        bool stays;
    };
    const std::vector<Case> cases = {
        {"no facts", {}, std::nullopt, "paymentFailed", true},
        {"notice 0.2 removes",
         {fact(AiFactKind::notice, std::nullopt, 0.2)},
         std::nullopt,
         "paymentFailed",
         false},
        {"notice 0.2, manual bill backs it",
         {fact(AiFactKind::notice, std::nullopt, 0.2)},
         BillRecord{std::nullopt, std::nullopt, true, false},
         "invoiceDue",
         true},
        {"notice 0.2, pdf bill with amount backs it",
         {fact(AiFactKind::notice, std::nullopt, 0.2)},
         BillRecord{"R$ 5,00", std::nullopt, false, false},
         "invoiceDue",
         true},
        {"notice 0.2, confident bill keeps it",
         {fact(AiFactKind::notice, std::nullopt, 0.2), fact(AiFactKind::bill, "sim", 0.6)},
         std::nullopt,
         "paymentFailed",
         true},
        {"bill denied, invoice removed",
         {fact(AiFactKind::bill, std::nullopt, 0.7)},
         std::nullopt,
         "invoiceDue",
         false},
        {"bill denied, other kind stays",
         {fact(AiFactKind::bill, std::nullopt, 0.7)},
         std::nullopt,
         "suspension",
         true},
        {"bill denied, notice cannot save it",
         {fact(AiFactKind::bill, std::nullopt, 0.7), fact(AiFactKind::notice, std::nullopt, 0.9)},
         std::nullopt,
         "invoiceDue",
         false},
    };
    for (const auto& c : cases) {
        MailView v = view();
        v.alert = alert(c.kind);
        AccountFacts account = facts_of(c.facts);
        if (c.record)
            account.bills.emplace("m1", *c.record);
        adjust(v, account);
        EXPECT_EQ(v.alert.has_value(), c.stays) << c.name;
    }
}

// The scores are above their bounds and a manual bill exists, so the author flag alone explains
// why only the awaits score and evidence are set.
TEST(SnapshotAdjust, OwnMessagesGetOnlyTheAwaitsFacts) {
    AccountFacts account = facts_of(
        {fact(AiFactKind::bill, "sim", 1.0), fact(AiFactKind::tab, "updates", 1.0),
         fact(AiFactKind::folder, "Financeiro", 1.0), fact(AiFactKind::awaits, "sobre o orçamento", 0.8)});
    account.bills.emplace("m1", BillRecord{"R$ 1,00", std::nullopt, true, false});
    MailView v = view(true);
    adjust(v, account);
    EXPECT_FALSE(v.alert);
    EXPECT_FALSE(v.bill_source);
    EXPECT_EQ(v.category, "primary");
    EXPECT_FALSE(v.ai_folder);
    EXPECT_EQ(v.ai_awaits, 0.8);
    EXPECT_EQ(v.ai_awaits_evidence, "sobre o orçamento");

    // The evidence must be an exact, non-empty piece of the body: a capital S, a doubled space or
    // an empty answer drops it, but the score is kept.
    for (const char* answer : {"Sobre o orçamento", "sobre  o orçamento", ""}) {
        MailView w = view(true);
        adjust(w, facts_of({fact(AiFactKind::awaits, answer, 0.8)}));
        EXPECT_EQ(w.ai_awaits, 0.8);
        EXPECT_FALSE(w.ai_awaits_evidence) << answer;
    }
    MailView none = view(true);
    adjust(none, facts_of({}));
    EXPECT_FALSE(none.ai_awaits);
}

TEST(SnapshotAdjust, FolderHintOnlyForAnExactUndismissedStoredName) {
    struct Case {
        std::string answer;
        bool dismissed;
        std::optional<wire::snapshot::FolderHint> hint;
    };
    // The answer must equal a stored name in full: "financeiro" differs in case and "Viagens"
    // lacks the "INBOX." prefix. The target keeps the stored spelling after "folder:", while the
    // title is decoded, so "Caf&AOk-" is shown as "Café".
    const std::vector<Case> cases = {
        {"Financeiro", false, wire::snapshot::FolderHint{"folder:Financeiro", "Financeiro"}},
        {"Caf&AOk-", false, wire::snapshot::FolderHint{"folder:Caf&AOk-", "Café"}},
        {"financeiro", false, std::nullopt},
        {"Financeiro", true, std::nullopt},
        {"Viagens", false, std::nullopt},
    };
    for (const auto& c : cases) {
        MailView v = view();
        adjust(v, facts_of({fact(AiFactKind::folder, c.answer, 0.9, c.dismissed)}));
        ASSERT_EQ(v.ai_folder.has_value(), c.hint.has_value()) << c.answer;
        if (c.hint) {
            EXPECT_EQ(v.ai_folder->target, c.hint->target);
            EXPECT_EQ(v.ai_folder->title, c.hint->title);
        }
    }
}

// The record holds neither amount nor date, yet its presence alone keeps the bill_total fact out,
// so the alert stays at "R$ 1,00" despite a score of 0.9.
TEST(SnapshotAdjust, BillTotalOnlyWithoutABillRecord) {
    MailView v = view();
    v.alert = alert("invoiceDue", "R$ 1,00");
    AccountFacts account = facts_of({fact(AiFactKind::bill_total, "R$ 9,90", 0.9)});
    account.bills.emplace("m1", BillRecord{std::nullopt, std::nullopt, false, false});
    adjust(v, account);
    EXPECT_EQ(v.alert->amount, "R$ 1,00");
}

} // namespace
} // namespace corvella::accounts::snapshot
