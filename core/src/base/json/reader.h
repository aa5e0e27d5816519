#pragma once
// A strict reader of JSON text (RFC 8259) whose faults name what went wrong and where, in
// the words the application shows for bad command arguments ("EOF while parsing an object
// at line 1 column 1"). Nesting is limited, so hostile text cannot exhaust the stack.

#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::json {

struct ReadOptions {
    // Objects and arrays may nest this deep; one level more is a fault.
    std::size_t max_depth = 127;
    // Refuse an object that names a key twice (otherwise the last value wins).
    bool refuse_duplicate_keys = false;
    // Keys of the outermost object that may not occur twice there; other keys, and keys of
    // nested values, keep the last value.
    std::vector<std::string> refused_duplicates = {};
};

struct ReadError {
    std::string message; // description, " at line L column C"
};

// Reads `text` as exactly one JSON value; white space (space, tab, LF, CR) may surround it.
std::expected<nlohmann::json, ReadError> read_value(std::string_view text, const ReadOptions& options = {});

} // namespace corvella::json
