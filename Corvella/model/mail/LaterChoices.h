#pragma once

#include <QDateTime>
#include <QString>
#include <vector>

// The one vocabulary for "later": the preset moments offered for snoozing and for sending later,
// and the short label of such a moment. Every function reads the local time zone afresh and keeps
// nothing; callers pass the moment at which they draw as `now`.
namespace corvella::app {

namespace LaterChoices {

struct Choice {
    QString title; // also the choice's identity: no list holds two choices with one title
    QDateTime date;
    bool operator==(const Choice&) const = default;
};

// Weekdays: 1 Sunday, 2 Monday, ... 7 Saturday.
enum Weekday { sunday = 1, monday, tuesday, wednesday, thursday, friday, saturday };

// The given hour, minute 0, on the moment's local day; a hour skipped by a clock change gives the
// next existing time, a repeated hour its first occurrence.
QDateTime time(int hour, const QDateTime& on);
// n local days later at the same time of day.
QDateTime adding(int days, const QDateTime& to);
// The start of the next day with this weekday, strictly after the moment (a week ahead when the
// moment already lies on that weekday).
QDateTime next(int weekday, const QDateTime& after);

std::vector<Choice> snooze(const QDateTime& now);
std::vector<Choice> sendLater(const QDateTime& now);
// "hoje, 08:00", "amanhã, 08:00", "qua., 08:00" or the day, month and time.
QString label(const QDateTime& moment, const QDateTime& now);

} // namespace LaterChoices

} // namespace corvella::app
