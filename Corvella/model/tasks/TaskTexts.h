#pragma once

#include "model/session/TaskRecords.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

// The Portuguese texts every screen shows for a task: its due label, the label of a moment (a
// reminder, the next automatic send), the summary of a repetition, the lines of its history and of
// its runs, and the month and date variables of an automatic mail. Weekday and month names, dates
// and times follow the user's locale (ICU); "here" is the process's time zone (TZ).
namespace corvella::app {

// The machine's current zone identifier.
QString currentZoneId();
// The place of a zone identifier: its last "/" part with "_" as blanks ("America/New_York": "New York").
QString zoneCity(const QString& zone);

// "Hoje", "Amanhã" or "5 de mar." (with the year when not this year), then the time, then the city
// of the zone when it is not here's; none without a day; the day text itself when it does not read.
std::optional<QString> taskDueLabel(const std::optional<QString>& day, const std::optional<QString>& time,
                                    const QString& zone, const QDateTime& now);
// A day text's due label here (no city); any other text unchanged, none as empty.
QString taskDayLabel(const std::optional<QString>& text, const QDateTime& now);
// "hoje 09:00", "amanhã 09:00", the weekday within the next 7 days, else day, month and time.
QString taskMomentLabel(const QString& instant, const QDateTime& now);
// "Todo dia", "A cada 2 semanas · seg., qua. · 3 vezes" and the like.
QString repeatText(const Repeat& rule, const QDateTime& now);
// "dezembro de 2025" (or "December 2025") for the month `offset` months from [year, month].
QString monthYearText(const std::vector<qint64>& numbers, qint64 offset, bool english);
// The mail text with its month and date variables filled for an occurrence day.
QString fillTaskVariables(const QString& text, const QString& day, const QString& locale);
// One line of a task's history.
QString taskEventText(const QString& kind, const std::optional<QString>& detail, const QDateTime& now);
// "Hoje: enviado", "5 de mar.: falhou · conta desconectada".
QString taskRunText(const TaskRun& run, const QDateTime& now);
// What became of the reply to a run's mail; none until one was taken up.
std::optional<QString> taskRunReplyText(const TaskRun& run);

// A history or run time: complete date and short time ("quinta-feira, 5 de março de 2026, 09:00").
QString taskLongMomentText(const QDateTime& moment);
// The weekday names of the user's locale, index 0 = Sunday: very short ("D", "S"…), short
// ("dom.", "seg."…) and full ("domingo"…).
QString weekdaySymbol(int weekday, int width /* 0 very short, 1 short, 2 full */);
// The locale's first weekday, 0 = Sunday.
int firstWeekday();

} // namespace corvella::app
