#pragma once

#include "domain/mail.h"
#include "message/mime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Turns one fetched raw message into the stored record. Both fetch paths (IMAP and the Gmail REST
// interface) end here. Pure: no storage, no network, no state.
namespace corvella::ingest {

struct FetchedMessage {
    std::optional<std::uint64_t> gmail_message_id;
    std::optional<std::uint64_t> gmail_thread_id;
    std::vector<domain::MailAttachment> attachments; // as the caller listed them
    std::optional<std::string> received_at;          // RFC 3339
    std::optional<std::uint32_t> size;               // the full size, when known
    std::string raw;                                 // may be cut short for a large message
    std::uint32_t uid = 0;                           // 0 on the REST path
    std::uint32_t uid_validity = 1;
};

// Messages above this size are stored truncated and get no embedded inline images.
inline constexpr std::uint32_t truncation_limit = 262'144;

// Nothing when the raw text does not read as a message.
std::optional<domain::MailRecord> record(const FetchedMessage& fetched, std::string_view account_address);

// The address list rule: mailboxes in order (group members in place of their group), trimmed;
// empty addresses and repeats (ASCII case ignored) skipped.
std::vector<domain::MailAddress> addresses(const std::vector<message::Mailbox>& mailboxes);

// FNV-1a 64-bit over the trimmed identifier, as 16 lower-case hex digits.
std::string identifier_hash(std::string_view identifier);

} // namespace corvella::ingest
