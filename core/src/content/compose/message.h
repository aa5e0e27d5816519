#pragma once
// Composition: the checks every outgoing message passes before it is queued, its Message-ID, and the
// MIME message and SMTP envelope built from a queued send and its stored parts. Synchronous and
// stateless; GMime writes the headers, folds and encodes.
//
// Body shapes (the structure, header set, part order, types and dispositions are fixed here; folding,
// encoded words, boundaries and transfer encodings are GMime's):
//   plain body, no files:            text/plain
//   with an HTML or calendar part:   multipart/alternative (text/plain, text/html | text/calendar ...)
//   HTML with inline images:         ... the HTML becomes multipart/related (text/html, image/png ...)
//   any of these with attachments:   multipart/mixed (the above, attachment ...)
// Bcc recipients serve the envelope only: the formatted message has no Bcc header.
//
// Codes: "invalid_recipient", "no_recipient", "too_many_recipients", "invalid_subject",
// "empty_body", "body_too_large", "attachment_missing".

#include "content/compose/outgoing.h"
#include "domain/send.h"

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvella::content::compose {

inline constexpr std::size_t max_recipients = 100;
inline constexpr std::size_t max_subject_chars = 500;
inline constexpr std::size_t max_body_bytes = 524'288;

using outgoing::OutgoingPart;

struct Mailbox {
    std::string name; // empty when none
    std::string address;

    bool operator==(const Mailbox&) const = default;
};

struct Envelope {
    std::string reverse_path;
    std::vector<std::string> forward_paths;

    bool operator==(const Envelope&) const = default;
};

struct BuiltMessage {
    Envelope envelope;
    std::string raw;                      // CRLF line ends
    std::optional<std::string> thread_id; // Gmail's hexadecimal thread id
};

// Each text trimmed (blank ones skipped) and read as "address" or "Name <address>"; the first that
// does not read fails the list with "invalid_recipient". Duplicates stay.
std::expected<std::vector<Mailbox>, std::string> recipients(const std::vector<std::string>& texts);

// The checks before queuing, in this order: recipients, their count (1 to 100 over the three lists),
// the subject (no line break, at most 500 characters), the body (not blank, at most 512 KiB).
std::expected<void, std::string> validate(const std::vector<std::string>& to,
                                          const std::vector<std::string>& cc,
                                          const std::vector<std::string>& bcc, std::string_view subject,
                                          std::string_view body);

// `unique` + "@" + the text after the sender's last "@" ("localhost" without one); no brackets.
std::string new_message_id(std::string_view unique, std::string_view sender);

// The id trimmed, every leading "<" and trailing ">" removed, then put in one pair of brackets.
std::string angle_id(std::string_view id);

// The program's own alternatives of the text (`alternative`: its HTML rendering, an invitation's
// answer), and the others, each in input order. A file the person attached, forwarded, took back or
// prepared is among the others whatever its type: an HTML or calendar file never stands in for what
// was written.
std::pair<std::vector<const OutgoingPart*>, std::vector<const OutgoingPart*>>
split_parts(const std::vector<OutgoingPart>& parts);

// Among `others`: the "image/png" parts named in `referenced` (inline images), and the rest
// (attachments), each in input order.
std::pair<std::vector<const OutgoingPart*>, std::vector<const OutgoingPart*>>
used_inline_images(const std::vector<const OutgoingPart*>& others,
                   const std::vector<std::string>& referenced);

// The message of a queued send. With an identity the From address (and name, when the identity has
// one) and the Reply-To are the identity's, while the envelope's reverse path stays `from_address`.
std::expected<BuiltMessage, std::string> build_as(const domain::SendOperation& send,
                                                  std::string_view from_address,
                                                  const std::optional<std::string>& from_name,
                                                  const std::vector<OutgoingPart>& parts,
                                                  const std::optional<domain::SenderIdentity>& identity);
std::expected<BuiltMessage, std::string> build(const domain::SendOperation& send,
                                               std::string_view from_address,
                                               const std::optional<std::string>& from_name,
                                               const std::vector<OutgoingPart>& parts);

// The Gmail hexadecimal form of a stored decimal thread id (an optional "+" and digits within 64 bits,
// not zero); none otherwise.
std::optional<std::string> gmail_thread_id(std::string_view stored_id);

} // namespace corvella::content::compose
