#pragma once
// The callback tables the application registered, copied once.

#include "corvella/engine.h"

#include <optional>

namespace corvella::ffi {

// The registered tables, or nothing before registration.
std::optional<AppHostCallbackTable> app_host_table();
std::optional<McpReaderCallbackTable> mcp_reader_table();

} // namespace corvella::ffi
