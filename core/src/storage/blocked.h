#pragma once

// Muted threads (table mail_muted, per account) and blocked senders (table mail_blocked, one list for
// the whole application), and the two selections of inbox threads that must be moved away because of
// them. The operations are members of Storage (storage/storage.h), defined in blocked.cpp.

#include <string>

namespace corvella::storage::blocked {

// Refusal of a blocked address without an at sign or longer than kMaxAddressBytes.
inline constexpr const char* kInvalidAddress = "endereço inválido";
// The longest address a mail system has to accept (RFC 3696 errata: 64 + 1 + 255).
inline constexpr std::size_t kMaxAddressBytes = 320;

// A thread to move out of the inbox: the thread id, its newest stored message (the move's anchor) and
// a subject of its selected inbox messages (empty when none has one).
struct InboxThreadRecord {
    std::string thread_id;
    std::string message_id;
    std::string subject;

    bool operator==(const InboxThreadRecord&) const = default;
};

} // namespace corvella::storage::blocked
