#pragma once
// Files of outgoing mail under the data folder's "outgoing" folder.

#include "host/core.h"

namespace corvella::content::compose::outgoing {

// Removes "outgoing/staging" with everything in it: files staged for messages that a
// previous run never sent. Any failure (such as a missing folder) is ignored.
void clear_staging(const host::Core& core);

} // namespace corvella::content::compose::outgoing
