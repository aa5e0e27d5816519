#pragma once
// Which attachments of a received message a forward carries. Pure: "mail_forward_files" selects,
// picks, downloads the picked ones and stages them (`content::compose::outgoing::stage_received`).

#include "domain/mail.h"

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace corvella::outbox::forward {

// Without `sections`: every attachment of the message, inline ones included. With them: the
// non-inline attachments whose section is listed, in the message's order (not the list's); a
// section that is no non-inline attachment of the message is "attachment_missing".
std::expected<std::vector<domain::MailAttachment>, std::string>
selected(const std::vector<domain::MailAttachment>& attachments,
         const std::optional<std::vector<std::string>>& sections);

struct Picked {
    std::vector<domain::MailAttachment> picked;
    std::vector<std::string> skipped; // names of attachments left out
};

// Passes over inline attachments, skips risky names and any attachment that would bring the running
// total above 18 MiB (a later, smaller one may still fit), and picks the rest, in order.
Picked pick(const std::vector<domain::MailAttachment>& attachments);

} // namespace corvella::outbox::forward
