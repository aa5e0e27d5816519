#pragma once

#include "model/session/JsonReader.h"
#include "model/session/SendRequests.h"

#include <QByteArray>
#include <QString>
#include <vector>

// The engine's record of a reply draft: the argument "draft" of "gmail_draft_save" and the reply of
// "gmail_draft_load". Every key is written, also when empty; an absent recipient list travels as []
// and an absent subject as "".
namespace corvella::app {

struct DraftPayload {
    QString accountId;
    QString threadId;
    QString body;
    ReplyMode mode = ReplyMode::reply;
    std::vector<QString> to;
    std::vector<QString> cc;
    std::vector<QString> bcc;
    QString subject;
    quint64 revision = 0;

    // The object's JSON text, `revision` written as its exact digits (a QJsonValue keeps only 63 bits).
    QByteArray toJsonText() const;
    bool operator==(const DraftPayload&) const = default;
};

DraftPayload readDraftPayload(const json::Value& value);
// "gmail_draft_load": null gives none; anything that is not one draft fails.
Decoded<std::optional<DraftPayload>> decodeDraftLoad(QByteArrayView reply);

// revision + 1, staying at the largest value instead of wrapping to 0.
constexpr quint64 nextRevision(quint64 revision) {
    return revision == ~quint64(0) ? revision : revision + 1;
}

} // namespace corvella::app
