#pragma once
// The hosted AI service's verdicts on sign-in code candidates, one per message, and the rule that
// turns a detected candidate into a code the screens may show. Loading them from the store is the
// AI confirmation's job (ai/signin_confirm.h); message views only consult them.

#include "domain/mail.h"
#include "readers/signin/detect.h"
#include "storage/ai_facts.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvella::readers::signin {

// A code is accepted only at this confidence or above.
inline constexpr double kAcceptScore = 0.9;

// Whether a message may carry a sign-in code at all: not written by the owner, and not mail of a
// list that names itself with a List-Id.
bool eligible(const domain::MailRecord& message);

// The candidate detection offers for an eligible message; none for any other.
std::optional<detect::SignInCode> sign_in_of(const domain::MailRecord& message);

class Verdicts {
public:
    Verdicts() = default;
    // Keeps the facts of kind "signin", keyed by message id; facts of other kinds are left out.
    explicit Verdicts(const std::vector<storage::ai_facts::AiFactRecord>& facts);

    // The message's verdict names exactly `code`, with enough confidence, and was not dismissed.
    bool accepts(std::string_view message_id, std::string_view code) const;
    // The message was judged and the judgement does not confirm a code.
    bool rejected(std::string_view message_id) const;
    // The detected code of an eligible message, when its verdict accepts it (copied false).
    std::optional<detect::SignInCode> code(const domain::MailRecord& message) const;

    bool empty() const { return by_message_.empty(); }

private:
    std::unordered_map<std::string, storage::ai_facts::AiFactRecord> by_message_;
};

} // namespace corvella::readers::signin
