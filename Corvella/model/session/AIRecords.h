#pragma once

#include "model/session/JsonReader.h"
#include "model/session/MailRecords.h"

#include <QString>
#include <expected>
#include <optional>

// The values of the model's AI operations: the classification pass's reply and the outcome of an
// on-device text command, with the sentence a person reads for each failure.
namespace corvella::app {

// The reply of "mail_ai_classify_pass".
struct ClassificationPass {
    Snapshot snapshot;
    qint64 processed = 0;
    bool busy = false;
    std::optional<QString> error; // a missing key and null both mean none
};
// "snapshot", "processed" and "busy" are required; other keys are ignored.
Decoded<ClassificationPass> decodeClassificationPass(const QByteArray& reply);

// The failure of an on-device text operation: a "text_" code of the engine, or "text_unavailable"
// or "text_failed" made by the model.
struct AITextError {
    QString code;
    bool operator==(const AITextError&) const = default;
};
using TextResult = std::expected<QString, AITextError>;

// The sentence for a text failure code; the code is compared exactly.
QString textErrorMessage(const QString& code);

} // namespace corvella::app
