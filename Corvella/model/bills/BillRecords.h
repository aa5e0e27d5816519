#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QUuid>
#include <optional>

// The two records of the bills area that the application model holds: what the bill editor edits
// and which locked PDF asks for its password. Also the two values the editor's save sends.
namespace corvella::app {

struct BillDraft {
    QUuid id = QUuid::createUuid(); // new for every opening of the editor
    QString accountId;
    QString messageId; // the message that carries (or will carry) the bill
    QString title;     // the conversation's
    QString amount;    // as the user sees and types it; empty without an amount
    std::optional<QDateTime> due;
    bool adding = false; // no bill alert yet: the editor adds a bill
    bool operator==(const BillDraft&) const = default;
};

struct PDFPasswordRequest {
    QUuid id = QUuid::createUuid();
    QString conversationId;
    QString messageId;
    QString sender;     // the message's author name
    QString key;        // where the password is remembered: the sender's domain
    bool wrong = false; // the password just typed did not open the PDF
    bool operator==(const PDFPasswordRequest&) const = default;
};

// The amount as the engine stores it: trimmed of spaces and tabs, "R$ " put before one that starts
// with a digit of any script, null when nothing is left. The text is never parsed.
QJsonValue billAmountArgument(const QString& typed);
// The due day as "yyyy-MM-dd" in the current zone (never the UTC day), null without a date.
QJsonValue billDueArgument(const std::optional<QDateTime>& due);

} // namespace corvella::app
