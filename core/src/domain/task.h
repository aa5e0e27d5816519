#pragma once
// The task records: what "task_save" takes (a task with its source message, recurrence and the
// message a routine sends when it falls due) and the task list that every task command answers.

#include "base/json/fields.h"
#include "base/json/writer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvella::domain::task {

// The message a task was made from.
struct TaskSource {
    std::optional<std::string> account_id;
    std::string thread_id;
    std::optional<std::string> message_id;
    std::string title;
    std::string excerpt;
    std::optional<std::string> at;

    bool operator==(const TaskSource&) const = default;
};

// The recurrence rule of a task: what "task_save" takes, what the task list shows and what
// moving a task to its next occurrence reads.
struct Repeat {
    std::string frequency; // the task store accepts "daily", "weekly", "monthly", "yearly"
    // Every how many periods. The reader requires the key, so this initial value only serves
    // records built in code: one period, never the zero the task store refuses.
    std::uint32_t interval = 1;
    std::vector<std::uint8_t> weekdays; // weekly only; 0 = Sunday .. 6 = Saturday
    std::optional<std::uint8_t> month_day;
    std::optional<std::string> until;   // last date of the series, YYYY-MM-DD
    std::optional<std::uint32_t> count; // occurrences of the whole series

    bool operator==(const Repeat&) const = default;
};

// How the follow-up to an answered routine message goes out.
enum class ReplyMode { new_message, forward };

struct OnReply {
    ReplyMode mode = ReplyMode::new_message;
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::string subject;
    std::string body;
    bool only_with_attachment = false;
    bool only_with_pdf = false;
    bool include_attachments = true;
    bool auto_send = false;

    bool operator==(const OnReply&) const = default;
};

// The message a routine sends when the task falls due.
struct TaskAction {
    std::string account_id;
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::string subject;
    std::string body;
    std::string locale;
    std::optional<OnReply> on_reply;

    bool operator==(const TaskAction&) const = default;
};

struct TaskInput {
    std::string id;
    std::string title;
    std::string notes;
    std::optional<std::string> due_date;
    std::optional<std::string> due_time;
    std::string time_zone;
    std::optional<std::string> remind_at;
    std::optional<TaskSource> source;
    std::optional<Repeat> repeat;
    std::optional<TaskAction> action;
    std::optional<std::string> action_at;

    bool operator==(const TaskInput&) const = default;
};

// One run of a task's action for one due day.
struct TaskRun {
    std::string due_date;
    std::optional<std::string> operation_id;
    std::string state;
    std::optional<std::string> detail;
    std::string created_at;
    std::optional<std::string> reply_state;
    std::optional<std::string> reply_detail;
    std::optional<std::string> prepared_id;
    std::optional<std::string> forward_state;
};

// One entry of a task's history.
struct TaskEvent {
    std::string at;
    std::string kind;
    std::optional<std::string> detail;
};

// A stored task with everything the task list shows of it.
struct MailTask {
    std::string id;
    std::string title;
    std::string notes;
    std::string state; // "open", "done" or "canceled"
    std::optional<std::string> due_date;
    std::optional<std::string> due_time;
    std::string time_zone;
    std::optional<std::string> remind_at;
    std::optional<std::string> reminded_at;
    std::optional<TaskSource> source;
    std::string created_at;
    std::string updated_at;
    std::optional<std::string> completed_at;
    std::optional<Repeat> repeat;
    std::uint32_t occurrences = 0;
    std::optional<TaskAction> action;
    std::optional<std::string> action_at;
    std::optional<std::string> prepared_id;
    std::vector<TaskRun> runs;     // newest due day first, at most 12
    std::vector<TaskEvent> events; // oldest first
};

std::string_view reply_mode_name(ReplyMode mode);

json::Read<ReplyMode> decode(const nlohmann::json& value, std::type_identity<ReplyMode>);
json::Read<TaskSource> decode(const nlohmann::json& value, std::type_identity<TaskSource>);
json::Read<Repeat> decode(const nlohmann::json& value, std::type_identity<Repeat>);
json::Read<OnReply> decode(const nlohmann::json& value, std::type_identity<OnReply>);
json::Read<TaskAction> decode(const nlohmann::json& value, std::type_identity<TaskAction>);
json::Read<TaskInput> decode(const nlohmann::json& value, std::type_identity<TaskInput>);

void write(json::Writer& w, ReplyMode mode);
void write(json::Writer& w, const TaskSource& source);
void write(json::Writer& w, const Repeat& repeat);
void write(json::Writer& w, const OnReply& on_reply);
void write(json::Writer& w, const TaskAction& action);
void write(json::Writer& w, const TaskRun& run);
void write(json::Writer& w, const TaskEvent& event);
void write(json::Writer& w, const MailTask& task);

} // namespace corvella::domain::task
