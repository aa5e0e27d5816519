#pragma once

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The exact moment that the date sheet and its field pick: a local day, hour and minute, resolved in
// the system zone. A wall time that a clock change skips becomes the first time that exists after it
// (the rule the preset moments follow); a repeated one its first occurrence.
namespace corvella::app {

class Clock;

namespace DateChoiceRules {
// Where a new sheet starts: one hour after now (now itself when that cannot be computed).
QDateTime start(const QDateTime& now);
// The moment of a local wall time, searched forward minute by minute from it for the day.
QDateTime wallTime(const QDate& day, int hour, int minute);
// Whether the moment may be chosen: strictly later than now.
bool canChoose(const QDateTime& date, const QDateTime& now);
} // namespace DateChoiceRules

// The state of one date field: the chosen moment, the earliest moment it offers (the moment the
// field was last drawn) and the parts the controls show.
class DateChoice : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QDateTime date READ date NOTIFY changed)
    Q_PROPERTY(QDateTime earliest READ earliest NOTIFY changed)
    Q_PROPERTY(bool canChoose READ canChoose NOTIFY changed)
    Q_PROPERTY(int year READ year NOTIFY changed)
    Q_PROPERTY(int month READ month NOTIFY changed) // 1 to 12
    Q_PROPERTY(int day READ day NOTIFY changed)
    Q_PROPERTY(int hour READ hour NOTIFY changed)
    Q_PROPERTY(int minute READ minute NOTIFY changed)
public:
    explicit DateChoice(QObject* parent = nullptr);

    // The clock that new fields read (the system's when none is set); tests set their own.
    static void setDefaultClock(Clock* clock);

    const QDateTime& date() const { return date_; }
    const QDateTime& earliest() const { return earliest_; }
    bool canChoose() const { return DateChoiceRules::canChoose(date_, earliest_); }
    int year() const { return date_.toLocalTime().date().year(); }
    int month() const { return date_.toLocalTime().date().month(); }
    int day() const { return date_.toLocalTime().date().day(); }
    int hour() const { return date_.toLocalTime().time().hour(); }
    int minute() const { return date_.toLocalTime().time().minute(); }

    // Starts again at one hour after now.
    Q_INVOKABLE void restart();
    // Reads now again: the earliest moment and whether the date may be chosen follow it.
    Q_INVOKABLE void refresh();
    // Picks a local day, hour and minute; a month is 1 to 12.
    Q_INVOKABLE void pick(int year, int month, int day, int hour, int minute);
    Q_INVOKABLE void pickDay(const QDate& day) { pick(day.year(), day.month(), day.day(), hour(), minute()); }
    Q_INVOKABLE void pickHour(int hour) { pick(year(), month(), day(), hour, minute()); }
    Q_INVOKABLE void pickMinute(int minute) { pick(year(), month(), day(), hour(), minute); }
    // Days before the earliest moment's day cannot be chosen.
    Q_INVOKABLE bool dayEnabled(const QDate& day) const;
    void setDate(const QDateTime& date);

signals:
    void changed();

private:
    QDateTime now() const;
    QDateTime date_;
    QDateTime earliest_;
};

} // namespace corvella::app
