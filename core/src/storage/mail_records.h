#pragma once

// Records that the mail store's sync batches, search, coverage and read state pass in and out.
// Plain values: each owns its texts and lists.

#include "domain/outbox.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace corvella::storage {

// One row of `conversations`; every field goes to the column of the same name.
struct ConversationRecord {
    std::string account_id;
    std::string id; // the conversation's key within the account
    std::optional<std::string> external_id;
    std::string kind; // "email" for mail conversations
    std::string title;
    std::optional<std::string> subject;
    std::string participants_json; // stored unchanged

    bool operator==(const ConversationRecord&) const = default;
};

// One message of a SyncBatch. Such messages carry no folder scope, so the mail reads, the search
// and the counts never see them.
struct SyncMessage {
    std::string id; // also stored as external_id
    std::string conversation_id;
    bool author_self = false;
    std::string sent_at;
    std::string body;

    bool operator==(const SyncMessage&) const = default;
};

// One batch of one sync scope, applied whole or not at all.
struct SyncBatch {
    std::string scope;
    std::vector<SyncMessage> messages; // applied in order
    std::optional<std::string> cursor;
    std::optional<std::string> remote_identity;

    bool operator==(const SyncBatch&) const = default;
};

// One hit of the full-text mail search: the newest matching message of its thread.
struct SearchHit {
    std::string account_id;
    std::string thread_id; // the conversation's external_id
    std::string message_id;
    std::string at; // sent_at
    std::string subject;
    std::string sender;  // sender name, else sender address, else empty
    std::string snippet; // matched terms between 0x02 and 0x03, cut text marked with "…"
    bool in_inbox = false;
    std::string sender_address; // the address, for the checks that show the name as the list does

    bool operator==(const SearchHit&) const = default;
};

// What the store holds for one account (messages with a folder scope only).
// The unread and flagged messages among some of an account's messages.
struct MailMarks {
    std::set<std::string> unread;
    std::set<std::string> flagged;
};

// The shown conversations' messages, oldest first, with their marks.
struct ShownMail {
    std::vector<domain::MailRecord> records;
    MailMarks marks;
};

// One shown conversation as decoded from its rows: its messages in the order read, and the ids among
// them that are unread and flagged. Never changed once read; while its rows stay as they were, every
// read hands out this same object, so a reader may keep what it made of it for as long as it is
// handed the same one.
struct ShownConversation {
    std::string id;
    std::vector<domain::MailRecord> mail;
    std::set<std::string> unread;
    std::set<std::string> flagged;
};
using SharedConversation = std::shared_ptr<const ShownConversation>;

// What the choice of the shown conversations reads of one conversation's scoped messages.
struct ConversationTally {
    bool inbox = false;    // some message is in the inbox
    bool own_only = false; // none is received mail
    std::size_t messages = 0;
};

// Whether `a` comes before `b` in the order the shown mail is answered in: oldest first, equal dates
// by id. Ids are unique in an account, so no two of its messages are equal in this order.
inline bool earlier_in_date_order(const domain::MailRecord& a, const domain::MailRecord& b) {
    return std::tie(a.sent_at, a.id) < std::tie(b.sent_at, b.id);
}

struct MailCoverage {
    std::uint32_t messages = 0;
    std::uint32_t conversations = 0;
    std::optional<std::string> inbox_since; // oldest sent_at of the inbox

    bool operator==(const MailCoverage&) const = default;
};

// The inbox conversations older than the shown ones, which the snapshot leaves out but the inbox's
// counts take in: how many there are and their unread messages, in all and by category (a message
// without a known category counts as "primary"). A conversation the user moved away or snoozed,
// locally, is not among them.
struct OlderInbox {
    std::uint64_t conversations = 0;
    std::uint64_t unread = 0;
    std::uint64_t unread_primary = 0;
    std::uint64_t unread_updates = 0;
    std::uint64_t unread_promotions = 0;

    bool operator==(const OlderInbox&) const = default;
};

// The inbox reads recorded locally and not yet sent to the server, with the inbox generation
// (remote identity) their UIDs belong to.
struct PendingReads {
    std::string remote_identity;
    std::vector<std::uint32_t> uids; // ascending, never empty

    bool operator==(const PendingReads&) const = default;
};

// A draft that the server mirror must copy, with the Message-ID its server copy carries.
struct DraftToMirror {
    domain::outbox::Draft draft;
    std::string mirror_id;

    bool operator==(const DraftToMirror&) const = default;
};

} // namespace corvella::storage
