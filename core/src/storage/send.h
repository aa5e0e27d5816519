#pragma once
// The send queue's table, send_operations: one row per outgoing message.

#include "storage/storage.h"

#include <cstdint>
#include <string_view>

namespace corvella::storage::send {

// Turns every operation left `pending` (a delivery a previous run started and never finished)
// into `uncertain`, clears its `checked_at` and stamps `updated_at` with `now` (ISO-8601 UTC), for
// every account at once. Such a message may or may not have left: it is reconciled against the
// server's sent mail instead of being delivered a second time. Answers how many rows changed.
StorageResult<std::uint64_t> interrupt_pending_sends(Storage& storage, std::string_view now);

} // namespace corvella::storage::send
