#pragma once

// The schema migration ladder: step k brings a database from user_version k-1 to k.
// Steps are never skipped, reordered or changed once released.

#include "storage/error.h"
#include "storage/sql.h"

#include <cstdint>

namespace corvella::storage::migrations {

inline constexpr std::uint32_t kStepCount = 58;

// Runs every step after the connection's current user_version up to `target` (at most kStepCount),
// each as its own "BEGIN DEFERRED" transaction. A failing step is rolled back and stops the ladder;
// earlier steps stay committed. concat_ws must already be registered on the connection.
StorageResult<void> run(Connection db, std::uint32_t target = kStepCount);

} // namespace corvella::storage::migrations
