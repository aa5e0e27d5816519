#pragma once

#include <QDateTime>
#include <QList>
#include <QTimeZone>

// The month arithmetic of the agenda's small calendar, in one calendar: a time zone and the first
// day of the week. Days are the first instants of their days in that zone.
namespace corvella::app {

struct AgendaMonth {
    QTimeZone zone = QTimeZone::systemTimeZone();
    Qt::DayOfWeek firstWeekday = Qt::Sunday; // the locale's

    // The first instant of the month that holds `date`.
    QDateTime start(const QDateTime& date) const;
    // The start of the month n months after the date's month.
    QDateTime adding(int months, const QDateTime& date) const;
    // The 42 days of a six-row grid for the date's month, from the first day of the week that holds
    // the 1st.
    QList<QDateTime> days(const QDateTime& date) const;
    // The grid's column order as weekday indexes, 0 = Sunday to 6 = Saturday.
    QList<int> weekdayIndexes() const;

    // The first instant of a day in the zone (midnight, or the first valid time when a
    // daylight-saving change skips midnight).
    QDateTime startOfDay(const QDate& day) const;
};

} // namespace corvella::app
