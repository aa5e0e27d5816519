/*
 * Combines days and wall-clock times into local moments for a date and time field. withDay first
 * asks dayAllowed and then, like withTime, builds the result through wallMoment, the one place
 * that deals with skipped times.
 */
#include "model/text/DateTimeChoice.h"

namespace corvella::app {

QDateTime wallMoment(const QDate& day, const QTime& time) {
    QDateTime moment(day, time);
    if (moment.isValid() && moment.time().hour() == time.hour() && moment.time().minute() == time.minute())
        return moment;
    // In the gap of a change to summer time: the first valid minute after it.
    QTime t = time;
    // If clocks jump from 02:00 to 03:00, 02:30 steps forward a minute at a time and stops at
    // 03:00.
    for (int i = 0; i < 24 * 60; ++i) {
        t = t.addSecs(60);
        const QDateTime next(day, t);
        if (next.isValid() && next.time() == t)
            return next;
    }
    return moment;
}

// Compares local dates only, so the days of both limits are allowed; an absent limit does not
// restrict.
bool dayAllowed(const QDate& day, const std::optional<QDateTime>& minimum,
                const std::optional<QDateTime>& maximum) {
    if (minimum && day < minimum->toLocalTime().date())
        return false;
    if (maximum && day > maximum->toLocalTime().date())
        return false;
    return true;
}

std::optional<QDateTime> withDay(const QDateTime& value, const QDate& day,
                                 const std::optional<QDateTime>& minimum,
                                 const std::optional<QDateTime>& maximum) {
    if (!dayAllowed(day, minimum, maximum))
        return std::nullopt;
    return wallMoment(day, value.toLocalTime().time());
}

QDateTime withTime(const QDateTime& value, int hour, int minute) {
    return wallMoment(value.toLocalTime().date(), QTime(hour, minute));
}

QDate firstGridDay(int year, int month, int firstDayOfWeek) {
    const QDate first(year, month, 1);
    // Adding 7 keeps the remainder from going negative: a Wednesday 1st (3) with weeks from Sunday
    // (7) gives 3 days back.
    const int back = (first.dayOfWeek() - firstDayOfWeek + 7) % 7;
    return first.addDays(-back);
}

} // namespace corvella::app
