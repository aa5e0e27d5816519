// The texts of tasks, in São Paulo's zone and the pt_BR locale.

#include "model/tasks/TaskTexts.h"

#include "model/session/EngineDates.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvella::app;
using namespace corvella::app::test;

namespace {

// The zone the tests run in, so rows using it expect no city after the label.
const QString sp = QStringLiteral("America/Sao_Paulo");

TEST(TaskTexts, DueLabels) {
    const QDateTime now = local(2025, 3, 7, 22, 0); // already the 8th in UTC and Tokyo
    // The year appears when it is not the current one. A day that is not a plain date comes back
    // as it was given. Another zone counts from its own today: 22:00 on the 7th in São Paulo is
    // 10:00 on the 8th in Tokyo, hence "Hoje" for the 8th.
    const struct {
        std::optional<QString> day, time;
        QString zone;
        std::optional<QString> label;
    } cases[] = {
        {std::nullopt, std::nullopt, sp, std::nullopt},
        {"2025-03-07", std::nullopt, sp, "Hoje"},
        {"2025-03-08", "09:30", sp, "Amanhã 09:30"},
        {"2025-03-20", std::nullopt, sp, "20 de mar."},
        {"2025-01-02", std::nullopt, sp, "2 de jan."},
        {"2026-01-02", std::nullopt, sp, "2 de jan. de 2026"},
        {"2025-03-06T10:00:00Z", std::nullopt, sp, "2025-03-06T10:00:00Z"},
        // Another zone: its own today, and its city.
        {"2025-03-08", "10:00", "Asia/Tokyo", "Hoje 10:00 (Tokyo)"},
        {"2025-03-09", std::nullopt, "America/New_York", "9 de mar. (New York)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(taskDueLabel(c.day, c.time, c.zone, now), c.label) << c.day.value_or("-").toStdString();
    // This label takes no zone and answers a missing day with an empty string, where the due label
    // answers with no value.
    EXPECT_EQ(taskDayLabel(QString("2025-03-08"), now), "Amanhã");
    EXPECT_EQ(taskDayLabel(QString("2025-03-08T10:00"), now), "2025-03-08T10:00");
    EXPECT_EQ(taskDayLabel(std::nullopt, now), "");
}

TEST(TaskTexts, MomentLabels) {
    const QDateTime now = local(2025, 3, 7, 10, 0); // a Friday
    // Today and tomorrow are named, later moments within seven days take the weekday, and the rest
    // take the date. The limit is exact: 604800 seconds are seven days, so one second less still
    // reads "sex.", and the full span reads "14 de mar.". An earlier hour today is still "hoje",
    // but a past day takes its date.
    const struct {
        QDateTime at;
        const char* label;
    } cases[] = {
        {local(2025, 3, 7, 18, 30), "hoje 18:30"},     {local(2025, 3, 7, 8, 0), "hoje 08:00"},
        {local(2025, 3, 8, 9, 0), "amanhã 09:00"},     {local(2025, 3, 10, 9, 0), "seg. 09:00"},
        {now.addSecs(604800 - 1), "sex. 09:59"},       {now.addSecs(604800), "14 de mar., 10:00"},
        {local(2025, 3, 5, 9, 0), "5 de mar., 09:00"},
    };
    // The moment is passed as instant text, so each row also covers reading it back and turning it
    // into local time.
    for (const auto& c : cases)
        EXPECT_EQ(taskMomentLabel(isoInstantText(c.at), now), QString::fromUtf8(c.label)) << c.label;
}

TEST(TaskTexts, RepeatTexts) {
    using F = Repeat::Frequency;
    const QDateTime now = local(2025, 3, 7, 10, 0);
    auto rule = [](F f, qint64 interval) {
        Repeat r;
        r.frequency = f;
        r.interval = interval;
        return r;
    };
    Repeat weekly = rule(F::weekly, 2);
    // Given out of order, with 0 standing for Sunday. The text sorts them, so 1 and 3 read "seg.,
    // qua.".
    weekly.weekdays = {3, 1};
    Repeat once = rule(F::weekly, 1);
    once.count = 1;
    Repeat until = rule(F::monthly, 1);
    until.until = "2026-01-31";
    until.count = 4; // the end day wins
    // An interval other than 1 takes the counted form as it is, so -1 is printed and not
    // corrected.
    Repeat negative = rule(F::daily, -1);
    Repeat wrapped = rule(F::weekly, 1);
    // Weekdays wrap around the week: 8 is 7 + 1 and reads as Monday.
    wrapped.weekdays = {8};
    const struct {
        Repeat r;
        const char* text;
    } cases[] = {
        {rule(F::daily, 1), "Todo dia"},
        {rule(F::yearly, 1), "Todo ano"},
        {rule(F::monthly, 3), "A cada 3 meses"},
        {weekly, "A cada 2 semanas · seg., qua."},
        {once, "Toda semana · 1 vez"},
        {until, "Todo mês · até 31 de jan. de 2026"},
        {negative, "A cada -1 dias"},
        {wrapped, "Toda semana · seg."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(repeatText(c.r, now), QString::fromUtf8(c.text)) << c.text;
}

TEST(TaskTexts, MailVariables) {
    // Months count from the given day and cross the year: before January 2026 comes December 2025.
    // Names match in exact case, though "mes" works without its accent, so "{Mês anterior}" stays
    // as typed. A day that is not complete, such as "2025-03", leaves the variable in place. The
    // locale decides how a date is written.
    const struct {
        const char* text;
        const char* day;
        const char* locale;
        const char* filled;
    } cases[] = {
        {"Relatório de {mês anterior}", "2026-01-15", "pt-BR", "Relatório de dezembro de 2025"},
        {"{mes atual} / {mês seguinte} / {data}", "2025-12-05", "pt-BR",
         "dezembro de 2025 / janeiro de 2026 / 05/12/2025"},
        {"{previous month}, {date}", "2025-03-05", "en-US", "February 2025, March 5, 2025"},
        {"{Mês anterior}", "2025-03-05", "pt-BR", "{Mês anterior}"},
        {"{data}", "2025-03", "pt-BR", "{data}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fillTaskVariables(QString::fromUtf8(c.text), c.day, c.locale), QString::fromUtf8(c.filled))
            << c.text;
    // The offset counts in months and may span more than a year: January 2026 less 13 is December
    // 2024. The last argument switches to English.
    EXPECT_EQ(monthYearText({2026, 1}, -1, false), "dezembro de 2025");
    EXPECT_EQ(monthYearText({2026, 1}, -13, true), "December 2024");
}

TEST(TaskTexts, HistoryLines) {
    const QDateTime now = local(2025, 3, 7, 10, 0);
    // For "edited" the detail is a list of field names: unknown ones are dropped, and the last two
    // are joined with "e". For "skipped" it is a day and a count; a count that is not a number
    // drops the second half of the line. The snooze at 21:00 UTC reads 18:00 local. An unknown
    // kind is shown as its own word.
    const struct {
        const char* kind;
        std::optional<QString> detail;
        const char* text;
    } cases[] = {
        {"created", std::nullopt, "Criada"},
        {"edited", "title,whatever,due", "Editada: título e prazo"},
        {"edited", "title,notes,due", "Editada: título, notas e prazo"},
        {"edited", "", "Editada: "},
        {"completed", std::nullopt, "Concluída"},
        {"reopened", std::nullopt, "Reaberta"},
        {"canceled", std::nullopt, "Cancelada"},
        {"reminded", std::nullopt, "Lembrete visto"},
        {"occurrence", "2025-03-07", "Ocorrência de Hoje concluída"},
        {"skipped", "2025-03-06,1", "Ocorrência de 6 de mar. pulada · 1 atrasada pulada junto"},
        {"skipped", "2025-03-06,3", "Ocorrência de 6 de mar. pulada · 3 atrasadas puladas junto"},
        {"skipped", "2025-03-06,x", "Ocorrência de 6 de mar. pulada"},
        {"snoozed", std::nullopt, "Lembrar de novo: "},
        {"snoozed", "2025-03-07T21:00:00Z", "Lembrar de novo: hoje 18:00"},
        {"action", "2025-03-08", "Envio automático da ocorrência de Amanhã"},
        {"late", "2025-02-05", "Envio de 5 de fev. saiu atrasado (app fechado na hora)"},
        {"replied", "2025-03-05", "Resposta ao envio de 5 de mar. chegou"},
        {"unnotified", std::nullopt,
         "O sistema não mostrou a notificação (avisos desativados?); o lembrete ficou no app"},
        {"moved", std::nullopt, "moved"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(taskEventText(c.kind, c.detail, now), QString::fromUtf8(c.text)) << c.kind;
}

TEST(TaskTexts, RunAndReplyLines) {
    const QDateTime now = local(2025, 3, 7, 10, 0);
    // Due on the same day as now, so every expected line opens with "Hoje".
    auto run = [](const char* state, std::optional<QString> detail = std::nullopt) {
        TaskRun r;
        r.dueDate = "2025-03-07";
        r.state = state;
        r.detail = detail;
        r.createdAt = "2025-03-07T12:00:00Z";
        return r;
    };
    // The detail matters for "failed" alone; a sent run ignores it. An unknown reason still gets a
    // general text, but with no detail no reason is added. A state outside the known words,
    // "Failed" included, reads as unconfirmed.
    const struct {
        TaskRun r;
        const char* text;
    } runs[] = {
        {run("queued"), "Hoje: na fila"},
        {run("pending"), "Hoje: enviando"},
        {run("sent", "ignored"), "Hoje: enviado"},
        {run("failed", "not_connected"), "Hoje: falhou · conta desconectada"},
        {run("failed", "odd"), "Hoje: falhou · motivo desconhecido"},
        {run("failed"), "Hoje: falhou"},
        {run("Failed", "not_connected"), "Hoje: sem confirmação"},
        {run("uncertain"), "Hoje: sem confirmação"},
    };
    for (const auto& c : runs)
        EXPECT_EQ(taskRunText(c.r, now), QString::fromUtf8(c.text)) << c.text;

    // Leaves the run's own state unset, since the reply line is built from the three reply fields.
    auto reply = [](std::optional<QString> state, std::optional<QString> forward = std::nullopt,
                    std::optional<QString> detail = std::nullopt) {
        TaskRun r;
        r.replyState = state;
        r.forwardState = forward;
        r.replyDetail = detail;
        return r;
    };
    // No reply state, or one still working, gives no line. For "sent" the forward state decides
    // the ending, and a missing one counts as sent. Unlike a failed run, a failed reply without
    // detail still says the reason is unknown. An unknown state such as "forwarded" gets the
    // failure text without any reason.
    const struct {
        TaskRun r;
        std::optional<QString> text;
    } replies[] = {
        {reply(std::nullopt), std::nullopt},
        {reply("working"), std::nullopt},
        {reply("draft"), "Resposta chegou · e-mail pronto para revisar"},
        {reply("done"), "Resposta chegou · e-mail revisado e enviado"},
        {reply("discarded"), "Resposta chegou · e-mail descartado"},
        {reply("sent", "sent"), "Resposta chegou · e-mail enviado automaticamente"},
        {reply("sent"), "Resposta chegou · e-mail enviado automaticamente"},
        {reply("sent", "queued"), "Resposta chegou · envio na fila"},
        {reply("sent", "pending"), "Resposta chegou · enviando"},
        {reply("sent", "uncertain"), "Resposta chegou · envio sem confirmação"},
        {reply("sent", "failed", "session_expired"), "Resposta chegou · envio falhou · acesso expirado"},
        {reply("failed"), "Resposta chegou · não deu para preparar o e-mail · motivo desconhecido"},
        {reply("failed", std::nullopt, "message_moved"),
         "Resposta chegou · não deu para preparar o e-mail · a resposta mudou de pasta"},
        {reply("forwarded"), "Resposta chegou · não deu para preparar o e-mail"},
    };
    for (const auto& c : replies)
        EXPECT_EQ(taskRunReplyText(c.r), c.text) << c.r.replyState.value_or("-").toStdString();
}

TEST(TaskTexts, Weekdays) {
    // The second argument sets the length: 2 for the full name, 1 for the short form, 0 for a
    // single letter.
    EXPECT_EQ(weekdaySymbol(0, 2), "domingo");
    EXPECT_EQ(weekdaySymbol(1, 1), "seg.");
    EXPECT_EQ(weekdaySymbol(3, 0), "Q");
    // The week starts on Sunday in the pt_BR locale, numbered 0 as in the weekday lists.
    EXPECT_EQ(firstWeekday(), 0);
    // The city is the part after the slash with underscores turned into spaces, so it has no
    // accent. A zone without a slash is returned whole.
    EXPECT_EQ(zoneCity("America/Sao_Paulo"), "Sao Paulo");
    EXPECT_EQ(zoneCity("UTC"), "UTC");
}

} // namespace
