#pragma once
// Between Gmail's JSON payload trees and MIME text: the one Base64 rule for Gmail's data, header
// unfolding, the payload tree written out as MIME (`serialize`), its attachment list (`describe`),
// finding a part again by its section, and the preparation of a composed message for the send call
// (hidden recipients into Bcc, the correlation header). Pure; nothing here recurses on the tree, which
// has the shape of a received message that anyone can send.

#include "domain/mail.h"
#include "gmail/records.h"

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::gmail::mime {

// The header that tags mail sent through the Gmail interface with its own Message-ID.
inline constexpr std::string_view correlation_header = "X-Corvella-Message-ID";
// A payload may nest this many levels below its top-level part.
inline constexpr std::size_t max_depth = 30;

// base64url without padding, else with canonical padding; trailing bits must be zero. Anything else
// (white space, "+", "/") is "gmail_invalid_response".
std::expected<std::string, std::string> decode(std::string_view text);
// base64url without padding.
std::string encode_url(std::string_view bytes);

// CR LF TAB and CR LF SPACE become one space; none when a CR or LF remains.
std::optional<std::string> header_value(std::string_view value);

// "X-Corvella-Message-ID: <id>\r\n" before `raw`, when `id` has 1 to 973 bytes of ASCII letters,
// digits and "+-./=@_"; else `raw` unchanged.
std::string with_correlation(std::string_view raw, std::string_view id);

// The bytes for the Gmail send call: a "Bcc:" line for envelope recipients that the To and Cc
// headers do not name, then the correlation header (when the message has a Message-ID), then the
// message.
std::string for_send(const std::vector<std::string>& recipients, std::string_view bytes);

// The part named by `section` ("gmail:" + part id, or a dotted list of child numbers), or none.
const Part* find_part(const Part& top, std::string_view section);

// Writes `part` (at nesting `depth`) as MIME text onto `out`: every leaf as Base64, multipart
// boundaries of our own. "gmail_invalid_response" for a tree deeper than `max_depth` or bad Base64.
std::expected<void, std::string> serialize(const Part& part, std::string& out, std::size_t depth = 0);

// Appends the attachments of the tree, in pre-order.
void describe(const Part& part, std::vector<domain::MailAttachment>& out);

// The parts of the tree in pre-order (the part itself first), each with its depth below `top`.
struct Visit {
    Part* part;
    std::size_t depth;
};
std::vector<Visit> walk(Part& top);

} // namespace corvella::gmail::mime
