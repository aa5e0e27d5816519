#pragma once

#include "model/session/JsonReader.h"

#include <QByteArrayView>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

// A mail rule as the rules settings edit it and the engine stores it: a few conditions on incoming
// mail and one action. The engine runs the enabled rules at every sync, in list order, and one rule
// over the Inbox on request; the application only edits, lists and asks.
namespace corvella::app {

struct MailRule {
    QString id; // empty until the engine's first save
    QString name;
    std::optional<QString> accountId; // none: every account
    QString fromContains;
    QString subjectContains;
    QString bodyContains;
    bool hasAttachment = false;
    bool onlyLists = false;
    QString action = QStringLiteral("archive");
    QString target; // "folder" only: the folder's key, without "folder:"
    bool enabled = true;

    bool operator==(const MailRule&) const = default;

    struct Action {
        QString value;
        QString label;
    };
    // The actions in the editor's order.
    static const std::vector<Action>& actions();

    // The rule in one line: "de “boletim”, com anexo → arquivar".
    QString summary() const;
    // Every key, `accountId` only when the rule has one.
    QJsonObject encoded() const;
    // Whether the sheet may send it: a name and at least one condition, texts trimmed of spaces and
    // tabs (the folder's requirements are the engine's to check).
    bool canSave() const;
};

// The key a rule keeps of a folder option's target: the target without "folder:" (its first seven
// characters); a shorter target gives an empty key.
QString ruleFolderKey(const QString& optionTarget);

// A list reply of the rule commands; null gives none.
Decoded<std::optional<std::vector<MailRule>>> decodeRules(QByteArrayView reply);
MailRule readMailRule(const json::Value& value);

// The apply-now result for a rule's name: the count it acted on, or none when the run failed.
QString ruleResultText(const QString& name, std::optional<qint64> count);

} // namespace corvella::app
