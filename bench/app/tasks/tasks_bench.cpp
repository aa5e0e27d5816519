// Decoding a "task_list" of 1,000 tasks with 20 events and 12 runs each, rebuilding the task list's
// sections over 5,000 tasks at a new `now`, and the today items over 5,000 tasks and 20,000
// conversations.

#include "model/session/TaskRecords.h"
#include "model/tasks/TaskParts.h"
#include "model/tasks/TodayItems.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <benchmark/benchmark.h>

using namespace corvella::app;

namespace {

// Builds the same task for the same `i`, so runs can be compared. `heavy` adds the action, 12 runs
// and 20 events that make decoding costly; the two benchmarks over 5,000 tasks leave them out.
MailTask task(int i, bool heavy) {
    MailTask t;
    t.id = QStringLiteral("task-%1").arg(i);
    t.title = QStringLiteral("Enviar o relatório mensal número %1").arg(i);
    t.notes = QStringLiteral("Anexar o PDF do mês e conferir os totais antes de enviar.");
    // Done tasks are mixed in at one in seven: 715 of 5,000.
    t.state = i % 7 == 0 ? TaskState::done : TaskState::open;
    // Multiples of five stay undated, so the sections and today items also meet tasks without a
    // due date.
    if (i % 5 != 0) {
        // The day stops at 28, which keeps the date valid in February too. `i` = 13 gives
        // 2025-02-14 and, being odd, the time 09:30; `i` = 12 gives 2025-01-13 with no time.
        t.dueDate = QString::asprintf("2025-%02d-%02d", 1 + i % 12, 1 + i % 28);
        if (i % 2)
            t.dueTime = QStringLiteral("09:30");
    }
    t.timeZone = QStringLiteral("America/Sao_Paulo");
    t.createdAt = QStringLiteral("2025-01-02T10:00:00Z");
    t.updatedAt = QStringLiteral("2025-03-05T12:00:01Z");
    t.source = TaskSource{"acc-imap",       QString::number(i), QStringLiteral("m%1").arg(i),
                          "Ana · Contrato", "Trecho",           {}};
    if (heavy) {
        t.action = TaskAction{"acc-imap", {"diretoria@trabalho.example"}, {}, "Relatório", "Segue.", "pt-BR",
                              OnReply{}};
        t.actionAt = QStringLiteral("2025-04-05T12:00:00Z");
        for (int r = 0; r < 12; ++r)
            t.runs.push_back(TaskRun{QString::asprintf("2024-%02d-05", 1 + r),
                                     QStringLiteral("op-%1").arg(r),
                                     "sent",
                                     {},
                                     "2025-03-05T12:00:00Z",
                                     QString("draft"),
                                     {},
                                     QString("prep"),
                                     QString("queued")});
        for (int e = 0; e < 20; ++e)
            t.events.push_back(TaskEvent{"2025-01-02T10:00:00Z", "edited", QString("title,notes,due")});
    }
    return t;
}

// The text comes from toJson(), so it has the shape the program itself writes. It is built once
// before the loop, which leaves encoding out of the measured time.
void DecodeTaskList(benchmark::State& state) {
    QJsonArray list;
    for (int i = 0; i < 1000; ++i)
        list.append(toJson(task(i, true)));
    const QByteArray text = QJsonDocument(list).toJson(QJsonDocument::Compact);
    for (auto _ : state) {
        auto decoded = decodeTaskList(text);
        benchmark::DoNotOptimize(decoded);
    }
    state.counters["MB"] = double(text.size()) / 1e6;
}
BENCHMARK(DecodeTaskList)->Unit(benchmark::kMillisecond);

void ListSections(benchmark::State& state) {
    std::vector<MailTask> tasks;
    for (int i = 0; i < 5000; ++i)
        tasks.push_back(task(i, false));
    // Due dates run through all of 2025, so a start in June puts some tasks before `now` and some
    // after it.
    QDateTime now(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC);
    for (auto _ : state) {
        // Moves on before each call, so no two iterations share a `now`. The date itself changes
        // at iteration 2,160 (12 hours in steps of 20 s).
        now = now.addSecs(20);
        auto sections = taskSections(tasks, now, std::nullopt);
        benchmark::DoNotOptimize(sections);
    }
}
BENCHMARK(ListSections)->Unit(benchmark::kMillisecond);

void TodayItems(benchmark::State& state) {
    std::vector<MailTask> tasks;
    for (int i = 0; i < 5000; ++i)
        tasks.push_back(task(i, false));
    // Sized up front and filled in place, so the reference taken in the loop stays valid.
    std::vector<Conversation> conversations(20000);
    const QDateTime now(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC);
    for (int i = 0; i < 20000; ++i) {
        Conversation& c = conversations[size_t(i)];
        c.id = QStringLiteral("acc:%1").arg(i);
        c.title = QStringLiteral("Ana %1").arg(i);
        c.subject = QStringLiteral("Assunto %1").arg(i);
        ConversationMessage m;
        m.id = QStringLiteral("m%1").arg(i);
        // Ages run from 0 to 199 hours, a little over eight days, then repeat.
        m.date = now.addSecs(-3600 * (i % 200));
        m.authorSelf = i % 3 == 0;
        c.messages.push_back(m);
        // 400 of the 20,000 conversations have a follow-up, due an hour after `now`.
        if (i % 50 == 0)
            c.followupDue = now.addSecs(3600);
    }
    // `now` stays fixed here, so each iteration builds from identical input.
    for (auto _ : state) {
        auto items = TodayItem::build(conversations, tasks, now, now);
        benchmark::DoNotOptimize(items);
    }
}
BENCHMARK(TodayItems)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
