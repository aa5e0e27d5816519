// The model's AI operations against the scripted engine: the access hand-over, the classification
// key and pass, and the on-device text commands.

#include "tests/model/OperationsTestSupport.h"

using namespace corvella::app;
using namespace corvella::app::test;

namespace {

using Result = TurnAnalysis::Result;

// Builds the engine's answer to a classification pass. Passing nullptr writes the key with a JSON
// null, while passing missing leaves the key out, so the tests can tell the two cases apart. The
// processed count is fixed at 4, which the accepted rows expect back.
nlohmann::json passReply(const nlohmann::json& snapshot, const nlohmann::json& busy,
                         const nlohmann::json& error) {
    nlohmann::json reply = {{"snapshot", snapshot}, {"processed", 4}};
    if (!busy.is_discarded())
        reply["busy"] = busy;
    if (!error.is_discarded())
        reply["error"] = error;
    return reply;
}

// A discarded value can't come from ordinary reply data here, so it serves as the mark for "leave
// this key out".
const nlohmann::json missing = nlohmann::json(nlohmann::json::value_t::discarded);

// Runs one pass and waits for its answer.
std::optional<Result> runPass(AppModel& model, CancelHandle token, bool cancelBeforeAnswer = false) {
    // An empty optional means that no answer came within five seconds. A pass that failed still
    // returns a Result, with its code in error. The token must not be null when cancelBeforeAnswer
    // is set, and the cancel falls after the pass has started but before the wait processes
    // events.
    std::optional<Result> answer;
    model.runClassificationPass(token, [&](Result r) { answer = r; });
    if (cancelBeforeAnswer)
        token->cancel();
    if (!QTest::qWaitFor([&] { return answer.has_value(); }, 5000))
        return std::nullopt;
    return answer;
}

// Takes the call as a function so that summaries and drafts share one wait. The result has two
// layers: the outer optional is empty on a time-out, the inner TextResult holds either the text or
// an error. That is why callers test both, as in summary && !*summary.
std::optional<TextResult> waitFor(std::function<void(std::function<void(TextResult)>)> start) {
    std::optional<TextResult> answer;
    start([&](TextResult r) { answer = std::move(r); });
    if (!QTest::qWaitFor([&] { return answer.has_value(); }, 5000))
        return std::nullopt;
    return answer;
}

} // namespace

class AIOperationsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function. The scripted engine is shared between them, so
    // without the reset, replies and recorded commands would carry over into the next one.
    void init() { scripted::reset(); }

    void withoutAnEngineTextFailsAsUnavailableAndTheStatusStays() {
        Harness h;
        const Conversation conversation;
        const auto summary = waitFor([&](auto done) { h.model->summarize(conversation, done); });
        QVERIFY(summary && !*summary);
        QCOMPARE(summary->error().code, QStringLiteral("text_unavailable"));
        const auto draft = waitFor([&](auto done) { h.model->draftReply(conversation, "ok", done); });
        QVERIFY(draft && !*draft);
        QCOMPARE(AppModel::textErrorMessage(draft->error().code),
                 QStringLiteral("O modelo local não está disponível agora."));
        h.model->refreshTextStatus();
        QCOMPARE(h.model->textModel(), QStringLiteral("unavailable"));
        // Neither text call nor the status refresh reached the engine: the text_unavailable
        // answers were made on the app's side.
        QVERIFY(scripted::commands().empty());
    }

    void anAbsentAddressSendsEmptyTexts() {
        Harness h;
        startWith(h, twoConversations());
        struct Row {
            std::optional<QString> server;
            std::optional<QString> credential;
            QString sentServer;
            QString sentToken;
        };
        // The third row is the telling one: a credential without a server is not sent, so "k"
        // becomes an empty token. A server without a credential is still sent, with an empty
        // token.
        const Row rows[] = {
            {QStringLiteral("https://ai.example"), QStringLiteral("k"), "https://ai.example", "k"},
            {QStringLiteral("https://ai.example"), std::nullopt, "https://ai.example", ""},
            {std::nullopt, QStringLiteral("k"), "", ""},
            {std::nullopt, std::nullopt, "", ""}};
        for (const Row& row : rows) {
            bool finished = false;
            h.model->setAIAccess(row.server, row.credential, [&] { finished = true; });
            // The arguments are read after the callback has run, so they belong to this row's
            // call.
            QTRY_VERIFY(finished);
            const QJsonObject sent = lastArgs("app_set_ai_access");
            QCOMPARE(sent.value("server").toString(), row.sentServer);
            QCOMPARE(sent.value("token").toString(), row.sentToken);
            // toString() also gives an empty text for an absent key, so the count is what shows
            // that blank values are sent as keys and not dropped.
            QCOMPARE(sent.size(), 2);
        }
    }

    void theKeyIgnoresOrderAndFollowsTheMail() {
        Harness h;
        auto first = message("m1", "t1");
        auto second = message("m2", "t2");
        second["accountId"] = "acc2";
        startWith(h, snapshotJson({account("acc1"), account("acc2")}, {first, second}));
        const auto key = h.model->turnAnalysis().requestedKey();
        QVERIFY(key.has_value());
        // The key opens with the account ids, sorted and joined by a comma, and the first message
        // follows without a separator: "acc1,acc2" and then "acc1|m1|".
        QVERIFY(key->startsWith(QStringLiteral("acc1,acc2acc1|m1|")));

        // The same accounts and messages in reverse order must give the same key, or a mere
        // reordering would look like new mail.
        h.model->apply(snapshotOf(snapshotJson({account("acc2"), account("acc1")}, {second, first})));
        QCOMPARE(h.model->turnAnalysis().requestedKey(), key);

        // The message keeps its id and only its text changes, so the key has to depend on content
        // and not just on ids. The earlier snapshot holds a copy, so the change counts once it is
        // applied again.
        second["body"] = "Outro texto";
        h.model->apply(snapshotOf(snapshotJson({account("acc2"), account("acc1")}, {second, first})));
        QVERIFY(h.model->turnAnalysis().requestedKey() != key);
        QVERIFY(h.model->turnAnalysis().hasLoop());

        // Without accounts the analysis is switched off.
        h.model->apply(snapshotOf(snapshotJson({}, {})));
        QVERIFY(!h.model->turnAnalysis().hasLoop());
        QCOMPARE(h.model->turnAnalysis().state().kind, TurnAnalysis::State::Kind::idle);
    }

    void aPassAppliesItsSnapshotOnlyWhenItDecodesAndWasNotCancelled() {
        // Adds a conversation that the starting snapshot lacks. Finding acc1:t3 in the model
        // afterwards therefore shows that the pass's snapshot was applied.
        const auto withThird = [] {
            auto third = message("m3", "t3");
            third["subject"] = "Nova";
            auto s = twoConversations();
            s["messages"].push_back(third);
            return s;
        }();
        struct Row {
            const char* name;
            scripted::Reply reply;
            bool cancel;
            Result expected;
            bool applied;
        };
        // The busy key is required and the error key is not. Without busy the whole reply is
        // refused: processed comes back as 0 although the reply said 4, and the code is ai_failed.
        // A busy reply with an error still has its snapshot applied. A Command failure keeps its
        // own code, other failures become ai_failed, and a cancelled pass reports no error at all.
        const Row rows[] = {
            {"applied",
             scripted::answer(passReply(withThird, false, nullptr).dump()),
             false,
             {4, false, {}},
             true},
            {"busy with an error",
             scripted::answer(passReply(withThird, true, "ai_busy").dump()),
             false,
             {4, true, QStringLiteral("ai_busy")},
             true},
            {"no error key",
             scripted::answer(passReply(withThird, false, missing).dump()),
             false,
             {4, false, {}},
             true},
            {"no busy",
             scripted::answer(passReply(withThird, missing, nullptr).dump()),
             false,
             {0, false, QStringLiteral("ai_failed")},
             false},
            {"a Command code",
             scripted::commandFailure("ai_unreachable"),
             false,
             {0, false, QStringLiteral("ai_unreachable")},
             false},
            {"another failure", scripted::failure(4), false, {0, false, QStringLiteral("ai_failed")}, false},
            {"cancelled",
             scripted::answer(passReply(withThird, false, nullptr).dump()),
             true,
             {0, false, {}},
             false},
        };
        for (const Row& row : rows) {
            // init() runs once for the whole function, so each row resets the script itself. The
            // new Harness matters as well: an acc1:t3 left by an applied row would spoil the rows
            // that expect none.
            scripted::reset();
            Harness h;
            startWith(h, twoConversations());
            scripted::script("mail_ai_classify_pass", row.reply);
            const auto answer = runPass(*h.model, std::make_shared<CancelToken>(), row.cancel);
            QVERIFY2(answer.has_value(), row.name);
            QVERIFY2(answer->processed == row.expected.processed, row.name);
            QVERIFY2(answer->busy == row.expected.busy, row.name);
            QVERIFY2(answer->error == row.expected.error, row.name);
            // Compares both ways, so a snapshot applied when it should not be fails just like one
            // that was dropped.
            QVERIFY2((conversationById(*h.model, "acc1:t3") != nullptr) == row.applied, row.name);
        }
    }

    void textCommandsSendTheConversationAndAnswerTheEnginesText() {
        Harness h;
        startWith(h, twoConversations());
        const Conversation conversation = *conversationById(*h.model, "acc1:t1");
        struct Row {
            const char* name;
            scripted::Reply reply;
            TextResult expected;
        };
        // The engine answers with a JSON text. Its quotes go but the spaces inside stay, so "
        // Resumo.  " is not trimmed. A JSON null decodes as no text and counts as text_failed.
        const Row rows[] = {
            {"a text", scripted::answer(R"("  Resumo.  ")"), QStringLiteral("  Resumo.  ")},
            {"a Command code", scripted::commandFailure("text_guardrail"),
             std::unexpected(AITextError{"text_guardrail"})},
            {"another failure", scripted::failure(4), std::unexpected(AITextError{"text_failed"})},
            {"not a text", scripted::answer("null"), std::unexpected(AITextError{"text_failed"})},
        };
        for (const Row& row : rows) {
            scripted::script("mail_ai_summarize", row.reply);
            const auto answer = waitFor([&](auto done) { h.model->summarize(conversation, done); });
            QVERIFY2(answer && *answer == row.expected, row.name);
        }
        // The whole object is compared: the command names the conversation by account and thread
        // and carries none of its messages.
        QCOMPARE(lastArgs("mail_ai_summarize"),
                 (QJsonObject{{"accountId", "acc1"}, {"threadId", "t1"}, {"locale", "pt-BR"}}));
    }

    void aDraftSendsTheStoredTone() {
        Harness h;
        startWith(h, twoConversations());
        const Conversation conversation = *conversationById(*h.model, "acc1:t1");
        // One setting answers the three drafts asked below.
        scripted::always("mail_ai_draft", scripted::answer(R"("Olá!")"));
        // The spaces around the notes are deliberate: they must reach the engine untouched.
        const auto first = waitFor([&](auto done) { h.model->draftReply(conversation, " aceitar ", done); });
        QVERIFY(first && *first == QStringLiteral("Olá!"));
        QCOMPARE(lastArgs("mail_ai_draft"), (QJsonObject{{"accountId", "acc1"},
                                                         {"threadId", "t1"},
                                                         {"notes", " aceitar "},
                                                         {"tone", "neutral"},
                                                         {"locale", "pt-BR"}}));
        // The tone is read again for each draft, so a changed setting takes effect on the next
        // call with the same model.
        h.defaults->setValue("ai.tone", "casual");
        QVERIFY(waitFor([&](auto done) { h.model->draftReply(conversation, "x", done); }));
        QCOMPARE(lastArgs("mail_ai_draft").value("tone").toString(), QStringLiteral("casual"));
        // A tone outside the usual names is passed on as stored and not replaced by "neutral".
        h.defaults->setValue("ai.tone", "poetic");
        QVERIFY(waitFor([&](auto done) { h.model->draftReply(conversation, "x", done); }));
        QCOMPARE(lastArgs("mail_ai_draft").value("tone").toString(), QStringLiteral("poetic"));
    }
};

#include "AIOperationsTest.moc"

// Gives the test a plain function to be started from. The result is 0 when the tests pass, so it
// can serve as an exit code.
int runAIOperationsTests(int argc, char** argv) {
    AIOperationsTest test;
    return QTest::qExec(&test, argc, argv);
}
