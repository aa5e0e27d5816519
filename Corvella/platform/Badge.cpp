/*
 * Turns the label into a number and a visibility flag and broadcasts both on the session bus,
 * without waiting for an answer.
 */
#include "platform/Badge.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace corvella::app {

void LauncherEntryBadge::setLabel(const QString& label) {
    QString digits = label;
    if (digits.endsWith(QLatin1Char('+')))
        digits.chop(1);
    const bool plus = label.endsWith(QLatin1Char('+'));
    // "999+" is parsed as 999 and sent as 1000; an empty label parses as 0 and is sent with
    // count-visible false.
    const qint64 count = digits.toLongLong() + (plus ? 1 : 0);
    QVariantMap properties{{QStringLiteral("count"), count},
                           {QStringLiteral("count-visible"), !label.isEmpty()}};
    QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(objectPath),
                                                     QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                     QStringLiteral("Update"));
    signal << QString::fromLatin1(appUri) << properties;
    QDBusConnection::sessionBus().send(signal);
}

} // namespace corvella::app
