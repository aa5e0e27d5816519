#pragma once
// The outbox commands: everything the user sends enters the send queue here, held for the send
// delay or until a chosen time, and can be taken back, discarded, retried or looked up. Failures
// reach the interface through `accounts::ui_error` (except "mail_set_send_delay"'s).
//
// A send is refused before any staged file moves: every check that can refuse it (the account, the
// thread, the message, the mode, the sender, the times) runs first, so a refused send leaves the
// composer's staged files where they were. After the move, any failure releases the operation's
// folders again.

#include "base/outcome.h"
#include "domain/account.h"
#include "domain/outbox.h"
#include "domain/send.h"

#include <asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvella::host {
struct Core;
}

namespace corvella::outbox {

inline constexpr std::string_view send_delay_key = "send_delay_seconds";
inline constexpr std::uint64_t default_send_delay = 10;
// "sendAt" may lie at most 366 days ahead.
inline constexpr std::int64_t max_schedule_seconds = 31'622'400;

// "thread:" + the id, for 1 to 64 ASCII letters, digits and ":"; else "message_moved".
Outcome<std::string> thread_key(std::string_view thread_id);
// "reply" or "replyAll" exactly; else "invalid_recipient".
Outcome<void> check_mode(std::string_view mode);

// When a send leaves and when its follow-up is due, read before anything is stored or moved.
struct Schedule {
    std::optional<std::string> hold_until; // whole-second UTC text
    std::optional<std::string> remind_at;  // as given
};
// "sendAt" later than now and at most 366 days ahead (rounded to the nearest second), else the send
// delay; "remindAt" any RFC 3339 timestamp. "invalid_time" otherwise.
Outcome<Schedule> read_schedule(host::Core& core, const std::optional<std::string>& send_at,
                                const std::optional<std::string>& remind_at);

// A new message's operation (mode "reply", no In-Reply-To or References) and its thread id ("new:"
// and the UUID's 32 digits). `uuid` is the operation id (a checked UUID).
struct NewMessage {
    domain::SendOperation operation;
    std::string thread_id;
};
Outcome<NewMessage> prepare_new(host::Core& core, const domain::AccountRecord& account,
                                std::string operation_id, std::vector<std::string> to,
                                std::vector<std::string> cc, std::vector<std::string> bcc,
                                std::string subject, std::string body);

// Stores the operation with its files, hold and identity, sets the follow-up, schedules the draft
// mirror and arms the hold timer. "storage_failed" releases the operation's files.
using NewConversation = std::pair<std::string, std::string>; // title, subject
Outcome<domain::SendOperation>
enqueue(const std::shared_ptr<host::Core>& core, const domain::SendOperation& operation,
        const std::vector<domain::SendFile>& files, const std::optional<NewConversation>& new_conversation,
        const Schedule& schedule, const std::optional<domain::SenderIdentity>& identity);
// Queues without a hold and without identity; the caller starts the delivery.
Outcome<domain::SendOperation> submit(host::Core& core, const domain::SendOperation& operation,
                                      const std::vector<domain::SendFile>& files,
                                      const std::optional<NewConversation>& new_conversation);

std::uint64_t send_delay(host::Core& core);

asio::awaitable<Outcome<void>> gmail_send(std::shared_ptr<host::Core> core,
                                          domain::outbox::SendRequest request);
asio::awaitable<Outcome<std::string>> gmail_send_new(std::shared_ptr<host::Core> core,
                                                     domain::outbox::NewMessageRequest request);
asio::awaitable<Outcome<domain::outbox::ReturnedSend>> gmail_send_undo(std::shared_ptr<host::Core> core,
                                                                       std::string operation_id);
asio::awaitable<Outcome<void>> gmail_send_discard(std::shared_ptr<host::Core> core, std::string operation_id);
asio::awaitable<Outcome<void>> gmail_send_retry(std::shared_ptr<host::Core> core, std::string operation_id);
// "found", "absent" or "wait".
asio::awaitable<Outcome<std::string>> gmail_send_verify(std::shared_ptr<host::Core> core,
                                                        std::string operation_id);
asio::awaitable<std::uint64_t> mail_send_delay(std::shared_ptr<host::Core> core);
asio::awaitable<Outcome<std::uint64_t>> mail_set_send_delay(std::shared_ptr<host::Core> core,
                                                            std::uint64_t seconds);
asio::awaitable<Outcome<std::optional<domain::outbox::DraftInput>>>
gmail_draft_load(std::shared_ptr<host::Core> core, std::string account_id, std::string thread_id);
asio::awaitable<Outcome<void>> gmail_draft_save(std::shared_ptr<host::Core> core,
                                                domain::outbox::DraftInput draft);

} // namespace corvella::outbox
