#pragma once
// The records that carry outgoing mail and drafts across the command bus: what the composer
// hands in to send or keep, and what the outbox hands back.

#include "base/json/fields.h"
#include "base/json/writer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvella::domain::outbox {

// A reply to send ("gmail_send").
struct SendRequest {
    std::string operation_id;
    std::string account_id;
    std::string thread_id;
    std::string reply_to_message_id;
    std::string mode; // "reply" or "replyAll"; the send refuses anything else
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::vector<std::string> bcc;
    std::string subject;
    std::string body;
    std::vector<std::string> attachments; // staged file ids
    std::optional<std::string> from;
    std::optional<std::string> send_at;
    std::optional<std::string> remind_at;

    bool operator==(const SendRequest&) const = default;
};

// A new message to send ("gmail_send_new").
struct NewMessageRequest {
    std::string operation_id;
    std::string account_id;
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::vector<std::string> bcc;
    std::string subject;
    std::string body;
    std::vector<std::string> attachments;
    std::optional<std::string> prepared_id;
    std::optional<std::string> from;
    std::optional<std::string> send_at;
    std::optional<std::string> remind_at;

    bool operator==(const NewMessageRequest&) const = default;
};

// The reply draft kept on the server ("gmail_draft_save", "gmail_draft_load").
struct DraftInput {
    std::string account_id;
    std::string thread_id;
    std::string body;
    std::string mode;
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::vector<std::string> bcc;
    std::string subject;
    std::uint64_t revision = 0;

    bool operator==(const DraftInput&) const = default;
};

// The local draft of a conversation ("save_draft", "load_draft"); its JSON keys are snake_case.
struct Draft {
    std::string account_id;
    std::string conversation_id;
    std::string body;
    std::string reply_mode;
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::vector<std::string> bcc;
    std::string subject;
    std::uint64_t revision = 0;
    std::string updated_at;

    bool operator==(const Draft&) const = default;
};

// One file in the outgoing staging folder.
struct StagedFile {
    std::string id;
    std::string name;
    std::string mime;
    std::uint64_t size = 0;

    bool operator==(const StagedFile&) const = default;
};

// A send taken back before it left, for the composer to edit.
struct ReturnedSend {
    std::string account_id;
    std::string thread_id;
    std::string mode;
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::vector<std::string> bcc;
    std::string subject;
    std::string body;
    std::vector<StagedFile> attachments;
    std::optional<std::string> from;
};

// A reply that a task routine prepared.
struct PreparedMail {
    std::string id;
    std::string account_id;
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::string subject;
    std::string body;
    std::vector<StagedFile> attachments;
};

// A draft found on a server that this engine did not write.
struct RemoteDraft {
    std::string account_id;
    std::string message_id;
    std::string thread_id;
    bool reply = false;
    std::string subject;
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::string body;
    std::string at;
};

struct RemoteDraftsReply {
    std::vector<RemoteDraft> drafts;
    std::vector<std::string> failed;
};

// Attachments of a received message staged again for a forward, and the names left out.
struct ForwardFiles {
    std::vector<StagedFile> attachments;
    std::vector<std::string> skipped;
};

json::Read<SendRequest> decode(const nlohmann::json& value, std::type_identity<SendRequest>);
json::Read<NewMessageRequest> decode(const nlohmann::json& value, std::type_identity<NewMessageRequest>);
json::Read<DraftInput> decode(const nlohmann::json& value, std::type_identity<DraftInput>);
json::Read<Draft> decode(const nlohmann::json& value, std::type_identity<Draft>);

void write(json::Writer& w, const DraftInput& draft);
void write(json::Writer& w, const Draft& draft);
void write(json::Writer& w, const StagedFile& file);
void write(json::Writer& w, const ReturnedSend& send);
void write(json::Writer& w, const PreparedMail& mail);
void write(json::Writer& w, const RemoteDraft& draft);
void write(json::Writer& w, const RemoteDraftsReply& reply);
void write(json::Writer& w, const ForwardFiles& files);

} // namespace corvella::domain::outbox
