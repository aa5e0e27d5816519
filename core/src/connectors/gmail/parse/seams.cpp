/*
 * Answers the parser the same way whatever the message holds: no invitation, no sign-in code, no
 * alert and no category, the last as nullopt rather than "primary".
 */
#include "connectors/gmail/parse/seams.h"

namespace corvella::connectors::gmail::parse::seams {

std::optional<domain::invite::Invite> read_invite(const Message&) {
    return std::nullopt;
}

bool has_signin_code(std::string_view, std::string_view) {
    return false;
}

bool has_alert(std::string_view, std::string_view, std::string_view) {
    return false;
}

std::optional<std::string> classify(std::string_view, std::string_view, std::string_view,
                                    const std::optional<domain::MailList>&, bool) {
    return std::nullopt;
}

} // namespace corvella::connectors::gmail::parse::seams
