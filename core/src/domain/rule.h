#pragma once
// A mail rule as the rule commands take it and list it: conditions on incoming mail and one
// action.

#include "base/json/fields.h"
#include "base/json/writer.h"

#include <optional>
#include <string>

namespace corvella::domain::rule {

struct RuleView {
    std::string id; // empty for a new rule
    std::string name;
    std::optional<std::string> account_id; // none: every account
    std::string from_contains;
    std::string subject_contains;
    std::string body_contains;
    bool has_attachment = false;
    bool only_lists = false;
    std::string action; // "read", "star", "trash", "archive" or "folder"
    std::string target; // the folder of a "folder" action
    bool enabled = true;

    bool operator==(const RuleView&) const = default;
};

json::Read<RuleView> decode(const nlohmann::json& value, std::type_identity<RuleView>);
void write(json::Writer& w, const RuleView& rule);

} // namespace corvella::domain::rule
