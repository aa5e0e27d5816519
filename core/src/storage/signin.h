#pragma once

// Received messages in which a one-time sign-in code was found (table mail_signin): when the code
// was found, first copied and archived, the fresh mail still to examine and the copied codes due for
// archiving. The operations are members of Storage (storage/storage.h), defined in signin.cpp.

#include <cstdint>
#include <optional>
#include <string>

namespace corvella::storage::signin {

// Most messages one call of fresh_inbound_mail answers.
inline constexpr std::uint32_t kFreshLimit = 20;

// A copied code due for archiving, with its message's subject and body when still stored.
struct UsedSignin {
    std::string account_id;
    std::string thread_id;
    std::string message_id;
    std::optional<std::string> subject;
    std::optional<std::string> body;

    bool operator==(const UsedSignin&) const = default;
};

} // namespace corvella::storage::signin
