#pragma once

// Account signatures (table mail_signatures): at most one per account.

#include <cstddef>
#include <string>

namespace corvella::storage::signatures {

inline constexpr const char* kSignatureTooLong = "assinatura longa demais";
inline constexpr std::size_t kMaxSignatureChars = 2000;

struct SignatureRecord {
    std::string account_id;
    std::string text;
    bool in_replies = true;

    bool operator==(const SignatureRecord&) const = default;
};

} // namespace corvella::storage::signatures
