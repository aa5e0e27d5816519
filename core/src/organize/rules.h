#pragma once
// Mail rules: conditions on incoming inbox mail and one action each. The rule screen's commands
// keep the rules; `apply` runs them after every synchronisation pass of an account (and on demand
// for one rule). A rule acts on the local copy at once and leaves the server side to the
// remote-action queue; a message that any rule acted on is never offered to a rule again (its seen
// mark, storage/rules.h), and a rule only reaches mail sent since it was first saved, except when it
// is applied on demand.

#include "base/outcome.h"
#include "domain/mail.h"
#include "domain/rule.h"
#include "storage/rules.h"

#include <asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::host {
struct Core;
}

namespace corvella::organize::rules {

using domain::rule::RuleView;

// "mail_rules": every rule in rule order; "storage_failed".
asio::awaitable<Outcome<std::vector<RuleView>>> mail_rules(std::shared_ptr<host::Core> core);
// "mail_rule_save": stores the rule (a new id when it has none, its first creation time kept) and
// answers the list; "invalid_rule" for any failure of the save.
asio::awaitable<Outcome<std::vector<RuleView>>> mail_rule_save(std::shared_ptr<host::Core> core,
                                                               RuleView rule);
asio::awaitable<Outcome<std::vector<RuleView>>> mail_rule_delete(std::shared_ptr<host::Core> core,
                                                                 std::string id);
// "mail_rule_apply_now": the rule over every mail account's candidates, without its time limit;
// the number of messages acted on.
asio::awaitable<Outcome<std::uint64_t>> mail_rule_apply_now(std::shared_ptr<host::Core> core, std::string id);

// Whether `condition` holds for `field`: an empty condition (after trimming) always holds; else the
// field contains it as a plain substring once both are lower-cased with the full Unicode mapping.
// Accents stay: "promocao" is not in "promoção".
bool contains(std::string_view condition, std::string_view field);
// Whether the message satisfies every condition the rule sets; a rule that sets none, or is
// disabled, matches nothing.
bool matches(const storage::rules::Rule& rule, const domain::MailRecord& message);

// Runs the account's enabled rules (or only `rule_id`, then without the creation-time limit) over
// its candidates; answers the number of messages acted on. Never fails: a failure counts as nothing
// done.
std::uint64_t apply(const std::shared_ptr<host::Core>& core, const std::string& account_id,
                    const std::optional<std::string>& rule_id);

} // namespace corvella::organize::rules
