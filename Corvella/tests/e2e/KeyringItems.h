#pragma once

// The secrets the engine keeps in the session's keyring, read with secret-tool as a person would.
// The engine files each secret under two attributes, its service and the account's key; every look
// here names the service too, so an item another program keeps under the same account key is never
// taken for the engine's.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace corvella::app::test {

inline const QString engineKeyringService = QStringLiteral("com.corvella.gmail");

// The account keys of every item the engine keeps, sorted.
inline QStringList keyringAccounts() {
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("service"), engineKeyringService});
    tool.waitForFinished(20000);
    QStringList accounts;
    const QString out = QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
    for (const QString& line : out.split('\n'))
        if (line.startsWith(QLatin1String("attribute.account = ")))
            accounts.append(line.mid(20));
    accounts.sort();
    return accounts;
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

} // namespace corvella::app::test
