#pragma once
// What a routine does once the answer to its message arrives: whether the answer meets the
// routine's condition, which of its files travel along, and the outgoing draft (a new message, or
// the answer forwarded under a header block in Portuguese or English). Pure: the routines' worker
// queues the draft as a new message (`outbox::prepare_new`) and sends it.
//
// Codes: "message_moved", "message_truncated" and those of `content::compose::validate`.

#include "domain/mail.h"
#include "domain/send.h"
#include "domain/task.h"

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace corvella::outbox::reply_message {

// The answer that arrived for one run of a routine.
struct PendingReply {
    std::vector<domain::SendFile> files; // the answer's files, in its order
    std::string date;                    // YYYY-MM-DD, for the routine's template variables
    std::string locale;
};

struct Draft {
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::vector<std::string> bcc; // always empty
    std::string subject;
    std::string body;

    bool operator==(const Draft&) const = default;
};

// A PDF by its MIME type (up to ";", trimmed, ASCII case ignored) or else by a ".pdf" name.
bool is_pdf(const domain::SendFile& file);
// With "only with PDF" at least one PDF; else with "only with attachment" at least one file; else yes.
bool matches(const domain::task::OnReply& on_reply, const PendingReply& reply);
// None unless attachments are included; then every file, or only the PDFs with "only with PDF".
std::vector<domain::SendFile> attachments(const domain::task::OnReply& on_reply, const PendingReply& reply);
// The draft; a forward needs the stored answer in full.
std::expected<Draft, std::string> draft(const domain::task::OnReply& on_reply, const PendingReply& reply,
                                        const std::optional<domain::MailRecord>& message);

} // namespace corvella::outbox::reply_message
