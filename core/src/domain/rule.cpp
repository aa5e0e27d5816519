/*
 * Carries RuleView between JSON and the C++ record, with decode reading through a field table and
 * write emitting the same keys in the same order. The two lists are separate, so a new member has
 * to be added to both.
 */
#include "domain/rule.h"

namespace corvella::domain::rule {

using json::Presence;

// The unnamed argument holds no data; it selects this overload by record type, which a return type
// alone cannot do.
json::Read<RuleView> decode(const nlohmann::json& value, std::type_identity<RuleView>) {
    using R = RuleView;
    // Built on the first call and reused afterwards. accountId alone is marked optional, in line
    // with its std::optional member.
    static const std::vector<json::Field<R>> fields = {
        json::field("id", &R::id, Presence::defaulted),
        json::field("name", &R::name, Presence::required),
        json::field("accountId", &R::account_id, Presence::optional),
        json::field("fromContains", &R::from_contains, Presence::defaulted),
        json::field("subjectContains", &R::subject_contains, Presence::defaulted),
        json::field("bodyContains", &R::body_contains, Presence::defaulted),
        json::field("hasAttachment", &R::has_attachment, Presence::defaulted),
        json::field("onlyLists", &R::only_lists, Presence::defaulted),
        json::field("action", &R::action, Presence::required),
        json::field("target", &R::target, Presence::defaulted),
        json::field("enabled", &R::enabled, Presence::defaulted),
    };
    return json::read_record(value, "RuleView", fields);
}

void write(json::Writer& w, const RuleView& r) {
    w.object([&] {
        w.member("id", r.id);
        w.member("name", r.name);
        w.member("accountId", r.account_id);
        w.member("fromContains", r.from_contains);
        w.member("subjectContains", r.subject_contains);
        w.member("bodyContains", r.body_contains);
        w.member("hasAttachment", r.has_attachment);
        w.member("onlyLists", r.only_lists);
        w.member("action", r.action);
        w.member("target", r.target);
        w.member("enabled", r.enabled);
    });
}

} // namespace corvella::domain::rule
