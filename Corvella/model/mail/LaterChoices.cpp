/*
 * Computes the moments offered for snoozing or sending later, and words them for display. The two
 * lists pick a day with adding() or next() and then let time() set the hour on it, while label()
 * compares local calendar days. A moment that cannot be built falls back to the one passed in or,
 * in next(), to a week later.
 */
#include "model/mail/LaterChoices.h"

#include "model/session/EngineDates.h"

#include <QTimeZone>

namespace corvella::app::LaterChoices {

namespace {

// The calendar's weekday numbering (1 Sunday) in Qt's (1 Monday).
int qtWeekday(int weekday) {
    // Sunday 1 gives 6 % 7 + 1 = 7, Monday 2 gives 1 and Saturday 7 gives 6.
    return (weekday + 5) % 7 + 1;
}

int calendarWeekday(const QDate& date) {
    return date.dayOfWeek() % 7 + 1;
}

// The first existing local moment at or after the given wall time of that day.
QDateTime firstExisting(const QDate& day, int hour) {
    // Searched minute by minute for at most a day: a clock change skips at most a few hours.
    for (int minutes = hour * 60; minutes < 24 * 60; ++minutes) {
        const QTime wall(minutes / 60, minutes % 60);
        const QDateTime candidate(day, wall);
        // Comparing the clock time also rejects a candidate that came out shifted: with 02:00 to
        // 02:59 skipped, a search from 02:00 ends at 03:00.
        if (candidate.isValid() && candidate.time() == wall)
            return candidate;
    }
    return {};
}

} // namespace

QDateTime time(int hour, const QDateTime& on) {
    const QDateTime local = on.toLocalTime();
    const QDateTime found = firstExisting(local.date(), hour);
    return found.isValid() ? found : on;
}

QDateTime adding(int days, const QDateTime& to) {
    // Counted on the local calendar: 08:00 stays 08:00 across a 23-hour day, where adding 86,400
    // seconds would give 09:00.
    const QDateTime result = to.toLocalTime().addDays(days);
    return result.isValid() ? result : to;
}

QDateTime next(int weekday, const QDateTime& after) {
    const QDateTime local = after.toLocalTime();
    QDate day = local.date().addDays(1);
    while (day.dayOfWeek() != qtWeekday(weekday))
        day = day.addDays(1);
    const QDateTime start = day.startOfDay();
    return start.isValid() ? start : adding(7, after);
}

std::vector<Choice> snooze(const QDateTime& now) {
    const QDateTime local = now.toLocalTime();
    const int hour = local.time().hour();
    const int weekday = calendarWeekday(local.date());
    std::vector<Choice> choices;
    // Holds until 19:59, so three hours later is 22:59 at the latest, still today.
    if (hour <= 19)
        choices.push_back({QStringLiteral("Mais tarde hoje"), now.addSecs(10'800)});
    if (hour <= 16)
        choices.push_back({QStringLiteral("Hoje à noite"), time(19, now)});
    choices.push_back({QStringLiteral("Amanhã"), time(8, adding(1, now))});
    // Left out on Friday, when tomorrow is already Saturday.
    if (weekday >= monday && weekday <= thursday)
        choices.push_back({QStringLiteral("Fim de semana"), time(9, next(saturday, now))});
    choices.push_back({QStringLiteral("Próxima semana"), time(8, next(monday, now))});
    return choices;
}

std::vector<Choice> sendLater(const QDateTime& now) {
    const int weekday = calendarWeekday(now.toLocalTime().date());
    std::vector<Choice> choices{
        {QStringLiteral("Amanhã às 8:00"), time(8, adding(1, now))},
        {QStringLiteral("Amanhã às 13:00"), time(13, adding(1, now))},
    };
    // On a Sunday, tomorrow at 8:00 is already this Monday moment.
    if (weekday != sunday)
        choices.push_back({QStringLiteral("Segunda às 8:00"), time(8, next(monday, now))});
    return choices;
}

QString label(const QDateTime& moment, const QDateTime& now) {
    // Written as the list writes its dates: the user's current locale, hours and minutes only.
    const QDateTime local = moment.toLocalTime();
    const QDateTime localNow = now.toLocalTime();
    const QString clock = formatShortTime(moment);
    if (local.date() == localNow.date())
        return QStringLiteral("hoje, ") + clock;
    if (local.date() == adding(1, now).toLocalTime().date())
        return QStringLiteral("amanhã, ") + clock;
    // Below six days (6 × 86,400 seconds) a weekday name is unambiguous; a full week ahead it
    // would repeat today's.
    if (now.secsTo(moment) < 518'400)
        return formatSkeleton(moment, "EEE") + QStringLiteral(", ") + clock;
    return formatSkeleton(moment, "dMMM") + QStringLiteral(", ") + clock;
}

} // namespace corvella::app::LaterChoices
