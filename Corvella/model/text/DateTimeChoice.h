#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <optional>

// The rules of the shared date and time field: a new day keeps the clock time, a new time keeps the
// day, a wall time that a change to summer time skips becomes the next valid one, and days outside
// the allowed range are refused. All in the process's time zone.
namespace corvella::app {

// The moment of a day at a wall-clock time here; a skipped wall time moves on to the first valid one.
QDateTime wallMoment(const QDate& day, const QTime& time);
// `value` moved to another day, its clock time kept; none when the day lies outside the range.
std::optional<QDateTime> withDay(const QDateTime& value, const QDate& day,
                                 const std::optional<QDateTime>& minimum,
                                 const std::optional<QDateTime>& maximum);
// `value` at another clock time, its day kept.
QDateTime withTime(const QDateTime& value, int hour, int minute);
// Whether a day may be picked.
bool dayAllowed(const QDate& day, const std::optional<QDateTime>& minimum,
                const std::optional<QDateTime>& maximum);
// The first day the month grid shows: the week of the 1st, starting on the locale's first weekday
// (Qt's numbering: 1 = Monday … 7 = Sunday).
QDate firstGridDay(int year, int month, int firstDayOfWeek);

} // namespace corvella::app
