#pragma once

// The hosted AI service, played by the scripted HTTPS server of tests/peers with the mail servers'
// own certificates, so that the one CA the engine trusts covers it too. A test scripts its routes
// and reads back the requests the server received.

#include "tests/support/JsonLines.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#ifndef CORVELLA_TEST_PEERS
#error "CORVELLA_TEST_PEERS names the folder of the test peers' scripts"
#endif

namespace corvella::app::test {

class HostedServicePeer {
public:
    explicit HostedServicePeer(const QString& caFile) {
        QProcess start;
        start.start(QStringLiteral(CORVELLA_TEST_PEERS "/https.sh"),
                    {QStringLiteral("start"), dir_.path(), QFileInfo(caFile).absolutePath()});
        start.waitForFinished(60000);
        port_ = QString::fromUtf8(start.readAllStandardOutput()).trimmed().toInt();
        error_ = QString::fromUtf8(start.readAllStandardError());
    }
    ~HostedServicePeer() {
        QProcess stop;
        stop.start(QStringLiteral(CORVELLA_TEST_PEERS "/https.sh"), {QStringLiteral("stop"), dir_.path()});
        stop.waitForFinished(10000);
    }
    HostedServicePeer(const HostedServicePeer&) = delete;
    HostedServicePeer& operator=(const HostedServicePeer&) = delete;

    bool started() const { return port_ > 0; }
    const QString& error() const { return error_; }
    QString url() const { return QStringLiteral("https://127.0.0.1:") + QString::number(port_); }

    // The server's answers from now on: {"METHOD /path": answer or [answers]}.
    void script(const QJsonObject& routes) const {
        QFile f(dir_.path() + QStringLiteral("/script.json"));
        if (f.open(QIODevice::WriteOnly))
            f.write(QJsonDocument(QJsonObject{{"routes", routes}}).toJson());
    }

    // The requests received so far, in order.
    QList<QJsonObject> requests() const { return lines(dir_.path() + QStringLiteral("/requests.jsonl")); }

    // A request's header by name, in any case; empty when it has none.
    static QString header(const QJsonObject& request, const QString& name) {
        for (const QJsonValue& h : request["headers"].toArray())
            if (h.toArray().at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
                return h.toArray().at(1).toString();
        return {};
    }

private:
    QTemporaryDir dir_;
    int port_ = 0;
    QString error_;
};

} // namespace corvella::app::test
