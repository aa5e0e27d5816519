#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// Drafts kept on the server that this application did not write.
namespace corvella::app {

struct RemoteDraft {
    QString accountId;
    QString messageId;
    QString threadId;
    bool reply = false;
    QString subject;
    QStringList to;
    QStringList cc;
    QString body;
    QString at;
    // The draft's key: account and message.
    QString id() const { return accountId + QLatin1Char('|') + messageId; }
    bool operator==(const RemoteDraft&) const = default;
};

// The reply of "mail_remote_drafts": {"drafts": [...]}; null or a bad draft gives none.
std::optional<std::vector<RemoteDraft>> decodeRemoteDrafts(QByteArrayView reply);

} // namespace corvella::app
