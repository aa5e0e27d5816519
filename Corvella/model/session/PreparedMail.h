#pragma once

#include "model/session/JsonReader.h"
#include "model/session/SendRequests.h"

// A mail that a task prepared from an answer, with the files the engine staged for it, as
// "mail_prepared_open" answers it (null when the mail is gone).
namespace corvella::app {

struct PreparedMail {
    QString id;
    QString accountId;
    std::vector<QString> to;
    std::vector<QString> cc;
    QString subject;
    QString body;
    std::vector<StagedFile> attachments;
    bool operator==(const PreparedMail&) const = default;
};

PreparedMail readPreparedMail(const json::Value& value);
Decoded<std::optional<PreparedMail>> decodeOptionalPreparedMail(QByteArrayView reply);

} // namespace corvella::app
