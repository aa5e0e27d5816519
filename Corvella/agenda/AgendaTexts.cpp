/*
 * Turns dates, agenda entries and tasks into the Portuguese texts, counts and flags shown by the
 * day page and the pending list, keeping nothing between calls. The row functions test an entry in
 * one order, task, invitation, then event, so the last case needs no check of its own. For the
 * pending list, agendaPendingTasks picks and orders the tasks through agendaIsPending, and
 * agendaInboxBlocks later combines the filter with the counts of its two groups. Titles compare
 * days in local time, while the week strip uses the calendar's zone.
 */
#include "agenda/AgendaTexts.h"

#include "model/session/EngineDates.h"
#include "model/tasks/TaskDates.h"
#include "model/tasks/TaskTexts.h"

#include <QLocale>
#include <algorithm>

namespace corvella::app {

namespace {

QDate dayIn(const QDateTime& t, const QTimeZone& zone) {
    return t.toTimeZone(zone).date();
}

QDate localDay(const QDateTime& t) {
    return t.toLocalTime().date();
}

QString withoutDots(QString text) {
    return text.remove(u'.');
}

} // namespace

QString capitaliseWords(const QString& text) {
    QString out = text.toLower();
    bool start = true;
    for (qsizetype i = 0; i < out.size(); ++i) {
        // Only white space opens a new word, so "quinta-feira" becomes "Quinta-feira", its second
        // half left in lower case.
        if (out[i].isSpace()) {
            start = true;
            continue;
        }
        if (start)
            out[i] = out[i].toUpper();
        start = false;
    }
    return out;
}

QString agendaDayTitle(const QDateTime& date, const QDateTime& now) {
    // Calendar days are counted, not spans of 24 hours: from 23:50 to 00:10 the difference is 1,
    // hence "Amanhã".
    const qint64 days = localDay(now).daysTo(localDay(date));
    if (days == 0)
        return QStringLiteral("Hoje");
    if (days == 1)
        return QStringLiteral("Amanhã");
    if (days == -1)
        return QStringLiteral("Ontem");
    // Qt numbers Monday 1 to Sunday 7; the remainder turns Sunday into 0 and leaves the others
    // alone.
    return capitaliseWords(weekdaySymbol(localDay(date).dayOfWeek() % 7, 2));
}

QString agendaDateText(const QDateTime& date) {
    return formatSkeleton(date, "dMMMMy");
}

QDateTime agendaMoveDay(const QDateTime& date, int days) {
    // Adding days in local time keeps the clock time across a daylight-saving change, which adding
    // 24 hours would not. A result outside the valid range leaves the date where it was.
    const QDateTime moved = date.toLocalTime().addDays(days);
    return moved.isValid() ? moved : date;
}

std::vector<AgendaWeekCell> agendaWeek(const QDateTime& date, const QDateTime& now,
                                       const AgendaMonth& calendar) {
    const QDate day = dayIn(date, calendar.zone);
    // Days to step back to the week's first day. Adding 7 keeps the remainder from going negative:
    // for a Monday (1) in a week that starts on day 3, (1 - 3 + 7) % 7 = 5.
    const int back = (day.dayOfWeek() - int(calendar.firstWeekday) + 7) % 7;
    const QDate first = day.addDays(-back);
    const QDate today = dayIn(now, calendar.zone);
    std::vector<AgendaWeekCell> out;
    for (int k = 0; k < 7; ++k) {
        // Stepping by QDate gives seven distinct days even when one of them lasts 23 or 25 hours.
        const QDate d = first.addDays(k);
        AgendaWeekCell cell;
        cell.day = calendar.startOfDay(d);
        cell.number = QLocale().toString(d.day());
        cell.weekday = withoutDots(weekdaySymbol(d.dayOfWeek() % 7, 1));
        cell.spoken = formatSkeleton(cell.day, "yMMMMEEEEd");
        cell.selected = d == day;
        cell.today = d == today;
        out.push_back(cell);
    }
    return out;
}

int agendaTaskCount(const std::vector<AgendaEntry>& entries) {
    return int(std::count_if(entries.begin(), entries.end(), [](const AgendaEntry& e) { return e.task(); }));
}

int agendaEventCount(const std::vector<AgendaEntry>& entries) {
    return int(std::count_if(entries.begin(), entries.end(), [](const AgendaEntry& e) {
        // A cancelled invitation still has its row but enters neither count, so the two badges can
        // add up to less than the number of rows.
        return e.event() || (e.invite() && !e.cancelled());
    }));
}

QString agendaTaskBadge(int count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" tarefa") : QStringLiteral(" tarefas"));
}

QString agendaEventBadge(int count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" evento") : QStringLiteral(" eventos"));
}

QString agendaEntryKind(const AgendaEntry& entry) {
    if (entry.task())
        return entry.projected() ? QStringLiteral("projected") : QStringLiteral("task");
    if (entry.invite())
        return entry.cancelled() ? QStringLiteral("cancelled") : QStringLiteral("invite");
    return QStringLiteral("event");
}

QString agendaEntryTitle(const AgendaEntry& entry) {
    if (const auto* t = entry.task())
        return t->task.title;
    if (const auto* i = entry.invite())
        return i->invite.summary.isEmpty() ? QStringLiteral("Convite") : i->invite.summary;
    return entry.event()->title;
}

QString agendaEntrySubtitle(const AgendaEntry& entry) {
    const QString dot = QStringLiteral(" · ");
    if (const auto* t = entry.task()) {
        QString text = QStringLiteral("Tarefa");
        if (t->task.source)
            text += dot + t->task.source->title;
        return text;
    }
    if (const auto* i = entry.invite())
        return QStringLiteral("Convite por e-mail · ") + i->invite.whenLabel();
    const AgendaEvent& e = *entry.event();
    QStringList parts;
    if (!e.calendar.isEmpty())
        parts << e.calendar;
    if (!e.allDay) {
        QString until = QStringLiteral("Até ");
        // The end's date is added only when it differs from the start's: an event from 22:00 to
        // 01:00 names the next day, one from 14:00 to 15:00 shows just the time.
        if (localDay(e.start) != localDay(e.end))
            until += formatSkeleton(e.end, "yMMMd") + u' ';
        parts << until + formatShortTime(e.end);
    }
    if (e.location && !e.location->isEmpty())
        parts << *e.location;
    return parts.join(dot);
}

std::optional<QString> agendaEntryDetail(const AgendaEntry& entry) {
    QStringList parts;
    if (const auto* t = entry.task()) {
        // A projected repetition also has a recurrence, so it must be tested first or it would
        // read "Repete".
        if (t->occurrence.projected)
            parts << QStringLiteral("Prevista · depende da anterior");
        else if (t->task.recurrence)
            parts << QStringLiteral("Repete");
        if (t->task.action)
            parts << (t->task.dueTime ? QStringLiteral("Envio automático")
                                      : QStringLiteral("Envio automático às 09:00 no fuso da tarefa"));
    } else if (const auto* i = entry.invite()) {
        if (entry.cancelled())
            parts << QStringLiteral("Cancelado");
        if (i->invite.recurring)
            parts << QStringLiteral("Série · próximas datas no Calendário");
    }
    // Events add no part above, so they always end here, as does a plain task without recurrence
    // or action.
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" · "));
}

QString agendaEntryTime(const AgendaEntry& entry) {
    return entry.allDay() ? QString() : formatShortTime(entry.start());
}

QString agendaFilterText(AgendaFilter filter) {
    switch (filter) {
    case AgendaFilter::all:
        return QStringLiteral("Todas");
    case AgendaFilter::overdue:
        return QStringLiteral("Atrasadas");
    case AgendaFilter::undated:
        return QStringLiteral("Sem prazo");
    }
    return {};
}

std::optional<AgendaFilter> agendaFilterFromText(QStringView text) {
    // Matching is exact, case included, against the texts agendaFilterText gives. A new filter
    // must join this list to be selectable by its text.
    for (AgendaFilter f : {AgendaFilter::all, AgendaFilter::overdue, AgendaFilter::undated})
        if (text == agendaFilterText(f))
            return f;
    return std::nullopt;
}

bool agendaIsPending(const MailTask& task, const QDateTime& now) {
    if (task.state != TaskState::open)
        return false;
    if (!task.dueDate)
        return true;
    // Without a time the task has its whole due day: due on the 10th, it is not pending at 15:00
    // that day, and becomes so once 23:59 in its own zone has passed. A date that does not read
    // falls back to distantFuture() and so is not taken as overdue.
    const auto due = taskDate(*task.dueDate, task.dueTime.value_or(QStringLiteral("23:59")), task.timeZone);
    return due.value_or(distantFuture()) < now;
}

std::vector<MailTask> agendaPendingTasks(const std::vector<MailTask>& tasks, const QDateTime& now) {
    std::vector<MailTask> sorted = tasks;
    // Sorting works on a copy, so the caller's list keeps its order and the tasks can be moved out
    // below. Being stable, it leaves tasks that tie in the order they came.
    std::stable_sort(sorted.begin(), sorted.end(), taskPrecedes);
    std::vector<MailTask> out;
    for (MailTask& t : sorted)
        if (agendaIsPending(t, now))
            out.push_back(std::move(t));
    return out;
}

AgendaInboxBlocks agendaInboxBlocks(AgendaFilter filter, int overdueCount, int undatedCount) {
    AgendaInboxBlocks b;
    const int pending = overdueCount + undatedCount;
    b.overdue = filter != AgendaFilter::undated && overdueCount > 0;
    b.undated = filter != AgendaFilter::overdue && undatedCount > 0;
    // Empty means nothing to show under this filter, not nothing pending: with 3 overdue, 0
    // undated and the undated filter, pending is 3 yet this is true, and the text suggests another
    // filter. When pending is 0 the first message wins whatever the filter.
    b.empty = pending == 0 || (filter == AgendaFilter::overdue && overdueCount == 0) ||
              (filter == AgendaFilter::undated && undatedCount == 0);
    if (pending == 0) {
        b.emptyTitle = QStringLiteral("Tudo em dia");
        b.emptyText = QStringLiteral("Suas tarefas atrasadas e sem prazo aparecem aqui.");
    } else if (b.empty) {
        b.emptyTitle = QStringLiteral("Nenhuma tarefa neste filtro");
        b.emptyText = QStringLiteral("Escolha outro filtro para ver suas pendências.");
    }
    return b;
}

} // namespace corvella::app
