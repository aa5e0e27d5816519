#pragma once

#include "agenda/AgendaEntries.h"
#include "model/agenda/AgendaMonth.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

// The rules behind the agenda's three views: the day page (title, week strip, counts, sections and
// row texts), the list of pending tasks beside it (overdue and undated, with its filter) and the
// sidebar's month calendar. Days are compared in the process's zone; names follow the user's locale.
namespace corvella::app {

// ---- the day page ----

// "Hoje", "Amanhã", "Ontem", else the capitalised weekday ("Quinta-feira").
QString agendaDayTitle(const QDateTime& date, const QDateTime& now);
// "5 de março de 2025".
QString agendaDateText(const QDateTime& date);
// The date n days on, the time of day kept.
QDateTime agendaMoveDay(const QDateTime& date, int days);
// Each word's first letter upper-case, the rest lower-case; words split by blanks only.
QString capitaliseWords(const QString& text);

struct AgendaWeekCell {
    QDateTime day; // start of the day
    QString number;
    QString weekday; // short name without "."
    QString spoken;  // complete date
    bool selected = false;
    bool today = false;
};
// The seven days of the week holding `date`, from the calendar's first weekday.
std::vector<AgendaWeekCell> agendaWeek(const QDateTime& date, const QDateTime& now,
                                       const AgendaMonth& calendar);

int agendaTaskCount(const std::vector<AgendaEntry>& entries);
// Events and invitations that are not cancelled.
int agendaEventCount(const std::vector<AgendaEntry>& entries);
QString agendaTaskBadge(int count);  // "1 tarefa", "0 tarefas"
QString agendaEventBadge(int count); // "1 evento", "2 eventos"

// The row's kind, which chooses its colour and icon: "task", "projected", "invite", "cancelled", "event".
QString agendaEntryKind(const AgendaEntry& entry);
QString agendaEntryTitle(const AgendaEntry& entry);
QString agendaEntrySubtitle(const AgendaEntry& entry);
std::optional<QString> agendaEntryDetail(const AgendaEntry& entry);
// The short time of a timed entry's start; empty for an all-day one.
QString agendaEntryTime(const AgendaEntry& entry);

// ---- the pending tasks ----

enum class AgendaFilter { all, overdue, undated };
QString agendaFilterText(AgendaFilter filter); // "Todas", "Atrasadas", "Sem prazo"
std::optional<AgendaFilter> agendaFilterFromText(QStringView text);

// Open, and undated or due (its time, else 23:59, in its own zone) before `now`.
bool agendaIsPending(const MailTask& task, const QDateTime& now);
// The store's tasks in task order, pending ones only.
std::vector<MailTask> agendaPendingTasks(const std::vector<MailTask>& tasks, const QDateTime& now);

struct AgendaInboxBlocks {
    bool overdue = false;
    bool undated = false;
    bool empty = false;
    QString emptyTitle;
    QString emptyText;
};
AgendaInboxBlocks agendaInboxBlocks(AgendaFilter filter, int overdueCount, int undatedCount);

} // namespace corvella::app
