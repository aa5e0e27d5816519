/*
 * Turns a mail's send time and reminder into UTC text for requests and into labels and symbols for
 * the controls. A reminder is an absolute time or an offset; remindDate resolves both, and the
 * reminder's text, chip and symbol all go through it. An offset counts from the send time, or from
 * now without one, so its result moves with them.
 */
#include "model/compose/ComposeLater.h"

#include <QTimeZone>
#include <cmath>

namespace corvella::app {

QString isoText(const QDateTime& moment) {
    QDateTime utc = moment.toUTC();
    // Cuts the milliseconds instead of rounding: 14:30:00.900 becomes 14:30:00.
    utc.setTime(QTime(utc.time().hour(), utc.time().minute(), utc.time().second()));
    return utc.toString(Qt::ISODate);
}

std::optional<QDateTime> ComposeLater::remindDate(const QDateTime& now) const {
    if (remindAt)
        return remindAt;
    if (remindAfter) {
        const QDateTime base = sendAt ? *sendAt : now;
        return base.addMSecs(qint64(std::llround(*remindAfter * 1000.0)));
    }
    return std::nullopt;
}

std::optional<QString> ComposeLater::sendAtText() const {
    if (!sendAt)
        return std::nullopt;
    return isoText(*sendAt);
}

std::optional<QString> ComposeLater::remindAtText(const QDateTime& now) const {
    const auto date = remindDate(now);
    if (!date)
        return std::nullopt;
    return isoText(*date);
}

void ComposeLater::chooseReminderPreset(const QDateTime& presetDate, const QDateTime& now) {
    // An absolute time wins in remindDate, so one left here would hide the new offset.
    remindAt.reset();
    // The same base as in reminderPresets, so "Em 1 dia" with a send time becomes 86400 seconds
    // and later follows a changed send time. Without one, the offset is exactly a day only if
    // `now` is the moment the presets were built with.
    const QDateTime base = sendAt ? *sendAt : now;
    remindAfter = double(base.msecsTo(presetDate)) / 1000.0;
}

void ComposeLater::chooseRemindAt(const QDateTime& date) {
    remindAt = date;
    remindAfter.reset();
}

void ComposeLater::clearReminder() {
    remindAfter.reset();
    remindAt.reset();
}

QString ComposeLater::sendSymbol() const {
    return sendAt ? QStringLiteral("clock.fill") : QStringLiteral("clock");
}

QString ComposeLater::remindSymbol(const QDateTime& now) const {
    return remindDate(now) ? QStringLiteral("bell.fill") : QStringLiteral("bell");
}

std::optional<QString> ComposeLater::sendChipText(const QDateTime& now) const {
    if (!sendAt)
        return std::nullopt;
    return QStringLiteral("Envio ") + LaterChoices::label(*sendAt, now);
}

std::optional<QString> ComposeLater::remindChipText(const QDateTime& now) const {
    const auto date = remindDate(now);
    if (!date)
        return std::nullopt;
    return QStringLiteral("Lembrar ") + LaterChoices::label(*date, now) +
           QStringLiteral(" se não responderem");
}

std::vector<LaterChoices::Choice> reminderPresets(const ComposeLater& later, const QDateTime& now) {
    const QDateTime base = later.sendAt ? *later.sendAt : now;
    // Fixed spans of 24 hours, not calendar days, so across a clock change the local hour shifts.
    return {{QStringLiteral("Em 1 dia"), base.addSecs(86400)},
            {QStringLiteral("Em 3 dias"), base.addSecs(259200)},
            {QStringLiteral("Em 1 semana"), base.addSecs(604800)}};
}

QDateTime dateSheetStart(const QDateTime& now) {
    const QDateTime start = now.addSecs(3600);
    // Adding an hour near the end of the supported date range gives an invalid date; `now` is then
    // used as it is.
    return start.isValid() ? start : now;
}

} // namespace corvella::app
