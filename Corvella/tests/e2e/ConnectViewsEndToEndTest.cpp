// The welcome view to the inbox through the real views, the real engine (its test variant) and
// the real servers: "Outro e-mail", alice's address, password and servers, "Conectar"; the waiting
// line moves from the access check to a later step, the sheet closes, the main window lists the
// server's messages, and the password is in the keyring only.

#include "tests/e2e/KeyringItems.h"
#include "tests/e2e/WindowDriver.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <memory>

using namespace corvella::app;
using namespace corvella::app::test;

namespace {

// A loopback relay in front of Dovecot that makes the first session slow, as a distant server is:
// each piece the server sends reaches the client `delayMs` after it came, in order. On loopback
// the engine would otherwise check the access and read the mailbox between two of the status polls
// that carry its phase to the screen, and the waiting line would skip them. Later sessions (the
// watcher) pass at once. The TLS inside is the engine's with Dovecot, untouched.
class SlowFirstSession : public QObject {
public:
    SlowFirstSession(int serverPort, int delayMs) : serverPort_(serverPort), delayMs_(delayMs) {
        connect(&listener_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = listener_.nextPendingConnection())
                relay(client, sessions_++ == 0);
        });
        listener_.listen(QHostAddress::LocalHost, 0);
    }
    int port() const { return listener_.serverPort(); }

private:
    struct Held {
        qint64 due;
        QByteArray bytes;
    };

    void relay(QTcpSocket* client, bool slow) {
        client->setParent(this);
        auto* server = new QTcpSocket(this);
        auto held = std::make_shared<std::deque<Held>>();
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        QPointer<QTcpSocket> c = client;
        QPointer<QTcpSocket> s = server;
        const auto flush = [this, c, s, held, timer] {
            while (!held->empty() && held->front().due <= clock_.elapsed()) {
                if (c)
                    c->write(held->front().bytes);
                held->pop_front();
            }
            if (!held->empty())
                timer->start(int(std::max<qint64>(0, held->front().due - clock_.elapsed())));
            else if (!s || s->state() == QAbstractSocket::UnconnectedState)
                if (c)
                    c->disconnectFromHost();
        };
        connect(timer, &QTimer::timeout, this, flush);
        connect(server, &QTcpSocket::readyRead, this, [=, this] {
            const QByteArray bytes = server->readAll();
            if (!slow) {
                if (c)
                    c->write(bytes);
                return;
            }
            held->push_back({clock_.elapsed() + delayMs_, bytes});
            if (!timer->isActive())
                timer->start(int(std::max<qint64>(0, held->front().due - clock_.elapsed())));
        });
        connect(server, &QTcpSocket::disconnected, this, [=] {
            if (held->empty() && c)
                c->disconnectFromHost();
        });
        connect(client, &QTcpSocket::readyRead, this, [=] {
            if (s)
                s->write(c->readAll());
        });
        connect(client, &QTcpSocket::disconnected, this, [=] {
            if (s)
                s->disconnectFromHost();
        });
        server->connectToHost(QHostAddress::LocalHost, quint16(serverPort_));
    }

    QTcpServer listener_;
    QElapsedTimer clock_ = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    int serverPort_;
    int delayMs_;
    int sessions_ = 0;
};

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

        // Each reply of the first IMAP session comes 0.7 s late: the access check and the first
        // read each take several replies, so each lasts past a poll of the status.
        SlowFirstSession imap(peers.imapPort(), 700);
        QVERIFY(imap.port() > 0);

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
        form->setProperty("imapPort", imap.port());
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
        // Before the first status names the engine's phase the line is the general one; then the
        // access check for receiving, and a later step after it. The phases keep their order (the
        // sending check is quick: it may pass between two polls).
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
        const qsizetype receiving = waiting.indexOf(order[1]);
        QVERIFY2(receiving >= 0, qPrintable(waiting.join(" | ")));
        QVERIFY2(receiving + 1 < waiting.size(), qPrintable(waiting.join(" | ")));

        // The password is in the keyring, under the engine's service, and nowhere in the data
        // folder or the settings file.
        QCOMPARE(keyringAccounts(), QStringList{QStringLiteral("password:imap:") + MailPeers::address()});
        QCOMPARE(keyringSecret(QStringLiteral("password:imap:") + MailPeers::address()),
                 MailPeers::password().toUtf8());
        QVERIFY(!anyFileHolds(session.dir.path(), "s3cret"));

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
