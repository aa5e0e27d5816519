#pragma once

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

struct Mailbox {
    std::string name; // decoded display name, untrimmed; empty when none
    std::string address;
};

// One leaf part of the message (multiparts are not parts here; a message/rfc822 part is one leaf
// whose inner message is not read).
struct Part {
    bool has_content_type = false;
    std::string type{};                       // lower case, e.g. "text"; "text" when the part declared none
    std::string subtype{};                    // lower case, e.g. "plain"; may be empty
    std::optional<std::string> content_id{};  // as written, angle brackets kept
    std::optional<std::string> disposition{}; // lower case
    std::optional<std::string> filename{};
    // Text parts: the content converted to UTF-8 from its declared charset. Other parts: the
    // body after transfer decoding.
    std::string body{};
    bool binary = false; // neither text nor a message nor a multipart

    bool is_html() const { return type == "text" && subtype == "html"; }
    bool is_plain() const { return type == "text" && subtype != "html"; }
};

struct Message {
    // Top-level header fields in order: name as written, value raw (unfolded, encoded words kept).
    std::vector<std::pair<std::string, std::string>> headers;
    std::string subject; // decoded; empty when absent
    std::vector<Mailbox> from;
    // Address lists with group members in place of their group.
    std::vector<Mailbox> to, cc, reply_to;
    std::optional<std::string> message_id; // without angle brackets
    std::vector<std::string> references;   // References identifiers in order
    std::vector<std::string> in_reply_to;  // In-Reply-To identifiers in order
    std::vector<Part> parts;               // every leaf part, in part order
    std::vector<std::size_t> html_body;    // indices into parts: what to show as HTML
    std::vector<std::size_t> text_body;    // indices into parts: what to show as text

    // The last occurrence of a top-level header (name compared ignoring ASCII case).
    std::optional<std::string_view> header(std::string_view name) const;
    // The first (topmost) occurrence.
    std::optional<std::string_view> first_header(std::string_view name) const;

    const Part* first_html() const { return html_body.empty() ? nullptr : &parts[html_body.front()]; }
    const Part* first_text() const { return text_body.empty() ? nullptr : &parts[text_body.front()]; }
};

// Multiparts nested deeper than this are read as opaque leaves; GMime itself stops at 1024.
inline constexpr std::size_t max_mime_depth = 64;

// Parses raw message bytes. Nothing when the bytes do not read as a message.
std::optional<Message> read_message(std::string_view raw);

// The decoded Subject of "Subject: <value>" (RFC 2047 words decoded), or nothing.
std::optional<std::string> decode_header_words(std::string_view value);

} // namespace corvella::message
