#pragma once
// Engine-side helpers for the byte buffers and call statuses of the C interface.

#include "corvella/engine.h"
#include "engine_error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::ffi {

// A new engine-owned buffer holding a copy of `bytes` (empty: data NULL). Throws
// std::bad_alloc when memory runs out.
EngineBuffer make_buffer(std::string_view bytes);
inline EngineBuffer make_buffer(const std::vector<std::uint8_t>& bytes) {
    return make_buffer(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
// Releases an engine-owned buffer.
void release_buffer(EngineBuffer buffer);
// The buffer's bytes as text, consuming the buffer.
std::string take_bytes(EngineBuffer buffer);

void set_unexpected(CallStatus* status, std::string_view text);
void set_error(CallStatus* status, const engine::EngineError& error);

// Reads values inside a buffer; every read checks the bounds and throws std::runtime_error
// on malformed data.
class BufferReader {
public:
    explicit BufferReader(std::string_view bytes) : bytes_(bytes) {}
    std::uint8_t byte();
    std::int32_t i32();
    std::string text();
    std::optional<std::string> optional_text();
    bool at_end() const { return pos_ == bytes_.size(); }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

} // namespace corvella::ffi
