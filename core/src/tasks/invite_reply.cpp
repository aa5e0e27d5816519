/*
 * Builds the iCalendar REPLY that answers an invitation, along with short Portuguese texts and a
 * subject line for the answer. `reply` takes the answer word through `partstat`, collects the
 * content lines in order with their free text escaped, and only then folds each line and ends it
 * with CR LF. Nothing here keeps state, and the current time is passed in.
 */
#include "tasks/invite_reply.h"

#include "base/text/unicode.h"

#include <date/date.h>

namespace corvella::tasks::invite {

namespace {

constexpr std::size_t kFoldOctets = 75;
constexpr std::size_t kSubjectChars = 500;

// The display name as a quoted parameter value (RFC 5545, section 3.1: a quoted value holds no
// double quote and no control character), so no name can end the parameter or the line.
std::string parameter_text(std::string_view name) {
    std::string out;
    std::size_t at = 0;
    while (at < name.size()) {
        char32_t c = text::next_char(name, at);
        // Dropped characters leave no gap: Ana "Bia" becomes Ana Bia.
        if (c == U'"' || text::is_control(c))
            continue;
        text::append_utf8(out, c);
    }
    return out;
}

} // namespace

// The match is exact, so "Accept" gives nullopt.
std::optional<std::string_view> partstat(std::string_view answer) {
    if (answer == "accept")
        return "ACCEPTED";
    if (answer == "decline")
        return "DECLINED";
    if (answer == "maybe")
        return "TENTATIVE";
    return std::nullopt;
}

std::string escape_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        char32_t c = text::next_char(text, at);
        switch (c) {
        case U'\\':
            out += "\\\\";
            break;
        case U';':
            out += "\\;";
            break;
        case U',':
            out += "\\,";
            break;
        // CR LF counts as one break, so it gives a single escaped newline, as a lone CR or LF
        // does.
        case U'\r':
            if (at < text.size() && text[at] == '\n')
                ++at;
            out += "\\n";
            break;
        case U'\n':
            out += "\\n";
            break;
        default:
            // A tab is kept; other control characters that get here are dropped.
            if (c != U'\t' && text::is_control(c))
                break;
            text::append_utf8(out, c);
        }
    }
    return out;
}

std::string fold_line(std::string_view line) {
    std::string out;
    // Reckons three bytes, CR LF and a space, per 75 octets; the string grows if earlier folds
    // need more.
    out.reserve(line.size() + line.size() / kFoldOctets * 3);
    std::size_t physical = 0;
    std::size_t at = 0;
    std::string one; // the character's UTF-8 bytes (a stray byte becomes U+FFFD)
    while (at < line.size()) {
        one.clear();
        text::append_utf8(one, text::next_char(line, at));
        // Characters are not split: with 74 octets on the line, a two-octet "é" would make 76, so
        // it moves whole to the next line.
        if (physical + one.size() > kFoldOctets) {
            out += "\r\n ";
            // The leading space counts, so a continuation line has room for 74 octets. Eighty
            // ASCII letters become 75, then a space and 5.
            physical = 1;
        }
        out += one;
        physical += one.size();
    }
    return out;
}

std::optional<std::string> reply(const domain::invite::Invite& invite, std::string_view address,
                                 std::string_view name, std::string_view answer,
                                 std::chrono::system_clock::time_point now) {
    auto status = partstat(answer);
    // Without the organizer's line there is no reply; this check also makes the dereference
    // further down valid.
    if (!status || !invite.lines.organizer)
        return std::nullopt;
    // UID and SEQUENCE repeat the invite's values, which tie the reply to that event and revision.
    std::vector<std::string> lines = {
        "BEGIN:VCALENDAR",
        "PRODID:-//Corvella//Convites//PT-BR",
        "VERSION:2.0",
        "METHOD:REPLY",
        "BEGIN:VEVENT",
        "UID:" + escape_text(invite.uid),
        "SEQUENCE:" + std::to_string(invite.sequence),
        "DTSTAMP:" + date::format("%Y%m%dT%H%M%SZ", std::chrono::floor<std::chrono::seconds>(now)),
        invite.lines.dtstart,
    };
    if (invite.lines.dtend)
        lines.push_back(*invite.lines.dtend);
    if (invite.lines.recurrence_id)
        lines.push_back(*invite.lines.recurrence_id);
    lines.push_back(*invite.lines.organizer);
    lines.push_back("ATTENDEE;PARTSTAT=" + std::string(*status) + ";CN=\"" + parameter_text(name) +
                    "\":mailto:" + std::string(address));
    lines.push_back("SUMMARY:" + escape_text(invite.summary));
    lines.push_back("END:VEVENT");
    lines.push_back("END:VCALENDAR");

    std::string out;
    // Folding comes last because the limit counts the finished line, with its property name and
    // escapes; the closing CR LF is outside the count.
    for (const auto& line : lines) {
        out += fold_line(line);
        out += "\r\n";
    }
    return out;
}

// Knows the same three words as `partstat`; a new answer has to be added to both.
std::optional<AnswerTexts> answer_texts(std::string_view name, std::string_view answer) {
    const std::string who(name);
    if (answer == "accept")
        return AnswerTexts{"Aceito", who + " aceitou o convite."};
    if (answer == "decline")
        return AnswerTexts{"Recusado", who + " recusou o convite."};
    if (answer == "maybe")
        return AnswerTexts{"Talvez", who + " respondeu talvez ao convite."};
    return std::nullopt;
}

// Breaks in the summary become spaces, because a mail subject must stay on one header line.
std::string reply_subject(std::string_view label, std::string_view summary) {
    std::string subject(label);
    subject += ": ";
    for (std::size_t i = 0; i < summary.size(); ++i) {
        char c = summary[i];
        if (c == '\r' && i + 1 < summary.size() && summary[i + 1] == '\n')
            continue; // CR LF is one break
        subject += (c == '\r' || c == '\n') ? ' ' : c;
    }
    // The label counts towards the 500 characters: "Aceito: " leaves 492 for the summary.
    return std::string(text::first_chars(subject, kSubjectChars));
}

} // namespace corvella::tasks::invite
