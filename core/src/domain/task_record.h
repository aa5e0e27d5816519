#pragma once

#include "domain/task.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What moving a task to its next occurrence reads of a stored task.
namespace corvella::domain::task {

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

} // namespace corvella::domain::task
