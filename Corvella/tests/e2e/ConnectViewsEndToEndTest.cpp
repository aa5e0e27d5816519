// The welcome view to the inbox through the real views, the real engine (its test variant) and
// the real servers: "Outro e-mail", alice's address, password and servers, "Conectar"; the waiting
// line moves, the sheet closes, and the main window lists the server's messages. And every failure
// a real server can provoke, typed into the same form: its sentence under the form, every field as
// typed, and nothing stored.

#include "tests/e2e/ConnectFailures.h"
#include "tests/e2e/SlowRelay.h"
#include "tests/e2e/WindowDriver.h"

#include <QApplication>

using namespace corvella::app;
using namespace corvella::app::test;

namespace connect_views_end_to_end {

namespace {

// Types the request into the open password form as a person would. A reconnect's address, user and
// servers are already there; the Gmail form asks for the address and the app password only.
void fill(QQuickWindow* w, const PasswordRequest& request, bool reconnecting) {
    if (!reconnecting)
        type(w, find(w, "addressField"), request.address);
    type(w, find(w, "passwordField"), request.password);
    if (reconnecting || request.provider != QLatin1String("imap"))
        return;
    type(w, find(w, "usernameField"), request.username.value_or(QString()));
    type(w, find(w, "labelField"), request.label);
    // The protection before the ports: choosing it sets its usual port. The picker's keys move its
    // choice without opening it: TLS is the first, STARTTLS the second.
    QQuickItem* security = find(w, "smtpSecurity");
    QVERIFY(security);
    security->forceActiveFocus();
    QTest::keyClick(w, request.server->smtpSecurity == QLatin1String("tls") ? Qt::Key_Up : Qt::Key_Down);
    QCOMPARE(security->property("currentText").toString(),
             request.server->smtpSecurity == QLatin1String("tls") ? QStringLiteral("TLS")
                                                                  : QStringLiteral("STARTTLS"));
    type(w, find(w, "imapHost"), request.server->imapHost);
    type(w, find(w, "imapPort"), QString::number(request.server->imapPort));
    type(w, find(w, "smtpHost"), request.server->smtpHost);
    type(w, find(w, "smtpPort"), QString::number(request.server->smtpPort));
}

// What the form shows in each of its fields that is on screen, the protection's choice included.
QStringList formFields(QQuickWindow* w) {
    QStringList shown;
    for (const char* name : {"addressField", "passwordField", "usernameField", "labelField", "imapHost",
                             "imapPort", "smtpHost", "smtpPort"})
        if (QQuickItem* field = find(w, name))
            shown.append(QString::fromLatin1(name) + "=" + field->property("text").toString());
    if (QQuickItem* security = find(w, "smtpSecurity"))
        shown.append("smtpSecurity=" + security->property("currentText").toString());
    return shown;
}

// The session's engine closed and a new one started on its folder, as a quit and a new start do.
// The engine that went lets go of the folder once its last threads end (a removed account's jobs
// may still be finishing): the new one starts again until the folder is free. Answers an empty text
// or what went wrong.
QString restart(EngineSession& session, const QString& caFile) {
    QString failed;
    static_cast<void>(QTest::qWaitFor(
        [&] {
            session.reopen();
            failed = session.start(caFile);
            return failed.isEmpty() || session.model->problemKind() != QLatin1String("busy");
        },
        40000));
    return failed;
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

        auto window = std::make_unique<MainWindowUnderTest>(session);
        QQuickWindow* w = window->get();
        QVERIFY(w);

        QTRY_VERIFY(find(w, "tile_imap"));
        saveScreen(w, "e2e-welcome");
        click(w, find(w, "tile_imap"));
        QTRY_VERIFY(find(w, "addressField"));
        saveScreen(w, "e2e-imap-form");
        fill(w, EngineSession::aliceRequest(peers), false);
        saveScreen(w, "e2e-imap-form-filled");

        QStringList waiting;
        QTest::keyClick(w, Qt::Key_Return);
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
        QCOMPARE(keyringAccounts(), QStringList{QStringLiteral("password:imap:") + MailPeers::address()});

        // Quit and start again: the inbox at once, from what was stored, with the IMAP server gone so
        // that nothing can come from it.
        window.reset();
        QVERIFY2(peers.stopImap(), qPrintable(peers.error()));
        const QString again = restart(session, peers.caFile());
        QVERIFY2(again.isEmpty(), qPrintable(again));
        window = std::make_unique<MainWindowUnderTest>(session);
        w = window->get();
        QVERIFY(w);
        QVERIFY(!find(w, "welcomeView"));
        QVERIFY(find(w, "listColumn"));
        QTRY_COMPARE_WITH_TIMEOUT(session.model->conversationList()->rowCount(), 3, 5000);
        saveScreen(w, "e2e-inbox-after-restart");

        // In dark mode the list's controls take the dark colours too.
        Appearance::instance()->setChoice(QStringLiteral("dark"));
        QCOMPARE(w->property("palette").value<QObject*>()->property("button").value<QColor>(),
                 Appearance::palette(true).color(QPalette::Button));
        saveScreen(w, "e2e-inbox-after-restart-dark");
        Appearance::instance()->setChoice(QStringLiteral("light"));
    }

    // On loopback the engine checks the access and reads the mailbox between two of the status
    // polls that carry its phase to the form. With the first IMAP and SMTP sessions slowed as distant
    // servers are (each reply 0.7 s late), each check spans several polls: the waiting line shows
    // the check for receiving, then the one for sending.
    void theWaitingLineFollowsEachCheck() {
        MailPeers peers;
        QVERIFY2(peers.start(), qPrintable(peers.error()));
        EngineSession session;
        const QString started = session.start(peers.caFile());
        QVERIFY2(started.isEmpty(), qPrintable(started));
        SlowFirstSession imap(peers.imapPort(), 700);
        SlowFirstSession smtp(peers.smtpTlsPort(), 700);
        QVERIFY(imap.port() > 0 && smtp.port() > 0);

        MainWindowUnderTest window(session);
        QQuickWindow* w = window.get();
        QVERIFY(w);
        QTRY_VERIFY(find(w, "tile_imap"));
        click(w, find(w, "tile_imap"));
        QTRY_VERIFY(find(w, "addressField"));
        PasswordRequest request = EngineSession::aliceRequest(peers);
        request.server->imapPort = imap.port();
        request.server->smtpPort = smtp.port();
        fill(w, request, false);

        QStringList waiting;
        QTest::keyClick(w, Qt::Key_Return);
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QString text = textOf(w, "connectWaiting");
                if (!text.isEmpty() && (waiting.isEmpty() || waiting.last() != text)) {
                    waiting.append(text);
                    if (text.startsWith(QLatin1String("Recebimento confirmado")))
                        saveScreen(w, "e2e-waiting-sending-check");
                }
                return session.model->accountCount() == 1 && !find(w, "addressField");
            },
            60000));
        const qsizetype receiving =
            waiting.indexOf(QStringLiteral("Conferindo o acesso para receber e-mails…"));
        QVERIFY2(receiving >= 0, qPrintable(waiting.join(" | ")));
        QVERIFY2(waiting.indexOf(QStringLiteral("Recebimento confirmado. Conferindo o envio…")) ==
                     receiving + 1,
                 qPrintable(waiting.join(" | ")));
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
        QCOMPARE(keyringAccounts(), QStringList{QStringLiteral("password:imap:") + MailPeers::address()});
        QCOMPARE(keyringSecret(QStringLiteral("password:imap:") + MailPeers::address()),
                 QByteArray("s3cret"));
        QVERIFY(session.bySubject(QStringLiteral("Antes da troca")));
        saveScreen(w, "e2e-inbox-after-reconnect");
    }

    void aFailedSignInThroughTheFormLeavesNothing_data() {
        QTest::addColumn<QString>("provoke");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<bool>("noLogin");
        for (const ConnectFailureRow& row : connectFailureRows())
            QTest::newRow(row.name) << QString::fromLatin1(row.provoke) << row.sentence << row.noLogin;
    }

    // Each failure typed into the form on an empty data folder, or from the main window where the
    // row needs an account: the sentence under the form, every field as typed, the same view behind
    // the sheet, no new account in the engine's next status nor after a restart, no secret for it
    // in the keyring and an existing account's secret as it was.
    void aFailedSignInThroughTheFormLeavesNothing() {
        QFETCH(QString, provoke);
        QFETCH(QString, sentence);
        QFETCH(bool, noLogin);
        MailPeers peers;
        QVERIFY2(peers.start(), qPrintable(peers.error()));
        ProvokedFailure failure(peers, provoke);
        QVERIFY2(failure.error.isEmpty(), qPrintable(failure.error));
        EngineSession session;
        const QString started = session.start(failure.caFile);
        QVERIFY2(started.isEmpty(), qPrintable(started));

        // The same account again is refused beside the connected one; a reconnect sheet stays open
        // while its account is removed, bruno's account keeping the main window behind it.
        const bool alreadyConnected = provoke == QLatin1String("already connected");
        const bool reconnecting = provoke == QLatin1String("wrong account");
        if (alreadyConnected || reconnecting) {
            QVERIFY2(peers.append(QStringLiteral("INBOX"),
                                  MailPeers::message(QStringLiteral("<e2e-antes@cliente.example>"),
                                                     QStringLiteral("Boas-vindas"), QStringLiteral("Olá."))),
                     qPrintable(peers.error()));
            QCOMPARE(session.signIn(EngineSession::aliceRequest(peers)), std::optional<QString>());
            QVERIFY(session.waitForSubject(QStringLiteral("Boas-vindas")));
        }
        if (reconnecting)
            QCOMPARE(session.signIn(EngineSession::userRequest(
                         peers, QStringLiteral("bruno"), QStringLiteral("Bruno"), QStringLiteral("mata"))),
                     std::optional<QString>());

        MainWindowUnderTest window(session);
        QQuickWindow* w = window.get();
        QVERIFY(w);
        const char* behind = alreadyConnected || reconnecting ? "listColumn" : "welcomeView";
        QTRY_VERIFY(find(w, behind));
        if (reconnecting) {
            window.openConnect(QStringLiteral("reconnect:") + session.accountId());
            QTRY_VERIFY(find(w, "passwordField"));
            std::optional<std::optional<QString>> removed;
            session.model->runConnect(QStringLiteral("gmail_disconnect"),
                                      {{"accountId", session.accountId()}}, std::nullopt, false,
                                      [&](std::optional<QString> r) { removed = r; });
            QTRY_VERIFY_WITH_TIMEOUT(removed.has_value(), 30000);
            QCOMPARE(*removed, std::optional<QString>());
            QCOMPARE(textOf(w, "barTitle"), QStringLiteral("Entrar de novo"));
        } else {
            if (alreadyConnected)
                window.openConnect(QStringLiteral("choose"));
            const char* tile =
                failure.request.provider == QLatin1String("imap") ? "tile_imap" : "tile_gmail_password";
            QTRY_VERIFY(find(w, tile));
            click(w, find(w, tile));
        }
        QTRY_VERIFY(find(w, "addressField"));
        fill(w, failure.request, reconnecting);
        const QStringList typed = formFields(w);

        const QStringList accounts = engineAccounts(session);
        const QStringList secrets = keyringAccounts();
        QMap<QString, QByteArray> secretValues;
        for (const QString& key : secrets)
            secretValues[key] = keyringSecret(key);
        const bool hadConnected =
            session.defaults->flag(QStringLiteral("onboarding.hasConnectedMail"), false);
        // With accounts connected, only alice's sign-ins count: bruno's sessions carry on beside
        // the row.
        const QString loginsOf = alreadyConnected || reconnecting ? MailPeers::user() : QString();
        const int logins = peers.imapLoginLines(loginsOf);

        click(w, find(w, "connectButton"));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(w, "connectError"), sentence, 45000);
        saveScreen(w, "e2e-failure-" + QString(provoke).replace(' ', '-'));
        QCOMPARE(formFields(w), typed);
        QVERIFY(find(w, behind));
        QVERIFY(find(w, "connectButton")->isEnabled());
        if (noLogin)
            QCOMPARE(peers.imapLoginLines(loginsOf), logins);

        QCOMPARE(engineAccounts(session), accounts);
        QCOMPARE(session.model->accountCount(), int(accounts.size()));
        QCOMPARE(keyringAccounts(), secrets);
        for (const QString& key : secrets)
            QCOMPARE(keyringSecret(key), secretValues[key]);
        if (!alreadyConnected)
            QVERIFY(!keyringHolds(failure.secretKey()));
        QCOMPARE(session.defaults->flag(QStringLiteral("onboarding.hasConnectedMail"), false), hadConnected);

        // Nor after the engine starts again on that folder.
        window.window.reset();
        const QString again = restart(session, failure.caFile);
        QVERIFY2(again.isEmpty(), qPrintable(again));
        QCOMPARE(engineAccounts(session), accounts);
    }
};

} // namespace connect_views_end_to_end

int runConnectViewsEndToEndTests(int argc, char** argv) {
    QApplication app(argc, argv);
    connect_views_end_to_end::ConnectViewsEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ConnectViewsEndToEndTest.moc"
