#pragma once

#include "model/mail/Conversation.h"

#include <vector>

namespace corvella::app {

// Folds runs of the same account alert from the same sender (same account, sender address in
// lower case, kind and detail) into the newest conversation of the run: it lists the others in
// its earlierAlerts, newest first, and the others are marked replacedByAlert. Nothing is removed
// or reordered.
void collapseRepeatedAlerts(std::vector<Conversation>& conversations);

} // namespace corvella::app
