/*
 * Builds the texts, symbols and flags that screens show for tasks and for the today card, with no
 * drawing and no stored state. Whether a task is late or which section it belongs to is decided by
 * taskGroup and placeTasks, so chips and list sections agree when given the same now. The clock is
 * passed in as now, and results that depend on it must be asked for again as time moves on.
 */
#include "model/tasks/TaskParts.h"

#include "model/session/EngineDates.h"
#include "model/tasks/TaskDates.h"
#include "model/tasks/TaskTexts.h"

#include <QStringList>
#include <algorithm>

namespace corvella::app {

std::vector<TaskChip> taskMetaChips(const MailTask& task, const QDateTime& now) {
    std::vector<TaskChip> chips;
    const bool open = task.state == TaskState::open;
    if (task.state == TaskState::canceled)
        chips.push_back({QStringLiteral("Cancelada"), {}, false, {}});
    if (const auto due = taskDueLabel(task.dueDate, task.dueTime, task.timeZone, now)) {
        // Asking taskGroup rather than comparing dates keeps closed tasks out: a finished task
        // with a past due day shows its date without "atrasada" or the danger look.
        const bool late = taskGroup(task, now) == TaskGroup::overdue;
        chips.push_back(
            {late ? *due + QStringLiteral(" · atrasada") : *due, QStringLiteral("clock"), late, {}});
    }
    if (task.recurrence && open) {
        const QString text = repeatText(*task.recurrence, now);
        chips.push_back({text, QStringLiteral("repeat"), false, text});
    }
    if (task.action && open) {
        QStringList to;
        for (const QString& a : task.action->to)
            to << a;
        chips.push_back({QStringLiteral("Envio automático"), QStringLiteral("paperplane"), false,
                         QStringLiteral("Envia sozinho para ") + to.join(QStringLiteral(", "))});
    }
    // A set remindedAt drops the chip, so only a reminder still to come is shown.
    if (open && task.remindAt && !task.remindedAt)
        chips.push_back({taskMomentLabel(*task.remindAt, now), QStringLiteral("bell"), false, {}});
    return chips;
}

TaskCheckLook taskCheckLook(const MailTask& task) {
    TaskCheckLook look;
    look.done = task.state == TaskState::done;
    look.symbol = look.done ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle");
    // A canceled task gets the empty circle and the "Concluir" wording like an open one, but its
    // check cannot be used.
    look.enabled = task.state != TaskState::canceled;
    const QString word = look.done ? QStringLiteral("Reabrir") : QStringLiteral("Concluir");
    look.help = word + QStringLiteral(" “") + task.title + QStringLiteral("”");
    look.accessibleName = word + u' ' + task.title;
    return look;
}

SourceCardLook sourceCardLook(const TaskSource& source, bool hasOpenAction) {
    SourceCardLook look;
    look.caption =
        source.accountId ? QStringLiteral("Da conversa") : QStringLiteral("Da conversa (conta removida)");
    // Opening needs both an action from the caller and an account still attached to the source;
    // otherwise help stays empty.
    look.opens = hasOpenAction && source.accountId.has_value();
    if (look.opens)
        look.help = QStringLiteral("Abrir a conversa ") + source.title;
    return look;
}

// The sections hold pointers into tasks, not copies, so that vector must outlive them and must not
// be resized or reordered meanwhile.
std::vector<TaskSection> taskSections(const std::vector<MailTask>& tasks, const QDateTime& now,
                                      std::optional<TaskGroup> only) {
    std::vector<const MailTask*> all;
    all.reserve(tasks.size());
    for (const MailTask& t : tasks)
        all.push_back(&t);
    std::vector<TaskSection> sections;
    // Sections are created in display order before any task is placed. With a filter only one
    // exists, and tasks of other groups match no section and drop out.
    for (TaskGroup g :
         {TaskGroup::overdue, TaskGroup::today, TaskGroup::upcoming, TaskGroup::someday, TaskGroup::done})
        if (!only || *only == g)
            sections.push_back({g, {}});
    // One pass over the placed tasks, in order, each into its group's section.
    for (const PlacedTask& p : placeTasks(all, now))
        for (TaskSection& s : sections)
            if (s.group == p.group)
                s.tasks.push_back(p.task);
    // Runs after placing, since every section starts empty. A filtered list without matches
    // therefore returns no sections at all.
    std::erase_if(sections, [](const TaskSection& s) { return s.tasks.empty(); });
    return sections;
}

QString taskGroupHeader(TaskGroup group) {
    switch (group) {
    case TaskGroup::overdue:
        return QStringLiteral("Atrasadas");
    case TaskGroup::today:
        return QStringLiteral("Hoje");
    case TaskGroup::upcoming:
        return QStringLiteral("Próximas");
    case TaskGroup::someday:
        return QStringLiteral("Sem prazo");
    case TaskGroup::done:
        return QStringLiteral("Concluídas e canceladas");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

// With a filter the group's name replaces the count, and openCount is ignored.
QString taskListSubtitle(int openCount, std::optional<TaskGroup> only) {
    if (only)
        return taskGroupHeader(*only);
    return openCount == 1 ? QStringLiteral("1 aberta")
                          : QString::number(openCount) + QStringLiteral(" abertas");
}

QString taskListEmptyText(std::optional<TaskGroup> only) {
    return only ? QStringLiteral("Nenhuma tarefa neste grupo.")
                : QStringLiteral("Crie uma aqui ou a partir de uma mensagem.");
}

TodayBadge todayBadge(const std::vector<TodayItem>& items) {
    // The first number counts every item, urgent ones included: three items with one urgent give
    // "3 · 1 urgente".
    const auto urgent =
        std::count_if(items.begin(), items.end(), [](const TodayItem& i) { return i.urgent; });
    TodayBadge badge;
    badge.text = QString::number(items.size());
    if (urgent > 0) {
        badge.urgent = true;
        badge.text += QStringLiteral(" · ") + QString::number(urgent) +
                      (urgent == 1 ? QStringLiteral(" urgente") : QStringLiteral(" urgentes"));
    }
    return badge;
}

std::optional<QString> todayMoreText(int itemCount, int shortList, bool expanded) {
    // With a short list of 5, 5 items need no control, while 8 give "Mais 3", or "Mostrar menos"
    // once expanded.
    if (itemCount <= shortList)
        return std::nullopt;
    return expanded ? QStringLiteral("Mostrar menos")
                    : QStringLiteral("Mais ") + QString::number(itemCount - shortList);
}

int todayShownRows(int itemCount, int shortList, bool expanded, bool collapsed) {
    // Collapsed wins over expanded. Otherwise 8 items with a short list of 5 show 5 rows, or all 8
    // when expanded.
    if (collapsed)
        return 0;
    return expanded ? itemCount : std::min(itemCount, shortList);
}

QString todayDayText(const QDateTime& now) {
    return taskDayAndTime(now, currentZoneId()).day;
}

bool todayHidden(const QString& hiddenOn, const QDateTime& now) {
    // The stored day matches only while it is still today in the current zone, so the card comes
    // back the next day without anything clearing the value. An empty value means it was not
    // hidden.
    return !hiddenOn.isEmpty() && hiddenOn == todayDayText(now);
}

QString todayHeaderDate(const QDateTime& now) {
    return formatSkeleton(now, "EEEEdMMMM");
}

} // namespace corvella::app
