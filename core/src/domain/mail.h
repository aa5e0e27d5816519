#pragma once

#include "domain/invite.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The plain records that the parser, the store and the views pass to each other. Each is a value:
// it owns its texts and lists and has no identity besides its fields.
namespace corvella::domain {

struct MailAddress {
    std::string name; // empty when the header gave none
    std::string address;

    bool operator==(const MailAddress&) const = default;
};

struct MailAttachment {
    std::string section; // IMAP section number, e.g. "2" or "1.2"; "1" for a single-part message
    std::string name;    // decoded file name; may be empty
    std::string mime;    // "type/subtype", lower case
    std::uint64_t size = 0;
    std::string encoding; // transfer encoding, lower case
    bool is_inline = false;

    bool operator==(const MailAttachment&) const = default;
};

// The sanitised rich view of a designed message.
struct MailRich {
    std::string html;
    std::vector<std::string> trackers;
    std::uint32_t cleaned_links = 0;

    bool operator==(const MailRich&) const = default;
};

// Mailing-list data read from the list headers.
struct MailList {
    std::vector<std::string> unsubscribe;
    std::optional<std::string> id;
    std::optional<std::string> name;
    bool one_click = false;

    // The key that groups a sender's list mail: "list:" + the List-Id as stored when there is one,
    // else "from:" + the sender address trimmed of white space with A-Z lower-cased.
    std::string key(std::string_view sender_address) const;

    bool operator==(const MailList&) const = default;
};

// One message as the parser produces it and the store keeps it.
struct MailRecord {
    std::string id;        // unique within the account
    std::string thread_id; // the server's thread
    std::string subject;
    std::string sender_name;
    std::string sender_address;
    std::vector<MailAddress> to;
    std::vector<MailAddress> cc;
    std::vector<MailAddress> reply_to;
    std::string sent_at; // ISO-8601 UTC text
    std::string body;
    std::string segments; // view segments as JSON text, stored unchanged
    std::vector<MailAttachment> attachments;
    std::vector<std::string> references;
    std::optional<std::string> quoted;
    std::optional<std::string> rfc_message_id;
    std::optional<std::string> signature;
    std::optional<std::string> layout;
    std::optional<MailRich> rich;
    std::optional<MailList> list;
    std::optional<std::string> sender_auth; // "verified" or "failed"
    std::optional<invite::Invite> invite;
    std::optional<std::string> category;
    std::uint32_t remote_uid = 0;
    bool truncated = false;
    bool author_self = false;
    // Fetched from the server without \Seen: a row written for the first time starts unread, so
    // no listing shows new mail as read until the pass's unseen search comes round.
    bool unseen = false;
    // What the server message it was read from is known by besides its Message-ID: its size, its
    // arrival time and its header, digested (imap::folders::witness). None off the IMAP road.
    std::optional<std::string> witness;

    bool operator==(const MailRecord&) const = default;
};

} // namespace corvella::domain
