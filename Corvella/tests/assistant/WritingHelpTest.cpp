// Quick replies, rewriting and the summary against the scripted engine.

#include "tests/model/OperationsTestSupport.h"

using namespace corvella::app;
using namespace corvella::app::test;

namespace {

template <class T> std::optional<T> waitFor(std::function<void(std::function<void(T)>)> start) {
    std::optional<T> answer;
    start([&](T r) { answer = std::move(r); });
    if (!QTest::qWaitFor([&] { return answer.has_value(); }, 5000))
        return std::nullopt;
    return answer;
}

nlohmann::json withAnswer() {
    auto s = twoConversations();
    s["messages"].push_back(message("m3", "t1"));
    return s;
}

} // namespace

class WritingHelpTest : public QObject {
    Q_OBJECT

private slots:
    void init() { scripted::reset(); }

    void quickRepliesAreAskedOncePerNewestMessage() {
        Harness h;
        startWith(h, twoConversations());
        const Conversation first = *conversationById(*h.model, "acc1:t1");
        const Conversation second = *conversationById(*h.model, "acc1:t2");
        scripted::script("mail_ai_quick_replies", scripted::answer(R"([" Sim, claro. ","Amanhã."])"));
        scripted::script("mail_ai_quick_replies", scripted::commandFailure("text_unavailable"));
        scripted::script("mail_ai_quick_replies", scripted::answer("null"));
        auto ask = [&](const Conversation& c) {
            return *waitFor<QStringList>([&](auto done) { h.model->quickReplies(c, done); });
        };
        QCOMPARE(ask(first), (QStringList{" Sim, claro. ", "Amanhã."}));
        QCOMPARE(ask(first), (QStringList{" Sim, claro. ", "Amanhã."}));
        QCOMPARE(lastArgs("mail_ai_quick_replies"),
                 (QJsonObject{{"accountId", "acc1"}, {"threadId", "t1"}, {"locale", "pt-BR"}}));
        // A failure is kept as none.
        QCOMPARE(ask(second), QStringList());
        QCOMPARE(ask(second), QStringList());
        QCOMPARE(callsOf("mail_ai_quick_replies").size(), size_t(2));
        QCOMPARE(h.model->quickReplyCache().value("acc1:t2|m2"), QStringList());
        QVERIFY(h.model->quickReplyCache().contains("acc1:t2|m2"));

        // A new message is a new key.
        h.model->apply(snapshotOf(withAnswer()));
        const Conversation answered = *conversationById(*h.model, "acc1:t1");
        QCOMPARE(ask(answered), QStringList());
        QCOMPARE(callsOf("mail_ai_quick_replies").size(), size_t(3));
        QVERIFY(h.model->quickReplyCache().contains("acc1:t1|m3"));

        scripted::script("mail_ai_quick_replies", scripted::answer(R"(["a", 3])"));
        h.model->apply(snapshotOf(twoConversations()));
        auto other = *conversationById(*h.model, "acc1:t2");
        other.messages.back().id = "m9";
        QCOMPARE(ask(other), QStringList());
        QVERIFY(h.model->quickReplyCache().contains("acc1:t2|m9"));
    }

    void withoutAnEngineNothingIsAskedOrKept() {
        Harness h;
        Conversation c;
        c.id = "acc1:t1";
        ConversationMessage m;
        m.id = "m1";
        c.messages.push_back(m);
        QCOMPARE(*waitFor<QStringList>([&](auto done) { h.model->quickReplies(c, done); }), QStringList());
        QVERIFY(h.model->quickReplyCache().isEmpty());
        const auto rewritten =
            waitFor<TextResult>([&](auto done) { h.model->rewrite("oi", RewriteStyle::fix, done); });
        QVERIFY(rewritten && !*rewritten);
        QCOMPARE(rewritten->error().code, QStringLiteral("text_unavailable"));
        QVERIFY(scripted::commands().empty());
    }

    void aRewriteSendsTheTextAsItIsAndItsStyle() {
        Harness h;
        startWith(h, twoConversations());
        struct Row {
            RewriteStyle style;
            scripted::Reply reply;
            TextResult expected;
        };
        const Row rows[] = {
            {RewriteStyle::english, scripted::answer(R"("Hello ")"), QStringLiteral("Hello ")},
            {RewriteStyle::fix, scripted::answer(R"("")"), QString()},
            {RewriteStyle::shorter, scripted::commandFailure("text_empty"),
             std::unexpected(AITextError{"text_empty"})},
            {RewriteStyle::softer, scripted::answer(R"(["a"])"), std::unexpected(AITextError{"text_failed"})},
            {RewriteStyle::portuguese, scripted::failure(4), std::unexpected(AITextError{"text_failed"})},
        };
        for (const Row& row : rows) {
            scripted::script("mail_ai_rewrite", row.reply);
            const auto result = waitFor<TextResult>(
                [&](auto done) { h.model->rewrite("  olá, tudo bem?\n", row.style, done); });
            QVERIFY(result && *result == row.expected);
            QCOMPARE(lastArgs("mail_ai_rewrite"), (QJsonObject{{"text", "  olá, tudo bem?\n"},
                                                               {"style", rewriteStyleValue(row.style)},
                                                               {"locale", "pt-BR"}}));
        }
    }

    void aSummaryShowsOnlyTheAnswerForItsKey() {
        Harness h;
        startWith(h, twoConversations());
        const Conversation first = *conversationById(*h.model, "acc1:t1");
        const Conversation second = *conversationById(*h.model, "acc1:t2");
        SummaryState state;
        QVERIFY(!state.shown());

        scripted::script("mail_ai_summarize", scripted::answer(R"("Bia pede o orçamento.")"));
        state.load(first, *h.model);
        QCOMPARE(state.kindName(), QStringLiteral("loading"));
        QCOMPARE(state.key(), std::optional<QString>("acc1:t1|m1"));
        QTRY_COMPARE(state.kindName(), QStringLiteral("text"));
        QCOMPARE(state.text(), QStringLiteral("Bia pede o orçamento."));

        // Closed while loading: the late answer changes nothing.
        scripted::script("mail_ai_summarize", scripted::held(scripted::answer(R"("Tarde.")")));
        state.load(first, *h.model);
        QCOMPARE(state.kindName(), QStringLiteral("loading"));
        state.close();
        QVERIFY(!state.shown());
        QTRY_COMPARE(scripted::heldCount("mail_ai_summarize"), 1);
        QVERIFY(scripted::release("mail_ai_summarize"));
        QTest::qWait(50);
        QVERIFY(!state.shown());

        // Another conversation's load wins over the first.
        scripted::script("mail_ai_summarize", scripted::held(scripted::answer(R"("Primeira.")")));
        scripted::script("mail_ai_summarize", scripted::held(scripted::answer(R"("Segunda.")")));
        // The second load only once the first is held, so the first answer released is the first's.
        state.load(first, *h.model);
        QTRY_COMPARE(scripted::heldCount("mail_ai_summarize"), 1);
        state.load(second, *h.model);
        QTRY_COMPARE(scripted::heldCount("mail_ai_summarize"), 2);
        QVERIFY(scripted::release("mail_ai_summarize"));
        QTest::qWait(50);
        QCOMPARE(state.kindName(), QStringLiteral("loading"));
        QVERIFY(scripted::release("mail_ai_summarize"));
        QTRY_COMPARE(state.text(), QStringLiteral("Segunda."));

        // Two loads of one key both store, in the order they end.
        scripted::script("mail_ai_summarize", scripted::held(scripted::answer(R"("Um.")")));
        scripted::script("mail_ai_summarize", scripted::held(scripted::commandFailure("text_too_long")));
        state.load(second, *h.model);
        state.load(second, *h.model);
        QTRY_COMPARE(scripted::heldCount("mail_ai_summarize"), 2);
        QVERIFY(scripted::release("mail_ai_summarize"));
        QTRY_COMPARE(state.text(), QStringLiteral("Um."));
        QVERIFY(scripted::release("mail_ai_summarize"));
        QTRY_COMPARE(state.kindName(), QStringLiteral("failed"));
        QCOMPARE(state.text(), QStringLiteral("A conversa é longa demais para o modelo local."));
    }
};

#include "WritingHelpTest.moc"

int runWritingHelpTests(int argc, char** argv) {
    WritingHelpTest test;
    return QTest::qExec(&test, argc, argv);
}
