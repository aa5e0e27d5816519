// The assistant through the real engine (its test variant) against Dovecot on loopback: a question
// answered from the user's mail, with the scripted text program playing the local model and with
// none, a summary of a real conversation, and the writing help and the assistant once through the
// real llama.cpp helper with a tiny model. Each function runs as a process of its own: the
// engine keeps the first text model a process hands it.

#include "assistant/AssistantPaneModel.h"
#include "model/assistant/AssistantSession.h"
#include "model/assistant/WritingHelp.h"
#include "platform/LlamaTextModel.h"
#include "platform/ProcessTextModel.h"
#include "tests/support/EngineSession.h"
#include "tests/support/HostedServicePeer.h"
#include "tests/support/TestClasses.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QProcess>

using namespace corvella::app;
using namespace corvella::app::test;
using Q = AssistantQuery;

namespace assistant_end_to_end {

namespace {

const QString invite = QStringLiteral("Convite: Feira Aurora");

// A Date header `days` before now.
QString daysAgo(int days) {
    return QLocale::c().toString(QDateTime::currentDateTimeUtc().addDays(-days),
                                 QStringLiteral("ddd, dd MMM yyyy hh:mm:ss +0000"));
}

// The invitation and a question from another sender, each on its own date (in March 2025, or in the
// last days where the hosted service only classifies recent mail).
bool seed(MailPeers& peers, bool recent = false) {
    return peers.append(
               QStringLiteral("INBOX"),
               MailPeers::message(QStringLiteral("<e2e-feira@cliente.example>"), invite,
                                  QStringLiteral("Você vem à Feira Aurora na sexta? Confirme até quarta."),
                                  recent ? daysAgo(2) : QStringLiteral("Mon, 03 Mar 2025 09:00:00 +0000")),
               {"dated"}) &&
           peers.append(
               QStringLiteral("INBOX"),
               MailPeers::message(QStringLiteral("<e2e-pergunta@cliente.example>"),
                                  QStringLiteral("Pergunta sobre o orçamento"),
                                  QStringLiteral("Qual é o prazo do orçamento?"),
                                  recent ? daysAgo(1) : QStringLiteral("Tue, 04 Mar 2025 09:00:00 +0000")),
               {"dated"});
}

// The scripted program as the local model, its runs logged in the session's folder.
QString useScriptedProgram(const QTemporaryDir& dir, const QByteArray& plan) {
    const QString log = dir.path() + QStringLiteral("/text-program.log");
    qputenv("FAKE_TEXT_LOG", log.toUtf8());
    qputenv("FAKE_TEXT_STATUS", "available");
    qputenv("FAKE_TEXT_PLAN", plan);
    static ProcessTextModel program(QStringLiteral(CORVELLA_TEST_PEERS "/corvella-ai"));
    EngineHostLayers::get().textModelOverride = &program;
    return log;
}

QList<QJsonObject> loggedRequests(const QString& log) {
    QList<QJsonObject> requests;
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly))
        return requests;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.isEmpty())
            requests.append(
                QJsonDocument::fromJson(QJsonDocument::fromJson(line).object()["request"].toString().toUtf8())
                    .object());
    return requests;
}

// The hosted AI service, scripted to answer the classification pass.
class ServicePeer : public HostedServicePeer {
public:
    using HostedServicePeer::HostedServicePeer;

    // Every question of a classification request answered: a reply is the user's (0.9), nothing
    // urgent, the first excerpt as the evidence; the organising questions all answered "primary".
    void answerEverything() const {
        QJsonObject answers;
        for (int i = 0; i < 10; ++i) {
            answers[QStringLiteral("m%1_reply").arg(i)] = QJsonObject{{"type", "noul"}, {"noul", 0.9}};
            answers[QStringLiteral("m%1_urgent").arg(i)] = QJsonObject{{"type", "noul"}, {"noul", 0.1}};
            answers[QStringLiteral("m%1_evidence").arg(i)] =
                QJsonObject{{"type", "choice"}, {"choice", "s0"}, {"confidence", 0.9}};
        }
        for (int i = 0; i < 40; ++i)
            answers[QStringLiteral("q%1").arg(i)] =
                QJsonObject{{"type", "choice"}, {"choice", "primary"}, {"confidence", 0.9}};
        const QJsonObject routes{
            {"POST /api/ai/pelk",
             QJsonObject{{"json", QJsonObject{{"model", "pelk-7"}, {"answers", answers}}}}}};
        script(routes);
    }
};

bool settle(AssistantSession& s) {
    return QTest::qWaitFor([&] { return !s.busy(); }, 30000);
}

} // namespace

class AssistantEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void aQuestionIsAnsweredFromTheMail() {
        const QTemporaryDir logs;
        const QString log =
            useScriptedProgram(logs, R"({"intent":"proposeClearTurn","terms":"convite Feira Aurora"})");
        MailPeers peers;
        QVERIFY2(peers.start(), qPrintable(peers.error()));
        QVERIFY2(seed(peers), qPrintable(peers.error()));
        EngineSession session;
        const QString failure = session.connect(peers);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        AppModel& model = *session.model;
        const auto conversation = session.waitForSubject(invite);
        QVERIFY(conversation);
        QVERIFY(session.waitForSubject(QStringLiteral("Pergunta sobre o orçamento")));
        AssistantPaneModel pane;
        pane.setAppModelObject(&model);
        AssistantSession& assistant = model.assistant();

        model.refreshTextStatus();
        QTRY_COMPARE_WITH_TIMEOUT(model.textModel(), QStringLiteral("available"), 20000);
        QVERIFY(pane.askAvailable());

        // A word search lists the message from Dovecot; its row opens that conversation.
        pane.setLiteral(true);
        pane.setInput(QStringLiteral("Feira"));
        pane.send();
        QVERIFY(settle(assistant));
        QCOMPARE(pane.answer(), QStringLiteral("search"));
        QCOMPARE(pane.hits().size(), 1);
        const QVariantMap hit = pane.hits().first().toMap();
        QCOMPARE(hit["subject"].toString(), invite);
        QSignalSpy opened(&pane, &AssistantPaneModel::openSearchHit);
        pane.openHit(hit["id"].toString());
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.first().first().toString(), conversation->id);

        // Your turn: both conversations from the other sender, as cards.
        assistant.submit(QStringLiteral("Sua vez"), Q::mine(), model, false, {});
        QVERIFY(settle(assistant));
        QStringList cards;
        for (const QVariant& c : pane.cards())
            cards.append(c.toMap()["subject"].toString());
        QVERIFY2(cards.contains(invite), qPrintable(cards.join(", ")));

        // Asked in words: the program's plan proposes the invitation; confirming clears its turn.
        pane.setLiteral(false);
        pane.setInput(QStringLiteral("marque como não pendente o convite da Feira Aurora"));
        pane.send();
        QVERIFY(settle(assistant));
        QCOMPARE(assistant.query(), Q::proposeClearTurn(QStringLiteral("convite Feira Aurora")));
        QCOMPARE(pane.proposals().size(), 1);
        QCOMPARE(pane.proposals().first().toMap()["id"].toString(), conversation->id);
        QCOMPARE(pane.proposalHeading(), QStringLiteral("Marcar esta conversa como nada pendente?"));
        const auto plans = loggedRequests(log);
        QVERIFY(std::any_of(plans.begin(), plans.end(), [](const QJsonObject& r) {
            return r["mode"] == "plan" && r["prompt"] == "marque como não pendente o convite da Feira Aurora";
        }));
        pane.confirm(conversation->id);
        QTRY_COMPARE_WITH_TIMEOUT(pane.confirmation(), QStringLiteral("done"), 20000);
        QCOMPARE(pane.doneSubject(), invite);

        // The engine's next status holds the turn as nothing pending.
        const auto status = session.call(QStringLiteral("gmail_status"));
        QVERIFY(status && *status);
        const QJsonObject snapshot = QJsonDocument::fromJson(**status).object();
        bool cleared = false;
        for (const QJsonValue& t : snapshot["turns"].toArray())
            if (conversation->id.endsWith(':' + t.toObject()["threadId"].toString()) &&
                t.toObject()["turn"] == "none")
                cleared = true;
        QVERIFY2(cleared, snapshot["turns"].toVariant().toString().toUtf8());
        // The cards are a copy: one copy is searched, from its own beginning to its own end.
        const auto cardShown = [&] {
            const QVariantList cards = pane.cards();
            return std::any_of(cards.begin(), cards.end(),
                               [&](const QVariant& c) { return c.toMap()["id"].toString() == conversation->id; });
        };
        QTRY_VERIFY(!cardShown());
    }

    void aSummaryOfARealConversation() {
        const QTemporaryDir logs;
        const QString log = useScriptedProgram(logs, "{}");
        MailPeers peers;
        QVERIFY2(peers.start(), qPrintable(peers.error()));
        QVERIFY2(seed(peers), qPrintable(peers.error()));
        EngineSession session;
        const QString failure = session.connect(peers);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const auto conversation = session.waitForSubject(invite);
        QVERIFY(conversation);

        SummaryState summary;
        summary.load(*conversation, *session.model);
        QCOMPARE(summary.kindName(), QStringLiteral("loading"));
        QTRY_VERIFY_WITH_TIMEOUT(summary.kindName() != QStringLiteral("loading"), 30000);
        QCOMPARE(summary.kindName(), QStringLiteral("text"));
        // The program answers " Olá, " and the prompt the engine wrote from the stored message.
        QVERIFY2(summary.text().contains(QStringLiteral("Olá,")), qPrintable(summary.text()));
        QVERIFY2(summary.text().contains(QStringLiteral("Feira Aurora")), qPrintable(summary.text()));
        const auto requests = loggedRequests(log);
        const auto generate = std::find_if(requests.begin(), requests.end(),
                                           [](const QJsonObject& r) { return r["mode"] == "generate"; });
        QVERIFY(generate != requests.end());
        QVERIFY(!(*generate)["instructions"].toString().isEmpty());
        QCOMPARE((*generate)["temperature"].toDouble(), 0.1);

        // Quick replies: the invitation asks the user something, so they are offered; the engine
        // keeps the program's lines as the replies.
        AppModel& model = *session.model;
        model.refreshTextStatus();
        QTRY_COMPARE_WITH_TIMEOUT(model.textModel(), QStringLiteral("available"), 20000);
        QVERIFY(shouldSuggestQuickReplies(*conversation, model.textModel(), model.now()));
        qputenv(
            "FAKE_TEXT_REPLY",
            R"({"availability":"available","text":"- Vou sim!\n- Não poderei ir.\n- Confirmo até quarta."})");
        std::optional<QStringList> replies;
        model.quickReplies(*conversation, [&](QStringList r) { replies = std::move(r); });
        QTRY_VERIFY_WITH_TIMEOUT(replies.has_value(), 30000);
        QCOMPARE(*replies, (QStringList{QStringLiteral("Vou sim!"), QStringLiteral("Não poderei ir."),
                                        QStringLiteral("Confirmo até quarta.")}));
        qunsetenv("FAKE_TEXT_REPLY");

        // A rewrite into English: the program's text comes back, asked with the engine's
        // instructions for that style.
        std::optional<TextResult> rewritten;
        model.rewrite(QStringLiteral("Oi, tudo certo para sexta?"), RewriteStyle::english,
                      [&](TextResult r) { rewritten = std::move(r); });
        QTRY_VERIFY_WITH_TIMEOUT(rewritten.has_value(), 30000);
        QVERIFY2(*rewritten, qPrintable(rewritten->error().code));
        QVERIFY2((*rewritten)->startsWith(QStringLiteral("Olá,")), qPrintable(**rewritten));
        QVERIFY2((*rewritten)->contains(QStringLiteral("Oi, tudo certo para sexta?")),
                 qPrintable(**rewritten));
        const auto all = loggedRequests(log);
        QVERIFY(std::any_of(all.begin(), all.end(), [](const QJsonObject& r) {
            return r["mode"] == "generate" && r["prompt"].toString().contains("Oi, tudo certo para sexta?") &&
                   r["instructions"].toString().contains("English");
        }));
    }

    // The hosted service classifies the mail after the account's first snapshot: the pass reaches it
    // with the credential, and its verdict and evidence show as the user's turn.
    void aHostedServiceClassifiesTheTurn() {
        MailPeers peers;
        QVERIFY2(peers.start(), qPrintable(peers.error()));
        QVERIFY2(seed(peers, true), qPrintable(peers.error()));
        ServicePeer service(peers.caFile());
        QVERIFY2(service.started(), qPrintable(service.error()));
        service.answerEverything();
        qputenv("CORVELLA_AI_SERVER", service.url().toUtf8());
        qputenv("CORVELLA_AI_TOKEN", "chave-e2e");
        EngineSession session;
        const QString failure = session.connect(peers);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        AppModel& model = *session.model;
        const auto conversation = session.waitForSubject(invite);
        QVERIFY(conversation);

        // The turn analysis runs its pass after the snapshot with the account, with the token. The
        // session's clock is a manual one: it is moved past the analysis' first wait (again, should
        // a pass have run before the mail arrived and a later snapshot have started a new loop).
        const auto classified = [&] {
            const auto requests = service.requests();
            return std::any_of(requests.begin(), requests.end(), [](const QJsonObject& r) {
                return r["path"] == "/api/ai/pelk" &&
                       r["json"].toObject()["questions"].toObject().contains("m0_reply");
            });
        };
        bool reached = false;
        for (int attempt = 0; attempt < 6 && !reached; ++attempt) {
            session.clock.advanceMs(qint64(TurnAnalysis::firstWait * 1000) + 500);
            reached = QTest::qWaitFor(classified, 5000);
        }
        if (!reached) {
            const auto passes =
                session.call(QStringLiteral("engine_probe_commands"), {{"name", "mail_ai_classify_pass"}});
            QFAIL(qPrintable(QStringLiteral("no classification request: %1 passes asked, analysis %2 %3, "
                                            "%4 requests")
                                 .arg(passes && *passes ? QString::fromUtf8(**passes) : QStringLiteral("?"))
                                 .arg(model.turnAnalysis().stateName(), model.turnAnalysis().stateCode())
                                 .arg(service.requests().size())));
        }
        for (const QJsonObject& r : service.requests())
            QCOMPARE(ServicePeer::header(r, QStringLiteral("Authorization")),
                     QStringLiteral("Bearer chave-e2e"));

        // The applied snapshot puts the invitation in Your turn, by the service, its evidence quoted.
        AssistantPaneModel pane;
        pane.setAppModelObject(&model);
        AssistantSession& assistant = model.assistant();
        const auto card = [&]() -> QVariantMap {
            for (const QVariant& c : pane.cards())
                if (c.toMap()["id"].toString() == conversation->id)
                    return c.toMap();
            return {};
        };
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (assistant.query() != Q::mine() && !assistant.busy())
                    assistant.submit(QStringLiteral("Sua vez"), Q::mine(), model, false, {});
                return settle(assistant) &&
                       card()["reason"].toString() == QStringLiteral("Classificação por IA");
            },
            30000));
        const QString evidence = card()["evidence"].toString();
        QVERIFY2(evidence.startsWith(u'“') && evidence.endsWith(u'”'), qPrintable(evidence));
        QVERIFY2(evidence.size() > 2 &&
                     QStringLiteral("Você vem à Feira Aurora na sexta? Confirme até quarta.")
                         .contains(evidence.mid(1, evidence.size() - 2)),
                 qPrintable(evidence));

        // Removing the address starts the assistant over, and a pass then asks the service nothing.
        bool removed = false;
        model.setAIAccess(std::nullopt, std::nullopt, [&] { removed = true; });
        QCOMPARE(assistant.query(), Q::today());
        QVERIFY(QTest::qWaitFor([&] { return removed; }, 20000));
        const auto runPass = [&] {
            std::optional<TurnAnalysis::Result> pass;
            model.runClassificationPass(nullptr, [&](TurnAnalysis::Result r) { pass = r; });
            return QTest::qWaitFor([&] { return pass.has_value(); }, 20000) ? pass : std::nullopt;
        };
        // A pass started before the removal may still be asking its last questions; the engine runs
        // one pass at a time and answers "busy" until it ends.
        std::optional<TurnAnalysis::Result> pass;
        for (int attempt = 0; attempt < 150; ++attempt) {
            pass = runPass();
            QVERIFY(pass);
            if (!pass->busy)
                break;
            QTest::qWait(200);
        }
        QVERIFY(!pass->busy);
        const qsizetype asked = service.requests().size();
        pass = runPass();
        QVERIFY(pass);
        QCOMPARE(pass->error, std::optional<QString>(QStringLiteral("ai_unavailable")));
        QCOMPARE(pass->processed, 0);
        QCOMPARE(service.requests().size(), asked);
    }

    // The tiny model writes nonsense, but every operation completes through the real helper: the
    // summary, quick replies and a rewrite give text, and a question asked in words is routed by a
    // plan that the grammar kept well-formed.
    void throughTheLocalModel() {
        const QTemporaryDir models;
        const QString file = models.path() + QStringLiteral("/tiny.gguf");
        QProcess writer;
        writer.start(QStringLiteral(CORVELLA_TEST_PEERS "/tiny-gguf.py"), {file, "--context", "4096"});
        QVERIFY(writer.waitForFinished(30000) && writer.exitCode() == 0);
        static LlamaTextModel local(QStringLiteral(CORVELLA_LLAMA_HELPER), [file] { return file; });
        EngineHostLayers::get().textModelOverride = &local;
        MailPeers peers;
        QVERIFY2(peers.start(), qPrintable(peers.error()));
        QVERIFY2(seed(peers), qPrintable(peers.error()));
        EngineSession session;
        const QString failure = session.connect(peers);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        AppModel& model = *session.model;
        const auto conversation = session.waitForSubject(invite);
        QVERIFY(conversation);
        // "notReady" while the helper loads the model, asked again until it is loaded.
        QVERIFY(QTest::qWaitFor(
            [&] {
                model.refreshTextStatus();
                QTest::qWait(100);
                return model.textModel() == QStringLiteral("available");
            },
            30000));

        SummaryState summary;
        summary.load(*conversation, model);
        QTRY_VERIFY_WITH_TIMEOUT(summary.kindName() != QStringLiteral("loading"), 60000);
        QCOMPARE(summary.kindName(), QStringLiteral("text"));
        QVERIFY(!summary.text().trimmed().isEmpty());

        std::optional<QStringList> replies;
        model.quickReplies(*conversation, [&](QStringList r) { replies = std::move(r); });
        QTRY_VERIFY_WITH_TIMEOUT(replies.has_value(), 60000);

        std::optional<TextResult> rewritten;
        model.rewrite(QStringLiteral("Oi, tudo certo para sexta? Abraços, ção"), RewriteStyle::formal,
                      [&](TextResult r) { rewritten = std::move(r); });
        QTRY_VERIFY_WITH_TIMEOUT(rewritten.has_value(), 60000);
        QVERIFY2(*rewritten, qPrintable(rewritten->error().code));

        AssistantPaneModel pane;
        pane.setAppModelObject(&model);
        QVERIFY(pane.askAvailable());
        pane.setLiteral(false);
        pane.setInput(QStringLiteral("o que chegou sobre a Feira Aurora?"));
        pane.send();
        QVERIFY(settle(model.assistant()));
        QVERIFY2(pane.answer() != QStringLiteral("failed"), qPrintable(pane.answer()));
    }

    void withoutAProgram() {
        MailPeers peers;
        QVERIFY2(peers.start(), qPrintable(peers.error()));
        QVERIFY2(seed(peers), qPrintable(peers.error()));
        EngineSession session;
        const QString failure = session.connect(peers);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        AppModel& model = *session.model;
        const auto conversation = session.waitForSubject(invite);
        QVERIFY(conversation);
        model.refreshTextStatus();
        QTest::qWait(0);
        QTRY_COMPARE_WITH_TIMEOUT(model.textModel(), QStringLiteral("unavailable"), 20000);

        // The box searches words, even for a question.
        AssistantPaneModel pane;
        pane.setAppModelObject(&model);
        QVERIFY(!pane.askAvailable());
        QCOMPARE(pane.placeholder(), QStringLiteral("Busque por assunto, remetente ou palavra…"));
        pane.setInput(QStringLiteral("Feira"));
        pane.send();
        QVERIFY(settle(model.assistant()));
        QCOMPARE(model.assistant().query(), Q::search(QStringLiteral("Feira")));
        QCOMPARE(pane.hits().size(), 1);

        // The summary says why there is none; no quick replies are offered.
        SummaryState summary;
        summary.load(*conversation, model);
        QTRY_VERIFY_WITH_TIMEOUT(summary.kindName() != QStringLiteral("loading"), 30000);
        QCOMPARE(summary.kindName(), QStringLiteral("failed"));
        QCOMPARE(summary.text(), QStringLiteral("O modelo local não está disponível agora."));
        QVERIFY(!shouldSuggestQuickReplies(*conversation, model.textModel(), model.now()));
        // Asked anyway, the engine has no model to ask: the row stays empty.
        std::optional<QStringList> replies;
        model.quickReplies(*conversation, [&](QStringList r) { replies = std::move(r); });
        QTRY_VERIFY_WITH_TIMEOUT(replies.has_value(), 30000);
        QVERIFY2(replies->isEmpty(), qPrintable(replies->join(" | ")));
    }
};

} // namespace assistant_end_to_end

CORVELLA_QTEST_MAIN(runAssistantEndToEndTests, assistant_end_to_end::AssistantEndToEndTest)
#include "AssistantEndToEndTest.moc"
