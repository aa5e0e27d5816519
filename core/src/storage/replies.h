#pragma once

// The answers that task runs wait for, and the follow-up mails prepared from them for review
// (task_runs' reply columns, prepared_mails, prepared_files).
//
// A run waits once its mail was sent, until one answer is claimed for it: every reply state but
// none ends the waiting, so an answer is acted on at most once. Prepared mails move from 'ready'
// to 'sent' or 'discarded' only, each close conditional on 'ready': the first close wins.

#include "domain/mail.h"
#include "domain/send.h"
#include "domain/task.h"
#include "storage/error.h"
#include "storage/sql.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvella::storage::replies {

inline constexpr const char* kInvalidPreparedState = "estado de e-mail preparado inválido";
// A run waits this long after it began; later answers are not acted on.
inline constexpr int kReplyWindowDays = 60;
// Characters of the reply kept as its excerpt.
inline constexpr std::size_t kExcerptChars = 400;
// Characters of a review task's title and of its source title.
inline constexpr std::size_t kTitleChars = 300;

// A PDF by its media type (before any ";", trimmed, any ASCII case) or by its name's ".pdf".
bool is_pdf(const domain::MailAttachment& attachment);

// One message that answers a waiting run.
struct PendingReply {
    std::string task_id;
    std::string due_date;
    std::string account_id;
    std::string time_zone;
    domain::task::TaskAction action;
    std::string message_id;
    std::string conversation_id;
    std::string subject;
    std::string sender; // the name, else the address, else ""
    std::string excerpt;
    std::string sent_at;
    std::vector<domain::MailAttachment> attachments;

    // The attachments that are files: every one that is not inline, in stored order.
    std::vector<domain::MailAttachment> files() const;
    bool operator==(const PendingReply&) const = default;
};

// None for a row whose stored action does not read.
StorageResult<std::optional<PendingReply>> read_pending(const Row& row);

struct PreparedFileRecord {
    std::string name;
    std::string mime;
    std::uint64_t size = 0;
    std::string path;

    bool operator==(const PreparedFileRecord&) const = default;
};

struct PreparedMailRecord {
    std::string id;
    std::string task_id;
    std::string due_date;
    std::string account_id;
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::string subject;
    std::string body;
    std::string state; // "ready", "sent" or "discarded"
    std::vector<PreparedFileRecord> files;

    bool operator==(const PreparedMailRecord&) const = default;
};

// A send queued together with the record that answers for it, in one transaction: the routine's
// claimed run, the reply's "sent" state, the invitation's stored answer. Either both are written or
// neither, so a failure answered to the user never leaves mail in the queue.
struct QueuedSend {
    domain::SendOperation operation;
    std::vector<domain::SendFile> files;
    // Title and subject of the conversation row created when the operation's key is new.
    std::optional<std::pair<std::string, std::string>> new_conversation;
};

// The review task that stands for a prepared mail in the task list.
struct ReviewTask {
    std::string id;
    std::string title; // cut to 300 characters when it is written
};

} // namespace corvella::storage::replies
