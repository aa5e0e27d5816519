#pragma once
// Files of outgoing mail under the data folder's "outgoing" folder.

#include "host/core.h"

namespace corvella::connectors::gmail::outgoing {

// Removes "outgoing/staging" with everything in it: files staged for messages that a
// previous run never sent. Any failure (such as a missing folder) is ignored.
void clear_staging(const host::Core& core);

} // namespace corvella::connectors::gmail::outgoing
