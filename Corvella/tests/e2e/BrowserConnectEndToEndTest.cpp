// The browser sign-in through the real views and the real engine (its test variant), the test
// playing the browser: it reads the address the engine asked the workspace layer to open and
// visits the loopback redirect itself, while the scripted HTTPS server plays Google's sign-in
// endpoints and the Gmail mailbox. Each failure leaves no account and no secret.

#include "tests/e2e/GooglePeer.h"
#include "tests/e2e/WindowDriver.h"

#include <QApplication>
#include <future>

using namespace corvella::app;
using namespace corvella::app::test;

namespace browser_connect_end_to_end {

namespace {

const QString authorizing =
    QStringLiteral("Conclua o login no navegador. Estamos aguardando sua autorização…");
const QString fetching = QStringLiteral("Conectando e buscando suas mensagens…");

// The authorization address the engine last asked to open, empty before it asked.
QString openedAddress() {
    QString last;
    for (const QString& line : EngineHostLayers::get().workspace.requests())
        if (line.startsWith(QLatin1String("url ")))
            last = line.mid(4);
    return last;
}

// The account lines of the keyring items the engine keeps (its service, any account).
QStringList keyringAccounts() {
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("service"),
                QStringLiteral("com.corvella.gmail")});
    tool.waitForFinished(20000);
    QStringList accounts;
    const QString out = QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
    for (const QString& line : out.split('\n'))
        if (line.startsWith(QLatin1String("attribute.account = ")))
            accounts.append(line.mid(20));
    accounts.sort();
    return accounts;
}

QByteArray keyringSecret(const QString& account) {
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("account"), account});
    tool.waitForFinished(20000);
    return tool.readAllStandardOutput();
}

// The ids of the accounts the engine lists in its next status.
QStringList engineAccounts(EngineSession& session) {
    QStringList ids;
    const auto status = session.call(QStringLiteral("gmail_status"));
    if (status && *status)
        for (const auto& account :
             QJsonDocument::fromJson(**status).object()[QStringLiteral("accounts")].toArray())
            ids.append(account.toObject()[QStringLiteral("id")].toString());
    return ids;
}

} // namespace

class BrowserConnectEndToEndTest : public QObject {
    Q_OBJECT
    std::unique_ptr<GooglePeer> google;
    std::unique_ptr<EngineSession> session;
    std::unique_ptr<MainWindowUnderTest> window;
    QQuickWindow* w = nullptr;

    // The peer, the engine pointed at it, and the window on an empty data folder.
    void open(bool withClient = true) {
        google = std::make_unique<GooglePeer>();
        QVERIFY2(google->started(), qPrintable(google->error()));
        google->pointEngineHere(withClient);
        google->script(QStringLiteral("1234"), QStringLiteral("Ana@Example.org"));
        google->mailbox(QStringLiteral("ana@example.org"), QStringLiteral("Oi do Gmail"));
        session = std::make_unique<EngineSession>();
        const QString started = session->start(google->caFile());
        QVERIFY2(started.isEmpty(), qPrintable(started));
        window = std::make_unique<MainWindowUnderTest>(*session);
        w = window->get();
        QVERIFY(w);
        QTRY_VERIFY(find(w, "welcomeView"));
        // The grid's Gmail tile is the app password's; the browser sign-in is the "gmail" target.
        window->openFromWelcome(QStringLiteral("gmail"));
        QTRY_VERIFY(find(w, "signInButton"));
    }

    // The waiting lines the form showed since the last click, each change once.
    QStringList waiting;
    QString noteWaiting() {
        const QString line = textOf(w, "connectWaiting");
        if (!line.isEmpty() && (waiting.isEmpty() || waiting.last() != line))
            waiting.append(line);
        return line;
    }

    // "Entrar com Google" clicked on the open form; answers the address the browser was sent to,
    // once the form waits for the authorization and its bar offers "Cancelar".
    QString signInAndWait(const QString& opened) {
        QQuickItem* button = find(w, "signInButton");
        if (!button || !button->isEnabled())
            return {};
        waiting.clear();
        click(w, button);
        QString address;
        if (!QTest::qWaitFor([&] { return (address = openedAddress()) != opened && !address.isEmpty(); },
                             20000))
            return {};
        if (!QTest::qWaitFor([&] { return noteWaiting() == authorizing; }, 20000))
            return {};
        if (textOf(w, "barLeading") != QLatin1String("Cancelar"))
            return {};
        return address;
    }

    // Nothing was added: no account in the engine's status nor after a restart on the folder,
    // no secret in the keyring, the welcome view still behind the sheet.
    void nothingWasAdded() {
        QCOMPARE(session->model->accountCount(), 0);
        QCOMPARE(engineAccounts(*session), QStringList());
        QCOMPARE(keyringAccounts(), QStringList());
        QVERIFY(find(w, "welcomeView"));
        QVERIFY(!session->defaults->flag(QStringLiteral("onboarding.hasConnectedMail"), false));
        window.reset();
        session->reopen();
        const QString again = session->start(google->caFile());
        QVERIFY2(again.isEmpty(), qPrintable(again));
        QCOMPARE(session->model->accountCount(), 0);
    }

private slots:
    void cleanup() {
        window.reset();
        session.reset();
        google.reset();
    }

    // Welcome → "Gmail" → "Entrar com Google" → the browser comes back → the inbox lists the
    // mailbox. Then a reconnect of that account into another Google account is refused.
    void theBrowserSignInListsTheMailbox() {
        open();
        QVERIFY(!find(w, "notConfigured"));
        saveScreen(w, "e2e-gmail-configured");
        const QString address = signInAndWait({});
        QVERIFY2(address.startsWith(google->url() + "/o/oauth2/v2/auth?"), qPrintable(address));
        saveScreen(w, "e2e-gmail-authorizing");

        auto visit = std::async(std::launch::async, [address] {
            return GooglePeer::visitRedirect(address, QStringLiteral("code=code-1"));
        });
        // The engine stores the account as it starts reading the mailbox, and the main window then
        // takes the welcome view's place, its sheet with it.
        QVERIFY(QTest::qWaitFor(
            [&] {
                noteWaiting();
                return !find(w, "signInButton");
            },
            30000));
        QVERIFY(visit.get().startsWith("HTTP/1.1 200 OK"));
        // "Conectando…" until the first status names the phase, then the browser's line, and
        // "Conectando…" again if a status came between the return and the main window.
        QStringList seen = waiting;
        if (seen.first() == fetching)
            seen.removeFirst();
        QVERIFY2(seen.first() == authorizing, qPrintable(waiting.join(" | ")));
        seen.removeFirst();
        QVERIFY2(seen.isEmpty() || seen == QStringList{fetching}, qPrintable(waiting.join(" | ")));
        QVERIFY(session->waitForSubject(QStringLiteral("Oi do Gmail")));
        QTRY_VERIFY(!find(w, "welcomeView"));
        QTRY_COMPARE_WITH_TIMEOUT(session->model->conversationList()->rowCount(), 1, 20000);
        saveScreen(w, "e2e-gmail-inbox");
        QCOMPARE(engineAccounts(*session), QStringList{QStringLiteral("gmail:1234")});
        const QStringList stored = keyringAccounts();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(keyringSecret(stored.first()), GooglePeer::refreshToken());

        // Reconnecting gmail:1234 while the browser signs in to another person.
        google->script(QStringLiteral("5678"), QStringLiteral("bia@example.org"));
        window->openConnect(QStringLiteral("reconnect:gmail:1234"));
        QTRY_COMPARE(textOf(w, "barTitle"), QStringLiteral("Entrar de novo"));
        const QString again = signInAndWait(address);
        QVERIFY(!again.isEmpty());
        QVERIFY(
            GooglePeer::visitRedirect(again, QStringLiteral("code=code-1")).startsWith("HTTP/1.1 200 OK"));
        QTRY_COMPARE_WITH_TIMEOUT(
            textOf(w, "connectError"),
            QStringLiteral(
                "A conta escolhida no navegador não corresponde à conta selecionada para reconexão."),
            30000);
        saveScreen(w, "e2e-gmail-wrong-account");
        QCOMPARE(engineAccounts(*session), QStringList{QStringLiteral("gmail:1234")});
        QCOMPARE(keyringAccounts(), stored);
        QCOMPARE(keyringSecret(stored.first()), GooglePeer::refreshToken());
    }

    // "Cancelar" while the browser is open: its sentence, the button usable again, and the
    // browser's late return refused.
    void cancellingWhileAuthorizingLeavesNothing() {
        open();
        const QString address = signInAndWait({});
        QVERIFY(!address.isEmpty());
        click(w, find(w, "barLeading"));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(w, "connectError"),
                                  QStringLiteral("Login cancelado. Nenhuma nova conta foi conectada."),
                                  20000);
        QTRY_VERIFY(find(w, "signInButton")->isEnabled());
        QVERIFY(find(w, "signInButton"));
        saveScreen(w, "e2e-gmail-cancelled");
        QVERIFY(
            !GooglePeer::visitRedirect(address, QStringLiteral("code=code-1")).startsWith("HTTP/1.1 200 OK"));
        nothingWasAdded();
    }

    // The person refuses on Google's page.
    void aRefusedAuthorizationLeavesNothing() {
        open();
        const QString address = signInAndWait({});
        QVERIFY(!address.isEmpty());
        GooglePeer::visitRedirect(address, QStringLiteral("error=access_denied"));
        QTRY_COMPARE_WITH_TIMEOUT(
            textOf(w, "connectError"),
            QStringLiteral("A autorização foi recusada. Você pode tentar novamente quando quiser."), 20000);
        QTRY_VERIFY(find(w, "signInButton")->isEnabled());
        saveScreen(w, "e2e-gmail-denied");
        nothingWasAdded();
    }

    // A build without Google's client: the orange warning and a button that cannot be pressed.
    void withoutAClientTheButtonStaysOff() {
        open(false);
        QTRY_COMPARE(textOf(w, "notConfigured"),
                     QStringLiteral("O login Google ainda não foi configurado nesta versão do Corvella."));
        QVERIFY(!find(w, "signInButton")->isEnabled());
        saveScreen(w, "e2e-gmail-not-configured");
        click(w, find(w, "signInButton"));
        QTest::qWait(300);
        QCOMPARE(openedAddress(), QString());
        // Outlook's client is not part of this build either.
        click(w, find(w, "barLeading"));
        QTRY_VERIFY(!find(w, "signInButton"));
        click(w, find(w, "tile_outlook"));
        QTRY_COMPARE(
            textOf(w, "notConfigured"),
            QStringLiteral("O login da Microsoft ainda não foi configurado nesta versão do Corvella."));
        QVERIFY(!find(w, "signInButton")->isEnabled());
        saveScreen(w, "e2e-outlook-not-configured");
        nothingWasAdded();
    }
};

} // namespace browser_connect_end_to_end

int runBrowserConnectEndToEndTests(int argc, char** argv) {
    QApplication app(argc, argv);
    browser_connect_end_to_end::BrowserConnectEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "BrowserConnectEndToEndTest.moc"
