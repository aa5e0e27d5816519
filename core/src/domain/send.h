#pragma once

// The records of the send queue: one queued outgoing message, its sender identity and its files.

#include "domain/send_state.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvella::domain {

// Who an outgoing message is from. `name` and `reply_to` may be empty (no display name, no Reply-To).
struct SenderIdentity {
    std::string address;
    std::string name;
    std::string reply_to;

    bool operator==(const SenderIdentity&) const = default;
};

// One attachment file of a send: what the outbox lists, and where its copy waits in the outgoing
// folder until the send is settled.
struct SendFile {
    std::string name;
    std::string mime;
    std::int64_t size = 0; // bytes
    std::string path;
    // The program's own alternative of the text (its HTML rendering, an invitation's answer), which
    // the message carries beside the text; every other file goes as an attachment, whatever its type.
    bool alternative = false;

    bool operator==(const SendFile&) const = default;
};

// One outgoing message of the send queue, as stored in send_operations. Times are ISO-8601 UTC texts
// to the whole second with a trailing Z ("2025-01-15T09:30:00Z"), so they order as texts.
struct SendOperation {
    std::string id;
    std::string account_id;
    // "thread:" + the server thread id for a reply; "thread:new:" + `id` for a new message.
    std::string conversation_id;
    std::string body;
    std::string reply_mode; // "reply" or "replyAll"
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::vector<std::string> bcc;
    std::string subject;
    SendState state = SendState::queued;
    std::uint32_t attempts = 0; // claims so far
    // The server's reference of the delivered message; "found" when a search found the sent copy
    // and no reference was known.
    std::optional<std::string> remote_reference;
    std::string message_id; // without angle brackets
    std::optional<std::string> in_reply_to;
    std::vector<std::string> references;
    std::optional<std::string> error;      // the last delivery failure
    std::optional<std::string> checked_at; // when a search for an uncertain send last came back empty
    std::string created_at;
    std::string updated_at;

    bool operator==(const SendOperation&) const = default;
};

} // namespace corvella::domain
