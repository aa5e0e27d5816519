#pragma once

// Tasks (tasks, task_events) and the runs of their automatic mail (task_runs): the rules a task
// must pass before it is written, the JSON columns, and the steps that the task operations of
// `Storage` share inside their own transaction.
//
// Time. Every stamp a task operation writes (created_at, updated_at, completed_at, notified_at,
// reminded_at, event times) is the caller's `now` in whole UTC seconds, "2026-03-09T12:00:05Z";
// stamps written by one operation are equal. Instants the task carries (remind_at, action_at) are
// stored in one form only, UTC with milliseconds, "2026-03-09T12:00:00.000Z": the texts the user
// sends are read as RFC 3339 instants and rewritten in that form, and the instants an advance
// computes come in it. Because every stored instant has that one fixed-width form, comparing two of
// them as text compares them as instants, and so does comparing one with `now` written alike.

#include "domain/recurrence.h"
#include "domain/task.h"
#include "storage/error.h"
#include "storage/sql.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvella::storage::tasks {

using TimePoint = std::chrono::system_clock::time_point;

// Refusals of a task that "task_save" sends, in the order the rules run.
inline constexpr const char* kInvalidId = "ID de tarefa inválido";
inline constexpr const char* kInvalidTitle = "título de tarefa inválido";
inline constexpr const char* kNotesTooLong = "notas longas demais";
inline constexpr const char* kInvalidDue = "prazo inválido";
inline constexpr const char* kInvalidZone = "fuso inválido";
inline constexpr const char* kInvalidReminder = "lembrete inválido";
inline constexpr const char* kInvalidRepeat = "repetição inválida";
inline constexpr const char* kInvalidAction = "envio automático inválido";
// Refusals of the operations that move a stored task.
inline constexpr const char* kClosedOrMissing = "tarefa fechada ou inexistente";
inline constexpr const char* kInvalidOccurrence = "ocorrência inválida";
inline constexpr const char* kMissingTask = "tarefa inexistente";
inline constexpr const char* kClosedTask = "tarefa fechada";
inline constexpr const char* kNoRepeat = "tarefa sem repetição";
inline constexpr const char* kInvalidState = "estado de tarefa inválido";

// The runs shown with each task: the latest due dates first.
inline constexpr std::size_t kListedRuns = 12;

// The stamp an operation writes at `now`: whole UTC seconds.
std::string stamp(TimePoint now);
// `now` in the stored form of instants, to compare stored instants with.
std::string instant_text(TimePoint now);

// Exactly YYYY-MM-DD in shape (ten bytes, "-" at 4 and 7, ASCII digits elsewhere); no calendar check.
bool valid_date(std::string_view text);
// Exactly HH:MM in shape (five bytes, ":" at 2, ASCII digits elsewhere); no range check.
bool valid_time(std::string_view text);
bool valid_repeat(const domain::task::Repeat& repeat);
bool valid_on_reply(const domain::task::OnReply& on_reply);
bool valid_action(const domain::task::TaskAction& action);

// The stored form of an instant the user sends: `text` read as an RFC 3339 instant ("Z" or a
// numeric offset, an optional fraction of a second) and written in UTC with milliseconds. None
// for an empty text, a text longer than 40 bytes, one that does not read as an instant, or one
// that falls outside the years 0000 to 9999 once in UTC.
std::optional<std::string> stored_instant(std::string_view text);

// `input` checked by the task rules, first failing rule first, and made ready to store: reminder
// and action instants in their stored form. The title is trimmed when it is written, not here.
StorageResult<domain::task::TaskInput> checked_input(domain::task::TaskInput input);

// The JSON columns: compact, every key written, absent values null.
std::string repeat_json(const domain::task::Repeat& repeat);
std::string action_json(const domain::task::TaskAction& action);
// None for a text that does not read as the record (anything after the value included).
std::optional<domain::task::Repeat> repeat_from_json(std::string_view text);
std::optional<domain::task::TaskAction> action_from_json(std::string_view text);

// What moving a task to its next occurrence reads of it.
domain::task::TaskRecord advance_view(const domain::task::MailTask& task);

// The columns every read of a whole task selects, in the order `task_from_row` reads them.
extern const char* const kTaskColumns;

// One row selected with kTaskColumns; runs and events left empty.
StorageResult<domain::task::MailTask> task_from_row(const Row& row);

// Steps that run inside the caller's transaction and take no lock. `at` is the stamp they write.

// One history entry; a task id that names no task is refused by the foreign key.
StorageResult<void> insert_event(Connection db, std::string_view task_id, std::string_view kind,
                                 std::optional<std::string_view> detail, std::string_view at);

// Moves the task to `state` with its event; the same state again writes nothing.
// "tarefa inexistente" when no task has the id.
StorageResult<void> change_state(Connection db, std::string_view task_id, std::string_view state,
                                 std::string_view at);

// Writes `plan` on the stored task: its next occurrence, or "done" when the series ends, with the
// events "occurrence" (reason "completed") or "skipped", then "completed" when it ended.
StorageResult<void> apply_advance(Connection db, const domain::task::MailTask& task, std::string_view reason,
                                  const domain::recurrence::AdvancePlan& plan, std::string_view at);

// A reminder taken by the reminder thread.
struct DueReminder {
    std::string task_id;
    std::string title;

    bool operator==(const DueReminder&) const = default;
};

} // namespace corvella::storage::tasks
