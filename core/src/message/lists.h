#pragma once

#include "domain/mail.h"
#include "message/mime.h"

#include <optional>
#include <string_view>

// Mailing-list data from List-Id, List-Unsubscribe and List-Unsubscribe-Post (RFC 2919, 2369, 8058).
namespace corvella::message::lists {

// Nothing when the message names neither a list identifier nor a usable unsubscribe link.
// One-click unsubscription is offered only when the topmost Authentication-Results header carries
// a passing DKIM signature of `sender_address`'s domain or a parent of it (RFC 8058 section 4
// requires the List-Unsubscribe-Post header to be covered by a valid signature).
std::optional<domain::MailList> read(const message::Message& message, std::string_view sender_address);

} // namespace corvella::message::lists
