#include "ingest/seams.h"

#include "base/text/utf8.h"
#include "readers/alert.h"
#include "readers/category.h"
#include "readers/invite.h"
#include "readers/signin/detect.h"

namespace corvella::ingest::seams {

std::optional<domain::invite::Invite> read_invite(const message::Message& message) {
    // The parts are already decoded to UTF-8 from their declared charset; a part whose bytes are
    // still not UTF-8 declared none that could be read, and is skipped.
    for (const message::Part& part : message.parts) {
        if (part.type != "text" || part.subtype != "calendar" || !text::is_valid_utf8(part.body)) {
            continue;
        }
        if (auto found = readers::invite::parse(part.body)) {
            return found;
        }
    }
    return std::nullopt;
}

bool has_signin_code(std::string_view subject, std::string_view body) {
    return readers::signin::detect::detect(subject, body).has_value();
}

bool has_alert(std::string_view subject, std::string_view body, std::string_view sent_at) {
    return readers::alert::detect(subject, body, sent_at).has_value();
}

std::optional<std::string> classify(std::string_view sender_address, std::string_view subject,
                                    std::string_view body, const std::optional<domain::MailList>& list,
                                    bool alert) {
    return readers::category::classify(sender_address, subject, body, list, alert);
}

} // namespace corvella::ingest::seams
