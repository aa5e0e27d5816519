/*
 * Does the month arithmetic on calendar dates and turns them into instants last, so days of 23 or
 * 25 hours shift nothing.
 */
#include "model/agenda/AgendaMonth.h"

namespace corvella::app {

namespace {
// Qt counts Monday 1 to Sunday 7; the grid counts Sunday 1 to Saturday 7.
int sundayFirst(int qtWeekday) {
    // Sunday 7 gives 1, Monday 1 gives 2, Saturday 6 gives 7.
    return qtWeekday % 7 + 1;
}
} // namespace

QDateTime AgendaMonth::startOfDay(const QDate& day) const {
    return day.startOfDay(zone);
}

QDateTime AgendaMonth::start(const QDateTime& date) const {
    // Converted first, because the same instant can fall in another month in another zone.
    const QDate local = date.toTimeZone(zone).date();
    return startOfDay(QDate(local.year(), local.month(), 1));
}

QDateTime AgendaMonth::adding(int months, const QDateTime& date) const {
    const QDate first = start(date).toTimeZone(zone).date().addMonths(months);
    // Past the range of QDate the date comes back as given, not as a month start.
    if (!first.isValid())
        return date;
    return startOfDay(first);
}

QList<QDateTime> AgendaMonth::days(const QDateTime& date) const {
    const QDate first = start(date).toTimeZone(zone).date();
    const int w = sundayFirst(first.dayOfWeek());
    const int f = sundayFirst(firstWeekday);
    // Adding 7 keeps the remainder from going negative: a 1st on Sunday (1) in weeks from Monday
    // (2) gives 6 leading days.
    const int leading = (w - f + 7) % 7;
    QList<QDateTime> out;
    for (int i = 0; i < 42; ++i) {
        const QDate day = first.addDays(i - leading);
        if (day.isValid())
            out.append(startOfDay(day));
    }
    return out;
}

// Weeks from Monday (f = 2) give 1, 2, 3, 4, 5, 6, 0.
QList<int> AgendaMonth::weekdayIndexes() const {
    const int f = sundayFirst(firstWeekday);
    QList<int> out;
    for (int k = 0; k < 7; ++k)
        out.append((f - 1 + k) % 7);
    return out;
}

} // namespace corvella::app
