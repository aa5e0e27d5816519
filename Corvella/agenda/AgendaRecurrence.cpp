#include "agenda/AgendaRecurrence.h"

#include "model/tasks/TaskDates.h"

#include <QTimeZone>
#include <algorithm>

namespace corvella::app::AgendaRecurrence {

namespace {

const QString utc = QStringLiteral("UTC");

std::optional<QDate> dayOf(const QString& day) {
    const auto instant = taskDate(day, QStringLiteral("12:00"), utc);
    if (!instant)
        return std::nullopt;
    return instant->toUTC().date();
}

QString dayText(const QDate& date) {
    return taskDayAndTime(QDateTime(date, QTime(12, 0), QTimeZone::utc()), utc).day;
}

// The days between two repetitions when the rule always steps the same number of days: daily, or
// weekly without chosen weekdays.
std::optional<qint64> fixedStep(const Rule& rule) {
    if (rule.interval < 1)
        return std::nullopt;
    if (rule.frequency == Frequency::daily)
        return rule.interval;
    if (rule.frequency == Frequency::weekly &&
        std::none_of(rule.weekdays.begin(), rule.weekdays.end(), [](int w) { return w >= 0 && w <= 6; }))
        return 7LL * rule.interval;
    return std::nullopt;
}

} // namespace

std::optional<QString> nextDay(const QString& day, const Rule& rule) {
    if (rule.interval < 1)
        return std::nullopt;
    const auto date = dayOf(day);
    if (!date)
        return std::nullopt;
    QDate next;
    switch (rule.frequency) {
    case Frequency::daily:
        next = date->addDays(rule.interval);
        break;
    case Frequency::weekly: {
        QList<int> kept;
        for (int w : rule.weekdays)
            if (w >= 0 && w <= 6 && !kept.contains(w))
                kept.append(w);
        std::sort(kept.begin(), kept.end());
        if (kept.isEmpty()) {
            next = date->addDays(7LL * rule.interval);
            break;
        }
        const int w = date->dayOfWeek() % 7; // Qt counts Monday 1 to Sunday 7
        const auto later = std::find_if(kept.begin(), kept.end(), [w](int k) { return k > w; });
        next = later != kept.end() ? date->addDays(*later - w)
                                   : date->addDays(7LL * rule.interval - w + kept.first());
        break;
    }
    case Frequency::monthly:
    case Frequency::yearly: {
        const int months = rule.frequency == Frequency::monthly ? rule.interval : 12 * rule.interval;
        const QDate first = QDate(date->year(), date->month(), 1).addMonths(months);
        if (!first.isValid())
            return std::nullopt;
        const int target = std::clamp(rule.monthDay.value_or(date->day()), 1, first.daysInMonth());
        next = QDate(first.year(), first.month(), target);
        break;
    }
    }
    if (!next.isValid())
        return std::nullopt;
    return dayText(next);
}

std::optional<Occurrence> occurrence(const TaskDates& task, const QDateTime& start, const QDateTime& end) {
    if (!task.open || !task.dueDate)
        return std::nullopt;
    const QString time = task.dueTime.value_or(QStringLiteral("12:00"));
    QString day = *task.dueDate;
    for (int k = 1;; ++k) {
        const auto instant = taskDate(day, time, task.timeZone);
        if (!instant)
            return std::nullopt;
        if (*instant >= start && *instant < end)
            return Occurrence{day, *instant, k != 1};
        if (*instant >= end || !task.recurrence)
            return std::nullopt;
        const Rule& rule = *task.recurrence;
        // A task due long ago with a fixed step jumps to the repetitions just before the range
        // instead of walking each one (2,000 daily tasks due decades ago took a minute and a half to
        // place). Every repetition passed counts as a candidate, as if walked: the same limit, count
        // and last day apply. Two days before the range's day in UTC is before the range in any zone.
        if (const auto step = fixedStep(rule)) {
            const auto date = dayOf(day);
            const QDate before = start.toUTC().date().addDays(-2);
            const qint64 skip = date && *date < before ? date->daysTo(before) / *step : 0;
            if (skip > 1) {
                const qint64 last = k + skip - 1; // the last candidate walked past
                if (rule.count && task.occurrences + last >= *rule.count)
                    return std::nullopt;
                const QString landed = dayText(date->addDays(skip * *step));
                if (rule.until && *rule.until < landed)
                    return std::nullopt;
                if (last + 1 > maxCandidates)
                    return std::nullopt;
                day = landed;
                k = static_cast<int>(last);
                continue;
            }
        }
        const auto next = nextDay(day, rule);
        // A rule that does not move forward would never end.
        if (!next || *next <= day)
            return std::nullopt;
        if (rule.count && task.occurrences + k >= *rule.count)
            return std::nullopt;
        if (rule.until && *rule.until < *next)
            return std::nullopt;
        day = *next;
        if (k + 1 > maxCandidates)
            return std::nullopt;
    }
}

} // namespace corvella::app::AgendaRecurrence
