#pragma once

// Send-as aliases of each account, reply templates (tables mail_aliases, mail_templates) and the
// sender identity fixed for a queued send (send_identities, read only here).

#include <string>
#include <string_view>

namespace corvella::storage::identities {

inline constexpr const char* kInvalidAlias = "apelido inválido";
inline constexpr const char* kInvalidTemplate = "modelo inválido";

struct AliasRecord {
    std::string account_id;
    std::string address;
    std::string name;
    std::string reply_to; // empty: no Reply-To
    std::string signature;

    bool operator==(const AliasRecord&) const = default;
};

struct TemplateRecord {
    std::string id;
    std::string name;
    std::string body;

    bool operator==(const TemplateRecord&) const = default;
};

// The loose address test of aliases and reply-to addresses: after trimming white space, at most 320
// bytes, exactly one "@" with something on both sides, and no white space inside. Nothing else is
// examined, so quoted local parts and internationalised domains pass as they are.
bool valid_address(std::string_view text);

} // namespace corvella::storage::identities
