/*
 * Decides whether an arrived answer meets a routine's condition, picks the files to carry along
 * and writes the outgoing draft. The functions share no state: each reads the routine's settings
 * and the PendingReply it is given, and is_pdf is the test that the condition and the choice of
 * files have in common. The draft is validated as its last step, so one that is returned has
 * passed content::compose::validate.
 */
#include "outbox/reply_message.h"

#include "base/text/unicode.h"
#include "content/compose/message.h"
#include "readers/variables.h"

namespace corvella::outbox::reply_message {

namespace {

struct Labels {
    const char* title;
    const char* sender;
    const char* sent;
    const char* subject;
    const char* to;
    const char* cc;
};

// Filled by position: the strings must follow the field order of Labels, or a label lands on the
// wrong header line.
constexpr Labels kPortuguese = {"Mensagem encaminhada", "De", "Data", "Assunto", "Para", "Cc"};
constexpr Labels kEnglish = {"Forwarded message", "From", "Date", "Subject", "To", "Cc"};

// A name that merely repeats the address is dropped, so the address is not shown twice.
std::string person(std::string_view name, std::string_view address) {
    if (name.empty() || name == address)
        return std::string(address);
    return std::string(name) + " <" + std::string(address) + ">";
}

std::string people(const std::vector<domain::MailAddress>& list) {
    std::string out;
    for (const auto& one : list)
        out += (out.empty() ? "" : ", ") + person(one.name, one.address);
    return out;
}

// The prefix test ignores case: "ENC: Report" stays as it is, "Report" becomes "Fwd: Report", and
// "Re: Report" gets the prefix as well.
std::string forward_subject(const std::string& subject) {
    const std::string lowered = text::lower(subject);
    if (lowered.starts_with("fwd:") || lowered.starts_with("fw:") || lowered.starts_with("enc:"))
        return subject;
    return "Fwd: " + subject;
}

} // namespace

bool is_pdf(const domain::SendFile& file) {
    std::string_view type = file.mime;
    // Without a ";" find gives npos and substr keeps the whole type; "Application/PDF; name=x" is
    // cut to "Application/PDF" and matches.
    type = type.substr(0, type.find(';'));
    if (text::ascii_lower(text::trim(type)) == "application/pdf")
        return true;
    // Catches a PDF sent under a generic type such as application/octet-stream.
    return text::ascii_lower(file.name).ends_with(".pdf");
}

bool matches(const domain::task::OnReply& on_reply, const PendingReply& reply) {
    // The PDF condition is tested first because it is the stricter one: with both set, a reply
    // holding just an image does not match.
    if (on_reply.only_with_pdf) {
        for (const auto& file : reply.files)
            if (is_pdf(file))
                return true;
        return false;
    }
    if (on_reply.only_with_attachment)
        return !reply.files.empty();
    return true;
}

std::vector<domain::SendFile> attachments(const domain::task::OnReply& on_reply, const PendingReply& reply) {
    std::vector<domain::SendFile> out;
    if (!on_reply.include_attachments)
        return out;
    for (const auto& file : reply.files)
        if (!on_reply.only_with_pdf || is_pdf(file))
            out.push_back(file);
    return out;
}

std::expected<Draft, std::string> draft(const domain::task::OnReply& on_reply, const PendingReply& reply,
                                        const std::optional<domain::MailRecord>& message) {
    const std::string intro = readers::variables::render(on_reply.body, reply.date, reply.locale);
    Draft made;
    made.to = on_reply.to;
    made.cc = on_reply.cc;
    if (on_reply.mode == domain::task::ReplyMode::new_message) {
        made.subject = readers::variables::render(on_reply.subject, reply.date, reply.locale);
        made.body = intro;
    } else {
        if (!message)
            return std::unexpected("message_moved");
        if (message->truncated)
            return std::unexpected("message_truncated");
        // A locale that does not begin with "en" gets Portuguese: "en-GB" is English, while "fr"
        // and an empty locale are Portuguese.
        const Labels& labels = reply.locale.starts_with("en") ? kEnglish : kPortuguese;
        made.subject = forward_subject(message->subject);
        std::vector<std::string> lines = {
            std::string("---------- ") + labels.title + " ----------",
            std::string(labels.sender) + ": " + person(message->sender_name, message->sender_address),
            std::string(labels.sent) + ": " + message->sent_at,
            std::string(labels.subject) + ": " + message->subject,
        };
        if (!message->to.empty())
            lines.push_back(std::string(labels.to) + ": " + people(message->to));
        if (!message->cc.empty())
            lines.push_back(std::string(labels.cc) + ": " + people(message->cc));
        std::string original;
        // Body, signature and quoted text are joined again in reading order; an absent or empty
        // piece adds no blank lines. The body is wrapped in an optional so that one loop serves
        // all three.
        for (const std::optional<std::string>& piece :
             {std::optional<std::string>(message->body), message->signature, message->quoted}) {
            if (!piece || piece->empty())
                continue;
            original += (original.empty() ? "" : "\n\n") + *piece;
        }
        std::string block;
        for (const auto& line : lines)
            block += (block.empty() ? "" : "\n") + line;
        block += "\n\n" + original;
        // A blank intro is dropped, so the message then starts with the header block and not with
        // empty lines.
        made.body = text::trim(intro).empty() ? block : intro + "\n\n" + block;
    }
    if (auto valid = content::compose::validate(made.to, made.cc, made.bcc, made.subject, made.body); !valid)
        return std::unexpected(valid.error());
    return made;
}

} // namespace corvella::outbox::reply_message
