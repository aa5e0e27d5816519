/*
 * Checks which stored tasks a conversation's card lists, how its toggle hides or reveals closed
 * ones, and how a closed task is drawn. Small builders make the tasks, and rows are compared by
 * id, so order counts as well as membership.
 */
#include "conversation/TaskCardRules.h"

#include <gtest/gtest.h>

using namespace corvella::app;
using namespace corvella::app::reading;

namespace {

using S = CardTask::State;

// A null account still leaves the task with a source and a thread, unlike a task with no source at
// all.
CardTask task(const char* id, S state, std::optional<QString> account = QStringLiteral("acc1"),
              const char* thread = "t1") {
    TaskSource source;
    source.accountId = std::move(account);
    source.threadId = QString::fromUtf8(thread);
    return {QString::fromUtf8(id), QStringLiteral("Tarefa ") + id, state, source};
}

QStringList ids(const std::vector<CardTask>& rows) {
    QStringList out;
    for (const CardTask& t : rows)
        out << t.id;
    return out;
}

TEST(TaskCardRules, TasksOfTheConversation) {
    CardTask sourceless{QStringLiteral("x"), QStringLiteral("x"), S::open, std::nullopt};
    const std::vector<CardTask> store{task("a", S::open),
                                      task("b", S::open, std::nullopt),
                                      task("c", S::open, "acc2"),
                                      task("d", S::done, QStringLiteral("acc1"), "t2"),
                                      sourceless,
                                      task("e", S::done)};
    // The key joins account and thread with a colon. Here b has no account, c another account, d
    // another thread and x no source; e stays although done, since this step doesn't filter by
    // state.
    EXPECT_EQ(ids(tasksFor(store, QStringLiteral("acc1:t1"))), (QStringList{"a", "e"}));
    EXPECT_FALSE(taskCard(tasksFor(store, QStringLiteral("acc9:t9")), false).shown);
}

TEST(TaskCardRules, TheToggle) {
    struct Case {
        std::vector<CardTask> tasks;
        bool showClosed;
        QStringList rows;
        QString toggle;
    };
    // Canceled tasks count as closed: c1, d and c2 give "3 tarefas concluídas". Revealed, they
    // follow the open task in their stored order. With only d, the card still shows, with no rows
    // but its toggle.
    const std::vector<Case> table{
        {{task("a", S::open)}, false, {"a"}, ""},
        {{task("a", S::open), task("b", S::done)}, false, {"a"}, "1 tarefa concluída"},
        {{task("c1", S::canceled), task("a", S::open), task("d", S::done), task("c2", S::done)},
         false,
         {"a"},
         "3 tarefas concluídas"},
        {{task("c1", S::canceled), task("a", S::open), task("d", S::done), task("c2", S::done)},
         true,
         {"a", "c1", "d", "c2"},
         "Ocultar concluídas"},
        {{task("d", S::done)}, false, {}, "1 tarefa concluída"},
    };
    for (const Case& c : table) {
        const TaskCardContent card = taskCard(c.tasks, c.showClosed);
        EXPECT_TRUE(card.shown);
        EXPECT_EQ(ids(card.rows), c.rows);
        EXPECT_EQ(card.toggle, c.toggle);
    }
}

TEST(TaskCardRules, CanceledAndStruckThrough) {
    EXPECT_TRUE(struckThrough(task("d", S::done)));
    EXPECT_FALSE(struckThrough(task("c", S::canceled)));
    EXPECT_FALSE(struckThrough(task("o", S::open)));
    // Canceled differs from done on both counts: no strike-through and an inactive check.
    EXPECT_FALSE(checkActive(task("c", S::canceled)));
    EXPECT_TRUE(checkActive(task("d", S::done)));
}

} // namespace
