#pragma once
// The connection proof report of an account: one compact JSON object per account, kept as text in
// the proof table. Every failure, of the store or of a damaged stored text, is "storage_failed".

#include "base/outcome.h"
#include "wire/snapshot.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvella::storage {
class Storage;
}

namespace corvella::accounts::report {

using Report = wire::snapshot::Report;

// The stored form: the seven keys in their fixed order, no white space.
std::string to_text(const Report& report);
// A stored text: one JSON object with all seven keys, each once and of its type; other keys are
// ignored. None for anything else.
std::optional<Report> from_text(std::string_view text);

// The account's report; none when it has none.
Outcome<std::optional<Report>> load(storage::Storage& storage, std::string_view account_id);
// Replaces the account's report.
Outcome<void> save(storage::Storage& storage, std::string_view account_id, const Report& report);

} // namespace corvella::accounts::report
