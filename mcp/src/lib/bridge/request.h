// The client end of the local socket: one connection per tool call, one request line out, one
// reply line back.
#pragma once

#include <chrono>
#include <expected>
#include <nlohmann/json.hpp>
#include <string_view>
#include <system_error>

namespace corvella_mcp::bridge {

struct Timeouts {
    // Each read of the reply may wait this long; the application itself waits up to 20 s.
    std::chrono::milliseconds receive{25'000};
    // Each write of the request may wait this long.
    std::chrono::milliseconds send{2'000};
};

// Connects to the socket at `socket_path` (used byte for byte), writes `request` as one compact line,
// reads one reply line and returns it parsed. Every failure gives an error and nothing more: a path
// that is empty, longer than max_socket_path_bytes or holds a NUL byte (nothing is attempted); no
// socket or no listener; a request of max_line_bytes or more with its "\n" (nothing is written);
// a failed or timed-out write; a reply that does not come, ends before its "\n", passes
// max_line_bytes, or is not one JSON value. The reply is not looked into.
std::expected<nlohmann::json, std::error_code>
request(std::string_view socket_path, const nlohmann::json& request, const Timeouts& timeouts = {});

} // namespace corvella_mcp::bridge
