#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The task records. For now only what recurrence reads; the full records (inputs, sources,
// actions, runs and history) join them here.
namespace corvella::tasks {

// The recurrence rule of a task.
struct Repeat {
    std::string frequency;              // "daily", "weekly", "monthly" or "yearly"
    std::uint32_t interval = 1;         // every how many days, weeks, months or years
    std::vector<std::uint8_t> weekdays; // weekly only; 0 = Sunday .. 6 = Saturday
    std::optional<std::uint8_t> month_day;
    std::optional<std::string> until;   // last date of the series, YYYY-MM-DD
    std::optional<std::uint32_t> count; // occurrences of the whole series

    bool operator==(const Repeat&) const = default;
};

// A stored task as far as moving it to its next occurrence is concerned.
struct TaskRecord {
    std::optional<std::string> due_date;  // YYYY-MM-DD
    std::optional<std::string> due_time;  // HH:MM
    std::string time_zone;                // IANA zone name
    std::optional<std::string> remind_at; // RFC 3339 instant
    std::optional<Repeat> repeat;
    std::uint32_t occurrences = 0; // occurrences already passed
    bool has_action = false;       // whether a routine sends mail when the task falls due

    bool operator==(const TaskRecord&) const = default;
};

} // namespace corvella::tasks
