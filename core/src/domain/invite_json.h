#pragma once

#include "domain/invite.h"

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

// The JSON form of an invitation, as stored with its message (column invite_json) and sent to the
// interface under "invite": every key always present, in a fixed order, absent values as null.
namespace corvella::domain::invite::json {

nlohmann::ordered_json write(const domain::invite::Invite& invite);

// Compact JSON text of `write`; text that is not UTF-8 is repaired rather than refused.
std::string to_text(const domain::invite::Invite& invite);

// Reads what `write` wrote. Keys of optional values may be null or missing; a missing required
// key or a value of the wrong type fails with a short description of the culprit.
std::expected<domain::invite::Invite, std::string> read(const nlohmann::json& value);

std::expected<domain::invite::Invite, std::string> from_text(std::string_view text);

} // namespace corvella::domain::invite::json
