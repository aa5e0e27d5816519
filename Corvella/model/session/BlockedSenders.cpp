/*
 * Turns the engine's blocked-sender answer into a list, keeping refused, null and empty answers
 * apart.
 */
#include "model/session/BlockedSenders.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace corvella::app {

std::optional<BlockedList> decodeBlockedList(const QByteArray& reply) {
    const QByteArray text = reply.trimmed();
    // Handled before parsing, as QJsonDocument is made for arrays and objects. "[]" gives an empty
    // list instead.
    if (text == "null")
        return BlockedList{};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QStringList addresses;
    for (const QJsonValue& value : document.array()) {
        // One wrong element refuses the whole reply: ["a", 3] gives none, not a shortened list.
        if (!value.isString())
            return std::nullopt;
        addresses << value.toString();
    }
    return BlockedList{addresses};
}

} // namespace corvella::app
