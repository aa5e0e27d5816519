#pragma once

#include <corvella/engine.h>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The application's half of the values that cross the engine interface (corvella/engine.h): the
// declared error, the interface's own errors, the records, and the readers and writers of their byte
// layout. Plain C++: no Qt, so that these rules are tested under the sanitizers too.
//
// Layout inside a buffer: big-endian integers, nothing padded; a text is a signed 32-bit count and
// its UTF-8 bytes; an optional is a tag byte (0 absent, 1 present) and the value; a record is its
// fields in order. A buffer that breaks these rules is malformed and reading it fails with an
// InterfaceError; it never reads outside the buffer.
namespace corvella::ffi {

// The one declared error of the interface.
struct EngineError {
    enum class Case : std::int32_t {
        Busy = 1,
        FutureData = 2,
        DataUnavailable = 3,
        UnknownCommand = 4,
        InvalidArguments = 5,
        Command = 6,
    };
    Case kind = Case::Busy;
    std::string field; // message, name or code; empty for Busy and FutureData

    static EngineError busy() { return {Case::Busy, {}}; }
    static EngineError futureData() { return {Case::FutureData, {}}; }
    static EngineError dataUnavailable(std::string message) {
        return {Case::DataUnavailable, std::move(message)};
    }
    static EngineError unknownCommand(std::string name) { return {Case::UnknownCommand, std::move(name)}; }
    static EngineError invalidArguments(std::string message) {
        return {Case::InvalidArguments, std::move(message)};
    }
    static EngineError command(std::string code) { return {Case::Command, std::move(code)}; }

    bool operator==(const EngineError&) const = default;

    // Command(code: "too_late"): what the start-up shows.
    std::string shortForm() const;
    // Corvella.EngineError.Command(code: "too_late"): what a display of the error shows.
    std::string description() const;
};

// A value or a call outcome that breaks the interface's rules.
struct InterfaceError {
    enum class Case {
        enginePanic,
        bufferOverflow,
        incompleteData,
        unexpectedOptionalTag,
        unexpectedEnumCase,
        unexpectedNullPointer,
        unexpectedCallStatusCode,
        unexpectedCallError,
        unexpectedStaleHandle,
    };
    Case kind = Case::enginePanic;
    std::string message; // enginePanic only

    static InterfaceError of(Case kind) { return {kind, {}}; }
    static InterfaceError enginePanic(std::string message);

    bool operator==(const InterfaceError&) const = default;

    std::string caseName() const;
    std::string description() const;
    // The case name; for enginePanic the name and the message as a quoted literal in parentheses.
    std::string shortForm() const;
};

// The text that stands in for an engine failure that came without a message.
inline constexpr std::string_view enginePanicWithoutMessage = "The engine failed without a message";

// An argument that cannot cross at all (a text of 2^31 bytes or more): the call fails before the
// engine sees anything.
struct ArgumentError {
    std::string message;
    bool operator==(const ArgumentError&) const = default;
};

// Every way a call that declares a failure can fail.
using CallFailure = std::variant<EngineError, InterfaceError, ArgumentError>;
std::string shortForm(const CallFailure& failure);

template <class T> using Lifted = std::expected<T, InterfaceError>;

// The answer of one on-device text generation (the host's text_generate).
struct TextReply {
    std::string availability;
    std::optional<std::string> text;
    std::optional<std::string> error;
    bool operator==(const TextReply&) const = default;
};

// The largest byte count that a text or a serialised value may have to cross (ForeignBytes.len).
inline constexpr std::size_t maxCrossingBytes = 2147483647;

// ---- text forms ----

// UTF-8 with every invalid sequence replaced by U+FFFD: reading a text never fails.
std::string repairUtf8(std::string_view bytes);
// A quoted text literal: '"' and '\' escaped with a backslash, control characters escaped.
std::string quotedLiteral(std::string_view text);

// ---- reading and writing the byte layout ----

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    Lifted<std::uint8_t> readByte();
    Lifted<std::int32_t> readInt32();
    Lifted<std::uint64_t> readUInt64();
    Lifted<std::span<const std::uint8_t>> readBytes(std::size_t count);
    Lifted<std::string> readText();
    Lifted<std::optional<std::string>> readOptionalText();
    Lifted<TextReply> readTextReply();
    Lifted<EngineError> readEngineError();

    bool atEnd() const { return position_ == bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

class Writer {
public:
    void writeByte(std::uint8_t value) { bytes_.push_back(value); }
    void writeInt32(std::int32_t value);
    void writeUInt64(std::uint64_t value);
    // A text whose byte count does not fit a signed 32-bit count cannot be written: fatal.
    void writeText(std::string_view text);
    void writeOptionalText(const std::optional<std::string>& text);
    void writeTextReply(const TextReply& reply);
    void writeEngineError(const EngineError& error);

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// A whole value from bytes: the reader must end exactly at the end (else incompleteData).
Lifted<std::optional<std::string>> readWholeOptionalText(std::span<const std::uint8_t> bytes);
Lifted<TextReply> readWholeTextReply(std::span<const std::uint8_t> bytes);
Lifted<EngineError> readWholeEngineError(std::span<const std::uint8_t> bytes);

std::vector<std::uint8_t> serialise(const std::optional<std::string>& text);
std::vector<std::uint8_t> serialise(const TextReply& reply);
std::vector<std::uint8_t> serialise(const EngineError& error);

// ---- buffers (these call the engine's buffer entries) ----

std::span<const std::uint8_t> view(const EngineBuffer& buffer);
// Releases a buffer that the application received; a failure stops the application.
void freeBuffer(EngineBuffer buffer);
// A new engine buffer holding a copy of `bytes`; the caller has checked the size.
EngineBuffer copyToBuffer(std::span<const std::uint8_t> bytes);
// A text argument. A text of 2^31 bytes or more stops the application: callers that take outside
// texts check the size first (Engine::call does).
EngineBuffer lowerText(std::string_view text);
// Text results and arguments the engine hands over: decoded with replacement, then freed.
std::string liftText(EngineBuffer buffer);
// Buffers holding one serialised value; freed whether or not the value reads.
Lifted<std::optional<std::string>> liftOptionalText(EngineBuffer buffer);
Lifted<TextReply> liftTextReply(EngineBuffer buffer);
Lifted<EngineError> liftEngineError(EngineBuffer buffer);
EngineBuffer lowerTextReply(const TextReply& reply);

} // namespace corvella::ffi
