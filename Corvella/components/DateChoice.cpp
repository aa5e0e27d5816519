#include "components/DateChoice.h"

#include "platform/Clock.h"

#include <QTime>

namespace corvella::app {

namespace {
Clock* chosenClock = nullptr;
} // namespace

namespace DateChoiceRules {

QDateTime start(const QDateTime& now) {
    const QDateTime later = now.addSecs(3600);
    return later.isValid() ? later : now;
}

QDateTime wallTime(const QDate& day, int hour, int minute) {
    if (!day.isValid())
        return {};
    // A clock change skips at most a few hours; the search ends with the day.
    for (int minutes = hour * 60 + minute; minutes < 24 * 60; ++minutes) {
        const QTime wall(minutes / 60, minutes % 60);
        const QDateTime candidate(day, wall);
        if (!candidate.isValid() || candidate.time() != wall)
            continue;
        // A wall time that a clock turned back shows twice: the earlier of the two.
        for (const int back : {7200, 3600, 1800}) {
            const QDateTime earlier = candidate.addSecs(-back);
            if (earlier.date() == day && earlier.time() == wall)
                return earlier;
        }
        return candidate;
    }
    return day.addDays(1).startOfDay();
}

bool canChoose(const QDateTime& date, const QDateTime& now) {
    return date.isValid() && date > now;
}

} // namespace DateChoiceRules

DateChoice::DateChoice(QObject* parent) : QObject(parent) {
    restart();
}

void DateChoice::setDefaultClock(Clock* clock) {
    chosenClock = clock;
}

QDateTime DateChoice::now() const {
    return chosenClock ? chosenClock->now() : QDateTime::currentDateTime();
}

void DateChoice::restart() {
    earliest_ = now();
    date_ = DateChoiceRules::start(earliest_).toLocalTime();
    // Whole minutes: the controls show no seconds.
    date_.setTime(QTime(date_.time().hour(), date_.time().minute()));
    Q_EMIT changed();
}

void DateChoice::refresh() {
    const QDateTime current = now();
    if (current == earliest_)
        return;
    earliest_ = current;
    Q_EMIT changed();
}

void DateChoice::pick(int year, int month, int day, int hour, int minute) {
    QDate date(year, month, 1);
    if (!date.isValid())
        return;
    // A day past the month's end (31 picked, then a shorter month) keeps to the month.
    date = QDate(year, month, qMin(day, date.daysInMonth()));
    setDate(DateChoiceRules::wallTime(date, qBound(0, hour, 23), qBound(0, minute, 59)));
}

void DateChoice::setDate(const QDateTime& date) {
    if (!date.isValid() || date == date_)
        return;
    date_ = date;
    Q_EMIT changed();
}

bool DateChoice::dayEnabled(const QDate& day) const {
    return day >= earliest_.toLocalTime().date();
}

} // namespace corvella::app
