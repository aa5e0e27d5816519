#pragma once

// Snoozes (mail_snoozes, with the recent removals in mail_snooze_removed) and follow-up reminders
// (mail_followups).

#include "storage/error.h"
#include "storage/sql.h"

#include <chrono>
#include <string>
#include <string_view>

namespace corvella::storage::later {

inline constexpr const char* kInvalidTime = "hora inválida";
inline constexpr const char* kSnoozeWithoutAnchor = "adiamento sem âncora";
inline constexpr const char* kReminderMustBeFuture = "lembrete deve ser futuro";
inline constexpr const char* kSendNotFound = "envio confirmado não encontrado";
inline constexpr const char* kConversationMoved = "conversa mudou após este envio";

// A snooze that ended this long ago is dropped; a removal record lives as long.
inline constexpr std::chrono::seconds kKeepEnded{30 * 24 * 3600};

struct Snooze {
    std::string thread_id;
    std::string anchor;
    std::string until;

    bool operator==(const Snooze&) const = default;
};

struct Followup {
    std::string message_id;      // Message-ID of the sent message, or "stored:" + its stored id
    std::string conversation_id; // "thread:" + thread id
    std::string sent_at;
    std::string due_at;
    std::string subject;

    bool operator==(const Followup&) const = default;
};

// True when `text` reads as an RFC 3339 instant: date, time and a "Z" or ±hh:mm offset, with an
// optional fraction of a second.
bool reads_as_instant(std::string_view text);

// Row writes shared by the local snooze commands and the merge of another device's snooze state; they
// run inside the caller's transaction. A thread never holds a snooze and a removal record at once.

// Snoozes the thread: drops its removal record, then inserts the snooze with `at` as its creation and
// change time, or gives an existing snooze the new anchor, until and change time (its creation time
// stays).
StorageResult<void> put_snooze(Connection db, std::string_view account_id, std::string_view thread_id,
                               std::string_view anchor, std::string_view until, std::string_view at);

// Deletes the thread's snooze; true when there was one.
StorageResult<bool> delete_snooze(Connection db, std::string_view account_id, std::string_view thread_id);

// Records that the thread's snooze was taken away at `at` (replacing an earlier record's time).
StorageResult<void> put_removal(Connection db, std::string_view account_id, std::string_view thread_id,
                                std::string_view at);

} // namespace corvella::storage::later
