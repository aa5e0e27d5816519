/*
 * Flattens an error into bytes: the kind's number, then, for kinds that carry one, the field
 * through write_text.
 */
#include "commands/engine_error.h"

namespace corvella::commands {

namespace {

// Shifting an unsigned copy puts the high byte first on any host: 258 becomes 00 00 01 02.
void write_i32(std::vector<std::uint8_t>& out, std::int32_t value) {
    auto v = static_cast<std::uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

} // namespace

void write_text(std::vector<std::uint8_t>& out, std::string_view text) {
    write_i32(out, static_cast<std::int32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

std::vector<std::uint8_t> EngineError::serialise() const {
    std::vector<std::uint8_t> out;
    write_i32(out, static_cast<std::int32_t>(kind));
    if (kind != Kind::Busy && kind != Kind::FutureData)
        write_text(out, field);
    return out;
}

} // namespace corvella::commands
