// When quick replies are offered, and the rewrite styles.
#include "model/assistant/WritingHelp.h"

#include <gtest/gtest.h>

using namespace corvella::app;

namespace {

const QDateTime now(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC);

Conversation incoming() {
    Conversation c;
    c.id = "acc1:t1";
    c.accountId = "acc1";
    c.threadId = "t1";
    ConversationMessage m;
    m.id = "m1";
    m.date = now.addSecs(-60);
    c.messages.push_back(m);
    return c;
}

TEST(WritingRules, QuickRepliesOnlyWhereAnsweringIsTheUsersMove) {
    struct Row {
        const char* name;
        std::function<void(Conversation&)> change;
        QString textModel;
        bool expected;
    };
    const Row rows[] = {
        {"an incoming message", [](Conversation&) {}, "available", true},
        {"the model not ready", [](Conversation&) {}, "notReady", false},
        {"the model's word in capitals", [](Conversation&) {}, "Available", false},
        {"no messages", [](Conversation& c) { c.messages.clear(); }, "available", false},
        {"the user's own", [](Conversation& c) { c.messages.back().authorSelf = true; }, "available", false},
        {"an outbox copy", [](Conversation& c) { c.messages.back().sendState = SendState::sent; },
         "available", false},
        {"list mail", [](Conversation& c) { c.messages.back().listKey = QString("news"); }, "available",
         false},
        {"their turn", [](Conversation& c) { c.turn = Turn::theirs; }, "available", false},
        {"nothing pending", [](Conversation& c) { c.turn = Turn::none; }, "available", false},
        {"found on the server",
         [](Conversation& c) {
             c.folder = ConversationFolder{ConversationFolder::Kind::found, {}, {}, {}};
         },
         "available", false},
    };
    for (const Row& row : rows) {
        Conversation c = incoming();
        row.change(c);
        EXPECT_EQ(shouldSuggestQuickReplies(c, row.textModel, now), row.expected) << row.name;
    }
    EXPECT_EQ(writingKey(incoming()), "acc1:t1|m1");
    Conversation empty = incoming();
    empty.messages.clear();
    EXPECT_EQ(writingKey(empty), "acc1:t1|");
}

TEST(WritingRules, SixRewriteStylesInTheMenusOrder) {
    struct Row {
        RewriteStyle style;
        const char* value;
        const char* title;
        const char* symbol;
    };
    const Row rows[] = {
        {RewriteStyle::shorter, "shorter", "Encurtar", "text.badge.minus"},
        {RewriteStyle::softer, "softer", "Suavizar", "face.smiling"},
        {RewriteStyle::formal, "formal", "Deixar mais formal", "briefcase"},
        {RewriteStyle::fix, "fix", "Corrigir ortografia e gramática", "checkmark.circle"},
        {RewriteStyle::english, "english", "Traduzir para o inglês", "globe"},
        {RewriteStyle::portuguese, "portuguese", "Traduzir para o português", "globe"},
    };
    ASSERT_EQ(rewriteStyles().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(rewriteStyles()[i], rows[i].style);
        EXPECT_EQ(rewriteStyleValue(rows[i].style), rows[i].value);
        EXPECT_EQ(rewriteStyleTitle(rows[i].style), QString::fromUtf8(rows[i].title));
        EXPECT_EQ(rewriteStyleSymbol(rows[i].style), rows[i].symbol);
        EXPECT_EQ(rewriteStyleFrom(rows[i].value), rows[i].style);
    }
    EXPECT_EQ(rewriteStyleFrom("Shorter"), std::nullopt);
    EXPECT_EQ(rewriteStyleFrom(""), std::nullopt);
}

} // namespace
