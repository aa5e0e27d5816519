#pragma once
// The answer of one command: compact JSON text, or the error the engine interface carries.
// `write_result` turns an operation's outcome into it; a failure code passes through unchanged.

#include "base/json/writer.h"
#include <expected>
#include <string>

namespace corvella::commands {

// The three kinds of failure a command can end with; the engine maps them onto its interface
// error one to one.
struct Error {
    enum class Kind { unknown_command, invalid_arguments, command };
    Kind kind;
    std::string field; // the name as passed, the "key: reason" message, or the failure code

    static Error unknown_command(std::string name) { return {Kind::unknown_command, std::move(name)}; }
    static Error invalid_arguments(std::string message) {
        return {Kind::invalid_arguments, std::move(message)};
    }
    static Error command(std::string code) { return {Kind::command, std::move(code)}; }

    bool operator==(const Error&) const = default;
};

using Answer = std::expected<std::string, Error>;

// An operation's outcome: its value, or a failure code (for "save_draft", "load_draft" and
// "task_set_locale", the storage error's text).
template <class T> using Outcome = std::expected<T, std::string>;

// Writing into memory cannot fail: texts that are not UTF-8 are repaired on the way out, so the
// writer never has to refuse a value.
template <class T> Answer write_result(const Outcome<T>& outcome) {
    if (!outcome)
        return std::unexpected(Error::command(outcome.error()));
    return json::to_text(*outcome);
}

inline Answer write_result(const Outcome<void>& outcome) {
    if (!outcome)
        return std::unexpected(Error::command(outcome.error()));
    return std::string("null");
}

// An answer that cannot fail.
template <class T> Answer write_result(const T& value) {
    return json::to_text(value);
}

} // namespace corvella::commands
