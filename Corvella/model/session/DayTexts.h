#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// Days and times as the engine writes them in tasks, bills and deadlines: a day text "yyyy-MM-dd"
// and a time text "HH:mm" in a named zone, and whole-day arithmetic on day texts.
namespace corvella::app {

// Day "yyyy-MM-dd" and time "HH:mm" of a moment in a zone.
struct DayAndTime {
    QString day;
    QString time;
};

// The moment of a day text and a time text in a zone (the local zone when the identifier names
// none); none unless the day has exactly three numbers and the time at least two. Out-of-range
// numbers carry over as calendar arithmetic does (month 13 is January of the next year).
std::optional<QDateTime> taskDate(const QString& day, const QString& time, const QString& zone);
DayAndTime taskDayAndTime(const QDateTime& moment, const QString& zone);
// Whole days from day a to day b, each read at 12:00 UTC; 0 when either does not read.
qint64 daysBetween(const QString& a, const QString& b);

} // namespace corvella::app
