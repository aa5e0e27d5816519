#pragma once

#include <QDateTime>
#include <QObject>
#include <QVariant>
#include <QtQml/qqml.h>

// The date and time field's rules for QML (model/DateTimeChoice.h).
namespace corvella::app {

class DateTimeRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // The value on another day, its clock time kept; invalid when the day is not allowed.
    Q_INVOKABLE QDateTime withDay(const QDateTime& value, const QDate& day, const QVariant& minimum,
                                  const QVariant& maximum) const;
    // The value `days` days later (earlier when negative), as the arrow keys move it; invalid
    // when that day is not allowed.
    Q_INVOKABLE QDateTime movedByDays(const QDateTime& value, int days, const QVariant& minimum,
                                      const QVariant& maximum) const;
    Q_INVOKABLE QDateTime withTime(const QDateTime& value, int hour, int minute) const;
    // The value an hour (or a minute) on or back, round the clock, its day kept: the wheels' keys.
    Q_INVOKABLE QDateTime steppedTime(const QDateTime& value, bool hour, int step) const;
    // The steps a turn of the mouse wheel moves a wheel by, from the event's vertical angle (in
    // eighths of a degree): one a notch of 120, at least one for any turn (a touchpad's small
    // ones), turning up going back as the Up key does.
    Q_INVOKABLE int wheelSteps(int angleDelta) const;
    // The entry a click at height `y` of a wheel `height` tall falls on: the wheel shows
    // `visibleRows` rows with `current` in the middle one, round its `count` entries.
    Q_INVOKABLE int wheelIndexAt(int current, int count, int visibleRows, double y, double height) const;
    Q_INVOKABLE bool dayAllowed(const QDate& day, const QVariant& minimum, const QVariant& maximum) const;
    Q_INVOKABLE QString label(const QDateTime& value, bool showsDate, bool showsTime) const;
    Q_INVOKABLE QString monthTitle(int year, int month) const;
    Q_INVOKABLE QString dayName(const QDate& day) const;
};

} // namespace corvella::app
