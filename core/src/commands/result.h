#pragma once
// The answer of one command: compact JSON text, or the error the engine interface carries.
// `write_result` turns an operation's outcome into it; a failure code passes through unchanged.

#include "base/json/writer.h"
#include "base/outcome.h"
#include "commands/engine_error.h"

#include <expected>
#include <string>

namespace corvella::commands {

// A command's answer: its JSON text, or the interface error it ends with (UnknownCommand,
// InvalidArguments or Command; the engine's start-up adds the others).
using Answer = std::expected<std::string, EngineError>;

// An operation's outcome (base/outcome.h): its value, or a failure code (for "save_draft",
// "load_draft" and "task_set_locale", the storage error's text).
using corvella::Outcome;

// Writing into memory cannot fail: texts that are not UTF-8 are repaired on the way out, so the
// writer never has to refuse a value.
template <class T> Answer write_result(const Outcome<T>& outcome) {
    if (!outcome)
        return std::unexpected(EngineError::command(outcome.error()));
    return json::to_text(*outcome);
}

inline Answer write_result(const Outcome<void>& outcome) {
    if (!outcome)
        return std::unexpected(EngineError::command(outcome.error()));
    return std::string("null");
}

// An answer that cannot fail.
template <class T> Answer write_result(const T& value) {
    return json::to_text(value);
}

} // namespace corvella::commands
