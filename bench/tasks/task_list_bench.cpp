// "task_list" through the command bus on a store of 1,000 tasks, each with a rule, an automatic
// mail, 20 history entries and 12 runs whose sends exist: the list the application asks for after
// every task command.

#include "commands/dispatch.h"
#include "host/core.h"
#include "support/filled_store.h"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <benchmark/benchmark.h>

namespace corvella::bench {
namespace {

// Order matters: tasks, events and runs come before send_operations, which is selected from
// task_runs, so each of the 12,000 runs (1,000 tasks times 12) gets the operation its operation_id
// names, such as task-0001-op-1. The accounts row gives its values by position, so a column added
// to that table breaks this insert. Creation times step by one second: i = 1000 gives
// 2026-01-01T10:16:40Z. Of a task's 20 events the first is 'created' with a null detail, and the
// other 19 match its occurrences value.
constexpr const char* kFill = R"sql(
INSERT INTO accounts VALUES ('acc', 'imap', 'imap', 'ext', 'Eu', 'eu@example.com', '#000', 'connected');
INSERT INTO conversations (account_id, id, kind, title, participants_json) VALUES ('acc', 'thread:1', 'mail', 'T', '[]');
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)
INSERT INTO tasks (id, title, notes, state, due_date, due_time, time_zone, remind_at, source_account_id,
                   source_thread_id, source_message_id, source_title, source_excerpt, created_at, updated_at,
                   repeat_json, occurrences, action_json, action_at)
SELECT printf('task-%04d', i), 'Enviar o relatório ' || i, 'Anexar o PDF do mês e conferir os totais.', 'open',
       '2026-03-02', '10:00', 'America/Sao_Paulo', '2026-03-02T12:45:00.000Z', 'acc', 'thread:1', 'm-' || i,
       'Relatório mensal', 'Segue o relatório do mês com os totais conferidos.',
       printf('2026-01-%02dT10:%02d:%02dZ', 1 + i / 3600, i / 60 % 60, i % 60), '2026-03-01T10:00:00Z',
       '{"frequency":"weekly","interval":1,"weekdays":[1,3],"monthDay":null,"until":null,"count":null}', 19,
       '{"accountId":"acc","to":["diretoria@trabalho.example"],"cc":["caio@trabalho.example"],"subject":"Relatório","body":"Segue o relatório.","locale":"pt-BR","onReply":{"mode":"forward","to":["contabil@escritorio.example"],"cc":[],"subject":"Fwd","body":"Para arquivo.","onlyWithAttachment":true,"onlyWithPdf":true,"includeAttachments":true,"autoSend":false}}',
       '2026-03-02T12:00:00.000Z'
FROM n;
WITH RECURSIVE e(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM e WHERE j < 20)
INSERT INTO task_events (task_id, at, kind, detail)
SELECT t.id, printf('2026-02-%02dT10:00:00Z', j), CASE WHEN j = 1 THEN 'created' ELSE 'occurrence' END,
       CASE WHEN j = 1 THEN NULL ELSE printf('2026-02-%02d', j) END
FROM tasks t, e;
WITH RECURSIVE r(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM r WHERE k < 12)
INSERT INTO task_runs (task_id, due_date, operation_id, account_id, state, created_at)
SELECT t.id, printf('2025-%02d-01', k), t.id || '-op-' || k, 'acc', 'sending', printf('2025-%02d-01T12:00:00Z', k)
FROM tasks t, r;
INSERT INTO send_operations (id, account_id, conversation_id, body, reply_mode, to_json, cc_json, subject, state,
                             created_at, updated_at)
SELECT operation_id, 'acc', 'thread:1', 'b', 'reply', '[]', '[]', 's', 'sent', created_at, created_at FROM task_runs;
)sql";

// Filling the store and building the core happen before the loop, so the measured time leaves them
// out.
void TaskList(benchmark::State& state) {
    FilledStore filled(kFill);
    // The storage is moved into the core, so filled.storage must not be used after this line.
    auto core = std::make_shared<host::Core>(storage::LockFile(-1), std::move(*filled.storage), filled.dir,
                                             filled.dir, filled.dir, nullptr);
    std::size_t bytes = 0;
    for (auto _ : state) {
        // An io_context whose run() has ended for lack of work stays stopped until it is
        // restarted, so each iteration makes its own.
        asio::io_context io;
        // This only queues the coroutine; it runs on this thread inside run(). Calling get()
        // before run() would wait forever.
        auto answer = asio::co_spawn(io, commands::dispatch(core, "task_list", nlohmann::json::object()),
                                     asio::use_future);
        io.run();
        auto text = answer.get();
        if (!text) {
            // Returning early is allowed once the state is marked as skipped, and it leaves
            // answer_bytes unset.
            state.SkipWithError(text.error().field.c_str());
            return;
        }
        bytes = text->size();
        benchmark::DoNotOptimize(bytes);
    }
    // The size is that of the last iteration's answer, not a sum or a rate.
    state.counters["answer_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(TaskList)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace corvella::bench
