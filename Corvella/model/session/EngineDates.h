#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// Engine date texts and the date labels that every list, card and header shows. "Local" below
// means the user's current calendar: the Gregorian calendar in the process's time zone (TZ) and
// the default QLocale for weekday and month names.
namespace corvella::app {

// Year 1, January 1st, 00:00 UTC: the date of a text that reads as no date; it sorts before all.
QDateTime distantPast();
// The far end, for orders where "none" goes last.
QDateTime distantFuture();

// An engine date text: an internet date-time (2025-03-04T12:30:00Z), the same with fractional
// seconds, or a decimal count of seconds since 1970 that takes the whole text (no leading or
// trailing blank; "nan" and "inf" are no dates). Anything else is the distant past. Never fails.
QDateTime parseEngineDate(QStringView text);

// The strict reading used for snooze, follow-up and hold times: an internet date-time with a
// zone designator ("Z" or "+hh:mm"), without fractional seconds; none when it does not read.
std::optional<QDateTime> parseIsoDateTime(QStringView text);

// The same moment written as the engine writes instants: 2025-03-07T09:00:00Z.
QString isoInstantText(const QDateTime& moment);

// Whole calendar days from the start of a's local day to the start of b's.
qint64 localDaysBetween(const QDateTime& a, const QDateTime& b);

// Day number, a blank, and the first three letters of the Portuguese month name: "5 mar".
QString dayMonthLabel(const QDateTime& date);
// "5 de janeiro", with " de 2024" when the year is not the year of now.
QString longDayLabel(const QDateTime& date, const QDateTime& now);
// The date of a list row: the time today, "Ontem", the weekday within six days, else day and month.
QString shortDateLabel(const QDateTime& date, const QDateTime& now);
// The label of a day divider between messages.
QString dayHeaderLabel(const QDateTime& date, const QDateTime& now);

enum class DayGroup { today = 0, yesterday = 1, thisWeek = 2, earlier = 3 };
std::optional<DayGroup> dayGroupFromRaw(int raw);
DayGroup dayGroupOf(const QDateTime& date, const QDateTime& now);

// Deadline texts; date is a "yyyy-MM-dd" day text, time an optional "HH:mm" text.
QString deadlineDayLabel(const QDateTime& date);
QString deadlineWhen(const QDateTime& now, const QString& date, const std::optional<QString>& time);
QString deadlineLabel(const QDateTime& now, const QString& date, const std::optional<QString>& time);

// Localised formatting in the user's locale: an ICU skeleton ("EEEEdMMMM") or the short time style,
// applied to the wall-clock time of the moment in the given zone (the local zone when none).
QString formatSkeleton(const QDateTime& moment, const char* skeleton);
QString formatShortTime(const QDateTime& moment);
QString formatShortTimeInZone(const QDateTime& moment, const QByteArray& zoneId);

} // namespace corvella::app
