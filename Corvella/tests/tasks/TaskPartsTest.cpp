// The shared task parts and the detail's rules as tables: chips, the check, the source card, the list
// sections, the today card's badge and rows, the state line, buttons, reply summary and retries.

#include "model/tasks/TaskParts.h"

#include "tasks/TaskDetailRules.h"
#include "tests/support/TestSupport.h"
#include "tests/tasks/TaskSupport.h"

#include <gtest/gtest.h>

using namespace corvella::app;
using namespace corvella::app::test;

namespace {

// Folds a chip's danger flag into its text as a trailing "!", so one list comparison checks
// wording, order and the danger mark together.
QStringList texts(const std::vector<TaskChip>& chips) {
    QStringList out;
    for (const auto& c : chips)
        out << c.text + (c.danger ? "!" : "");
    return out;
}

TEST(TaskParts, Chips) {
    const QDateTime now = local(2025, 3, 7, 10, 0);
    // Due 6 March at 18:00 and looked at on 7 March at 10:00, so sixteen hours late while the task
    // is open.
    MailTask late = openTask("a", "2025-03-06", "18:00");
    EXPECT_EQ(texts(taskMetaChips(late, now)), QStringList{"6 de mar. 18:00 · atrasada!"});
    // Closing the task takes the late mark away though the due moment has passed. A canceled task
    // also gets its state as the first chip.
    EXPECT_EQ(texts(taskMetaChips(withState(late, TaskState::done), now)), QStringList{"6 de mar. 18:00"});
    EXPECT_EQ(texts(taskMetaChips(withState(late, TaskState::canceled), now)),
              (QStringList{"Cancelada", "6 de mar. 18:00"}));
    // All day today is not late until 23:59 has passed.
    EXPECT_EQ(texts(taskMetaChips(openTask("b", "2025-03-07"), local(2025, 3, 7, 23, 59))),
              QStringList{"Hoje"});
    // One minute after the case above, the label and the mark change together: "Hoje" gives way to
    // the date, and the task is late.
    EXPECT_EQ(texts(taskMetaChips(openTask("b", "2025-03-07"), local(2025, 3, 8, 0, 0))),
              QStringList{"7 de mar. · atrasada!"});
    // An unreadable day: its raw text, never late.
    EXPECT_EQ(texts(taskMetaChips(openTask("c", "sexta"), now)), QStringList{"sexta"});

    // Carries every chip at once. The order is due day, repeat, automatic send, reminder, and the
    // index checks below depend on it. The reminder at 11:00 UTC reads 08:00 because São Paulo is
    // three hours behind.
    MailTask full = openTask("d", "2025-03-08");
    full.recurrence = Repeat{};
    full.action = TaskAction::empty();
    full.remindAt = "2025-03-08T11:00:00Z";
    const auto chips = taskMetaChips(full, now);
    EXPECT_EQ(texts(chips), (QStringList{"Amanhã", "Todo dia", "Envio automático", "amanhã 08:00"}));
    EXPECT_EQ(chips[2].help, "Envia sozinho para "); // no recipients yet
    EXPECT_EQ(chips[1].help, "Todo dia");
    // Once remindedAt is set the reminder has been given, so its chip goes and four chips become
    // three.
    full.remindedAt = "2025-03-07T09:00:00Z";
    EXPECT_EQ(taskMetaChips(full, now).size(), 3u);
    // A done task keeps just its due chip, even with the recurrence and the action still set.
    EXPECT_EQ(texts(taskMetaChips(withState(full, TaskState::done), now)), QStringList{"Amanhã"});
    EXPECT_TRUE(taskMetaChips(openTask("e"), now).empty());
}

TEST(TaskParts, CheckAndSourceCard) {
    MailTask t = openTask("a");
    t.title = "Pagar";
    // The help puts the title in typographic quotes, while the accessible name carries it bare.
    const auto open = taskCheckLook(t);
    EXPECT_EQ(open.symbol, "circle");
    EXPECT_EQ(open.help, "Concluir “Pagar”");
    EXPECT_EQ(open.accessibleName, "Concluir Pagar");
    const auto done = taskCheckLook(withState(t, TaskState::done));
    EXPECT_EQ(done.symbol, "checkmark.circle.fill");
    EXPECT_EQ(done.accessibleName, "Reabrir Pagar");
    // A canceled task shows the same symbol as an open one, so the enabled flag is what tells them
    // apart here.
    const auto canceled = taskCheckLook(withState(t, TaskState::canceled));
    EXPECT_EQ(canceled.symbol, "circle");
    EXPECT_FALSE(canceled.enabled);

    // The source names a conversation but no account. The card then stays closed and without help,
    // although the second argument would allow opening.
    TaskSource source{std::nullopt, "t1", {}, "Ana · Contrato", "", {}};
    auto look = sourceCardLook(source, true);
    EXPECT_EQ(look.caption, "Da conversa (conta removida)");
    EXPECT_FALSE(look.opens);
    EXPECT_TRUE(look.help.isEmpty());
    source.accountId = "acc";
    look = sourceCardLook(source, true);
    EXPECT_EQ(look.caption, "Da conversa");
    EXPECT_TRUE(look.opens);
    EXPECT_EQ(look.help, "Abrir a conversa Ana · Contrato");
    // Both conditions are needed: with the account back in place, a false second argument still
    // keeps the card closed.
    EXPECT_FALSE(sourceCardLook(source, false).opens);
}

TEST(TaskParts, ListSections) {
    // Ten seconds past 09:00, so the task due at 09:00 is already overdue, while the one due on
    // the same day without a time is not.
    const QDateTime now = local(2025, 3, 7, 9, 0).addSecs(10);
    const std::vector<MailTask> tasks = {
        withState(openTask("done", "2025-03-01"), TaskState::done, "2025-03-02T00:00:00Z"),
        withState(openTask("canceled"), TaskState::canceled, "2025-03-03T00:00:00Z"),
        openTask("nine", "2025-03-07", "09:00"),
        openTask("today", "2025-03-07"),
    };
    // Four tasks make three sections: "nine" overdue, "today" for today, and the done and canceled
    // ones together at the end. The size is asserted first because the lines after it index into
    // the result.
    const auto all = taskSections(tasks, now, std::nullopt);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].group, TaskGroup::overdue);
    EXPECT_EQ(all[0].tasks.front()->id, "nine");
    EXPECT_EQ(all[2].tasks.front()->id, "canceled"); // changed last, listed first
    // A group without tasks yields no section at all, rather than a section with an empty list.
    EXPECT_TRUE(taskSections(tasks, now, TaskGroup::upcoming).empty());
    // Zero takes the plural form, and 1 alone the singular. When a group is chosen, its name
    // replaces the count.
    EXPECT_EQ(taskListSubtitle(0, std::nullopt), "0 abertas");
    EXPECT_EQ(taskListSubtitle(1, std::nullopt), "1 aberta");
    EXPECT_EQ(taskListSubtitle(2, std::nullopt), "2 abertas");
    EXPECT_EQ(taskListSubtitle(2, TaskGroup::today), "Hoje");
    EXPECT_EQ(taskListEmptyText(std::nullopt), "Crie uma aqui ou a partir de uma mensagem.");
    EXPECT_EQ(taskListEmptyText(TaskGroup::today), "Nenhuma tarefa neste grupo.");
}

TEST(TaskParts, TodayCard) {
    // Makes n default items and marks the first ones urgent. The loop indexes without a check, so
    // urgent must not exceed n.
    auto items = [](int n, int urgent) {
        std::vector<TodayItem> out{size_t(n), TodayItem{}};
        for (int i = 0; i < urgent; ++i)
            out[size_t(i)].urgent = true;
        return out;
    };
    // The first number counts all the items, urgent ones included: 7 with 2 urgent reads "7 · 2
    // urgentes", not 5 and 2. Without urgent items the second part is left out.
    EXPECT_EQ(todayBadge(items(7, 2)).text, "7 · 2 urgentes");
    EXPECT_EQ(todayBadge(items(7, 1)).text, "7 · 1 urgente");
    EXPECT_EQ(todayBadge(items(3, 0)).text, "3");
    EXPECT_FALSE(todayBadge(items(3, 0)).urgent);
    // Five items in five rows leave nothing to reveal, so there is no text. Six leave 6 - 5 = 1
    // hidden, and once expanded the text offers the way back.
    EXPECT_EQ(todayMoreText(5, 5, false), std::nullopt);
    EXPECT_EQ(todayMoreText(6, 5, false), "Mais 1");
    EXPECT_EQ(todayMoreText(6, 5, true), "Mostrar menos");
    // The third argument lifts the limit from 5 rows to all 6. The fourth outranks it and brings
    // the count to 0.
    EXPECT_EQ(todayShownRows(6, 5, false, false), 5);
    EXPECT_EQ(todayShownRows(6, 5, true, false), 6);
    EXPECT_EQ(todayShownRows(6, 5, true, true), 0);
    const QDateTime late = local(2025, 3, 7, 23, 59);
    EXPECT_EQ(todayDayText(late), "2025-03-07");
    // Hiding holds for the stored day alone. Sixty seconds after 23:59 the date is 8 March, the
    // stored text no longer matches, and the card is back. An empty stored day hides nothing.
    EXPECT_TRUE(todayHidden("2025-03-07", late));
    EXPECT_FALSE(todayHidden("2025-03-07", late.addSecs(60)));
    EXPECT_FALSE(todayHidden("", late));
    EXPECT_EQ(todayHeaderDate(late), "sexta-feira, 7 de março");
}

TEST(TaskDetail, StateLineButtonsAndNote) {
    MailTask t = openTask("a");
    // The occurrence count shows when the task repeats and the count is above zero. The last row
    // has 3 occurrences but no recurrence, so the count stays out of the line.
    const struct {
        qint64 occurrences;
        bool repeats;
        const char* line;
    } lines[] = {{0, true, "Aberta"},
                 {1, true, "Aberta · 1 ocorrência feita"},
                 {2, true, "Aberta · 2 ocorrências feitas"},
                 {3, false, "Aberta"}};
    for (const auto& l : lines) {
        // Both fields are overwritten on each pass, so the shared task carries nothing from one
        // row to the next.
        t.occurrences = l.occurrences;
        t.recurrence = l.repeats ? std::optional<Repeat>(Repeat{}) : std::nullopt;
        EXPECT_EQ(taskStateLine(t), QString::fromUtf8(l.line));
    }
    EXPECT_EQ(taskStateLine(withState(openTask("b"), TaskState::canceled)), "Cancelada");

    MailTask repeating = openTask("r", "2025-03-07");
    repeating.recurrence = Repeat{};
    // The first two flags need a task that is both open and repeating. The third is set for the
    // canceled task alone, and the fourth is set for the others. Finishing or canceling the
    // repeating task therefore clears the first two flags although its recurrence remains.
    const struct {
        MailTask task;
        DetailButtons buttons;
    } buttons[] = {
        {openTask("plain"), {false, false, false, true}},
        {repeating, {true, true, false, true}},
        {withState(repeating, TaskState::done), {false, false, false, true}},
        {withState(repeating, TaskState::canceled), {false, false, true, false}},
    };
    for (const auto& b : buttons)
        EXPECT_EQ(detailButtons(b.task), b.buttons) << b.task.id.toStdString();

    // The note stays visible on a done task but stops offering configuration. A task with a
    // prepared mail shows no note.
    EXPECT_TRUE(manualNote(openTask("m")).offersConfigure);
    const ManualNote doneNote = manualNote(withState(openTask("m"), TaskState::done));
    EXPECT_TRUE(doneNote.shown);
    EXPECT_FALSE(doneNote.offersConfigure);
    MailTask prepared = openTask("p");
    prepared.preparedId = "prep";
    EXPECT_FALSE(manualNote(prepared).shown);
    // The presence of preparedId picks the route: canceling goes through discarding the prepared
    // mail, and without one it sets the state directly.
    EXPECT_EQ(cancelRoute(prepared), CancelRoute::discardPrepared);
    EXPECT_EQ(cancelRoute(openTask("q")), CancelRoute::setState);
}

TEST(TaskDetail, AutomaticMailLines) {
    TaskAction action = TaskAction::empty();
    action.subject = "Relatório";
    // With no recipients the list between "Para " and " — " is empty, which is why two spaces meet
    // here.
    EXPECT_EQ(actionRecipientsLine(action), "Para  — Relatório");
    action.to = {"a@b.c", "d@e.f"};
    EXPECT_EQ(actionRecipientsLine(action), "Para a@b.c, d@e.f — Relatório");

    OnReply reply;
    reply.mode = OnReply::Mode::forward;
    reply.to = {"x@y.z"};
    reply.onlyWithAttachment = true;
    reply.onlyWithPdf = true;
    // Three lines in fixed order: what is done, on which condition and how it is sent, and what is
    // attached. Both condition flags are set, and the narrower one, pdf, names the condition and
    // the attachments.
    EXPECT_EQ(replySummary(reply),
              (QStringList{"Quando responderem: encaminhar a resposta para x@y.z",
                           "Ao receber: uma resposta com pdf · Deixar pronto para revisar",
                           "Incluir os PDFs da resposta"}));
    // Setting the condition must clear both flags raised above. If either stayed on, the second
    // line could not read "qualquer resposta".
    reply.setCondition(OnReply::Condition::anyReply);
    reply.includeAttachments = false;
    reply.autoSend = true;
    reply.mode = OnReply::Mode::newMessage;
    EXPECT_EQ(replySummary(reply), (QStringList{"Quando responderem: criar um novo e-mail para x@y.z",
                                                "Ao receber: qualquer resposta · Enviar automaticamente",
                                                "Sem anexos da resposta"}));

    // 12:00 UTC is 09:00 in São Paulo, an hour after the given now, so the send is still to come
    // today. Once the task is done there is no next send, though actionAt is still set.
    MailTask t = openTask("a", "2025-03-07");
    t.action = action;
    t.actionAt = "2025-03-07T12:00:00Z";
    EXPECT_TRUE(nextSendLine(t, local(2025, 3, 7, 8, 0)).value_or("").startsWith("Próximo envio: hoje "));
    EXPECT_EQ(nextSendLine(withState(t, TaskState::done), local(2025, 3, 7, 8, 0)), std::nullopt);

    TaskRun run;
    run.state = "failed";
    EXPECT_TRUE(runFailed(run));
    // Without an operation the run itself is repeated. Once operationId is set there is a send to
    // settle, and the retry turns to that instead.
    EXPECT_EQ(runRetry(run), RunRetry::retryRun);
    run.operationId = "op";
    EXPECT_EQ(runRetry(run), RunRetry::resolveSend);
    // Run states are compared exactly, so a capital letter makes this an unknown word and not a
    // failure.
    run.state = "Failed";
    EXPECT_FALSE(runFailed(run));
}

} // namespace
