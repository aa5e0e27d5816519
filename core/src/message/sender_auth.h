#pragma once

#include "message/mime.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The sender verdict from the Authentication-Results header (RFC 8601) that the receiving server
// put on top of the message: "verified", "failed" or none.
namespace corvella::message::sender_auth {

using Properties = std::vector<std::pair<std::string, std::string>>;

// What the topmost Authentication-Results header says, comments removed.
struct Results {
    bool dmarc_seen = false;
    std::string dmarc_result;
    std::optional<std::string> dmarc_header_from;
    std::string spf_result;
    std::vector<std::string> dkim_pass_domains; // signing domains of passing signatures, in order
    bool dkim_failed = false;
};

// The topmost Authentication-Results header read; nothing when the message has none.
std::optional<Results> read(const message::Message& message);

// The sender's domain: after the last "@", ASCII lower-cased; nothing without "@".
std::optional<std::string> sender_domain(std::string_view sender_address);

// "verified", "failed" or nothing.
std::optional<std::string> verdict(const message::Message& message, std::string_view sender_address);

// True when a passing DKIM signature was made by the sender's domain or a parent of it. This is
// what one-click unsubscription requires before it trusts the list's unsubscribe address.
bool dkim_passed_for_sender(const message::Message& message, std::string_view sender_address);

// True when the From field names more than one sender: two From fields, two mailboxes, or text
// after the address ("<a@x.example> <b@y.example>", which readers show as either sender).
bool from_names_several(const message::Message& message);

// The first property with exactly `key`, leading "@" removed.
std::optional<std::string> property(const Properties& properties, std::string_view key);

// a == b, or one is a subdomain of the other.
bool aligned(std::string_view a, std::string_view b);

} // namespace corvella::message::sender_auth
