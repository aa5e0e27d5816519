// The five read-only tools that corvella-mcp offers. The list never depends on the application,
// the shared accounts or the session: every client sees the same tools in the same order.
#pragma once

#include <nlohmann/json.hpp>

namespace corvella_mcp {

// The JSON array of the five tool definitions, each {"annotations", "description", "inputSchema",
// "name"}, in list order.
nlohmann::json tools();

} // namespace corvella_mcp
