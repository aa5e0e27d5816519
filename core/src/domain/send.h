#pragma once

// The records of the send queue shared beyond it.

#include <string>

namespace corvella::domain {

// Who an outgoing message is from. `name` and `reply_to` may be empty (no display name, no Reply-To).
struct SenderIdentity {
    std::string address;
    std::string name;
    std::string reply_to;

    bool operator==(const SenderIdentity&) const = default;
};

} // namespace corvella::domain
