/*
 * Detection works on the text alone, and its candidate becomes a code only when a stored verdict
 * for the same message agrees. The verdicts are copied in at construction and only looked up
 * afterwards.
 */
#include "readers/signin/verdicts.h"

namespace corvella::readers::signin {

bool eligible(const domain::MailRecord& message) {
    return !message.author_self && !(message.list && message.list->id);
}

std::optional<detect::SignInCode> sign_in_of(const domain::MailRecord& message) {
    if (!eligible(message))
        return std::nullopt;
    return detect::detect(message.subject, message.body);
}

Verdicts::Verdicts(const std::vector<storage::ai_facts::AiFactRecord>& facts) {
    // When two signin facts share a message id, the later one in the vector replaces the earlier.
    for (const auto& fact : facts)
        if (fact.kind == storage::ai_facts::AiFactKind::signin)
            by_message_.insert_or_assign(fact.message_id, fact);
}

bool Verdicts::accepts(std::string_view message_id, std::string_view code) const {
    auto found = by_message_.find(std::string(message_id));
    if (found == by_message_.end())
        return false;
    const auto& fact = found->second;
    // The answer must equal the code character for character; a score of exactly 0.9 passes.
    return fact.score >= kAcceptScore && !fact.dismissed && fact.answer && *fact.answer == code;
}

bool Verdicts::rejected(std::string_view message_id) const {
    auto found = by_message_.find(std::string(message_id));
    if (found == by_message_.end())
        return false;
    const auto& fact = found->second;
    // This is not the opposite of accepts: a message with no verdict is neither, and so is one
    // whose confident, undismissed answer names a different code.
    return !fact.answer || fact.score < kAcceptScore || fact.dismissed;
}

std::optional<detect::SignInCode> Verdicts::code(const domain::MailRecord& message) const {
    auto found = sign_in_of(message);
    // Detection runs again on each call, so a verdict counts only while its answer still equals
    // what detection finds now.
    if (!found || !accepts(message.id, found->code))
        return std::nullopt;
    found->copied = false;
    return found;
}

} // namespace corvella::readers::signin
