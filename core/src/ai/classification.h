#pragma once
// The closed questions that classify received messages: for each message of a batch, does it leave
// a reply, decision or action to the owner, is it urgent, and which excerpt of it proves that. The
// answers become verdicts (storage/ai.h); doubtful evidence is left out, never a failure.

#include "ai/service.h"
#include "storage/ai.h"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::ai::service {

inline constexpr std::string_view kClassificationTask =
    "Classify incoming emails for the mailbox owner. Emails may be in Portuguese or English.";

using storage::ai::AiCandidate;
using Verdict = storage::ai::AiVerdictRecord;

struct Batch {
    Json body;
    std::vector<std::uint32_t> sent_chars; // one per candidate, in batch order
};

// The request of one batch: for candidate i the questions "m{i}_reply", "m{i}_urgent" and
// "m{i}_evidence" under the classification task.
Batch request(const std::vector<AiCandidate>& batch);

// The verdicts of a batch in batch order; "ai_failed" when the reply does not read or lacks a valid
// reply or urgency answer for any candidate. Evidence that is doubtful is left out, never a failure.
std::expected<std::vector<Verdict>, std::string> parse(std::string_view text,
                                                       const std::vector<AiCandidate>& batch,
                                                       const std::vector<std::uint32_t>& sent_chars);

} // namespace corvella::ai::service
