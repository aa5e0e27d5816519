#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// Where a task falls in a range of time: its current due day, or a later repetition that its rule
// would produce (a repeating task stores only its current due day; the store advances it). Pure
// functions of their inputs.
//
// The task's fields arrive as a plain record here; the task store's record maps onto it field by
// field (state open, dueDate, dueTime, timeZone, recurrence, occurrences).
namespace corvella::app {

namespace AgendaRecurrence {

enum class Frequency { daily, weekly, monthly, yearly };

// The repetition rule of a task.
struct Rule {
    Frequency frequency = Frequency::daily;
    int interval = 1;
    QList<int> weekdays; // 0 = Sunday to 6 = Saturday; others are ignored
    std::optional<int> monthDay;
    std::optional<QString> until; // day text
    std::optional<int> count;
};

struct TaskDates {
    bool open = true;
    std::optional<QString> dueDate; // "yyyy-MM-dd"
    std::optional<QString> dueTime; // "HH:mm"
    QString timeZone;
    std::optional<Rule> recurrence;
    int occurrences = 0;
};

struct Occurrence {
    QString date;
    QDateTime instant;
    bool projected = false;
    bool operator==(const Occurrence&) const = default;
};

// At most this many candidate days are examined for one task and one range.
inline constexpr int maxCandidates = 12'000;

// The earliest occurrence whose instant lies in [start, end); none when the task does not occur there.
std::optional<Occurrence> occurrence(const TaskDates& task, const QDateTime& start, const QDateTime& end);
// The day of the repetition after `day`; none when the rule yields none. Day arithmetic is done on
// the day texts in UTC, so the task zone's daylight-saving changes never shift a day.
std::optional<QString> nextDay(const QString& day, const Rule& rule);

} // namespace AgendaRecurrence

} // namespace corvella::app
