// The runs of tasks' automatic mail: when an occurrence is due, its claim and failure, the
// release of a failed run, and the settling of runs whose mail went out.

#include "storage/storage.h"

namespace corvella::storage {

namespace task_store = corvella::storage::tasks;
using domain::task::MailTask;

namespace {

using task_store::instant_text;
using task_store::stamp;

// Follows the automatic mail of tasks through task_runs, which holds one row per task and due
// date. due_task_actions lists open tasks whose action time has come and that have no row for
// their current date. claim_task_run inserts that row, which takes the occurrence off the list,
// and fail_task_run marks it failed. Once the send is recorded as sent, settle_sent_task_runs
// closes the task or moves it to its next date. Deleting a failed row with clear_failed_task_run
// makes the occurrence due again.
domain::recurrence::Instant as_instant(task_store::TimePoint now) {
    return std::chrono::time_point_cast<std::chrono::microseconds>(now);
}

} // namespace

// Two kinds of run can be released: a failed one that names no send, and one whose send row no
// longer exists. While the send row exists the run stays, so the occurrence cannot be claimed a
// second time beside it.
StorageResult<void> Storage::clear_failed_task_run(std::string_view id, std::string_view due_date) {
    return transaction([&](Connection& db) {
        return run(db,
                   "DELETE FROM task_runs WHERE task_id = ?1 AND due_date = ?2"
                   " AND ((state = 'failed' AND operation_id IS NULL)"
                   "      OR (operation_id IS NOT NULL"
                   "          AND NOT EXISTS (SELECT 1 FROM send_operations s WHERE s.id = "
                   "task_runs.operation_id)))",
                   id, due_date);
    });
}

StorageResult<std::vector<MailTask>> Storage::due_task_actions(tasks::TimePoint now) {
    // Saved action times have the same fixed-width form, so the text comparison in the query
    // follows time order.
    const std::string due_by = instant_text(now);
    return transaction([&](Connection& db) {
        return db.query_rows(
            std::string("SELECT ") + task_store::kTaskColumns +
                " FROM tasks t WHERE t.state = 'open' AND t.action_json IS NOT NULL"
                " AND t.action_at IS NOT NULL AND t.due_date IS NOT NULL AND t.action_at <= ?1"
                " AND NOT EXISTS (SELECT 1 FROM task_runs r"
                "                 WHERE r.task_id = t.id AND r.due_date = t.due_date)",
            task_store::task_from_row, due_by);
    });
}

StorageResult<bool> Storage::claim_task_run(std::string_view id, std::string_view due_date,
                                            std::string_view operation_id, std::string_view account_id,
                                            tasks::TimePoint now) {
    const std::string at = stamp(now);
    return transaction([&](Connection& db) -> StorageResult<bool> {
        // The unique task and due date decide between competing claims: the first insert wins, and
        // a later one changes no row.
        auto inserted =
            db.execute("INSERT INTO task_runs(task_id, due_date, operation_id, account_id, state,"
                       " created_at) VALUES (?1, ?2, ?3, ?4, 'sending', ?5) ON CONFLICT DO NOTHING",
                       id, due_date, operation_id, account_id, at);
        if (!inserted)
            return std::unexpected(inserted.error());
        // Zero rows means the occurrence already has a run. The caller gets false, not an error,
        // and no event is written.
        if (*inserted == 0)
            return false;
        auto noted = task_store::insert_event(db, id, "action", due_date, at);
        if (!noted)
            return std::unexpected(noted.error());
        return true;
    });
}

StorageResult<void> Storage::fail_task_run(std::string_view id, std::string_view due_date,
                                           std::string_view detail, tasks::TimePoint now) {
    const std::string at = stamp(now);
    // Works with or without an earlier claim. After a claim, the row keeps its created_at but
    // loses its operation_id, which is what lets clear_failed_task_run release it.
    return transaction([&](Connection& db) {
        return run(db,
                   "INSERT INTO task_runs(task_id, due_date, state, detail, created_at)"
                   " VALUES (?1, ?2, 'failed', ?3, ?4) ON CONFLICT(task_id, due_date)"
                   " DO UPDATE SET state = 'failed', detail = excluded.detail, operation_id = NULL",
                   id, due_date, detail, at);
    });
}

StorageResult<std::uint32_t> Storage::settle_sent_task_runs(tasks::TimePoint now) {
    const std::string at = stamp(now);
    return transaction([&](Connection& db) -> StorageResult<std::uint32_t> {
        // The join is on the task's current due date, so a sent run of an earlier occurrence does
        // not settle the present one. Closing or advancing a task takes it out of this query, so a
        // later call does not settle the same occurrence twice.
        auto sent =
            db.query_rows(std::string("SELECT ") + task_store::kTaskColumns +
                              " FROM tasks t WHERE t.state = 'open' AND t.action_json IS NOT NULL"
                              " AND t.due_date IS NOT NULL AND EXISTS (SELECT 1 FROM task_runs r"
                              "   JOIN send_operations s ON s.id = r.operation_id"
                              "   WHERE r.task_id = t.id AND r.due_date = t.due_date AND s.state = 'sent')",
                          task_store::task_from_row);
        if (!sent)
            return std::unexpected(sent.error());
        std::uint32_t settled = 0;
        for (const MailTask& task : *sent) {
            StorageResult<void> done;
            if (!task.repeat) {
                done = task_store::change_state(db, task.id, "done", at);
            } else {
                auto plan = domain::recurrence::plan_advance(task_store::advance_view(task), as_instant(now));
                // A task that cannot advance (its zone is no longer known, say) stays on its occurrence.
                if (!plan)
                    continue;
                done = task_store::apply_advance(db, task, "completed", *plan, at);
            }
            if (!done)
                return std::unexpected(done.error());
            // Tasks skipped by the continue above are not counted.
            ++settled;
        }
        return settled;
    });
}

} // namespace corvella::storage
