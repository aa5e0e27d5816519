#pragma once

#include <QDeadlineTimer>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

// The real mail servers of the end-to-end tests, on loopback: Dovecot (IMAP over TLS, user alice,
// and bruno with the same password for a second account) and aiosmtpd (SMTP with implicit TLS and
// STARTTLS), both with certificates of one throw-away CA (tests/peers/). Started in a folder of their
// own, stopped when the object goes.
namespace corvella::app::test {

class MailPeers {
public:
    MailPeers();
    ~MailPeers();
    MailPeers(const MailPeers&) = delete;
    MailPeers& operator=(const MailPeers&) = delete;

    // Both servers; false with the reason in `error()` when one did not start.
    bool start();
    const QString& error() const { return error_; }
    // Stops Dovecot before the object goes, as a server that went away (SMTP stays).
    bool stopImap();

    int imapPort() const { return imapPort_; }
    int smtpTlsPort() const { return smtpTlsPort_; }
    QString caFile() const;
    static QString user() { return QStringLiteral("alice"); }
    static QString address() { return QStringLiteral("alice@example.org"); }
    static QString password() { return QStringLiteral("s3cret \"q\""); }

    // A message appended to a folder of alice's mailbox; the folder created first when asked.
    // `options`: "dated" (the Date header becomes the arrival date), "seen" (read).
    bool append(const QString& folder, const QByteArray& message, const QStringList& options = {});
    // Many messages appended to a folder of a user's mailbox by one MULTIAPPEND.
    bool appendMany(const QString& folder, const QList<QByteArray>& messages,
                    const QString& user = MailPeers::user());
    bool createFolder(const QString& folder);
    // Moves the message between folders on the server, as another client of the account would.
    bool move(const QString& messageId, const QString& from, const QString& to);
    // Every folder's messages on the server: {"INBOX": [{"messageId", "subject", "flags"}], ...}.
    QJsonObject mailbox(const QString& user = MailPeers::user());
    // The folders holding a message with this Message-ID (angle brackets included) and its flags there.
    QStringList foldersOf(const QString& messageId, const QString& user = MailPeers::user());
    QStringList flagsOf(const QString& messageId, const QString& folder);
    // Alice's IMAP password from now on (Dovecot reads its password file afresh at each login).
    bool setImapPassword(const QString& password);
    // Another IMAP user with alice's password and mailbox and Dovecot's extra fields for it
    // ("nologin reason=…").
    bool addImapUser(const QString& user, const QString& extraFields);
    // Ends every IMAP session of the user, as a server restart does: clients must sign in again.
    bool dropImapSessions(const QString& user = MailPeers::user());
    // Lines of Dovecot's log from its login process: a sign-in tried or made; only the user's when
    // one is named (another account's sessions may sign in meanwhile).
    int imapLoginLines(const QString& user = {}) const;
    // Waits until `check` holds, looking at the server a few times a second: each look is a fresh
    // IMAP session in a new process, and a tight loop of them starves everything else on a
    // loaded machine, the engine under test included.
    template <typename Check> static bool serverShows(Check check, int ms = 30000) {
        QDeadlineTimer deadline(ms);
        while (true) {
            if (check())
                return true;
            if (deadline.hasExpired())
                return false;
            QTest::qWait(200);
        }
    }
    // The raw messages aiosmtpd accepted, in order.
    QList<QByteArray> captured() const;
    // The envelopes of those messages, in the same order: {"from", "to": [RCPT addresses]}.
    QList<QJsonObject> capturedEnvelopes() const;

    // A plain text message from bruno@cliente.example to alice.
    static QByteArray message(const QString& messageId, const QString& subject, const QString& body,
                              const QString& date = QStringLiteral("Wed, 05 Mar 2025 09:00:00 +0000"));

private:
    bool script(const QString& name, const QStringList& arguments, QByteArray* output);
    bool box(const QStringList& arguments, const QByteArray& input, QByteArray* output,
             const QString& user = MailPeers::user());

    QTemporaryDir dir_;
    QString error_;
    int imapPort_ = 0;
    int smtpTlsPort_ = 0;
    bool started_ = false;
    bool imapStopped_ = false;
};

} // namespace corvella::app::test
