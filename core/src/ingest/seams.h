#pragma once

#include "domain/invite.h"
#include "domain/mail.h"
#include "message/mime.h"

#include <optional>
#include <string>
#include <string_view>

// Where the message parser meets readers owned by other modules: the calendar invitation reader,
// sign-in code and alert detection, and the inbox categories. Each dependency of the parser on
// another reader stays in this one place.
namespace corvella::ingest::seams {

// The invitation the message carries (readers::invite::read).
std::optional<domain::invite::Invite> read_invite(const message::Message& message);

// Whether the message carries a one-time sign-in code (readers::signin::detect::detect).
bool has_signin_code(std::string_view subject, std::string_view body);

// Whether the message announces a bill or a service alert (readers::alert::detect).
bool has_alert(std::string_view subject, std::string_view body, std::string_view sent_at);

// The inbox category: "promotions", "updates" or "primary" (readers::category::classify).
std::optional<std::string> classify(std::string_view sender_address, std::string_view subject,
                                    std::string_view body, const std::optional<domain::MailList>& list,
                                    bool alert);

} // namespace corvella::ingest::seams
