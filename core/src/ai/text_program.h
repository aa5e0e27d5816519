#pragma once
// One exchange with the on-device text program `corvella-ai`, the route to a text model when the
// application installed none: the program is started without arguments, gets one request on its
// standard input (closed after it), and answers on its standard output. Every run serves one
// request; the program is killed and reaped whenever the engine stops waiting for it.

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvella::ai::text_program {

// The most output bytes read from the program; more is "text_failed".
inline constexpr std::size_t kOutputLimit = 1024 * 1024;

// The program's path: "corvella-ai" beside the running executable when it exists, else the
// fallback location when one is set and exists, else none.
std::optional<std::filesystem::path> helper();

// The second place to look. A build may fix one (CMake's CORVELLA_TEXT_PROGRAM; release builds set
// none); tests point it at a fake program.
void set_fallback(std::optional<std::filesystem::path> path);

// Starts `program`, writes `input` and closes its standard input, reads its output to the end and
// waits for it to exit, all within `limit`. Its standard error is discarded and its exit status
// ignored. Codes: "text_unavailable" (it cannot be started), "text_timeout" (the limit passed: the
// program is killed), "text_failed" (writing, reading or waiting failed, or the output passed
// kOutputLimit). Blocks the calling thread.
std::expected<std::string, std::string> exchange(const std::filesystem::path& program, std::string_view input,
                                                 std::chrono::steady_clock::duration limit);

} // namespace corvella::ai::text_program
