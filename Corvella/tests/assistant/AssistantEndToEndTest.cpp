// The assistant through the real engine (its test variant) against Dovecot on loopback: a question
// answered from the user's mail, with the scripted text program playing the local model and with
// none, and a summary of a real conversation. Each function runs as a process of its own: the
// engine keeps the first text model a process hands it.

#include "assistant/AssistantPaneModel.h"
#include "model/AssistantSession.h"
#include "model/WritingHelp.h"
#include "platform/ProcessTextModel.h"
#include "tests/support/EngineSession.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

using namespace corvella::app;
using namespace corvella::app::test;
using Q = AssistantQuery;

namespace {

const QString invite = QStringLiteral("Convite: Feira Aurora");

// The invitation and a question from another sender, each on its own date.
bool seed(MailPeers& peers) {
    return peers.append(
               QStringLiteral("INBOX"),
               MailPeers::message(QStringLiteral("<e2e-feira@cliente.example>"), invite,
                                  QStringLiteral("Você vem à Feira Aurora na sexta? Confirme até quarta."),
                                  QStringLiteral("Mon, 03 Mar 2025 09:00:00 +0000")),
               {"dated"}) &&
           peers.append(QStringLiteral("INBOX"),
                        MailPeers::message(QStringLiteral("<e2e-pergunta@cliente.example>"),
                                           QStringLiteral("Pergunta sobre o orçamento"),
                                           QStringLiteral("Qual é o prazo do orçamento?"),
                                           QStringLiteral("Tue, 04 Mar 2025 09:00:00 +0000")),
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
        QTRY_VERIFY(std::none_of(pane.cards().begin(), pane.cards().end(), [&](const QVariant& c) {
            return c.toMap()["id"].toString() == conversation->id;
        }));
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
    }
};

QTEST_MAIN(AssistantEndToEndTest)
#include "AssistantEndToEndTest.moc"
