// A password sign-in through the model (the road the connect sheet takes) on the real engine to
// Dovecot and aiosmtpd on loopback, the secret in a private gnome-keyring: the account that
// connects, and every failure a real peer can provoke, each leaving no account and no secret.

#include "tests/support/EngineSession.h"

#include <QDirIterator>
#include <QGuiApplication>
#include <QProcess>

using namespace corvella::app;
using namespace corvella::app::test;

namespace {

QString secretKey() {
    return QStringLiteral("password:imap:") + MailPeers::address();
}

// The secret the keyring holds for the account, empty when none.
QByteArray keyringSecret(const QString& account) {
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("account"), account});
    if (!tool.waitForFinished(20000))
        return "secret-tool hung";
    return tool.readAllStandardOutput();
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

int freePort() {
    QProcess tool;
    tool.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(CORVELLA_TEST_PEERS) + "/free-port.py"});
    tool.waitForFinished(10000);
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed().toInt();
}

// A second aiosmtpd whose password is another, with the first one's certificates.
struct OtherSmtp {
    QTemporaryDir dir;
    int tlsPort = 0;
    explicit OtherSmtp(const QString& caFolder) {
        QDir().mkpath(dir.path() + "/certs");
        for (const char* file : {"ca.pem", "server.pem", "server.key", "wrong.pem", "wrong.key"})
            QFile::copy(caFolder + "/" + file, dir.path() + "/certs/" + file);
        QProcess start;
        start.start(QStringLiteral(CORVELLA_TEST_PEERS) + "/smtp.sh",
                    {QStringLiteral("start"), dir.path(), QStringLiteral("outra-senha")});
        start.waitForFinished(30000);
        const QStringList ports =
            QString::fromUtf8(start.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts);
        if (ports.size() == 2)
            tlsPort = ports[1].trimmed().toInt();
    }
    ~OtherSmtp() {
        QProcess stop;
        stop.start(QStringLiteral(CORVELLA_TEST_PEERS) + "/smtp.sh", {QStringLiteral("stop"), dir.path()});
        stop.waitForFinished(10000);
    }
};

// A CA of its own, which signed neither server.
QString otherCa(const QString& folder) {
    QProcess make;
    make.start(QStringLiteral(CORVELLA_TEST_PEERS) + "/make-certs.sh", {folder});
    make.waitForFinished(30000);
    return folder + "/ca.pem";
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
        // Refused before anything reaches Dovecot. These rows come first, so no other row's
        // sign-in is still being written to Dovecot's log while one of them runs.
        QTest::addColumn<bool>("noLogin");
        const QString rejected = QStringLiteral(
            "O servidor recusou o e-mail ou a senha. Confira os dois; em Gmail, iCloud, Yahoo, Fastmail e "
            "Zoho, use uma senha de app, não a senha da conta.");
        const QString imapUnreachable = QStringLiteral(
            "Não foi possível falar com o servidor IMAP. Confira a internet, o endereço e a porta.");
        QTest::newRow("15 letters for an app password") << "app password"
                                                        << "Cole os 16 caracteres da senha de app criada no "
                                                           "Google. Os espaços entre os grupos são aceitos."
                                                        << true;
        QTest::newRow("a name with the address") << "named address"
                                                 << "Informe um endereço de e-mail válido, sem nome." << true;
        QTest::newRow("an underscore in the IMAP host")
            << "bad host"
            << "Confira os endereços dos servidores IMAP e SMTP e as portas." << true;
        QTest::newRow("a reconnect of an account that is gone")
            << "wrong account"
            << "A conta escolhida no navegador não corresponde à conta selecionada para reconexão." << true;
        QTest::newRow("wrong password") << "wrong password" << rejected << false;
        QTest::newRow("a wrong app password, Gmail's servers played by Dovecot")
            << "gmail password"
            << "O Google recusou a senha de app. Confira se ela foi criada na mesma Conta Google do e-mail "
               "informado. Se precisar, crie outra e cole os 16 caracteres aqui."
            << false;
        QTest::newRow("nothing on the IMAP port") << "imap closed" << imapUnreachable << false;
        QTest::newRow("another CA") << "other ca" << imapUnreachable << false;
        QTest::newRow("a user IMAP is turned off for") << "imap disabled"
                                                       << "O IMAP está desligado nesta conta. Ative o acesso "
                                                          "IMAP nas configurações do seu e-mail e tente "
                                                          "de novo."
                                                       << false;
        QTest::newRow("nothing on the SMTP port")
            << "smtp closed"
            << "Não foi possível falar com o servidor de envio (SMTP). Confira o endereço, a porta e a "
               "proteção (TLS ou STARTTLS)."
            << false;
        QTest::newRow("SMTP with another password")
            << "smtp password"
            << "O IMAP aceitou o acesso, mas o servidor de envio (SMTP) recusou. Confira o usuário, a senha "
               "e o servidor SMTP."
            << false;
    }

    void aFailedSignInLeavesNothing() {
        QFETCH(QString, row);
        QFETCH(QString, sentence);
        QFETCH(bool, noLogin);
        QTemporaryDir scratch;
        std::unique_ptr<OtherSmtp> otherSmtp;
        QString caFile = peers.caFile();
        auto request = EngineSession::aliceRequest(peers);
        if (row == "wrong password") {
            request.password = QStringLiteral("errada");
        } else if (row == "gmail password") {
            // The preset's servers are Dovecot and aiosmtpd here, which know alice by her address.
            qputenv("CORVELLA_GMAIL_IMAP_HOST", "127.0.0.1");
            qputenv("CORVELLA_GMAIL_IMAP_PORT", QByteArray::number(peers.imapPort()));
            qputenv("CORVELLA_GMAIL_SMTP_HOST", "127.0.0.1");
            qputenv("CORVELLA_GMAIL_SMTP_PORT", QByteArray::number(peers.smtpTlsPort()));
            request.provider = QStringLiteral("gmail_password");
            request.password = QStringLiteral("abcdefghijklmnop");
            request.username.reset();
            request.server.reset();
        } else if (row == "app password") {
            request.provider = QStringLiteral("gmail_password");
            request.password = QStringLiteral("abcdefghijklmno");
            request.username.reset();
            request.server.reset();
        } else if (row == "named address") {
            request.address = QStringLiteral("Alice <alice@example.org>");
        } else if (row == "bad host") {
            request.server->imapHost = QStringLiteral("imap_teste.example");
        } else if (row == "imap closed") {
            request.server->imapPort = freePort();
        } else if (row == "other ca") {
            caFile = otherCa(scratch.path() + "/certs");
        } else if (row == "smtp closed") {
            request.server->smtpPort = freePort();
        } else if (row == "imap disabled") {
            // Dovecot answers this user's LOGIN with "NO [CONTACTADMIN] IMAP_disabled". A look at
            // the mailbox just before makes Dovecot read its password file, so the user is added
            // within the second of that read: the fixture must still make Dovecot see the user.
            static_cast<void>(peers.mailbox());
            QVERIFY2(peers.addImapUser(QStringLiteral("bloqueada"),
                                       QStringLiteral("nologin reason=IMAP_disabled")),
                     qPrintable(peers.error()));
            request.address = QStringLiteral("bloqueada@example.org");
            request.username = QStringLiteral("bloqueada");
        } else if (row == "wrong account") {
            request.expectedAccountId = QStringLiteral("imap:") + MailPeers::address();
        } else if (row == "smtp password") {
            otherSmtp = std::make_unique<OtherSmtp>(QFileInfo(peers.caFile()).absolutePath());
            QVERIFY(otherSmtp->tlsPort > 0);
            request.server->smtpPort = otherSmtp->tlsPort;
        }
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
        for (const char* name : {"CORVELLA_GMAIL_IMAP_HOST", "CORVELLA_GMAIL_IMAP_PORT",
                                 "CORVELLA_GMAIL_SMTP_HOST", "CORVELLA_GMAIL_SMTP_PORT"})
            qunsetenv(name);
    }
};

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    ConnectEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ConnectEndToEndTest.moc"
