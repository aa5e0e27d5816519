#pragma once
// The mailbox answers that the dispatcher assembles around the snapshot and the message views:
// a move with its undo handle, a classification pass, folder listings and searches.

#include "base/json/writer.h"
#include "domain/mail.h"
#include "wire/snapshot.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvella::commands {

using wire::snapshot::FolderHint;
using wire::snapshot::MailView;
using wire::snapshot::StatusSnapshot;

struct MoveReply {
    std::optional<std::string> action; // the undo handle; none when no action was queued
    StatusSnapshot snapshot;
};

struct ClassificationPass {
    StatusSnapshot snapshot;
    std::uint64_t processed = 0;
    bool busy = false;
    std::optional<std::string> error;
};

struct FolderReply {
    std::string role;
    std::vector<MailView> messages;
    std::vector<std::string> failed;
};

struct ServerSearchReply {
    std::vector<MailView> messages;
    std::vector<std::string> failed;
};

// One hit of the local search.
struct SearchHit {
    std::string account_id;
    std::string thread_id;
    std::string message_id;
    std::string at;
    std::string subject;
    std::string sender;
    std::string snippet;
    bool in_inbox = false;
};

void write(json::Writer& w, const MoveReply& reply);
void write(json::Writer& w, const ClassificationPass& pass);
void write(json::Writer& w, const FolderReply& reply);
void write(json::Writer& w, const ServerSearchReply& reply);
void write(json::Writer& w, const SearchHit& hit);

} // namespace corvella::commands

namespace corvella::domain {

// The rich view of one message, as "gmail_mail_rich" answers it.
void write(json::Writer& w, const MailRich& rich);

} // namespace corvella::domain
