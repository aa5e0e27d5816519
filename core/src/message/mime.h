#pragma once

#include "message/addresses.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A received message as the MIME parser (GMime) read it, copied into plain values so that the
// readers of the content (readable text, rich view, list headers, sender verdict) never touch
// GMime objects and can be tested with hand-made messages.
namespace corvella::message {

// One leaf part of the message (multiparts are not parts here; a message/rfc822 part is one leaf
// whose inner message is not read).
struct Part {
    bool has_content_type = false;
    std::string type{};                       // lower case, e.g. "text"; "text" when the part declared none
    std::string subtype{};                    // lower case, e.g. "plain"; may be empty
    std::optional<std::string> content_id{};  // as written, angle brackets kept
    std::optional<std::string> disposition{}; // lower case
    std::optional<std::string> filename{};    // RFC 2231 and RFC 2047 decoded, trimmed
    // Text parts: the content converted to UTF-8 from its declared charset, read by its length
    // (a NUL byte becomes U+FFFD). Other parts: the body after transfer decoding.
    std::string body{};
    bool binary = false; // neither text nor a message nor a multipart

    bool is_html() const { return type == "text" && subtype == "html"; }
    bool is_plain() const { return type == "text" && subtype != "html"; }
};

struct Message {
    // Top-level header fields in order: name as written, value raw (unfolded, encoded words kept).
    std::vector<std::pair<std::string, std::string>> headers;
    // Decoded by our own readers (RFC 2047 words, display names): every occurrence of an address
    // header counts, the last Subject counts.
    std::string subject; // decoded and trimmed; empty when absent
    std::vector<Mailbox> from;
    // Address lists with group members in place of their group.
    std::vector<Mailbox> to, cc, reply_to;
    std::optional<std::string> message_id; // without angle brackets
    std::vector<std::string> references;   // References identifiers in order
    std::vector<std::string> in_reply_to;  // In-Reply-To identifiers in order
    std::vector<Part> parts;               // every leaf part, in part order
    // Indices into parts of what to show, in order: the first body, then the inline text parts
    // after it (those with a file name or an attachment disposition are files, not text).
    std::vector<std::size_t> html_body; // what to show as HTML
    std::vector<std::size_t> text_body; // what to show as text

    // The last occurrence of a top-level header (name compared ignoring ASCII case).
    std::optional<std::string_view> header(std::string_view name) const;
    // The first (topmost) occurrence.
    std::optional<std::string_view> first_header(std::string_view name) const;

    const Part* first_html() const { return html_body.empty() ? nullptr : &parts[html_body.front()]; }
    const Part* first_text() const { return text_body.empty() ? nullptr : &parts[text_body.front()]; }
};

// Multiparts nested deeper than this are read as opaque leaves; GMime itself stops at 1024.
inline constexpr std::size_t max_mime_depth = 64;

// Parses raw message bytes. Nothing when the bytes do not read as a message. A header section
// without its closing empty line ends at the first line that is not a field, and text without any
// field is a message with an empty header.
std::optional<Message> read_message(std::string_view raw);

} // namespace corvella::message
