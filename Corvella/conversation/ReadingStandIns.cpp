/*
 * Turns a byte count and a date into short texts with fixed Portuguese wording and a decimal
 * comma, whatever the system's locale.
 */
#include "conversation/ReadingStandIns.h"

namespace corvella::app::reading::standin {

QString fileSizeText(qint64 bytes) {
    if (bytes < 1000)
        return QStringLiteral("%1 bytes").arg(bytes);
    const auto decimal = [](double value, int places, const char* unit) {
        return QString::number(value, 'f', places).replace(QLatin1Char('.'), QLatin1Char(',')) +
               QLatin1Char(' ') + QString::fromLatin1(unit);
    };
    if (bytes < 1000 * 1000)
        return decimal(double(bytes) / 1000, 0, "KB");
    if (bytes < qint64(1000) * 1000 * 1000)
        return decimal(double(bytes) / 1e6, 1, "MB");
    return decimal(double(bytes) / 1e9, 2, "GB");
}

QString laterLabel(const QDateTime& date, const QDateTime& now) {
    const QDateTime local = date.toLocalTime();
    // Both moments become local before their dates are compared, so calendar days count, not
    // elapsed hours: at 23:50, a time twenty minutes ahead reads "amanhã, 00:10".
    const QDate today = now.toLocalTime().date();
    const QString time = local.toString(QStringLiteral("HH:mm"));
    if (local.date() == today)
        return QStringLiteral("hoje, ") + time;
    if (local.date() == today.addDays(1))
        return QStringLiteral("amanhã, ") + time;
    return local.toString(QStringLiteral("dd/MM, HH:mm"));
}

} // namespace corvella::app::reading::standin
