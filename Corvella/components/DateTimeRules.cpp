/*
 * Turns QML's values into calls of the model's date functions and adds the arithmetic of the hour
 * and minute wheels. Limits come in as QVariants and pass through bound(). A refused day goes back
 * as an invalid QDateTime, which the caller has to test for. No state is kept between calls.
 */
#include "components/DateTimeRules.h"

#include "model/session/EngineDates.h"
#include "model/text/DateTimeChoice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace corvella::app {

namespace {
// A variant that gives no valid date means no limit on that side.
std::optional<QDateTime> bound(const QVariant& v) {
    const QDateTime d = v.toDateTime();
    return d.isValid() ? std::optional(d) : std::nullopt;
}
} // namespace

QDateTime DateTimeRules::withDay(const QDateTime& value, const QDate& day, const QVariant& minimum,
                                 const QVariant& maximum) const {
    return corvella::app::withDay(value, day, bound(minimum), bound(maximum)).value_or(QDateTime());
}

QDateTime DateTimeRules::movedByDays(const QDateTime& value, int days, const QVariant& minimum,
                                     const QVariant& maximum) const {
    return withDay(value, value.toLocalTime().date().addDays(days), minimum, maximum);
}

QDateTime DateTimeRules::withTime(const QDateTime& value, int hour, int minute) const {
    return corvella::app::withTime(value, hour, minute);
}

QDateTime DateTimeRules::steppedTime(const QDateTime& value, bool hour, int step) const {
    const QTime t = value.toLocalTime().time();
    // The second % is needed because C++ keeps the dividend's sign: hour 0 stepped by -1 gives -1,
    // then 23. Minutes wrap without a carry, so 59 plus 1 is minute 0 of the same hour.
    const int h = hour ? ((t.hour() + step) % 24 + 24) % 24 : t.hour();
    const int m = hour ? t.minute() : ((t.minute() + step) % 60 + 60) % 60;
    return corvella::app::withTime(value, h, m);
}

int DateTimeRules::wheelSteps(int angleDelta) const {
    if (angleDelta == 0)
        return 0;
    // An angle of 240 gives 2 notches; 30 divides to 0 and is raised to 1.
    const int notches = std::max(1, std::abs(angleDelta) / 120);
    return angleDelta > 0 ? -notches : notches;
}

int DateTimeRules::wheelIndexAt(int current, int count, int visibleRows, double y, double height) const {
    if (count <= 0 || visibleRows <= 0 || height <= 0)
        return -1;
    // With 5 rows in a height of 200, y 10 is row 0; from current 0 of 24 that is -2, wrapped to
    // 22. The clamp keeps y equal to the height in the last row.
    const int row = std::clamp(int(std::floor(y / (height / visibleRows))), 0, visibleRows - 1);
    return ((current + row - visibleRows / 2) % count + count) % count;
}

bool DateTimeRules::dayAllowed(const QDate& day, const QVariant& minimum, const QVariant& maximum) const {
    return corvella::app::dayAllowed(day, bound(minimum), bound(maximum));
}

QString DateTimeRules::label(const QDateTime& value, bool showsDate, bool showsTime) const {
    QStringList parts;
    if (showsDate)
        parts << formatSkeleton(value, "dMMMy");
    if (showsTime)
        parts << formatShortTime(value);
    return parts.join(QStringLiteral(", "));
}

QString DateTimeRules::monthTitle(int year, int month) const {
    // The month counts from 0 here: 0 is January.
    return formatSkeleton(QDateTime(QDate(year, month + 1, 1), QTime(12, 0)), "MMMMy");
}

QString DateTimeRules::dayName(const QDate& day) const {
    return formatSkeleton(QDateTime(day, QTime(12, 0)), "EEEEdMMMMy");
}

} // namespace corvella::app
