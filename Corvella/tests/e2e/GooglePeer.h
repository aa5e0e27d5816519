#pragma once

// Google's sign-in endpoints and a Gmail mailbox, played by the scripted HTTPS server of
// tests/peers (https.sh) with a CA of its own; the engine is pointed at it through its
// CORVELLA_GOOGLE_* and CORVELLA_GMAIL_REST_URL settings.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace corvella::app::test {

class GooglePeer {
public:
    // The refresh token the exchange hands out, which the keyring keeps for the account.
    static QByteArray refreshToken() { return "rt-google-e2e-1"; }
    static QByteArray accessToken() { return "at-google-e2e-1"; }

    GooglePeer() {
        QProcess start;
        start.start(QStringLiteral(CORVELLA_TEST_PEERS) + "/https.sh", {QStringLiteral("start"), folder()});
        start.waitForFinished(30000);
        port_ = QString::fromUtf8(start.readAllStandardOutput()).trimmed().toInt();
        error_ = QString::fromUtf8(start.readAllStandardError());
    }
    ~GooglePeer() {
        QProcess stop;
        stop.start(QStringLiteral(CORVELLA_TEST_PEERS) + "/https.sh", {QStringLiteral("stop"), folder()});
        stop.waitForFinished(10000);
    }
    bool started() const { return port_ > 0; }
    const QString& error() const { return error_; }
    QString url() const { return QStringLiteral("https://127.0.0.1:") + QString::number(port_); }
    QString caFile() const { return folder() + "/certs/ca.pem"; }

    // The engine's settings that send it here, with a client of a well-formed build (or none).
    void pointEngineHere(bool withClient = true) const {
        for (const char* name : {"CORVELLA_GOOGLE_ACCOUNTS_URL", "CORVELLA_GOOGLE_TOKEN_URL",
                                 "CORVELLA_GOOGLE_USERINFO_URL", "CORVELLA_GMAIL_REST_URL"})
            qputenv(name, url().toUtf8());
        qputenv("CORVELLA_GOOGLE_CLIENT_ID",
                withClient ? "424242424242-e2e0e2e0e2e0e2e0e2e0e2e0e2e0e2e0.apps.googleusercontent.com" : "");
        qputenv("CORVELLA_GOOGLE_CLIENT_SECRET", withClient ? "GOCSPX-e2e-client-secret" : "");
    }

    // The token endpoint exchanges "code-1" and refreshes; the person signed in is `subject` with
    // `address`.
    void script(const QString& subject, const QString& address) const {
        const QJsonObject tokens{{"access_token", QString::fromLatin1(accessToken())},
                                 {"refresh_token", QString::fromLatin1(refreshToken())},
                                 {"token_type", "Bearer"},
                                 {"expires_in", 3599},
                                 {"scope", "https://www.googleapis.com/auth/gmail.modify openid email"}};
        const QJsonObject exchange{
            {"match",
             QJsonObject{{"form", QJsonObject{{"grant_type", "authorization_code"}, {"code", "code-1"}}}}},
            {"json", tokens}};
        const QJsonObject routes{
            {"POST /token",
             QJsonArray{
                 exchange,
                 QJsonObject{{"match", QJsonObject{{"form", QJsonObject{{"grant_type", "refresh_token"}}}}},
                             {"json", QJsonObject{{"access_token", QString::fromLatin1(accessToken())},
                                                  {"expires_in", 3599}}}},
                 QJsonObject{{"status", 400}, {"json", QJsonObject{{"error", "invalid_grant"}}}}}},
            {"GET /v1/userinfo",
             QJsonObject{
                 {"json", QJsonObject{{"sub", subject}, {"email", address}, {"email_verified", true}}}}}};
        write("script.json", QJsonObject{{"routes", routes}});
    }

    // A mailbox of `address` holding one message in the inbox with this subject.
    void mailbox(const QString& address, const QString& subject) const {
        const QJsonObject message{
            // Gmail's ids are hexadecimal.
            {"id", "a1"},
            {"threadId", "a1"},
            {"labelIds", QJsonArray{"INBOX", "UNREAD"}},
            {"internalDate", "1741165200000"},
            {"payload",
             QJsonObject{
                 {"partId", ""},
                 {"mimeType", "text/plain"},
                 {"headers", QJsonArray{QJsonObject{{"name", "From"}, {"value", "Bo <bo@example.net>"}},
                                        QJsonObject{{"name", "To"}, {"value", address}},
                                        QJsonObject{{"name", "Subject"}, {"value", subject}},
                                        QJsonObject{{"name", "Message-ID"}, {"value", "<a1@example.net>"}}}},
                 {"body", QJsonObject{{"size", 3},
                                      {"data", QString::fromLatin1(QByteArray("Oi.").toBase64(
                                                   QByteArray::Base64UrlEncoding |
                                                   QByteArray::OmitTrailingEquals))}}}}}};
        write("gmail.json",
              QJsonObject{{"profile", QJsonObject{{"emailAddress", address}, {"historyId", "10"}}},
                          {"historyId", "10"},
                          {"oldestHistoryId", "1"},
                          {"messages", QJsonArray{message}}});
    }

    // What the browser brings back to the address the engine asked to open: the loopback
    // redirect with the page's state and `query` (the redirect's reply, empty when none came).
    static QByteArray visitRedirect(const QString& authorizationUrl, const QString& query) {
        const QUrlQuery asked(QUrl(authorizationUrl).query());
        const QUrl redirect(asked.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        const QString state = asked.queryItemValue(QStringLiteral("state"), QUrl::FullyEncoded);
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(redirect.port()));
        if (!socket.waitForConnected(5000))
            return {};
        socket.write("GET " + redirect.path().toUtf8() + "?state=" + state.toUtf8() + "&" + query.toUtf8() +
                     " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        QByteArray reply;
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
            reply += socket.readAll();
        return reply + socket.readAll();
    }

    // The requests the server took, one JSON line each.
    QString requests() const {
        QFile file(folder() + "/requests.jsonl");
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QString folder() const { return dir_.path() + "/https"; }
    void write(const char* name, const QJsonObject& value) const {
        QFile file(folder() + "/" + name + ".part");
        if (file.open(QIODevice::WriteOnly))
            file.write(QJsonDocument(value).toJson());
        file.close();
        // Whole at once: the server reads the file afresh for every request.
        QFile::remove(folder() + "/" + name);
        QFile::rename(folder() + "/" + name + ".part", folder() + "/" + name);
    }

    QTemporaryDir dir_;
    int port_ = 0;
    QString error_;
};

} // namespace corvella::app::test
