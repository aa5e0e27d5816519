/*
 * Two filters over an attachment list: `selected` fails as a whole on a section it can't match,
 * while `pick` never fails and reports what it skips by name.
 */
#include "outbox/forward.h"

#include "content/compose/outgoing.h"
#include "host/local_files.h"

#include <algorithm>

namespace corvella::outbox::forward {

std::expected<std::vector<domain::MailAttachment>, std::string>
selected(const std::vector<domain::MailAttachment>& attachments,
         const std::optional<std::vector<std::string>>& sections) {
    if (!sections)
        return attachments;
    // The whole list is checked before anything is chosen, so one unknown section refuses the
    // request; an empty list passes and chooses nothing.
    for (const auto& section : *sections) {
        const bool known = std::any_of(attachments.begin(), attachments.end(), [&](const auto& attachment) {
            return !attachment.is_inline && attachment.section == section;
        });
        if (!known)
            return std::unexpected("attachment_missing");
    }
    // Walking the attachments, not the list, keeps a section named twice from adding its
    // attachment twice.
    std::vector<domain::MailAttachment> chosen;
    for (const auto& attachment : attachments)
        if (!attachment.is_inline &&
            std::find(sections->begin(), sections->end(), attachment.section) != sections->end())
            chosen.push_back(attachment);
    return chosen;
}

Picked pick(const std::vector<domain::MailAttachment>& attachments) {
    Picked result;
    std::uint64_t total = 0;
    for (const auto& attachment : attachments) {
        if (attachment.is_inline)
            continue;
        // Sizes of 10, 9 and 8 MiB: the second would make 19 and is skipped, the third makes
        // exactly 18 and is picked.
        if (host::local_files::risky(attachment.name) ||
            total + attachment.size > content::compose::outgoing::max_file_bytes) {
            result.skipped.push_back(attachment.name);
            continue;
        }
        total += attachment.size;
        result.picked.push_back(attachment);
    }
    return result;
}

} // namespace corvella::outbox::forward
