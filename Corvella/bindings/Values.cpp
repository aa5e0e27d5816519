#include "bindings/Values.h"

#include "bindings/Calls.h"

#include <cstdio>
#include <cstring>

namespace corvella::ffi {

namespace {

const char* caseName(EngineError::Case kind) {
    switch (kind) {
    case EngineError::Case::Busy:
        return "Busy";
    case EngineError::Case::FutureData:
        return "FutureData";
    case EngineError::Case::DataUnavailable:
        return "DataUnavailable";
    case EngineError::Case::UnknownCommand:
        return "UnknownCommand";
    case EngineError::Case::InvalidArguments:
        return "InvalidArguments";
    case EngineError::Case::Command:
        return "Command";
    }
    return "?";
}

const char* fieldName(EngineError::Case kind) {
    switch (kind) {
    case EngineError::Case::DataUnavailable:
    case EngineError::Case::InvalidArguments:
        return "message";
    case EngineError::Case::UnknownCommand:
        return "name";
    case EngineError::Case::Command:
        return "code";
    default:
        return nullptr;
    }
}

InterfaceError failure(InterfaceError::Case kind) {
    return InterfaceError::of(kind);
}

} // namespace

std::string EngineError::shortForm() const {
    std::string out = caseName(kind);
    if (const char* name = fieldName(kind))
        out += std::string("(") + name + ": " + quotedLiteral(field) + ")";
    return out;
}

std::string EngineError::description() const {
    return "Corvella.EngineError." + shortForm();
}

InterfaceError InterfaceError::enginePanic(std::string message) {
    return {Case::enginePanic, std::move(message)};
}

std::string InterfaceError::caseName() const {
    switch (kind) {
    case Case::enginePanic:
        return "enginePanic";
    case Case::bufferOverflow:
        return "bufferOverflow";
    case Case::incompleteData:
        return "incompleteData";
    case Case::unexpectedOptionalTag:
        return "unexpectedOptionalTag";
    case Case::unexpectedEnumCase:
        return "unexpectedEnumCase";
    case Case::unexpectedNullPointer:
        return "unexpectedNullPointer";
    case Case::unexpectedCallStatusCode:
        return "unexpectedCallStatusCode";
    case Case::unexpectedCallError:
        return "unexpectedCallError";
    case Case::unexpectedStaleHandle:
        return "unexpectedStaleHandle";
    }
    return "?";
}

std::string InterfaceError::description() const {
    switch (kind) {
    case Case::enginePanic:
        return message;
    case Case::bufferOverflow:
        return "Reading the requested value would read past the end of the buffer";
    case Case::incompleteData:
        return "The buffer still has data after lifting its containing value";
    case Case::unexpectedOptionalTag:
        return "Unexpected optional tag; should be 0 or 1";
    case Case::unexpectedEnumCase:
        return "Raw enum value doesn't match any cases";
    case Case::unexpectedNullPointer:
        return "Raw pointer value was null";
    case Case::unexpectedCallStatusCode:
        return "Unexpected call status code";
    case Case::unexpectedCallError:
        return "CALL_ERROR but no errorClass specified";
    case Case::unexpectedStaleHandle:
        return "The object in the handle map has been dropped already";
    }
    return "?";
}

std::string InterfaceError::shortForm() const {
    if (kind == Case::enginePanic)
        return caseName() + "(" + quotedLiteral(message) + ")";
    return caseName();
}

std::string shortForm(const CallFailure& failure) {
    return std::visit(
        [](const auto& f) -> std::string {
            if constexpr (std::is_same_v<std::decay_t<decltype(f)>, ArgumentError>)
                return f.message;
            else
                return f.shortForm();
        },
        failure);
}

// ---- text forms ----

std::string repairUtf8(std::string_view bytes) {
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    // Whole runs of well-formed bytes are copied at once, and ASCII is skipped eight bytes at a time:
    // an engine answer of several megabytes is nearly all ASCII, and copying it byte by byte cost
    // more than reading it.
    std::size_t kept = 0;
    std::size_t i = 0;
    while (i < n) {
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // Well-formed sequences per Unicode table 3-7; an ill-formed one is replaced by one U+FFFD
        // per maximal subpart, as the WHATWG decoder does.
        std::size_t need = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF)
            need = 1;
        else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            if (c == 0xE0)
                low = 0xA0;
            if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            if (c == 0xF0)
                low = 0x90;
            if (c == 0xF4)
                high = 0x8F;
        } else {
            out.append(bytes.substr(kept, i - kept));
            out += replacement;
            kept = ++i;
            continue;
        }
        std::size_t j = i + 1;
        std::size_t got = 0;
        while (got < need && j < n) {
            const unsigned char d = p[j];
            const unsigned char lo = got == 0 ? low : 0x80;
            const unsigned char hi = got == 0 ? high : 0xBF;
            if (d < lo || d > hi)
                break;
            ++j;
            ++got;
        }
        if (got != need) {
            out.append(bytes.substr(kept, i - kept));
            out += replacement;
            kept = j;
        }
        i = j;
    }
    out.append(bytes.substr(kept));
    return out;
}

std::string quotedLiteral(std::string_view text) {
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\0':
            out += "\\0";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char escaped[16];
                std::snprintf(escaped, sizeof escaped, "\\u{%x}", c);
                out += escaped;
            } else {
                out.push_back(ch);
            }
        }
    }
    out += '"';
    return out;
}

// ---- reader ----

Lifted<std::uint8_t> Reader::readByte() {
    auto bytes = readBytes(1);
    if (!bytes)
        return std::unexpected(bytes.error());
    return (*bytes)[0];
}

Lifted<std::int32_t> Reader::readInt32() {
    auto bytes = readBytes(4);
    if (!bytes)
        return std::unexpected(bytes.error());
    std::uint32_t v = 0;
    for (const auto b : *bytes)
        v = (v << 8) | b;
    return static_cast<std::int32_t>(v);
}

Lifted<std::uint64_t> Reader::readUInt64() {
    auto bytes = readBytes(8);
    if (!bytes)
        return std::unexpected(bytes.error());
    std::uint64_t v = 0;
    for (const auto b : *bytes)
        v = (v << 8) | b;
    return v;
}

Lifted<std::span<const std::uint8_t>> Reader::readBytes(std::size_t count) {
    if (count > bytes_.size() - position_)
        return std::unexpected(failure(InterfaceError::Case::bufferOverflow));
    auto out = bytes_.subspan(position_, count);
    position_ += count;
    return out;
}

Lifted<std::string> Reader::readText() {
    auto count = readInt32();
    if (!count)
        return std::unexpected(count.error());
    // A negative count is malformed; reporting it as an overflow keeps every read inside the buffer.
    if (*count < 0)
        return std::unexpected(failure(InterfaceError::Case::bufferOverflow));
    auto bytes = readBytes(static_cast<std::size_t>(*count));
    if (!bytes)
        return std::unexpected(bytes.error());
    return repairUtf8({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
}

Lifted<std::optional<std::string>> Reader::readOptionalText() {
    auto tag = readByte();
    if (!tag)
        return std::unexpected(tag.error());
    if (*tag == 0)
        return std::optional<std::string>();
    if (*tag != 1)
        return std::unexpected(failure(InterfaceError::Case::unexpectedOptionalTag));
    auto text = readText();
    if (!text)
        return std::unexpected(text.error());
    return std::optional<std::string>(std::move(*text));
}

Lifted<TextReply> Reader::readTextReply() {
    TextReply reply;
    auto availability = readText();
    if (!availability)
        return std::unexpected(availability.error());
    reply.availability = std::move(*availability);
    auto text = readOptionalText();
    if (!text)
        return std::unexpected(text.error());
    reply.text = std::move(*text);
    auto error = readOptionalText();
    if (!error)
        return std::unexpected(error.error());
    reply.error = std::move(*error);
    return reply;
}

Lifted<EngineError> Reader::readEngineError() {
    auto tag = readInt32();
    if (!tag)
        return std::unexpected(tag.error());
    if (*tag < 1 || *tag > 6)
        return std::unexpected(failure(InterfaceError::Case::unexpectedEnumCase));
    EngineError error{static_cast<EngineError::Case>(*tag), {}};
    if (*tag >= 3) {
        auto field = readText();
        if (!field)
            return std::unexpected(field.error());
        error.field = std::move(*field);
    }
    return error;
}

// ---- writer ----

void Writer::writeInt32(std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes_.push_back(static_cast<std::uint8_t>(v >> shift));
}

void Writer::writeUInt64(std::uint64_t value) {
    for (int shift = 56; shift >= 0; shift -= 8)
        bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
}

void Writer::writeText(std::string_view text) {
    if (text.size() > maxCrossingBytes)
        fatal("a text of 2^31 bytes or more cannot cross the engine interface");
    writeInt32(static_cast<std::int32_t>(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
}

void Writer::writeOptionalText(const std::optional<std::string>& text) {
    if (!text) {
        writeByte(0);
        return;
    }
    writeByte(1);
    writeText(*text);
}

void Writer::writeTextReply(const TextReply& reply) {
    writeText(reply.availability);
    writeOptionalText(reply.text);
    writeOptionalText(reply.error);
}

void Writer::writeEngineError(const EngineError& error) {
    writeInt32(static_cast<std::int32_t>(error.kind));
    if (static_cast<int>(error.kind) >= 3)
        writeText(error.field);
}

namespace {

template <class T, class Read> Lifted<T> readWhole(std::span<const std::uint8_t> bytes, Read read) {
    Reader reader(bytes);
    auto value = read(reader);
    if (!value)
        return value;
    if (!reader.atEnd())
        return std::unexpected(failure(InterfaceError::Case::incompleteData));
    return value;
}

} // namespace

Lifted<std::optional<std::string>> readWholeOptionalText(std::span<const std::uint8_t> bytes) {
    return readWhole<std::optional<std::string>>(bytes, [](Reader& r) { return r.readOptionalText(); });
}

Lifted<TextReply> readWholeTextReply(std::span<const std::uint8_t> bytes) {
    return readWhole<TextReply>(bytes, [](Reader& r) { return r.readTextReply(); });
}

Lifted<EngineError> readWholeEngineError(std::span<const std::uint8_t> bytes) {
    return readWhole<EngineError>(bytes, [](Reader& r) { return r.readEngineError(); });
}

std::vector<std::uint8_t> serialise(const std::optional<std::string>& text) {
    Writer w;
    w.writeOptionalText(text);
    return w.bytes();
}

std::vector<std::uint8_t> serialise(const TextReply& reply) {
    Writer w;
    w.writeTextReply(reply);
    return w.bytes();
}

std::vector<std::uint8_t> serialise(const EngineError& error) {
    Writer w;
    w.writeEngineError(error);
    return w.bytes();
}

// ---- buffers ----

std::span<const std::uint8_t> view(const EngineBuffer& buffer) {
    if (!buffer.data)
        return {};
    return {buffer.data, static_cast<std::size_t>(buffer.len)};
}

void freeBuffer(EngineBuffer buffer) {
    mustCall("corvella_ffi_buffer_free", [&](CallStatus* s) { corvella_ffi_buffer_free(buffer, s); });
}

EngineBuffer copyToBuffer(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > maxCrossingBytes)
        fatal("a value of 2^31 bytes or more cannot cross the engine interface");
    const ForeignBytes foreign{static_cast<std::int32_t>(bytes.size()), bytes.data()};
    return mustCall("corvella_ffi_buffer_from_bytes",
                    [&](CallStatus* s) { return corvella_ffi_buffer_from_bytes(foreign, s); });
}

EngineBuffer lowerText(std::string_view text) {
    return copyToBuffer({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

std::string liftText(EngineBuffer buffer) {
    const auto bytes = view(buffer);
    std::string text = repairUtf8({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    freeBuffer(buffer);
    return text;
}

namespace {

template <class T, class Read> Lifted<T> liftWhole(EngineBuffer buffer, Read read) {
    auto value = read(view(buffer));
    freeBuffer(buffer);
    return value;
}

} // namespace

Lifted<std::optional<std::string>> liftOptionalText(EngineBuffer buffer) {
    return liftWhole<std::optional<std::string>>(buffer, readWholeOptionalText);
}

Lifted<TextReply> liftTextReply(EngineBuffer buffer) {
    return liftWhole<TextReply>(buffer, readWholeTextReply);
}

Lifted<EngineError> liftEngineError(EngineBuffer buffer) {
    return liftWhole<EngineError>(buffer, readWholeEngineError);
}

EngineBuffer lowerTextReply(const TextReply& reply) {
    return copyToBuffer(serialise(reply));
}

} // namespace corvella::ffi
