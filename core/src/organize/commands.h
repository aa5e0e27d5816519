#pragma once
// The organising commands: tags, archive marks, moves, stars, snoozes, undo, failed actions, bills
// and follow-ups. Every one changes the store at once in one storage call, so the screens show the
// change immediately, and answers the fresh status snapshot; moves and stars are written to the
// remote-action queue in that same call and the worker is armed (organize/queue.h). Nothing here
// talks to a server.
//
// Failures: a storage refusal or fault becomes a code through `error_code`, then passes the
// screens' normaliser (accounts::ui_error), which keeps "storage_failed", "action_busy",
// "message_moved", "not_connected" and "too_late" and turns the rest into "network_failed".

#include "base/outcome.h"
#include "storage/error.h"
#include "wire/replies.h"
#include "wire/snapshot.h"

#include <asio/awaitable.hpp>
#include <memory>
#include <optional>
#include <string>

namespace corvella::host {
struct Core;
}

namespace corvella::organize {

using wire::snapshot::StatusSnapshot;

// The code of a failed storage call: the texts "action_busy" and "tag_taken" of a refusal stay,
// any other refusal is "invalid_tag", any other fault "storage_failed".
std::string error_code(const storage::StorageError& error);

// The longest subject a queued move keeps, in characters.
inline constexpr std::size_t kSubjectChars = 200;

asio::awaitable<Outcome<StatusSnapshot>> tag_create(std::shared_ptr<host::Core> core, std::string id,
                                                    std::string name);
asio::awaitable<Outcome<StatusSnapshot>> tag_rename(std::shared_ptr<host::Core> core, std::string id,
                                                    std::string name);
asio::awaitable<Outcome<StatusSnapshot>> tag_delete(std::shared_ptr<host::Core> core, std::string id);
asio::awaitable<Outcome<StatusSnapshot>> tag_conversation(std::shared_ptr<host::Core> core,
                                                          std::string tag_id, std::string account_id,
                                                          std::string thread_id, bool on);

// With `until` snoozes the thread, without it takes the snooze away; the mailbox mirror of the
// account's snoozes is armed after a stored change.
asio::awaitable<Outcome<StatusSnapshot>> mail_snooze(std::shared_ptr<host::Core> core, std::string account_id,
                                                     std::string thread_id, std::string anchor,
                                                     std::optional<std::string> until);
// Writes (with an anchor) or removes the local archive mark; nothing is queued.
asio::awaitable<Outcome<StatusSnapshot>> mail_archive(std::shared_ptr<host::Core> core,
                                                      std::string account_id, std::string thread_id,
                                                      std::optional<std::string> anchor);
// Queues a move of the thread between two folder keys, merging it into a queued move of the same
// thread; answers the action that carries it (none when nothing is left to do).
asio::awaitable<Outcome<commands::MoveReply>>
mail_move(std::shared_ptr<host::Core> core, std::string account_id, std::string thread_id, std::string source,
          std::string target, std::optional<std::string> anchor, std::optional<std::string> subject);
asio::awaitable<Outcome<StatusSnapshot>> mail_star(std::shared_ptr<host::Core> core, std::string account_id,
                                                   std::string thread_id, bool on);
// Only a still-queued action can be undone: "too_late" once the worker claimed it.
asio::awaitable<Outcome<StatusSnapshot>> mail_undo(std::shared_ptr<host::Core> core, std::string action_id);
asio::awaitable<Outcome<StatusSnapshot>> mail_action_dismiss(std::shared_ptr<host::Core> core,
                                                             std::string action_id);

asio::awaitable<Outcome<StatusSnapshot>> mail_bill_set(std::shared_ptr<host::Core> core,
                                                       std::string account_id, std::string message_id,
                                                       std::optional<std::string> amount,
                                                       std::optional<std::string> due);
asio::awaitable<Outcome<StatusSnapshot>>
mail_bill_paid(std::shared_ptr<host::Core> core, std::string account_id, std::string message_id, bool paid);
asio::awaitable<Outcome<StatusSnapshot>> mail_bill_dismiss(std::shared_ptr<host::Core> core,
                                                           std::string account_id, std::string message_id,
                                                           bool dismissed);
// Stores what the bill reader finds in `text`; a reading that finds nothing writes nothing, since an
// empty PDF row would make the snapshot show an invoice alert of its own.
asio::awaitable<Outcome<StatusSnapshot>> mail_bill_from_text(std::shared_ptr<host::Core> core,
                                                             std::string account_id, std::string message_id,
                                                             std::string sent_at, std::string text);

asio::awaitable<Outcome<StatusSnapshot>> mail_followup_set(std::shared_ptr<host::Core> core,
                                                           std::string account_id, std::string thread_id,
                                                           std::string message_id, std::string due_at);
asio::awaitable<Outcome<StatusSnapshot>> mail_followup_clear(std::shared_ptr<host::Core> core,
                                                             std::string account_id, std::string message_id);

// A turn ("mine", "theirs", "none") writes or replaces the thread's mark; no turn deletes it. Every
// storage failure is "storage_failed".
asio::awaitable<Outcome<StatusSnapshot>> mail_set_turn(std::shared_ptr<host::Core> core,
                                                       std::string account_id, std::string thread_id,
                                                       std::optional<std::string> turn, std::string anchor);

} // namespace corvella::organize
