// Tasks: saving and listing, and the operations that move a task's state, reminder and occurrence.

#include "storage/tasks.h"

#include "base/clock.h"
#include "base/text/unicode.h"
#include "storage/storage.h"

namespace corvella::storage {

namespace task_store = corvella::storage::tasks;
using domain::task::MailTask;
using domain::task::TaskEvent;
using domain::task::TaskInput;
using domain::task::TaskRun;

// Keeps tasks, their reminders and their event history. Each Storage operation runs in one
// transaction and writes the row change together with its event, so the history matches the state.
// Rows are read through kTaskColumns and task_from_row, which must agree on column positions.
// change_state and apply_advance hold the steps for closing, reopening and moving to the next
// occurrence, and are shared with the settling of sent mail. A reminder is due while remind_at has
// passed and both notified_at and reminded_at are empty; a new reminder time clears both marks.
std::string tasks::stamp(TimePoint now) {
    return clock::iso_now(0, [now] { return now; });
}

// Uses the same formatter as stored_instant, so the result can be compared as text with saved
// remind_at and action_at values. Times that merely record when something happened come from stamp
// instead.
std::string tasks::instant_text(TimePoint now) {
    return domain::recurrence::iso(std::chrono::time_point_cast<std::chrono::microseconds>(now));
}

namespace {

using task_store::instant_text;
using task_store::stamp;

// The cast drops anything finer than a microsecond, the unit the recurrence code works in.
domain::recurrence::Instant as_instant(task_store::TimePoint now) {
    return std::chrono::time_point_cast<std::chrono::microseconds>(now);
}

// The field groups of `input` that differ from the stored task, in the order the event lists them.
std::string changed_groups(const TaskInput& input, std::string_view title, const MailTask& stored) {
    // The views point at string literals, so they stay valid until the names are joined.
    std::vector<std::string_view> groups;
    // `title` is the trimmed title, as it is stored, so extra spaces around it do not count as an
    // edit.
    if (title != stored.title)
        groups.push_back("title");
    if (input.notes != stored.notes)
        groups.push_back("notes");
    // Date, time and zone form one group, because together they say when the task is due.
    if (input.due_date != stored.due_date || input.due_time != stored.due_time ||
        input.time_zone != stored.time_zone)
        groups.push_back("due");
    if (input.remind_at != stored.remind_at)
        groups.push_back("reminder");
    if (input.repeat != stored.repeat)
        groups.push_back("repeat");
    if (input.action != stored.action || input.action_at != stored.action_at)
        groups.push_back("action");
    // A new title and a new repeat give "title,repeat". An empty result tells save_task that there
    // is nothing to write.
    std::string joined;
    for (auto group : groups) {
        if (!joined.empty())
            joined += ',';
        joined += group;
    }
    return joined;
}

// An unknown id is not an error here: it gives an empty optional, and each caller decides what
// that means. Events and runs are not loaded.
StorageResult<std::optional<MailTask>> stored_task(Connection db, std::string_view id) {
    return db.query_row(std::string("SELECT ") + task_store::kTaskColumns + " FROM tasks WHERE id = ?1",
                        task_store::task_from_row, id);
}

// Positions follow the event query in tasks(): at, kind, detail.
StorageResult<TaskEvent> event_from_row(const Row& row) {
    auto at = row.text(0);
    auto kind = row.text(1);
    auto detail = row.optional_text(2);
    if (!at)
        return std::unexpected(at.error());
    if (!kind)
        return std::unexpected(kind.error());
    if (!detail)
        return std::unexpected(detail.error());
    return TaskEvent{std::move(*at), std::move(*kind), std::move(*detail)};
}

// Positions follow the select list of kRunsSql; a column added there must be added here at the
// same place.
StorageResult<TaskRun> run_from_row(const Row& row) {
    TaskRun run;
    // The nine columns are read as optional text first, so one loop can check them for errors
    // before a value is used.
    std::array<StorageResult<std::optional<std::string>>, 9> columns = {
        row.optional_text(0), row.optional_text(1), row.optional_text(2),
        row.optional_text(3), row.optional_text(4), row.optional_text(5),
        row.optional_text(6), row.optional_text(7), row.optional_text(8)};
    for (const auto& column : columns)
        if (!column)
            return std::unexpected(column.error());
    // Columns that end in a plain string turn NULL into "". The optional ones keep NULL as
    // nullopt, so a missing reply state stays distinct from an empty one.
    run.due_date = columns[0]->value_or("");
    run.operation_id = *columns[1];
    run.state = columns[2]->value_or("");
    run.detail = *columns[3];
    run.created_at = columns[4]->value_or("");
    run.reply_state = *columns[5];
    run.reply_detail = *columns[6];
    run.prepared_id = *columns[7];
    run.forward_state = *columns[8];
    return run;
}

// The runs of one task as the list shows them. A run's state is its send's state while that send
// exists ("sending" shown as "queued"). A run that names a send which no longer exists (discarded,
// or never queued because the engine stopped between the claim and the queuing) will never be
// settled: it is shown failed, so the user can release it.
constexpr const char* kRunsSql =
    "SELECT r.due_date, r.operation_id,"
    " CASE WHEN s.id IS NOT NULL THEN s.state"
    "      WHEN r.operation_id IS NOT NULL THEN 'failed'"
    "      WHEN r.state = 'sending' THEN 'queued'"
    "      ELSE r.state END,"
    " COALESCE(s.error, r.detail), r.created_at, r.reply_state, COALESCE(f.error, r.reply_detail),"
    " (SELECT p.id FROM prepared_mails p"
    "   WHERE p.task_id = r.task_id AND p.due_date = r.due_date AND p.state = 'ready' LIMIT 1),"
    " f.state"
    " FROM task_runs r"
    " LEFT JOIN send_operations s ON s.id = r.operation_id"
    " LEFT JOIN send_operations f ON f.id = r.forward_operation_id"
    " WHERE r.task_id = ?1 ORDER BY r.due_date DESC LIMIT 12";

// Runs a prepared statement with `id` as its one parameter and maps the rows in order. The first
// error from stepping or mapping ends the read and discards the rows gathered so far. The reset at
// the start lets the caller prepare once and use the statement for many tasks.
template <class T, class Map>
StorageResult<std::vector<T>> read_all(Statement& statement, std::string_view id, Map map) {
    statement.reset();
    statement.bind(id);
    std::vector<T> rows;
    for (;;) {
        auto has_row = statement.step();
        if (!has_row)
            return std::unexpected(has_row.error());
        if (!*has_row)
            return rows;
        auto value = map(statement.row());
        if (!value)
            return std::unexpected(value.error());
        rows.push_back(std::move(*value));
    }
}

} // namespace

// The values are given by position, so their order must follow the fields of TaskRecord. The last
// one says whether the task has an action, not when it runs.
domain::task::TaskRecord tasks::advance_view(const MailTask& task) {
    return domain::task::TaskRecord{task.due_date, task.due_time,    task.time_zone,         task.remind_at,
                                    task.repeat,   task.occurrences, task.action.has_value()};
}

// Rows and steps inside a transaction ------------------------------------------------------------

const char* const tasks::kTaskColumns =
    "id, title, notes, state, due_date, due_time, time_zone, remind_at, reminded_at, source_account_id,"
    " source_thread_id, source_message_id, source_title, source_excerpt, source_at, created_at, updated_at,"
    " completed_at, repeat_json, occurrences, action_json, action_at, prepared_id";

// The numbers below are positions in kTaskColumns. Inserting a column in the middle of that list
// shifts those after it, so both must change together.
StorageResult<MailTask> tasks::task_from_row(const Row& row) {
    MailTask task;
    // Holds the first read error. The two helpers do nothing once it is set, so a single check
    // after the text columns covers them.
    std::optional<StorageError> fault;
    auto text = [&](int column, std::string& into) {
        if (fault)
            return;
        auto value = row.text(column);
        if (value)
            into = std::move(*value);
        else
            fault = value.error();
    };
    auto optional = [&](int column, std::optional<std::string>& into) {
        if (fault)
            return;
        auto value = row.optional_text(column);
        if (value)
            into = std::move(*value);
        else
            fault = value.error();
    };
    text(0, task.id);
    text(1, task.title);
    text(2, task.notes);
    text(3, task.state);
    optional(4, task.due_date);
    optional(5, task.due_time);
    text(6, task.time_zone);
    optional(7, task.remind_at);
    optional(8, task.reminded_at);
    // Read into locals because the source object is built only when a thread id is present.
    std::optional<std::string> account, thread, message, title, excerpt, at;
    optional(9, account);
    optional(10, thread);
    optional(11, message);
    optional(12, title);
    optional(13, excerpt);
    optional(14, at);
    text(15, task.created_at);
    text(16, task.updated_at);
    optional(17, task.completed_at);
    std::optional<std::string> repeat, action;
    optional(18, repeat);
    optional(20, action);
    optional(21, task.action_at);
    optional(22, task.prepared_id);
    if (fault)
        return std::unexpected(*fault);
    // Column 19 is the one number in the row, so it is read apart from the text helpers.
    auto occurrences = row.integer<std::uint32_t>(19);
    if (!occurrences)
        return std::unexpected(occurrences.error());
    task.occurrences = *occurrences;
    // The thread id decides whether the task has a source. Without it the other source columns are
    // ignored; with it, a NULL title or excerpt becomes "".
    if (thread) {
        task.source = domain::task::TaskSource{std::move(account), std::move(*thread),   std::move(message),
                                               title.value_or(""), excerpt.value_or(""), std::move(at)};
    }
    // Stored JSON that cannot be read leaves the field empty instead of failing the row, so one
    // such task does not stop the whole list from loading.
    if (repeat)
        task.repeat = repeat_from_json(*repeat);
    if (action)
        task.action = action_from_json(*action);
    return task;
}

// Opens no transaction of its own. Callers run it in the one that changes the task, so that row
// and event are written together.
StorageResult<void> tasks::insert_event(Connection db, std::string_view task_id, std::string_view kind,
                                        std::optional<std::string_view> detail, std::string_view at) {
    return run(db, "INSERT INTO task_events(task_id, at, kind, detail) VALUES (?1, ?2, ?3, ?4)", task_id, at,
               kind, detail);
}

StorageResult<void> tasks::change_state(Connection db, std::string_view task_id, std::string_view state,
                                        std::string_view at) {
    auto current = db.query_row(
        "SELECT state FROM tasks WHERE id = ?1", [](const Row& row) { return row.text(0); }, task_id);
    if (!current)
        return std::unexpected(current.error());
    // The outer result is an error from the database; an empty optional inside it means no task
    // has this id.
    if (!*current)
        return refusal(kMissingTask);
    // Setting the state a task already has succeeds without touching updated_at or adding an
    // event, so a repeated call leaves no trace.
    if (**current == state)
        return {};
    const bool done = state == "done";
    // completed_at is set for "done" and cleared for the other states, so reopening a task removes
    // its old completion time.
    auto updated = run(db, "UPDATE tasks SET state = ?2, updated_at = ?3, completed_at = ?4 WHERE id = ?1",
                       task_id, state, at, done ? std::optional<std::string_view>(at) : std::nullopt);
    if (!updated)
        return updated;
    // A state other than "done" or "canceled" is recorded as "reopened", so callers must pass a
    // known state.
    std::string_view kind = done ? "completed" : state == "canceled" ? "canceled" : "reopened";
    return insert_event(db, task_id, kind, std::nullopt, at);
}

// Carries out a plan made by plan_advance: checks it, moves the task to the next date or closes
// it, then records the occurrence left behind. It does not look at the task's state, so the caller
// must have made sure that the task is open.
StorageResult<void> tasks::apply_advance(Connection db, const MailTask& task, std::string_view reason,
                                         const domain::recurrence::AdvancePlan& plan, std::string_view at) {
    if (!task.due_date || !task.repeat)
        return refusal(kNoRepeat);
    if (plan.skipped > 999)
        return refusal(kInvalidOccurrence);
    // The planned values did not pass through checked_input, so they are checked here before
    // anything is written.
    if (plan.next) {
        const auto& next = *plan.next;
        // An instant must already be in its stored form. Text that parses but would be rewritten
        // is refused, and so is text that does not parse, since nullopt differs from it.
        auto instant_ok = [](const std::optional<std::string>& text) {
            return !text || stored_instant(*text) == text;
        };
        if (!valid_date(next.due_date) || (next.due_time && !valid_time(*next.due_time)) ||
            !instant_ok(next.remind_at) || !instant_ok(next.action_at))
            return refusal(kInvalidOccurrence);
    }
    // Counts the occurrence being left plus those skipped: 4 before and 2 skipped gives 4 + 2 + 1
    // = 7. Widening first keeps the sum from wrapping at 32 bits.
    const std::int64_t occurrences = std::int64_t{task.occurrences} + plan.skipped + 1;
    StorageResult<void> updated;
    if (plan.next) {
        const auto& next = *plan.next;
        // Clearing reminded_at and notified_at lets the new reminder fire, since the old marks
        // belong to the previous date. The CASE keeps action_at empty for a task without an
        // action.
        updated = run(db,
                      "UPDATE tasks SET due_date = ?2, due_time = ?3, remind_at = ?4, reminded_at = NULL,"
                      " notified_at = NULL, occurrences = ?5,"
                      " action_at = CASE WHEN action_json IS NULL THEN NULL ELSE ?6 END, updated_at = ?7"
                      " WHERE id = ?1",
                      task.id, next.due_date, next.due_time, next.remind_at, occurrences, next.action_at, at);
    } else {
        // With no next date the series is over, so the task closes and keeps the due date of its
        // last occurrence.
        updated = run(db,
                      "UPDATE tasks SET state = 'done', completed_at = ?2, occurrences = ?3, updated_at = ?2"
                      " WHERE id = ?1",
                      task.id, at, occurrences);
    }
    if (!updated)
        return updated;
    // The detail is the date being left, followed by the number skipped when there is one:
    // "2025-03-10" or "2025-03-10,2".
    std::string detail = *task.due_date;
    if (plan.skipped > 0)
        detail += "," + std::to_string(plan.skipped);
    // The reason "completed" becomes the event "occurrence", because finishing one date of a
    // series does not finish the task.
    auto noted = insert_event(db, task.id, reason == "completed" ? "occurrence" : "skipped", detail, at);
    // Returns here on an error or when the series goes on. Otherwise the task has just closed, and
    // a second event records that.
    if (!noted || plan.next)
        return noted;
    return insert_event(db, task.id, "completed", std::nullopt, at);
}

// Operations --------------------------------------------------------------------------------------

StorageResult<void> Storage::save_task(const TaskInput& given, tasks::TimePoint now) {
    // From here on the checked copy is used, not `given`: its reminder and action times are in the
    // stored form, which the comparison with the stored task and the queries for due times depend
    // on.
    auto checked = task_store::checked_input(given);
    if (!checked)
        return std::unexpected(checked.error());
    const TaskInput& input = *checked;
    const std::string title(text::trim(input.title));
    const std::string at = stamp(now);
    // Left empty when the task has no repeat or action, which stores NULL in the column.
    std::optional<std::string> repeat, action;
    if (input.repeat)
        repeat = task_store::repeat_json(*input.repeat);
    if (input.action)
        action = task_store::action_json(*input.action);

    return transaction([&](Connection& db) -> StorageResult<void> {
        // The id decides the path: an unknown one inserts an open task, a known one is edited.
        auto stored = stored_task(db, input.id);
        if (!stored)
            return std::unexpected(stored.error());
        if (!*stored) {
            // The source is written on insert alone. A later save neither compares nor updates it,
            // so the task keeps the mail it was made from.
            const auto& source = input.source;
            // Long source text is cut, not refused: the title to 300 characters and the excerpt to
            // 400.
            auto first = [](std::string_view text, std::size_t chars) {
                return std::optional<std::string>(text::first_chars(text, chars));
            };
            // ?14 fills both created_at and updated_at, so the numbered parameters are one fewer
            // than the bound columns.
            auto inserted = run(
                db,
                "INSERT INTO tasks(id, title, notes, state, due_date, due_time, time_zone, remind_at,"
                " source_account_id, source_thread_id, source_message_id, source_title, source_excerpt,"
                " source_at, created_at, updated_at, repeat_json, action_json, action_at)"
                " VALUES (?1, ?2, ?3, 'open', ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?14, ?15, ?16,"
                " ?17)",
                input.id, title, input.notes, input.due_date, input.due_time, input.time_zone,
                input.remind_at, source ? source->account_id : std::nullopt,
                source ? std::optional<std::string>(source->thread_id) : std::nullopt,
                source ? source->message_id : std::nullopt, source ? first(source->title, 300) : std::nullopt,
                source ? first(source->excerpt, 400) : std::nullopt, source ? source->at : std::nullopt, at,
                repeat, action, input.action_at);
            if (!inserted)
                return inserted;
            return task_store::insert_event(db, input.id, "created", std::nullopt, at);
        }

        // Saving a task unchanged returns success before the update, which leaves updated_at and
        // the history as they were.
        std::string changed = changed_groups(input, title, **stored);
        if (changed.empty())
            return {};
        // No other group name contains "reminder", so a plain search in the joined list is enough.
        const bool reminder = changed.find("reminder") != std::string::npos;
        // ?11 clears the reminder marks only when the reminder time changed. Correcting the title
        // of a task whose reminder was dismissed therefore does not bring the reminder back. State
        // and occurrences are not touched by an edit.
        auto updated =
            run(db,
                "UPDATE tasks SET title = ?2, notes = ?3, due_date = ?4, due_time = ?5, time_zone = ?6,"
                " remind_at = ?7, repeat_json = ?8, action_json = ?9, action_at = ?10,"
                " reminded_at = CASE WHEN ?11 THEN NULL ELSE reminded_at END,"
                " notified_at = CASE WHEN ?11 THEN NULL ELSE notified_at END, updated_at = ?12"
                " WHERE id = ?1",
                input.id, title, input.notes, input.due_date, input.due_time, input.time_zone,
                input.remind_at, repeat, action, input.action_at, reminder, at);
        if (!updated)
            return updated;
        return task_store::insert_event(db, input.id, "edited", changed, at);
    });
}

StorageResult<std::vector<MailTask>> Storage::tasks() {
    return transaction([](Connection& db) -> StorageResult<std::vector<MailTask>> {
        // Newest tasks come first, and the id settles ties so that the order is stable.
        auto all = db.prepare(std::string("SELECT ") + task_store::kTaskColumns +
                              " FROM tasks ORDER BY created_at DESC, id");
        // Events written with the same timestamp, such as the pair that ends a series, are told
        // apart by rowid, which keeps them in the order of insertion.
        auto events =
            db.prepare("SELECT at, kind, detail FROM task_events WHERE task_id = ?1 ORDER BY at, rowid");
        auto runs = db.prepare(kRunsSql);
        if (!all)
            return std::unexpected(all.error());
        if (!events)
            return std::unexpected(events.error());
        if (!runs)
            return std::unexpected(runs.error());

        // The tasks are read to the end first; their events and runs are then filled in through
        // the two statements prepared above, which are reused for each task.
        std::vector<MailTask> list;
        for (;;) {
            auto has_row = all->step();
            if (!has_row)
                return std::unexpected(has_row.error());
            if (!*has_row)
                break;
            auto task = task_store::task_from_row(all->row());
            if (!task)
                return std::unexpected(task.error());
            list.push_back(std::move(*task));
        }
        for (MailTask& task : list) {
            auto task_events = read_all<TaskEvent>(*events, task.id, event_from_row);
            if (!task_events)
                return std::unexpected(task_events.error());
            task.events = std::move(*task_events);
            auto task_runs = read_all<TaskRun>(*runs, task.id, run_from_row);
            if (!task_runs)
                return std::unexpected(task_runs.error());
            task.runs = std::move(*task_runs);
        }
        return list;
    });
}

StorageResult<void> Storage::snooze_task(std::string_view id, std::string_view remind_at,
                                         tasks::TimePoint now) {
    // Parsed before the transaction opens, so an unreadable time is refused without touching the
    // database.
    auto stored = task_store::stored_instant(remind_at);
    if (!stored)
        return refusal(task_store::kInvalidReminder);
    const std::string at = stamp(now);
    return transaction([&](Connection& db) -> StorageResult<void> {
        // Clearing both marks lets the reminder fire again at the new time, even if it was already
        // shown or dismissed.
        auto changed = db.execute("UPDATE tasks SET remind_at = ?2, reminded_at = NULL, notified_at = NULL,"
                                  " updated_at = ?3 WHERE id = ?1 AND state = 'open'",
                                  id, *stored, at);
        if (!changed)
            return std::unexpected(changed.error());
        // No row changed means that the id is unknown or the task is not open; the single refusal
        // covers both.
        if (*changed == 0)
            return refusal(task_store::kClosedOrMissing);
        return task_store::insert_event(db, id, "snoozed", *stored, at);
    });
}

StorageResult<void> Storage::advance_task(std::string_view id, std::string_view reason,
                                          tasks::TimePoint now) {
    // apply_advance treats a reason other than "completed" as a skip, so unknown words must be
    // stopped here.
    if (reason != "skipped" && reason != "completed")
        return refusal(task_store::kInvalidOccurrence);
    const std::string at = stamp(now);
    return transaction([&](Connection& db) -> StorageResult<void> {
        auto stored = stored_task(db, id);
        if (!stored)
            return std::unexpected(stored.error());
        if (!*stored)
            return refusal(task_store::kMissingTask);
        const MailTask& task = **stored;
        // A closed task must not move on, and apply_advance does not test this itself.
        if (task.state != "open")
            return refusal(task_store::kClosedTask);
        // An empty plan is refused as a task without a repeat, so the caller learns that nothing
        // moved. settle_sent_task_runs passes over such a task instead, so the rest can still be
        // settled.
        auto plan = domain::recurrence::plan_advance(task_store::advance_view(task), as_instant(now));
        if (!plan)
            return refusal(task_store::kNoRepeat);
        return task_store::apply_advance(db, task, reason, *plan, at);
    });
}

StorageResult<void> Storage::set_task_state(std::string_view id, std::string_view state,
                                            tasks::TimePoint now) {
    // change_state writes the text it is given, so the allowed states are enforced here.
    if (state != "open" && state != "done" && state != "canceled")
        return refusal(task_store::kInvalidState);
    const std::string at = stamp(now);
    return transaction([&](Connection& db) { return task_store::change_state(db, id, state, at); });
}

StorageResult<void> Storage::dismiss_task_reminder(std::string_view id, tasks::TimePoint now) {
    const std::string at = stamp(now);
    return transaction([&](Connection& db) -> StorageResult<void> {
        // The reminded_at test makes a second dismissal change nothing and keeps the time of the
        // first.
        auto changed = db.execute("UPDATE tasks SET reminded_at = ?2"
                                  " WHERE id = ?1 AND remind_at IS NOT NULL AND reminded_at IS NULL",
                                  id, at);
        if (!changed)
            return std::unexpected(changed.error());
        // A missing task, one without a reminder and one already dismissed all count as success,
        // with no event.
        if (*changed == 0)
            return {};
        return task_store::insert_event(db, id, "reminded", std::nullopt, at);
    });
}

// Adds to the history without changing the task row. The kind is stored as given, and a missing
// detail becomes NULL.
StorageResult<void> Storage::note_task_event(std::string_view id, std::string_view kind,
                                             std::optional<std::string_view> detail, tasks::TimePoint now) {
    const std::string at = stamp(now);
    return transaction([&](Connection& db) { return task_store::insert_event(db, id, kind, detail, at); });
}

// Finds the due reminders and marks them as notified in the same transaction, so a later call does
// not return them again until a snooze, a changed reminder time or an advance clears the mark.
StorageResult<std::vector<tasks::DueReminder>> Storage::take_due_notifications(tasks::TimePoint now) {
    const std::string due_by = instant_text(now);
    const std::string at = stamp(now);
    return transaction([&](Connection& db) -> StorageResult<std::vector<task_store::DueReminder>> {
        auto due = db.query_rows(
            "SELECT id, title FROM tasks WHERE state = 'open' AND remind_at IS NOT NULL"
            " AND reminded_at IS NULL AND notified_at IS NULL AND remind_at <= ?1",
            [](const Row& row) -> StorageResult<task_store::DueReminder> {
                auto id = row.text(0);
                auto title = row.text(1);
                if (!id)
                    return std::unexpected(id.error());
                if (!title)
                    return std::unexpected(title.error());
                return task_store::DueReminder{std::move(*id), std::move(*title)};
            },
            due_by);
        if (!due)
            return due;
        // Sets notified_at but leaves reminded_at empty, so the user can still dismiss the
        // reminder afterwards. If a mark fails, the error is returned in place of the list.
        for (const auto& reminder : *due) {
            auto marked = run(db, "UPDATE tasks SET notified_at = ?2 WHERE id = ?1", reminder.task_id, at);
            if (!marked)
                return std::unexpected(marked.error());
        }
        return due;
    });
}

} // namespace corvella::storage
