/*
 * Keeps the links as one map in the settings, read and written whole. linkAgendaEvent() starts
 * from what agendaLinks() returns, adds its entry and stores the result.
 */
#include "model/agenda/AgendaLinks.h"

#include "platform/UserDefaults.h"

#include <QVariantMap>

namespace corvella::app {

QHash<QString, QString> agendaLinks(const UserDefaults* defaults) {
    QHash<QString, QString> out;
    if (!defaults)
        return out;
    const QVariant stored = defaults->value(agendaLinksKey);
    if (stored.typeId() != QMetaType::QVariantMap)
        return out;
    const QVariantMap map = stored.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // A number would convert to text, so the stored type itself is tested; one such value
        // discards the entries already copied too.
        if (it.value().typeId() != QMetaType::QString)
            return {};
        out.insert(it.key(), it.value().toString());
    }
    return out;
}

void linkAgendaEvent(UserDefaults* defaults, const QString& itemId, const QString& inviteUID) {
    if (!defaults || itemId.isEmpty() || inviteUID.isEmpty())
        return;
    // Must be a QVariantMap: the reader accepts no other type.
    QVariantMap map;
    const auto table = agendaLinks(defaults);
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        map.insert(it.key(), it.value());
    map.insert(itemId, inviteUID);
    defaults->setValue(agendaLinksKey, map);
}

} // namespace corvella::app
