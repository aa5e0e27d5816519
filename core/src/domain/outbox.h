#pragma once
// The records that carry outgoing mail and drafts across the command bus: what the composer
// hands in to send or keep, and what the outbox hands back.

#include <cstdint>
#include <string>
#include <vector>

namespace corvella::domain::outbox {

// The local draft of a conversation ("save_draft", "load_draft"); its JSON keys are snake_case.
struct Draft {
    std::string account_id;
    std::string conversation_id;
    std::string body;
    std::string reply_mode;
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::vector<std::string> bcc;
    std::string subject;
    std::uint64_t revision = 0;
    std::string updated_at;

    bool operator==(const Draft&) const = default;
};

} // namespace corvella::domain::outbox
