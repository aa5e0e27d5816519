// The welcome view to the inbox through the real views, the real engine (its test variant) and
// the real servers: "Outro e-mail", alice's address, password and servers, "Conectar"; the waiting
// line moves, the sheet closes, and the main window lists the server's messages.

#include "tests/e2e/WindowDriver.h"

#include <QApplication>
#include <QProcess>

using namespace corvella::app;
using namespace corvella::app::test;

namespace {

QByteArray keyringSecret(const QString& account) {
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("account"), account});
    tool.waitForFinished(20000);
    return tool.readAllStandardOutput();
}

} // namespace

class ConnectViewsEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void fromTheWelcomeViewToTheInbox() {
        MailPeers peers;
        QVERIFY2(peers.start(), qPrintable(peers.error()));
        for (const char* subject : {"Primeira", "Segunda", "Terceira"})
            QVERIFY2(peers.append(QStringLiteral("INBOX"),
                                  MailPeers::message(QStringLiteral("<e2e-%1@cliente.example>").arg(subject),
                                                     QString::fromUtf8(subject), QStringLiteral("Olá."))),
                     qPrintable(peers.error()));
        EngineSession session;
        const QString started = session.start(peers.caFile());
        QVERIFY2(started.isEmpty(), qPrintable(started));

        MainWindowUnderTest window(session);
        QQuickWindow* w = window.get();
        QVERIFY(w);

        QTRY_VERIFY(find(w, "tile_imap"));
        saveScreen(w, "e2e-welcome");
        click(w, find(w, "tile_imap"));
        QTRY_VERIFY(find(w, "addressField"));
        type(w, find(w, "addressField"), MailPeers::address());
        type(w, find(w, "passwordField"), MailPeers::password());
        type(w, find(w, "usernameField"), MailPeers::user());
        type(w, find(w, "imapHost"), QStringLiteral("127.0.0.1"));
        type(w, find(w, "smtpHost"), QStringLiteral("127.0.0.1"));
        QObject* form = w->findChild<QObject*>(QStringLiteral("passwordForm"));
        QVERIFY(form);
        QMetaObject::invokeMethod(form, "chooseSecurity", Q_ARG(QString, QStringLiteral("tls")));
        form->setProperty("imapPort", peers.imapPort());
        form->setProperty("smtpPort", peers.smtpTlsPort());
        saveScreen(w, "e2e-imap-form-filled");

        QStringList waiting;
        click(w, find(w, "connectButton"));
        // The waiting line, as long as the sheet shows it.
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (QQuickItem* line = find(w, "connectWaiting")) {
                    const QString text = line->property("text").toString();
                    if (!text.isEmpty() && (waiting.isEmpty() || waiting.last() != text)) {
                        waiting.append(text);
                        if (waiting.size() == 1)
                            saveScreen(w, "e2e-waiting");
                    }
                }
                return session.model->accountCount() == 1 && !find(w, "addressField");
            },
            60000));
        // Before the first status names the engine's phase the line is the general one; the phases
        // that follow keep their order (on loopback a phase can pass between two polls).
        QVERIFY2(!waiting.isEmpty(), "no waiting line was shown");
        const QStringList order = {QStringLiteral("Conferindo o acesso e buscando suas mensagens…"),
                                   QStringLiteral("Conferindo o acesso para receber e-mails…"),
                                   QStringLiteral("Recebimento confirmado. Conferindo o envio…"),
                                   QStringLiteral("Acesso confirmado. Buscando suas mensagens…")};
        qsizetype last = -1;
        for (const QString& text : waiting) {
            const qsizetype at = order.indexOf(text);
            QVERIFY2(at > last, qPrintable(waiting.join(" | ")));
            last = at;
        }

        // The main window took the welcome view's place and lists the three messages.
        QTRY_VERIFY(!find(w, "tile_imap"));
        for (const char* subject : {"Primeira", "Segunda", "Terceira"})
            QVERIFY2(session.waitForSubject(QString::fromUtf8(subject)), subject);
        QTRY_COMPARE_WITH_TIMEOUT(session.model->conversationList()->rowCount(), 3, 20000);
        saveScreen(w, "e2e-inbox-after-connect");
    }

    // The account's password changed on the server: the reconnect sheet of the account, prefilled
    // with its address (locked) and servers, takes the new password and keeps the one account.
    void aReconnectTakesTheNewPassword() {
        MailPeers peers;
        QVERIFY2(peers.start(), qPrintable(peers.error()));
        QVERIFY2(peers.append(QStringLiteral("INBOX"),
                              MailPeers::message(QStringLiteral("<e2e-antes@cliente.example>"),
                                                 QStringLiteral("Antes da troca"), QStringLiteral("Olá."))),
                 qPrintable(peers.error()));
        EngineSession session;
        const QString connected = session.connect(peers);
        QVERIFY2(connected.isEmpty(), qPrintable(connected));
        QVERIFY(session.waitForSubject(QStringLiteral("Antes da troca")));
        // aiosmtpd takes "s3cret" too, so only the IMAP side had the old one.
        QVERIFY2(peers.setImapPassword(QStringLiteral("s3cret")), qPrintable(peers.error()));

        MainWindowUnderTest window(session);
        QQuickWindow* w = window.get();
        QVERIFY(w);
        window.openConnect(QStringLiteral("reconnect:") + session.accountId());
        QTRY_VERIFY(find(w, "addressField"));
        QCOMPARE(textOf(w, "barTitle"), QStringLiteral("Entrar de novo"));
        QCOMPARE(textOf(w, "connectButton"), QStringLiteral("Entrar de novo"));
        QCOMPARE(textOf(w, "addressField"), MailPeers::address());
        QVERIFY(!find(w, "addressField")->isEnabled());
        QCOMPARE(textOf(w, "usernameField"), MailPeers::user());
        QCOMPARE(textOf(w, "imapHost"), QStringLiteral("127.0.0.1"));
        QCOMPARE(textOf(w, "smtpHost"), QStringLiteral("127.0.0.1"));
        QObject* form = w->findChild<QObject*>(QStringLiteral("passwordForm"));
        QVERIFY(form);
        QCOMPARE(form->property("imapPort").toInt(), peers.imapPort());
        QCOMPARE(form->property("smtpPort").toInt(), peers.smtpTlsPort());
        QCOMPARE(form->property("smtpSecurity").toString(), QStringLiteral("tls"));
        QCOMPARE(textOf(w, "passwordField"), QString());
        saveScreen(w, "e2e-imap-reconnect");

        // The old password is refused now, and the form keeps what was typed.
        type(w, find(w, "passwordField"), MailPeers::password());
        click(w, find(w, "connectButton"));
        QTRY_COMPARE_WITH_TIMEOUT(
            textOf(w, "connectError"),
            QStringLiteral("O servidor recusou o e-mail ou a senha. Confira os dois; em "
                           "Gmail, iCloud, Yahoo, Fastmail e Zoho, use uma senha de app, "
                           "não a senha da conta."),
            30000);
        QCOMPARE(textOf(w, "passwordField"), MailPeers::password());
        QCOMPARE(textOf(w, "addressField"), MailPeers::address());
        saveScreen(w, "e2e-imap-reconnect-refused");

        type(w, find(w, "passwordField"), QStringLiteral("s3cret"));
        click(w, find(w, "connectButton"));
        QTRY_VERIFY_WITH_TIMEOUT(!find(w, "addressField"), 30000);
        QCOMPARE(session.model->accountCount(), 1);
        QCOMPARE(keyringSecret(QStringLiteral("password:imap:") + MailPeers::address()),
                 QByteArray("s3cret"));
        QVERIFY(session.bySubject(QStringLiteral("Antes da troca")));
        saveScreen(w, "e2e-inbox-after-reconnect");
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ConnectViewsEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ConnectViewsEndToEndTest.moc"
