// The editor's draft and sections as tables: filling from a stored task, what is saved, the checks
// that allow a save, and the choices of the due, reminder, repetition, mail and reply sections.
// São Paulo's zone unless a scope says otherwise.

#include "model/session/EngineDates.h"
#include "model/tasks/TaskTexts.h"
#include "model/text/DateTimeChoice.h"
#include "tasks/TaskEditorRules.h"
#include "tests/support/TestSupport.h"
#include "tests/tasks/TaskSupport.h"

#include <gtest/gtest.h>
#include <memory>

using namespace corvella::app;
using namespace corvella::app::test;

namespace {

const QDateTime opened = utc(2025, 3, 5, 12, 0);

std::unique_ptr<TaskDraft> draftOf(std::optional<MailTask> task, TaskEditorTarget target = {}) {
    if (task)
        target.task = std::make_shared<const MailTask>(*task);
    return std::make_unique<TaskDraft>(target, opened);
}

MailAccount account(const char* id) {
    MailAccount a;
    a.id = id;
    a.name = "Trabalho";
    a.address = "eu@trabalho.example";
    return a;
}

TEST(TaskDraftRules, FillingFromAStoredTask) {
    MailTask allDay = openTask("a", "2025-03-07");
    allDay.remindAt = "2025-03-07T11:00:00Z"; // 08:00 of the day
    auto d = draftOf(allDay);
    EXPECT_FALSE(d->hasTime());
    EXPECT_EQ(d->dueDate(), utc(2025, 3, 7, 12)); // 09:00 in its zone
    EXPECT_EQ(d->reminder(), ReminderChoice::custom);
    EXPECT_EQ(d->customReminder(), utc(2025, 3, 7, 11));
    const TaskInput same = d->input();
    EXPECT_EQ(same.dueDate, "2025-03-07");
    EXPECT_EQ(same.dueTime, std::nullopt);
    EXPECT_EQ(same.id, "a");

    allDay.remindAt = "2025-03-06T12:00:00Z";
    EXPECT_EQ(draftOf(allDay)->reminder(), ReminderChoice::dayBefore);

    // An unreadable due day opens on the target's preset.
    TaskEditorTarget preset;
    preset.due = utc(2025, 4, 1, 12);
    EXPECT_EQ(draftOf(openTask("b", "xx"), preset)->dueDate(), utc(2025, 4, 1, 12));

    // A new task from a conversation: nothing set, a custom reminder an hour after opening.
    TaskEditorTarget fromMail;
    fromMail.title = "Contrato";
    fromMail.source = TaskSource{"acc", "t1", QString("m1"), "Ana · Contrato", "", {}};
    auto fresh = draftOf(std::nullopt, fromMail);
    EXPECT_EQ(fresh->title(), "Contrato");
    EXPECT_FALSE(fresh->dueDate() || fresh->recurrence() || fresh->action());
    EXPECT_EQ(fresh->customReminder(), opened.addSecs(3600));
    EXPECT_EQ(fresh->zone(), currentZoneId());
    const TaskInput created = fresh->input();
    EXPECT_EQ(created.id.size(), 36);
    EXPECT_EQ(created.id, created.id.toLower());
    EXPECT_EQ(created.source->messageId, "m1");
}

TEST(TaskDraftRules, WhatIsSaved) {
    auto d = draftOf(std::nullopt);
    d->setTitle(" \tLigar  ");
    d->setDueDate(utc(2025, 3, 30, 17, 30)); // 14:30 in São Paulo, the 30th
    d->setHasTime(true);
    d->setReminder(ReminderChoice::hourBefore);
    Repeat monthly = defaultRepeat(Repeat::Frequency::monthly, "2025-03-31", 1);
    d->setRecurrence(monthly);
    TaskAction a = TaskAction::empty();
    a.accountId = "acc";
    a.to = {"x@y.z"};
    a.body = "Oi";
    d->setAction(a);
    TaskInput in = d->input();
    EXPECT_EQ(in.title, "Ligar");
    EXPECT_EQ(in.dueDate, "2025-03-30");
    EXPECT_EQ(in.dueTime, "14:30");
    EXPECT_EQ(in.remindAt, "2025-03-30T16:30:00Z");
    EXPECT_EQ(in.recurrence->monthDay, 30); // the due day's, not 31
    EXPECT_EQ(in.actionAt, "2025-03-30T17:30:00Z");

    // Without a time, "an hour before" is kept in the draft but saves no reminder.
    d->setHasTime(false);
    EXPECT_EQ(d->reminder(), ReminderChoice::hourBefore);
    EXPECT_EQ(d->input().remindAt, std::nullopt);
    EXPECT_EQ(d->input().actionAt, "2025-03-30T12:00:00Z"); // 09:00

    // Without a due day, neither repetition nor action is saved.
    d->setDueDate(std::nullopt);
    in = d->input();
    EXPECT_FALSE(in.recurrence || in.action || in.actionAt || in.dueDate);
}

TEST(TaskDraftRules, WhatAllowsASave) {
    auto d = draftOf(std::nullopt);
    const struct {
        const char* title;
        bool can;
    } titles[] = {{"", false}, {" \t ", false}, {"\n", true}, {"Ligar", true}};
    for (const auto& t : titles) {
        d->setTitle(QString::fromUtf8(t.title));
        EXPECT_EQ(d->canSave(), t.can) << t.title;
    }
    d->setTitle("Ligar");
    d->setDueDate(utc(2025, 3, 7, 12));
    TaskAction a = TaskAction::empty();
    a.accountId = "acc";
    d->setAction(a);
    EXPECT_FALSE(d->canSave()); // no recipient
    a.to = {"x@y.z"};
    a.body = " \n";
    d->setAction(a);
    EXPECT_FALSE(d->canSave()); // blank body
    a.body = "Oi";
    a.onReply = OnReply{};
    a.onReply->to = {"r@s.t"};
    d->setAction(a);
    EXPECT_FALSE(d->canSave()); // a new message needs a body
    chooseReplyMode(*d, 2);
    EXPECT_TRUE(d->canSave()); // a forward does not
    d->setAction(a);
    d->setDueDate(std::nullopt);
    EXPECT_TRUE(d->canSave()); // without a due day the mail is not saved
}

TEST(TaskDraftRules, DueAndReminderSections) {
    auto d = draftOf(std::nullopt);
    EXPECT_EQ(dueFooter(*d), "Opcional. Sem hora, vale o dia inteiro.");
    auto enabled = [&] {
        QList<bool> out;
        for (const auto& e : reminderEntries(*d))
            out << e.enabled;
        return out;
    };
    EXPECT_EQ(enabled(), (QList<bool>{true, false, false, false, true}));
    d->setDueDate(utc(2025, 3, 7, 12));
    EXPECT_EQ(dueFooter(*d), "Dia inteiro. Adicione uma hora se precisar.");
    EXPECT_EQ(reminderEntries(*d)[1].label, "No dia do prazo, às 9:00");
    EXPECT_EQ(enabled(), (QList<bool>{true, true, false, true, true}));
    d->setHasTime(true);
    EXPECT_EQ(reminderEntries(*d)[1].label, "Na hora do prazo");
    EXPECT_EQ(enabled(), (QList<bool>{true, true, true, true, true}));

    // A task kept in Lisbon's zone seen from São Paulo, and from Lisbon.
    MailTask lisbon = openTask("l", "2025-03-07", "10:00", "Europe/Lisbon");
    EXPECT_EQ(dueFooter(*draftOf(lisbon)), "Horário de Lisbon, onde a tarefa foi criada.");
    ZoneScope there("Europe/Lisbon");
    EXPECT_EQ(dueFooter(*draftOf(lisbon)), "Opcional. Sem hora, vale o dia inteiro.");
}

TEST(TaskDraftRules, RepeatSection) {
    auto d = draftOf(std::nullopt);
    EXPECT_EQ(repeatFooter(*d), "Escolha um prazo para repetir.");
    chooseFrequency(*d, 2);
    EXPECT_FALSE(d->recurrence());       // no due day
    d->setDueDate(utc(2025, 3, 12, 12)); // a Wednesday
    EXPECT_EQ(repeatFooter(*d), "A tarefa acontece uma vez.");
    chooseFrequency(*d, 2);
    EXPECT_EQ(shownWeekdays(*d), std::vector<int>{3});
    toggleWeekday(*d, 3); // the last day stays
    EXPECT_TRUE(d->recurrence()->weekdays.empty());
    toggleWeekday(*d, 5);
    EXPECT_EQ(d->recurrence()->weekdays, (std::vector<qint64>{3, 5}));
    toggleWeekday(*d, 3);
    EXPECT_EQ(d->recurrence()->weekdays, (std::vector<qint64>{5}));
    setInterval(*d, 0);
    EXPECT_EQ(d->recurrence()->interval, 1);
    setInterval(*d, 400);
    EXPECT_EQ(d->recurrence()->interval, 365);
    EXPECT_EQ(intervalLabel(*d->recurrence()), "A cada 365 semanas");
    chooseFrequency(*d, 3); // monthly afresh: interval kept, weekdays gone, month day of the due day
    EXPECT_EQ(d->recurrence()->interval, 365);
    EXPECT_TRUE(d->recurrence()->weekdays.empty());
    EXPECT_EQ(d->recurrence()->monthDay, 12);
    chooseEnd(*d, 1);
    EXPECT_EQ(d->recurrence()->until, "2025-03-12");
    chooseEnd(*d, 2);
    EXPECT_EQ(d->recurrence()->until, std::nullopt);
    EXPECT_EQ(d->recurrence()->count, 10);
    setCount(*d, 0);
    EXPECT_EQ(d->recurrence()->count, 1);
    EXPECT_EQ(countLabel(1), "1 vez");
    setCount(*d, 5000);
    EXPECT_EQ(d->recurrence()->count, 999);
    chooseEnd(*d, 0);
    EXPECT_FALSE(d->recurrence()->until || d->recurrence()->count);
    EXPECT_EQ(repeatFooter(*d), "Concluir passa para a próxima. Dia 31 cai no último dia dos meses menores.");
    chooseFrequency(*d, 0);
    EXPECT_FALSE(d->recurrence());
}

TEST(TaskDraftRules, ActionAndReplySections) {
    const std::vector<MailAccount> none, two{account("acc1"), account("acc2")};
    auto d = draftOf(std::nullopt);
    EXPECT_FALSE(automaticAvailable(*d, &two));
    EXPECT_EQ(actionFooter(*d, &two),
              "Para agendar um e-mail, escolha uma data no prazo e ative o envio automático.");
    d->setDueDate(utc(2025, 3, 5, 12));
    EXPECT_FALSE(automaticAvailable(*d, &none));
    EXPECT_EQ(actionFooter(*d, &none), "Conecte uma conta de e-mail para configurar o envio automático.");
    EXPECT_TRUE(actionFooter(*d, &two).startsWith("Esta tarefa é de execução manual."));
    setAutomatic(*d, true, &two);
    EXPECT_EQ(d->action()->accountId, "acc1");
    EXPECT_TRUE(actionFooter(*d, &two).contains(
        "com o computador acordado e o Corvella aberto ou na bandeja do sistema"));
    EXPECT_FALSE(actionPreview(*d));
    editAction(*d, [](TaskAction& a) { a.subject = " "; });
    auto preview = actionPreview(*d);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->heading, "Como sai no próximo envio (05/03/2025 09:00):");
    EXPECT_EQ(preview->subject, " ");
    d->setHasTime(true);
    d->setDueDate(utc(2026, 1, 5, 17, 30));
    editAction(*d, [](TaskAction& a) {
        a.subject = "";
        a.body = "Relatório de {mês anterior}";
    });
    preview = actionPreview(*d);
    EXPECT_EQ(preview->heading, "Como sai no próximo envio (05/01/2026 14:30):");
    EXPECT_EQ(preview->subject, std::nullopt);
    EXPECT_EQ(preview->body, "Relatório de dezembro de 2025");
    EXPECT_EQ(d->action()->body, "Relatório de {mês anterior}");

    // The reply step: a mode keeps the fields, "Não fazer nada" resets them.
    chooseReplyMode(*d, 1);
    EXPECT_EQ(d->action()->onReply->condition(), OnReply::Condition::attachment);
    editReply(*d, [](OnReply& r) {
        r.to = {"a@b.c"};
        r.subject = "Nota";
        r.setCondition(OnReply::Condition::pdf);
    });
    chooseReplyMode(*d, 2);
    chooseReplyMode(*d, 1);
    EXPECT_EQ(d->action()->onReply->subject, "Nota");
    EXPECT_EQ(d->action()->onReply->condition(), OnReply::Condition::pdf);
    chooseReplyMode(*d, 0);
    chooseReplyMode(*d, 2);
    EXPECT_TRUE(d->action()->onReply->to.empty());
    EXPECT_EQ(replyModeIndex(*d), 2);

    // Turning sending off and on gives a fresh action.
    setAutomatic(*d, false, &two);
    setAutomatic(*d, true, &two);
    EXPECT_EQ(*d->action(), ([] {
        TaskAction a = TaskAction::empty();
        a.accountId = "acc1";
        return a;
    }()));
}

TEST(TaskDraftRules, AnEqualAssignmentNotifiesNobody) {
    auto d = draftOf(std::nullopt);
    int changes = 0;
    QObject::connect(d.get(), &TaskDraft::changed, [&] { ++changes; });
    d->setTitle("");
    d->setAction(std::nullopt);
    d->setRecurrence(std::nullopt);
    EXPECT_EQ(changes, 0);
    d->setTitle("x");
    d->setRecurrence(Repeat{});
    d->setRecurrence(Repeat{});
    EXPECT_EQ(changes, 2);
}

TEST(DateTimeChoice, DaysTimesAndLimits) {
    ZoneScope berlin("Europe/Berlin");
    const QDateTime at1430 = QDateTime(QDate(2025, 3, 29), QTime(14, 30));
    // A new day keeps 14:30 across the change to summer time.
    EXPECT_EQ(withDay(at1430, QDate(2025, 3, 31), {}, {})->time(), QTime(14, 30));
    // 02:30 on the 30th does not exist: the next valid minute is 03:00.
    EXPECT_EQ(wallMoment(QDate(2025, 3, 30), QTime(2, 30)).time(), QTime(3, 0));
    EXPECT_EQ(withTime(at1430, 9, 5).time(), QTime(9, 5));
    EXPECT_EQ(withTime(at1430, 9, 5).date(), QDate(2025, 3, 29));
    // A day before the minimum is refused.
    EXPECT_FALSE(withDay(at1430, QDate(2025, 3, 28), at1430, {}));
    EXPECT_TRUE(withDay(at1430, QDate(2025, 3, 29), at1430, {}));
    EXPECT_FALSE(dayAllowed(QDate(2025, 4, 2), {}, at1430.addDays(2)));
    // The first day of the grid for March 2025 (the 1st is a Saturday).
    EXPECT_EQ(firstGridDay(2025, 3, 7), QDate(2025, 2, 23)); // Sunday first
    EXPECT_EQ(firstGridDay(2025, 3, 1), QDate(2025, 2, 24)); // Monday first
    EXPECT_EQ(firstGridDay(2025, 3, 6), QDate(2025, 3, 1));  // Saturday first
}

} // namespace
