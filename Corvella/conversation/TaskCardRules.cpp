/*
 * Picks a conversation's tasks and lays out its card, keeping the given order within the open and
 * the finished groups.
 */
#include "conversation/TaskCardRules.h"

namespace corvella::app::reading {

std::vector<CardTask> tasksFor(const std::vector<CardTask>& tasks, const QString& conversationId) {
    std::vector<CardTask> mine;
    // Account "a1" with thread "t9" matches "a1:t9"; a task without a source or account id never
    // matches.
    for (const CardTask& t : tasks)
        if (t.source && t.source->accountId &&
            *t.source->accountId + QLatin1Char(':') + t.source->threadId == conversationId)
            mine.push_back(t);
    return mine;
}

TaskCardContent taskCard(const std::vector<CardTask>& tasks, bool showClosed) {
    TaskCardContent card;
    if (tasks.empty())
        return card;
    card.shown = true;
    std::vector<CardTask> closed;
    for (const CardTask& t : tasks)
        (t.state == CardTask::State::open ? card.rows : closed).push_back(t);
    if (closed.empty())
        return card;
    // Canceled tasks count as finished too. One open, one done and one canceled give one row and
    // "2 tarefas concluídas" while hidden, three rows while shown.
    if (showClosed) {
        card.rows.insert(card.rows.end(), closed.begin(), closed.end());
        card.toggle = QStringLiteral("Ocultar concluídas");
    } else {
        card.toggle =
            QString::number(closed.size()) + (closed.size() == 1 ? QStringLiteral(" tarefa concluída")
                                                                 : QStringLiteral(" tarefas concluídas"));
    }
    return card;
}

} // namespace corvella::app::reading
