#pragma once

#include "model/session/JsonReader.h"

#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

// What the composers hand the engine when they send, and what comes back when a send is taken back.
// Encoded requests write every required field (also when empty) and leave an absent optional out,
// never null.
namespace corvella::app {

enum class ReplyMode { reply, replyAll };
QString replyModeText(ReplyMode mode);
std::optional<ReplyMode> replyModeFromText(QStringView text);

// One file staged for sending; its identity in lists is `id`.
struct StagedFile {
    QString id;
    QString name;
    QString mime;
    qint64 size = 0;
    bool operator==(const StagedFile&) const = default;
};

// The argument "request" of "gmail_send".
struct ReplyRequest {
    QString operationId;
    QString accountId;
    QString threadId;
    QString replyToMessageId;
    ReplyMode mode = ReplyMode::reply;
    std::vector<QString> to;
    std::vector<QString> cc;
    std::vector<QString> bcc;
    QString subject;
    QString body;
    std::vector<QString> attachments; // staged file ids, in the order shown
    std::optional<QString> sendAt;    // ISO-8601
    std::optional<QString> remindAt;  // ISO-8601
    std::optional<QString> from;      // alias address

    QJsonObject toJson() const;
};

// The argument "request" of "gmail_send_new".
struct NewMailRequest {
    QString operationId;
    QString accountId;
    std::vector<QString> to;
    std::vector<QString> cc;
    std::vector<QString> bcc;
    QString subject;
    QString body;
    std::vector<QString> attachments;
    std::optional<QString> preparedId;
    std::optional<QString> sendAt;
    std::optional<QString> remindAt;
    std::optional<QString> from;

    QJsonObject toJson() const;
};

// The reply of "gmail_send_undo": the mail handed back to a composer. A `threadId` beginning "new:"
// was a new message, not a reply.
struct ReturnedSend {
    QString accountId;
    QString threadId;
    ReplyMode mode = ReplyMode::reply;
    std::vector<QString> to;
    std::vector<QString> cc;
    std::vector<QString> bcc;
    QString subject;
    QString body;
    std::vector<StagedFile> attachments;
    std::optional<QString> from;

    bool isNewMail() const { return threadId.startsWith(QLatin1String("new:")); }
    bool operator==(const ReturnedSend&) const = default;
};

StagedFile readStagedFile(const json::Value& value);
Decoded<ReturnedSend> decodeReturnedSend(QByteArrayView reply);
// "mail_attachment_stage".
Decoded<StagedFile> decodeStagedFile(QByteArrayView reply);

} // namespace corvella::app
