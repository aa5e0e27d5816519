#pragma once

#include "domain/mail.h"

#include <optional>
#include <string>
#include <string_view>

// The inbox tab of a received message: "promotions" (marketing from a mailing list), "updates"
// (automatic but useful mail) or "primary" (written to the owner by a person). Pure keyword rules.
namespace corvella::readers::category {

// `has_alert` is set by the caller when a sign-in code or an account alert was found in the message.
std::string classify(std::string_view sender_address, std::string_view subject, std::string_view body,
                     const std::optional<domain::MailList>& list, bool has_alert);

} // namespace corvella::readers::category
