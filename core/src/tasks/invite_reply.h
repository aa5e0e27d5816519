#pragma once
// The answer to a calendar invitation: the iTIP REPLY (RFC 5546, section 3.2.3) that goes to the
// organizer as "invite.ics", and the subject and sentence of the mail that carries it. Pure: the
// caller passes the time.

#include "domain/invite.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace corvella::tasks::invite {

// "ACCEPTED", "DECLINED" or "TENTATIVE" for "accept", "decline" or "maybe" (exactly these words).
std::optional<std::string_view> partstat(std::string_view answer);

// `text` as an iCalendar TEXT value (RFC 5545, section 3.3.11): backslash, semicolon and comma
// escaped, a line break (LF, CR LF or a lone CR) written "\n". Other control characters, which a
// TEXT value may not hold, are left out; a tab stays.
std::string escape_text(std::string_view text);

// The REPLY of the attendee `address` (shown as `name`) with `answer`, stamped `now`, as folded
// CRLF lines ending in CRLF; none for an unknown answer or an invitation without its ORGANIZER line.
std::optional<std::string> reply(const domain::invite::Invite& invite, std::string_view address,
                                 std::string_view name, std::string_view answer,
                                 std::chrono::system_clock::time_point now);

struct AnswerTexts {
    std::string label;    // "Aceito", "Recusado", "Talvez"
    std::string sentence; // "{name} aceitou o convite." ...

    bool operator==(const AnswerTexts&) const = default;
};

// The label and sentence of `answer` for `name`; none for an unknown answer.
std::optional<AnswerTexts> answer_texts(std::string_view name, std::string_view answer);

// The subject of the answering mail: the label, ": " and the summary on one line (its line breaks
// become spaces, since a subject cannot hold them), cut to the 500 characters a subject may have.
std::string reply_subject(std::string_view label, std::string_view summary);

// Folds one content line at 75 octets (RFC 5545, section 3.1) without splitting a character: CR LF
// and a space go before the character that would pass the limit, the space counting in the new
// line.
std::string fold_line(std::string_view line);

} // namespace corvella::tasks::invite
