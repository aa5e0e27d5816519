#pragma once

#include "model/session/TaskRecords.h"
#include "model/tasks/TodayItems.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

// How every screen presents a task: its completion check, its line of chips, the card of the
// message it came from, the sections of the task list and the today card's header, badge and rows.
namespace corvella::app {

struct TaskChip {
    QString text;
    QString symbol; // empty: none
    bool danger = false;
    QString help; // empty: none
    bool operator==(const TaskChip&) const = default;
};
// Canceled, due (red when late), repetition, automatic sending, pending reminder, in that order.
std::vector<TaskChip> taskMetaChips(const MailTask& task, const QDateTime& now);

struct TaskCheckLook {
    bool done = false;
    QString symbol;
    bool enabled = true;
    QString help;           // "Concluir “Pagar”"
    QString accessibleName; // "Concluir Pagar"
};
TaskCheckLook taskCheckLook(const MailTask& task);

struct SourceCardLook {
    QString caption; // "Da conversa", or "(conta removida)" added
    bool opens = false;
    QString help; // while it opens
};
SourceCardLook sourceCardLook(const TaskSource& source, bool hasOpenAction);

// A task in its place on a list: the order of sortTasks, the group of taskGroup.
struct PlacedTask {
    const MailTask* task;
    TaskGroup group;
};
// What sortTasks and taskGroup give, each task's due moment read once: the task list and the today
// items place thousands of tasks at every tick of the clock.
std::vector<PlacedTask> placeTasks(const std::vector<const MailTask*>& tasks, const QDateTime& now);

// The task list: groups in their fixed order, the sorted tasks of each, empty groups left out.
struct TaskSection {
    TaskGroup group;
    std::vector<const MailTask*> tasks;
};
std::vector<TaskSection> taskSections(const std::vector<MailTask>& tasks, const QDateTime& now,
                                      std::optional<TaskGroup> only);
QString taskGroupHeader(TaskGroup group);
QString taskListSubtitle(int openCount, std::optional<TaskGroup> only);
QString taskListEmptyText(std::optional<TaskGroup> only);

// The today card.
struct TodayBadge {
    QString text; // "7", "7 · 2 urgentes"
    bool urgent = false;
};
TodayBadge todayBadge(const std::vector<TodayItem>& items);
// "Mais 3" or "Mostrar menos"; none while every item fits.
std::optional<QString> todayMoreText(int itemCount, int shortList, bool expanded);
int todayShownRows(int itemCount, int shortList, bool expanded, bool collapsed);
// The day text the hide control stores, and whether a stored one hides the card now.
QString todayDayText(const QDateTime& now);
bool todayHidden(const QString& hiddenOn, const QDateTime& now);
// "quinta-feira, 5 de março" in the user's locale.
QString todayHeaderDate(const QDateTime& now);

} // namespace corvella::app
