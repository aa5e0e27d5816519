/*
 * Pins how a deadline read from a mail becomes a card in the reading view and a prefilled task.
 * Each case builds a deadline with due() and judges it against one fixed clock, so the expected
 * wording and tint do not depend on the day of the run. A task already linked to the message
 * changes the card, and the lookup for that link is tested separately on a plain list.
 */
#include "conversation/DeadlineRules.h"

#include "model/tasks/Deadlines.h"

#include <gtest/gtest.h>

using namespace corvella::app;
using namespace corvella::app::reading;

namespace {

// A Wednesday afternoon in local time. The hour matters too: a deadline at 18:30 on this same day
// is still ahead.
const QDateTime now = QDateTime(QDate(2025, 3, 5), QTime(15, 0), Qt::LocalTime);

// Leaving out the time stands for a mail that named a day but no hour. The excerpt is the same in
// each deadline, so the date and time alone drive the differences.
MailDeadline due(const char* date, std::optional<QString> time = {}) {
    return MailDeadline{QString::fromUtf8(date), std::move(time), QStringLiteral("até sexta")};
}

TEST(DeadlineRules, Tints) {
    // Two days ahead stays plain; tomorrow, today and yesterday are tinted. Text that does not
    // parse as a date, such as "sexta", counts as urgent rather than being ignored.
    const std::vector<std::pair<const char*, bool>> table{{"2025-03-07", false},
                                                          {"2025-03-06", true},
                                                          {"2025-03-05", true},
                                                          {"2025-03-04", true},
                                                          {"sexta", true}};
    for (const auto& [date, urgent] : table)
        EXPECT_EQ(deadlineCard(due(date), now, std::nullopt, true).urgent, urgent) << date;
}

TEST(DeadlineRules, HeadlineExcerptAndTaskLine) {
    DeadlineCardContent card =
        deadlineCard(due("2025-03-06", QStringLiteral("14:00")), now, std::nullopt, true);
    EXPECT_EQ(card.headline, QStringLiteral("Pedido para amanhã às 14:00"));
    EXPECT_EQ(card.excerpt, QStringLiteral("“até sexta”"));
    EXPECT_TRUE(card.offersTask);
    EXPECT_TRUE(card.taskLine.isEmpty());
    // The last argument decides whether a task may be offered when none is linked; with false the
    // card still shows its headline.
    card = deadlineCard(due("2025-03-04"), now, std::nullopt, false);
    EXPECT_EQ(card.headline, QStringLiteral("Prazo pedido passou (ontem)"));
    EXPECT_FALSE(card.offersTask);
    // A linked task withdraws the offer even though the last argument allows it, and the task line
    // reports the link's state instead.
    card = deadlineCard(due("2025-03-06"), now, TaskLink{QStringLiteral("m1"), TaskLink::State::open}, true);
    EXPECT_EQ(card.taskLine, QStringLiteral("Tarefa criada"));
    EXPECT_FALSE(card.offersTask);
    card = deadlineCard(due("2025-03-06"), now, TaskLink{QStringLiteral("m1"), TaskLink::State::done}, true);
    EXPECT_EQ(card.taskLine, QStringLiteral("Tarefa concluída"));
}

TEST(DeadlineRules, LinkedTask) {
    using S = TaskLink::State;
    // The canceled m1 stands before the done m1, so a lookup that stopped at the first matching id
    // would fail. The entry without a message id must not match m3.
    const std::vector<TaskLink> tasks{{QStringLiteral("m1"), S::canceled},
                                      {QStringLiteral("m2"), S::open},
                                      {std::nullopt, S::open},
                                      {QStringLiteral("m1"), S::done}};
    EXPECT_EQ(linkedTask(tasks, QStringLiteral("m1"))->state, S::done); // the canceled one is skipped
    EXPECT_EQ(linkedTask(tasks, QStringLiteral("m2"))->state, S::open);
    EXPECT_FALSE(linkedTask(tasks, QStringLiteral("m3"))); // same conversation, another message
    EXPECT_FALSE(linkedTask({}, QStringLiteral("m1")));
}

TEST(DeadlineRules, TaskTargets) {
    Conversation c;
    c.id = QStringLiteral("acc1:t1");
    c.accountId = QStringLiteral("acc1");
    c.threadId = QStringLiteral("t1");
    c.subject = QStringLiteral("Orçamento");
    ConversationMessage m;
    m.id = QStringLiteral("m1");
    c.messages = {m};
    TaskEditorTarget target = taskTargetFromDeadline(due("2025-03-07"), c, &m, now);
    ASSERT_TRUE(target.due);
    // A deadline with no hour is placed at 9:00 local time, and dueHasTime stays false so the hour
    // is not taken as one the mail gave.
    EXPECT_EQ(target.due->toLocalTime().time(), QTime(9, 0));
    EXPECT_FALSE(target.dueHasTime);
    EXPECT_EQ(target.reminder, ReminderChoice::dayBefore);
    target = taskTargetFromDeadline(due("2025-03-05", QStringLiteral("18:30")), c, &m, now);
    EXPECT_TRUE(target.dueHasTime);
    EXPECT_EQ(target.reminder, ReminderChoice::atDue);
    // The day before the clock: the due date and the reminder are dropped, yet the target still
    // points back to its source message.
    target = taskTargetFromDeadline(due("2025-03-04"), c, &m, now);
    EXPECT_FALSE(target.due);
    EXPECT_FALSE(target.dueHasTime);
    EXPECT_EQ(target.reminder, ReminderChoice::none);
    EXPECT_EQ(target.source->messageId, QStringLiteral("m1"));
}

} // namespace
