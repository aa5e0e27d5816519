#pragma once
// "mail_invite_reply": the owner answers a calendar invitation. The iTIP REPLY (tasks/invite_reply.h)
// goes to the organizer as "invite.ics" on an ordinary reply mail, queued and delivered at once; the
// answer is stored for the snapshot. The queued mail and the stored answer are written in one
// transaction: an answer that cannot be recorded sends nothing, so answering again never sends a
// second REPLY for a failure the user was told about.
//
// Codes: "invalid_answer", "storage_failed", "not_connected", "session_expired", "message_moved",
// "invite_missing", and those of storing the file.

#include "base/outcome.h"

#include <asio/awaitable.hpp>
#include <memory>
#include <string>

namespace corvella::host {
struct Core;
}

namespace corvella::tasks::invites {

asio::awaitable<Outcome<void>> mail_invite_reply(std::shared_ptr<host::Core> core, std::string account_id,
                                                 std::string message_id, std::string answer);

} // namespace corvella::tasks::invites
