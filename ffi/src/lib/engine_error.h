#pragma once
// The interface error is the command dispatcher's own; the C entries serialise it as it stands.

#include "commands/engine_error.h"

namespace corvella::engine {

using commands::EngineError;
using commands::write_text;

} // namespace corvella::engine
