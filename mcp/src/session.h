// corvella-mcp's side of an MCP session: JSON-RPC 2.0 over standard input and output, one message
// per line, answered strictly in input order on one thread.
#pragma once

#include "bridge/request.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace corvella_mcp {

// The only diagnostic corvella-mcp ever writes, on standard error, just before it exits with status 1.
inline constexpr std::string_view stream_failure_line =
    "Corvella MCP: local connection or protocol stream unavailable.\n";

class Session {
public:
    // `socket_path` is kept as it is and first used by the first tool call.
    explicit Session(std::string socket_path, bridge::Timeouts timeouts = {});

    // Answers one input line (without its "\n"): the response to write, or nullopt for a
    // notification, which is never answered. Malformed messages are answered, never thrown.
    std::optional<nlohmann::json> handle(std::string_view line);

private:
    nlohmann::json initialize(const nlohmann::json& id, const nlohmann::json* params);
    nlohmann::json list_tools(const nlohmann::json& id, const nlohmann::json* params) const;
    nlohmann::json call_tool(const nlohmann::json& id, const nlohmann::json* params) const;

    std::string socket_path_;
    bridge::Timeouts timeouts_;
    nlohmann::json tools_;
    // Set by the first successful "initialize", and never cleared.
    bool initialised_ = false;
    // Set by "notifications/initialized" once initialised; tools are served only from then on.
    bool ready_ = false;
};

enum class Ending {
    input_ended, // input ended at a line boundary: exit status 0
    failed,      // a read or write failed, a line was too long or input ended inside a line
};

// The line loop: reads lines from `input_fd`, hands them to `session` and writes each answer as one
// line to `output_fd`, until input ends or a stream fails.
Ending serve(int input_fd, int output_fd, Session& session);

} // namespace corvella_mcp
