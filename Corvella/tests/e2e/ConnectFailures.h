#pragma once

// The failures a password sign-in can meet against the real servers, one row each: how the test
// provokes it, the sentence a person reads for it, and whether Dovecot must see no sign-in at all.
// The model's test and the views' test provoke them alike; they also look at what was left behind
// the same way: the engine's accounts in its next status and the secrets in the session's keyring.

#include "tests/support/EngineSession.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <memory>
#include <vector>

namespace corvella::app::test {

// ---- what the engine keeps ----

// The engine files each secret under two attributes, its service and the account's key; every look
// names the service, so an item another program keeps under the same key is never taken for it.
inline const QString engineKeyringService = QStringLiteral("com.corvella.gmail");

inline QString secretTool(const QStringList& arguments, QByteArray* output) {
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), arguments);
    if (!tool.waitForFinished(20000))
        return QStringLiteral("secret-tool hung");
    *output = tool.readAllStandardOutput() + tool.readAllStandardError();
    return {};
}

// The account keys of the items `secret-tool search` finds for the attributes, sorted.
inline QStringList keyringSearch(const QStringList& attributes) {
    QByteArray out;
    if (const QString failed =
            secretTool(QStringList{QStringLiteral("search"), QStringLiteral("--all")} + attributes, &out);
        !failed.isEmpty())
        return {failed};
    QStringList accounts;
    for (const QString& line : QString::fromUtf8(out).split('\n'))
        if (line.startsWith(QLatin1String("attribute.account = ")))
            accounts.append(line.mid(20));
    accounts.sort();
    return accounts;
}

// Every account key the engine keeps a secret for.
inline QStringList keyringAccounts() {
    return keyringSearch({QStringLiteral("service"), engineKeyringService});
}

// Whether the engine keeps an item for the account key: a search on both of its attributes.
inline bool keyringHolds(const QString& account) {
    return !keyringSearch(
                {QStringLiteral("service"), engineKeyringService, QStringLiteral("account"), account})
                .isEmpty();
}

// The engine's secret for the account key, empty when it keeps none.
inline QByteArray keyringSecret(const QString& account) {
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("service"),
                                               engineKeyringService, QStringLiteral("account"), account});
    if (!tool.waitForFinished(20000))
        return "secret-tool hung";
    return tool.readAllStandardOutput();
}

// The ids of the accounts the engine lists in its next status, sorted.
inline QStringList engineAccounts(EngineSession& session) {
    QStringList ids;
    const auto status = session.call(QStringLiteral("gmail_status"));
    if (!status || !*status)
        return {QStringLiteral("no status")};
    for (const auto& account :
         QJsonDocument::fromJson(**status).object()[QStringLiteral("accounts")].toArray())
        ids.append(account.toObject()[QStringLiteral("id")].toString());
    ids.sort();
    return ids;
}

// ---- the rows ----

struct ConnectFailureRow {
    const char* name;
    // How it is provoked (see ProvokedFailure).
    const char* provoke;
    QString sentence;
    // Refused before anything reaches Dovecot.
    bool noLogin;
};

// The rows refused before any sign-in come first, so no other row's sign-in is still being written
// to Dovecot's log while one of them runs.
inline std::vector<ConnectFailureRow> connectFailureRows() {
    const QString rejected = QStringLiteral(
        "O servidor recusou o e-mail ou a senha. Confira os dois; em Gmail, iCloud, Yahoo, Fastmail e "
        "Zoho, use uma senha de app, não a senha da conta.");
    const QString imapUnreachable = QStringLiteral(
        "Não foi possível falar com o servidor IMAP. Confira a internet, o endereço e a porta.");
    return {
        {"15 letters for an app password", "app password",
         QStringLiteral("Cole os 16 caracteres da senha de app criada no Google. Os espaços entre os grupos "
                        "são aceitos."),
         true},
        {"a name with the address", "named address",
         QStringLiteral("Informe um endereço de e-mail válido, sem nome."), true},
        {"an underscore in the IMAP host", "bad host",
         QStringLiteral("Confira os endereços dos servidores IMAP e SMTP e as portas."), true},
        {"a reconnect of an account that is gone", "wrong account",
         QStringLiteral("A conta escolhida no navegador não corresponde à conta selecionada para reconexão."),
         true},
        {"the same account again", "already connected",
         QStringLiteral("Esta conta já está conectada. Escolha-a na barra lateral."), true},
        {"wrong password", "wrong password", rejected, false},
        {"a wrong app password, Gmail's servers played by Dovecot", "gmail password",
         QStringLiteral("O Google recusou a senha de app. Confira se ela foi criada na mesma Conta Google do "
                        "e-mail informado. Se precisar, crie outra e cole os 16 caracteres aqui."),
         false},
        {"nothing on the IMAP port", "imap closed", imapUnreachable, false},
        {"another CA", "other ca", imapUnreachable, false},
        {"a user IMAP is turned off for", "imap disabled",
         QStringLiteral("O IMAP está desligado nesta conta. Ative o acesso IMAP nas configurações do seu "
                        "e-mail e tente de novo."),
         false},
        {"nothing on the SMTP port", "smtp closed",
         QStringLiteral(
             "Não foi possível falar com o servidor de envio (SMTP). Confira o endereço, a porta e "
             "a proteção (TLS ou STARTTLS)."),
         false},
        {"SMTP with another password", "smtp password",
         QStringLiteral("O IMAP aceitou o acesso, mas o servidor de envio (SMTP) recusou. Confira o usuário, "
                        "a senha e o servidor SMTP."),
         false},
        // Run on a private bus that activates nothing (no-secret-service.conf).
        {"no Secret Service", "no secret service",
         QStringLiteral("Não foi possível acessar o Chaveiro. Verifique se ele está desbloqueado e tente "
                        "novamente."),
         false},
    };
}

inline int freePort() {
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

// The servers set up for one row, and the request that meets its failure: alice's own, changed
// where the row says. "wrong account" expects alice's account and "already connected" finds it, so
// the test connects her first; "no secret service" needs the test run on a bus without one.
struct ProvokedFailure {
    QTemporaryDir scratch;
    std::unique_ptr<OtherSmtp> otherSmtp;
    QString caFile;
    PasswordRequest request;
    // Empty, or why the row could not be set up.
    QString error;

    ProvokedFailure(MailPeers& peers, const QString& provoke)
        : caFile(peers.caFile()), request(EngineSession::aliceRequest(peers)) {
        if (provoke == "wrong password") {
            request.password = QStringLiteral("errada");
        } else if (provoke == "gmail password") {
            // The preset's servers are Dovecot and aiosmtpd here, which know alice by her address.
            qputenv("CORVELLA_GMAIL_IMAP_HOST", "127.0.0.1");
            qputenv("CORVELLA_GMAIL_IMAP_PORT", QByteArray::number(peers.imapPort()));
            qputenv("CORVELLA_GMAIL_SMTP_HOST", "127.0.0.1");
            qputenv("CORVELLA_GMAIL_SMTP_PORT", QByteArray::number(peers.smtpTlsPort()));
            gmail(QStringLiteral("abcdefghijklmnop"));
        } else if (provoke == "app password") {
            gmail(QStringLiteral("abcdefghijklmno"));
        } else if (provoke == "named address") {
            request.address = QStringLiteral("Alice <alice@example.org>");
        } else if (provoke == "bad host") {
            request.server->imapHost = QStringLiteral("imap_teste.example");
        } else if (provoke == "imap closed") {
            request.server->imapPort = freePort();
        } else if (provoke == "other ca") {
            QProcess make;
            make.start(QStringLiteral(CORVELLA_TEST_PEERS) + "/make-certs.sh", {scratch.path() + "/certs"});
            make.waitForFinished(30000);
            caFile = scratch.path() + "/certs/ca.pem";
        } else if (provoke == "smtp closed") {
            request.server->smtpPort = freePort();
        } else if (provoke == "imap disabled") {
            // Dovecot answers this user's LOGIN with "NO [CONTACTADMIN] IMAP_disabled". A look at
            // the mailbox just before makes Dovecot read its password file, so the user is added
            // within the second of that read: the fixture must still make Dovecot see the user.
            static_cast<void>(peers.mailbox());
            if (!peers.addImapUser(QStringLiteral("bloqueada"),
                                   QStringLiteral("nologin reason=IMAP_disabled")))
                error = peers.error();
            request.address = QStringLiteral("bloqueada@example.org");
            request.username = QStringLiteral("bloqueada");
        } else if (provoke == "wrong account") {
            request.expectedAccountId = QStringLiteral("imap:") + MailPeers::address();
        } else if (provoke == "already connected") {
            // Another password, so a secret that changed would show.
            request.password = QStringLiteral("outra");
        } else if (provoke == "smtp password") {
            otherSmtp = std::make_unique<OtherSmtp>(QFileInfo(peers.caFile()).absolutePath());
            if (otherSmtp->tlsPort <= 0)
                error = QStringLiteral("the second SMTP server did not start");
            request.server->smtpPort = otherSmtp->tlsPort;
        }
    }
    ~ProvokedFailure() {
        for (const char* name : {"CORVELLA_GMAIL_IMAP_HOST", "CORVELLA_GMAIL_IMAP_PORT",
                                 "CORVELLA_GMAIL_SMTP_HOST", "CORVELLA_GMAIL_SMTP_PORT"})
            qunsetenv(name);
    }

    // The account key the row's secret would be kept under.
    QString secretKey() const {
        return QStringLiteral("password:") + request.provider + QStringLiteral(":") + request.address;
    }

private:
    void gmail(const QString& password) {
        request.provider = QStringLiteral("gmail_password");
        request.password = password;
        request.username.reset();
        request.server.reset();
    }
};

} // namespace corvella::app::test
