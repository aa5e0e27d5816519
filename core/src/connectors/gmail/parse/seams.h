#pragma once

#include "connectors/gmail/parse/message.h"
#include "domain/invite.h"
#include "domain/mail.h"

#include <optional>
#include <string>
#include <string_view>

// Where the message parser meets readers owned by other modules: the calendar invitation reader,
// sign-in code and alert detection, and the inbox categories. Each dependency of the parser on
// another reader stays in this one place.
namespace corvella::connectors::gmail::parse::seams {

// The invitation the message carries (invite::read).
std::optional<domain::invite::Invite> read_invite(const Message& message);

// Whether the message carries a one-time sign-in code (signin::detect::detect).
bool has_signin_code(std::string_view subject, std::string_view body);

// Whether the message announces a bill or a service alert (alert::detect).
bool has_alert(std::string_view subject, std::string_view body, std::string_view sent_at);

// The inbox category: "promotions", "updates" or "primary" (category::classify).
std::optional<std::string> classify(std::string_view sender_address, std::string_view subject,
                                    std::string_view body, const std::optional<domain::MailList>& list,
                                    bool alert);

} // namespace corvella::connectors::gmail::parse::seams
