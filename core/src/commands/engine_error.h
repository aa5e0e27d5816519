#pragma once
// The one error that crosses the engine interface, and its wire form: a 32-bit big-endian
// tag, then, for tags 3 to 6, the field as a 32-bit big-endian byte count and its bytes.

#include <cstdint>
#include <string>
#include <vector>

namespace corvella::commands {

struct EngineError {
    enum class Kind : std::int32_t {
        Busy = 1,
        FutureData = 2,
        DataUnavailable = 3,  // message
        UnknownCommand = 4,   // name
        InvalidArguments = 5, // message
        Command = 6,          // code
    };
    Kind kind;
    std::string field;

    static EngineError busy() { return {Kind::Busy, {}}; }
    static EngineError future_data() { return {Kind::FutureData, {}}; }
    static EngineError data_unavailable(std::string message) {
        return {Kind::DataUnavailable, std::move(message)};
    }
    static EngineError unknown_command(std::string name) { return {Kind::UnknownCommand, std::move(name)}; }
    static EngineError invalid_arguments(std::string message) {
        return {Kind::InvalidArguments, std::move(message)};
    }
    static EngineError command(std::string code) { return {Kind::Command, std::move(code)}; }

    std::vector<std::uint8_t> serialise() const;
    bool operator==(const EngineError&) const = default;
};

// Appends a text in the buffer form: big-endian 32-bit byte count, then the bytes.
void write_text(std::vector<std::uint8_t>& out, std::string_view text);

} // namespace corvella::commands
