// A password sign-in through the model (the road the connect sheet takes) on the real engine to
// Dovecot and aiosmtpd on loopback, the secret in a private gnome-keyring: the account that
// connects, and every failure a real peer can provoke, each leaving no account and no secret.

#include "tests/e2e/ConnectFailures.h"

#include <QDirIterator>
#include <QGuiApplication>
#include <string_view>

using namespace corvella::app;
using namespace corvella::app::test;

namespace connect_end_to_end {

namespace {

QString secretKey() {
    return QStringLiteral("password:imap:") + MailPeers::address();
}

// Whether some file under the folder holds the bytes.
bool anyFileHolds(const QString& folder, const QByteArray& bytes) {
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(bytes))
            return true;
    }
    return false;
}

} // namespace

class ConnectEndToEndTest : public QObject {
    Q_OBJECT
    MailPeers peers;

private slots:
    void initTestCase() {
        QVERIFY2(peers.start(), qPrintable(peers.error()));
        QVERIFY2(
            peers.append(QStringLiteral("INBOX"),
                         MailPeers::message(QStringLiteral("<e2e-boas-vindas@cliente.example>"),
                                            QStringLiteral("Boas-vindas"), QStringLiteral("Olá, Alice."))),
            qPrintable(peers.error()));
    }

    // The account connects: its mail is listed, the password is in the keyring and nowhere in the
    // data folder or the settings file; the same account again answers "already_connected" and
    // leaves its secret as it was.
    void thePasswordAccountConnects() {
        EngineSession session;
        const QString failure = session.connect(peers);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(session.waitForSubject(QStringLiteral("Boas-vindas")));
        QCOMPARE(session.model->accountCount(), 1);
        QVERIFY(session.defaults->flag(QStringLiteral("onboarding.hasConnectedMail"), false));
        QCOMPARE(keyringAccounts(), QStringList{secretKey()});
        QCOMPARE(keyringSecret(secretKey()), MailPeers::password().toUtf8());
        QVERIFY(!anyFileHolds(session.dir.path(), "s3cret"));

        auto again = EngineSession::aliceRequest(peers);
        again.password = QStringLiteral("outra");
        QCOMPARE(session.signIn(again), std::optional<QString>(QString(
                                            "Esta conta já está conectada. Escolha-a na barra lateral.")));
        QCOMPARE(session.model->accountCount(), 1);
        QCOMPARE(keyringSecret(secretKey()), MailPeers::password().toUtf8());
    }

    // With no Secret Service to keep the password, nothing is stored at all.
    void withoutASecretServiceNothingIsStored() {
        EngineSession session;
        const QString started = session.start(peers.caFile());
        QVERIFY2(started.isEmpty(), qPrintable(started));
        QCOMPARE(session.signIn(EngineSession::aliceRequest(peers)),
                 std::optional<QString>(QStringLiteral("Não foi possível acessar o Chaveiro. Verifique se "
                                                       "ele está desbloqueado e tente novamente.")));
        QCOMPARE(session.model->accountCount(), 0);
        QVERIFY(!session.defaults->flag(QStringLiteral("onboarding.hasConnectedMail"), false));
        session.reopen();
        const QString again = session.start(peers.caFile());
        QVERIFY2(again.isEmpty(), qPrintable(again));
        QCOMPARE(session.model->accountCount(), 0);
    }

    void aFailedSignInLeavesNothing_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<bool>("noLogin");
        for (const ConnectFailureRow& row : connectFailureRows()) {
            // Each of these has a case of its own above: the account connected first, or no
            // Secret Service at all.
            if (std::string_view(row.provoke) == "already connected" ||
                std::string_view(row.provoke) == "no secret service")
                continue;
            QTest::newRow(row.name) << QString::fromLatin1(row.provoke) << row.sentence << row.noLogin;
        }
    }

    void aFailedSignInLeavesNothing() {
        QFETCH(QString, row);
        QFETCH(QString, sentence);
        QFETCH(bool, noLogin);
        ProvokedFailure failure(peers, row);
        QVERIFY2(failure.error.isEmpty(), qPrintable(failure.error));
        const QString caFile = failure.caFile;
        const PasswordRequest request = failure.request;
        const int logins = peers.imapLoginLines();
        {
            EngineSession session;
            const QString started = session.start(caFile);
            QVERIFY2(started.isEmpty(), qPrintable(started));
            const std::optional<QString> answer = session.signIn(request);
            QVERIFY2(answer == std::optional<QString>(sentence),
                     qPrintable(answer ? *answer : QStringLiteral("(connected)")));
            if (noLogin)
                QCOMPARE(peers.imapLoginLines(), logins);
            QCOMPARE(session.model->accountCount(), 0);
            QVERIFY(!session.defaults->flag(QStringLiteral("onboarding.hasConnectedMail"), false));
            QCOMPARE(keyringAccounts(), QStringList());
            QCOMPARE(keyringSecret(secretKey()), QByteArray());
            QCOMPARE(keyringSecret(QStringLiteral("password:gmail_password:") + MailPeers::address()),
                     QByteArray());
            QCOMPARE(keyringSecret(QStringLiteral("password:imap:bloqueada@example.org")), QByteArray());

            // Nor after the engine starts again on that folder.
            session.reopen();
            const QString again = session.start(caFile);
            QVERIFY2(again.isEmpty(), qPrintable(again));
            QCOMPARE(session.model->accountCount(), 0);
        }
    }
};

} // namespace connect_end_to_end

int runConnectEndToEndTests(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    connect_end_to_end::ConnectEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ConnectEndToEndTest.moc"
