/*
 * Builds answers as fresh JSON values in which the id is echoed as given, so a null id stays null.
 */
#include "responses.h"

#include <string>
#include <utility>

namespace corvella_mcp {

using nlohmann::json;

json error(const json& id, int code, std::string_view message) {
    return json{
        {"error", {{"code", code}, {"message", std::string(message)}}}, {"id", id}, {"jsonrpc", "2.0"}};
}

json success(const json& id, json result) {
    return json{{"id", id}, {"jsonrpc", "2.0"}, {"result", std::move(result)}};
}

// Meant as the result of success(), so the client sees an answered call whose isError flag marks
// the failure.
json unavailable() {
    return json{{"content", json::array({{{"text", "Open Corvella and enable MCP for the selected account in "
                                                   "Settings. The local connection is unavailable."},
                                          {"type", "text"}}})},
                {"isError", true}};
}

} // namespace corvella_mcp
