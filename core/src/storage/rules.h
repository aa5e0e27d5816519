#pragma once

// The user's mail rules (table mail_rules), the received messages a rule was applied to
// (mail_rules_seen) and the inbox category of received messages (messages.category). The operations
// are members of Storage (storage/storage.h), defined in rules.cpp.

#include <cstdint>
#include <optional>
#include <string>

namespace corvella::storage::rules {

// Refusal of a rule that cannot be stored.
inline constexpr const char* kInvalidRule = "regra inválida";

// Most received messages one rule pass is handed.
inline constexpr std::uint32_t kCandidateLimit = 500;

struct Rule {
    std::string id;
    std::string name;
    std::optional<std::string> account_id; // none: every account
    std::string from_contains;
    std::string subject_contains;
    std::string body_contains;
    bool has_attachment = false;
    bool only_lists = false;
    std::string action; // "archive", "trash", "folder", "read" or "star"
    std::string target; // the folder of a "folder" rule
    bool enabled = true;
    std::string created_at;

    bool operator==(const Rule&) const = default;
};

// True when the rule may be stored: an id, a name, at least one condition, a known action, and a
// target and an account for a "folder" rule.
bool valid_rule(const Rule& rule);

} // namespace corvella::storage::rules
