// The sign-in code card of the reading view, the whole road in the program's main window: a code mail
// arrives at Dovecot, the engine asks the hosted AI service (the scripted HTTPS server, reached
// through the one CA file the engine's HTTPS client is given, as the mail servers are), and the card
// shows once the service confirms the code, never before nor for a number it calls no code.

#include "shell/MainWindow.h"
#include "tests/e2e/WindowDriver.h"
#include "tests/support/HostedServicePeer.h"
#include "tests/support/MailPeers.h"
#include "tests/support/TestClasses.h"

#include <QJsonArray>
#include <QScopeGuard>

using namespace corvella::app;
using namespace corvella::app::test;

namespace code_card_end_to_end {

namespace {

// Every sign-in question answered with `choice` ("code" or "none"), well above the confidence the
// engine asks for.
void answerSignIns(const HostedServicePeer& service, const char* choice) {
    QJsonObject answers;
    for (int i = 0; i < 6; ++i)
        answers[QStringLiteral("q%1").arg(i)] =
            QJsonObject{{"type", "choice"}, {"choice", choice}, {"confidence", 0.97}};
    service.script(QJsonObject{
        {"POST /api/ai/pelk",
         QJsonArray{QJsonObject{
             {"match", QJsonObject{{"body_contains", "authentication codes delivered to the mailbox owner"}}},
             {"json", QJsonObject{{"model", "pelk-7"}, {"answers", answers}}}}}}});
}

// Whether the service was asked about this candidate.
bool asked(const HostedServicePeer& service, const QString& code) {
    for (const QJsonObject& r : service.requests())
        if (r["path"] == "/api/ai/pelk" &&
            r["body"].toString().contains(QStringLiteral("\"candidate_code\":\"") + code + QLatin1Char('"')))
            return true;
    return false;
}

// Appends a message dated now and waits until the model lists it.
bool arrives(MailPeers& peers, EngineSession& session, const QString& id, const QString& subject,
             const QString& body) {
    session.clock.setNow(QDateTime::currentDateTimeUtc().addSecs(30));
    if (!peers.append(
            QStringLiteral("INBOX"),
            MailPeers::message(id, subject, body, QDateTime::currentDateTimeUtc().toString(Qt::RFC2822Date))))
        return false;
    return QTest::qWaitFor(
        [&] {
            session.clock.setNow(QDateTime::currentDateTimeUtc().addSecs(30));
            session.model->refresh();
            return QTest::qWaitFor([&] { return session.bySubject(subject).has_value(); }, 3000);
        },
        60000);
}

std::optional<SignIn> signInOf(EngineSession& session, const QString& subject) {
    const auto c = session.bySubject(subject);
    return c && !c->messages.empty() ? c->messages.back().signIn : std::nullopt;
}

// Opens the conversation in the main window, as a click on its row does, and waits for its header.
void open(QQuickWindow* w, EngineSession& session, const QString& subject) {
    auto* state = qobject_cast<MainWindowState*>(w->property("windowState").value<QObject*>());
    QVERIFY(state);
    const auto c = session.bySubject(subject);
    QVERIFY(c);
    state->inbox()->select(c->id);
    QTRY_VERIFY_WITH_TIMEOUT(find(w, "conversationDetail"), 10000);
}

} // namespace

class CodeCardEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void theCardShowsOnlyOnceTheServiceConfirmsTheCode() {
        MailPeers peers;
        QVERIFY2(peers.start(), qPrintable(peers.error()));
        QVERIFY(peers.append(QStringLiteral("INBOX"),
                             MailPeers::message(QStringLiteral("<e2e-cartao-antiga@cliente.example>"),
                                                QStringLiteral("Antiga"), QStringLiteral("Corpo"))));
        HostedServicePeer service(peers.caFile());
        QVERIFY2(service.started(), qPrintable(service.error()));
        answerSignIns(service, "none");
        qputenv("CORVELLA_AI_SERVER", service.url().toUtf8());
        qputenv("CORVELLA_AI_TOKEN", "chave-e2e");
        const auto restore = qScopeGuard([] {
            qunsetenv("CORVELLA_AI_SERVER");
            qunsetenv("CORVELLA_AI_TOKEN");
        });
        EngineSession session;
        const QString failed = session.connect(peers);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY(session.waitForSubject(QStringLiteral("Antiga")));
        MainWindowUnderTest window(session);
        QQuickWindow* w = window.get();
        QVERIFY(w);

        // A number the service calls no code: asked about, it gets no card.
        const QString refused = QStringLiteral("Pedido enviado");
        QVERIFY(arrives(peers, session, QStringLiteral("<e2e-cartao-pedido@loja.example>"), refused,
                        QStringLiteral("Olá!\nSeu código de acesso: 551204\nObrigado pela compra.")));
        QTRY_VERIFY_WITH_TIMEOUT(asked(service, QStringLiteral("551204")), 30000);
        session.model->refresh();
        QTest::qWait(1500);
        QCOMPARE(signInOf(session, refused), std::nullopt);
        open(w, session, refused);
        QTest::qWait(500);
        QVERIFY(!find(w, "signInCard"));
        saveScreen(w, "code-card-not-a-code");

        // A code the service confirms: its card shows the code in the open conversation.
        answerSignIns(service, "code");
        const QString confirmed = QStringLiteral("Seu código");
        QVERIFY(arrives(peers, session, QStringLiteral("<e2e-cartao-codigo@banco.example>"), confirmed,
                        QStringLiteral("Olá!\nSeu código de acesso: 482913\nEle vale por 10 minutos.")));
        QTRY_VERIFY_WITH_TIMEOUT(asked(service, QStringLiteral("482913")), 30000);
        QVERIFY(QTest::qWaitFor(
            [&] {
                session.model->refresh();
                return QTest::qWaitFor([&] { return signInOf(session, confirmed).has_value(); }, 2000);
            },
            30000));
        QCOMPARE(signInOf(session, confirmed), (SignIn{QStringLiteral("482913"), false}));
        open(w, session, confirmed);
        QTRY_VERIFY_WITH_TIMEOUT(find(w, "signInCard"), 10000);
        QCOMPARE(textOf(w, "signInCode"), QStringLiteral("482913"));
        QCOMPARE(textOf(w, "signInCopy"), QStringLiteral("Copiar"));
        saveScreen(w, "code-card-confirmed");
        for (const QJsonObject& r : service.requests())
            QCOMPARE(HostedServicePeer::header(r, QStringLiteral("Authorization")),
                     QStringLiteral("Bearer chave-e2e"));

        // The refused one still shows none.
        open(w, session, refused);
        QTest::qWait(500);
        QVERIFY(!find(w, "signInCard"));
    }
};

} // namespace code_card_end_to_end

CORVELLA_QTEST_MAIN(runCodeCardEndToEndTests, code_card_end_to_end::CodeCardEndToEndTest)
#include "CodeCardEndToEndTest.moc"
