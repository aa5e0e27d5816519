/*
 * Carries bytes over the C interface in malloc blocks that release_buffer later frees. Incoming
 * buffers are copied into strings and released at once, while failures land in a CallStatus as
 * plain text or a serialised error. BufferReader walks serialised bytes with one cursor, so fields
 * must be read in the order they were written.
 */
#include "buffers.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace corvella::ffi {

EngineBuffer make_buffer(std::string_view bytes) {
    if (bytes.empty())
        return EngineBuffer{0, 0, nullptr};
    auto* data = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
    if (data == nullptr)
        throw std::bad_alloc();
    std::memcpy(data, bytes.data(), bytes.size());
    return EngineBuffer{bytes.size(), bytes.size(), data};
}

void release_buffer(EngineBuffer buffer) {
    std::free(buffer.data);
}

std::string take_bytes(EngineBuffer buffer) {
    std::string bytes;
    // A null buffer yields an empty string, and free accepts null as well.
    if (buffer.data != nullptr)
        bytes.assign(reinterpret_cast<const char*>(buffer.data), buffer.len);
    release_buffer(buffer);
    return bytes;
}

void set_unexpected(CallStatus* status, std::string_view text) {
    if (status == nullptr)
        return;
    status->code = CORVELLA_CALL_UNEXPECTED;
    // Running out of memory here costs only the text; the code set above still reaches the caller.
    try {
        status->error_buf = make_buffer(text);
    } catch (const std::bad_alloc&) {
        status->error_buf = EngineBuffer{0, 0, nullptr};
    }
}

void set_error(CallStatus* status, const engine::EngineError& error) {
    status->code = CORVELLA_CALL_ERROR;
    status->error_buf = make_buffer(error.serialise());
}

std::uint8_t BufferReader::byte() {
    if (pos_ + 1 > bytes_.size())
        throw std::runtime_error("read past the end of the buffer");
    return static_cast<std::uint8_t>(bytes_[pos_++]);
}

std::int32_t BufferReader::i32() {
    std::uint32_t value = 0;
    // Big-endian: bytes 00 00 01 02 give 0, 0, 1, then 258.
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | byte();
    return static_cast<std::int32_t>(value);
}

std::string BufferReader::text() {
    std::int32_t length = i32();
    // The sign is tested before the cast, which would turn -1 into a huge size; pos_ never exceeds
    // size(), so the subtraction cannot wrap.
    if (length < 0 || static_cast<std::size_t>(length) > bytes_.size() - pos_)
        throw std::runtime_error("text length outside the buffer");
    std::string out(bytes_.substr(pos_, static_cast<std::size_t>(length)));
    pos_ += static_cast<std::size_t>(length);
    return out;
}

std::optional<std::string> BufferReader::optional_text() {
    switch (byte()) {
    case 0:
        return std::nullopt;
    case 1:
        return text();
    default:
        throw std::runtime_error("unexpected optional tag");
    }
}

} // namespace corvella::ffi
