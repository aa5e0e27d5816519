/*
 * Checks how stored sign-in facts become verdicts on a code and which messages are still worth a
 * question. Facts go into Confirmed, either directly or loaded from the store for one account, and
 * it then accepts or rejects a code by message id. QuestionPick walks a list of mail from its end,
 * skips what needs no question and hands the rest to a builder function, and candidates does the
 * same with a fixed limit. Both halves share the coded helper, whose records differ only in their
 * id.
 */
#include "accounts/engine.h"
#include "ai/question_pick.h"
#include "ai/signin_confirm.h"

#include <gtest/gtest.h>

namespace corvella::ai::signin::classify {
namespace {

using storage::ai_facts::AiFactKind;
using storage::ai_facts::AiFactRecord;

constexpr const char* kCodeBody = "Seu código de verificação é 482913. Ele expira em 10 minutos.";

// The model name and the time are fixed, since the verdicts below turn on kind, answer, score and
// dismissal alone.
AiFactRecord fact(std::string id, AiFactKind kind, std::optional<std::string> answer, double score,
                  bool dismissed = false) {
    return AiFactRecord{std::move(id), kind, std::move(answer), score, "pelk-latest", 10, dismissed};
}

domain::MailRecord coded(std::string id) {
    domain::MailRecord record;
    record.id = std::move(id);
    record.subject = "Seu código de acesso";
    record.body = kCodeBody;
    record.sender_address = "no-reply@servico.com.br";
    return record;
}

TEST(ConfirmedVerdicts, AcceptsAndRejects) {
    // The bound is 0.9 inclusive, so 0.89 already fails. A dismissed fact and one without an
    // answer are rejected despite a score of 0.99.
    Confirmed confirmed(std::vector<AiFactRecord>{
        fact("ok", AiFactKind::signin, "482913", 0.9), fact("low", AiFactKind::signin, "482913", 0.89),
        fact("gone", AiFactKind::signin, "482913", 0.99, true),
        fact("none", AiFactKind::signin, std::nullopt, 0.99),
        fact("bill", AiFactKind::bill, "482913", 0.99), // another kind is left out
    });
    struct Case {
        std::string id;
        bool accepts;
        bool rejected;
    };
    // Rejected is not the opposite of accepted: "bill" and "unknown" are neither, because no
    // sign-in fact has decided them.
    for (const auto& c :
         {Case{"ok", true, false}, Case{"low", false, true}, Case{"gone", false, true},
          Case{"none", false, true}, Case{"bill", false, false}, Case{"unknown", false, false}}) {
        EXPECT_EQ(confirmed.accepts(c.id, "482913"), c.accepts) << c.id;
        EXPECT_EQ(confirmed.rejected(c.id), c.rejected) << c.id;
    }
    // A confirmed message vouches only for the code in its fact, not for another one.
    EXPECT_FALSE(confirmed.accepts("ok", "111111"));

    // The code is read from the mail itself and returned only if the fact accepts it; the owner's
    // own mail gives none, even with a good fact.
    EXPECT_EQ(confirmed.code(coded("ok")), (readers::signin::detect::SignInCode{"482913", false}));
    auto own = coded("ok");
    own.author_self = true;
    EXPECT_FALSE(confirmed.code(own));
    EXPECT_FALSE(confirmed.code(coded("low")));

    Confirmed empty;
    EXPECT_FALSE(empty.accepts("ok", "482913"));
    EXPECT_FALSE(empty.rejected("ok"));
}

TEST(ConfirmedVerdicts, LoadKeepsTheAccountsSigninFactsAndIsEmptyOnAFailedRead) {
    testing::Engine engine;
    engine.add_account("a1", "imap", "eu@exemplo.com.br");
    ASSERT_TRUE(engine.store().save_ai_facts("a1", {fact("m1", AiFactKind::signin, "482913", 0.95)}));
    EXPECT_TRUE(Confirmed::load(engine.store(), "a1").accepts("m1", "482913"));
    EXPECT_FALSE(Confirmed::load(engine.store(), "a2").accepts("m1", "482913"));
    // Without the table the read fails, and the result must be empty rather than an error.
    engine.sql("DROP TABLE mail_ai_facts");
    EXPECT_TRUE(Confirmed::load(engine.store(), "a1").empty());
}

// The question is what the caller builds; here its message id stands for it.
std::optional<std::string> ask(const domain::MailRecord& message,
                               const readers::signin::detect::SignInCode&) {
    return message.id;
}

TEST(QuestionPick, WalksFromTheEndSkippingDecidedOwnListAndCodelessMail) {
    std::vector<domain::MailRecord> messages;
    for (int i = 0; i < 6; ++i)
        messages.push_back(coded("m" + std::to_string(i)));
    messages[1].author_self = true;
    messages[2].list = domain::MailList{{}, "<x.org>", std::nullopt, false};
    messages[3].body = "Sem código aqui.";
    messages[3].subject = "Oi";
    const std::set<std::string> decided = {"m5"};

    // From the end: m5 is decided, m4 is asked, m3 has no code, m2 came through a list, m1 is the
    // owner's own, and m0 is asked.
    QuestionPick pick(std::span<const domain::MailRecord>(messages), decided, 10, &ask);
    std::vector<std::string> asked;
    while (auto question = pick.next())
        asked.push_back(*question);
    EXPECT_EQ(asked, (std::vector<std::string>{"m4", "m0"}));

    QuestionPick none(std::span<const domain::MailRecord>(messages), decided, 0, &ask);
    EXPECT_FALSE(none.next());

    // A message the builder makes no question of does not count against the limit.
    auto only_even = [](const domain::MailRecord& m, const readers::signin::detect::SignInCode&) {
        return m.id.back() % 2 == 0 ? std::optional<std::string>(m.id) : std::nullopt;
    };
    // Nothing is decided here, so m5 reaches the builder and gets no question. If it used up one
    // of the two places, m0 would not be asked.
    QuestionPick some(std::span<const domain::MailRecord>(messages), {}, 2, only_even);
    EXPECT_EQ(some.next(), "m4");
    EXPECT_EQ(some.next(), "m0");
    EXPECT_FALSE(some.next());
}

TEST(QuestionPick, CandidatesAskAboutTheLastThirty) {
    std::vector<domain::MailRecord> messages;
    for (int i = 0; i < 40; ++i)
        messages.push_back(coded("m" + std::to_string(i)));
    // With 40 messages the walk runs from m39 down to m10, newest position first, and leaves m0 to
    // m9 out.
    auto questions = candidates(std::span<const domain::MailRecord>(messages), {}, &ask);
    ASSERT_EQ(questions.size(), 30u);
    EXPECT_EQ(questions.front(), "m39");
    EXPECT_EQ(questions.back(), "m10");
}

} // namespace
} // namespace corvella::ai::signin::classify
