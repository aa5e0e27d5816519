// JSON-RPC 2.0 answers that corvella-mcp writes, and the fixed texts they carry.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace corvella_mcp {

struct ErrorAnswer {
    int code;
    std::string_view message;
};

namespace errors {
inline constexpr ErrorAnswer parse_error{-32700, "Parse error"};
inline constexpr ErrorAnswer invalid_request{-32600, "Invalid request"};
inline constexpr ErrorAnswer invalid_params{-32602, "Invalid params"};
inline constexpr ErrorAnswer invalid_initialization{-32602, "Invalid initialization"};
inline constexpr ErrorAnswer invalid_cursor{-32602, "Invalid cursor"};
inline constexpr ErrorAnswer unknown_tool{-32602, "Unknown tool or invalid arguments"};
inline constexpr ErrorAnswer method_not_found{-32601, "Method not found"};
inline constexpr ErrorAnswer not_initialized{-32002, "Initialize the session first"};
} // namespace errors

// {"error":{"code":…,"message":…},"id":…,"jsonrpc":"2.0"}; never a "data" member.
nlohmann::json error(const nlohmann::json& id, int code, std::string_view message);
inline nlohmann::json error(const nlohmann::json& id, const ErrorAnswer& answer) {
    return error(id, answer.code, answer.message);
}

// {"id":…,"jsonrpc":"2.0","result":…}
nlohmann::json success(const nlohmann::json& id, nlohmann::json result);

// The tool result that stands for every failed exchange with the application: it names no cause.
nlohmann::json unavailable();

} // namespace corvella_mcp
