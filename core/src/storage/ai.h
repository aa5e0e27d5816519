#pragma once

// Verdicts of the hosted AI service on received messages (table mail_ai): which messages still need
// one, their context, the stored verdicts and the service usage of the last 30 days. The operations
// are members of Storage (storage/storage.h), defined in ai.cpp.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvella::storage::ai {

// Refusal of a probability or score outside 0 to 1 (NaN included); the dash is U+2013.
inline constexpr const char* kProbabilityOutOfRange = "probabilidade fora de 0–1";

// True for a number from 0 to 1, bounds included; false for NaN.
constexpr bool is_probability(double value) {
    return value >= 0.0 && value <= 1.0;
}

// One verdict as the classification pass stores it.
struct AiVerdictRecord {
    std::string message_id{};
    std::string model{};
    std::optional<std::string> evidence{};
    double needs_reply = 0;
    double urgent = 0;
    std::uint32_t sent_chars = 0;
};

// One earlier message of a candidate's conversation.
struct PreviousMessage {
    bool mine = false; // the mailbox owner wrote it
    std::string text;  // the first 300 characters of its body

    bool operator==(const PreviousMessage&) const = default;
};

// A received message that still needs a verdict, with at most two earlier messages, oldest first.
struct AiCandidate {
    std::string id;
    std::optional<std::string> sender_name;
    std::optional<std::string> sender_address;
    std::optional<std::string> subject;
    std::string body;
    std::vector<PreviousMessage> previous;

    bool operator==(const AiCandidate&) const = default;
};

// One stored verdict as the status snapshot reads it.
struct AiVerdict {
    std::string message_id;
    double needs_reply = 0;
    double urgent = 0;

    bool operator==(const AiVerdict&) const = default;
};

struct AiUsage {
    std::uint32_t classifications = 0;
    std::uint64_t characters = 0;

    bool operator==(const AiUsage&) const = default;
};

} // namespace corvella::storage::ai
