#pragma once
// The commands in front of the classification pass and the folder suggestions it leaves: every
// answer carries the status snapshot built afresh after the work, and every failure has passed
// through the screens' normaliser (accounts/errors.h), which keeps "storage_failed" and the
// "ai_..." codes.

#include "base/outcome.h"
#include "wire/replies.h"
#include "wire/snapshot.h"

#include <asio/awaitable.hpp>
#include <memory>
#include <string>

namespace corvella::host {
struct Core;
}

namespace corvella::ai {

// "mail_ai_classify_pass": one pass and its report; a pass asked for while another runs answers at
// once with busy true. Fails only when the snapshot cannot be built.
asio::awaitable<Outcome<commands::ClassificationPass>>
mail_ai_classify_pass(std::shared_ptr<host::Core> core);

// "mail_ai_classify": the snapshot after one pass, or the code that ended the pass.
asio::awaitable<Outcome<wire::snapshot::StatusSnapshot>> mail_ai_classify(std::shared_ptr<host::Core> core);

// "mail_ai_folder_dismiss": the message's folder suggestion is no longer offered; its fact stays
// stored, so the question is not asked again. A message without one changes nothing.
asio::awaitable<Outcome<wire::snapshot::StatusSnapshot>>
mail_ai_folder_dismiss(std::shared_ptr<host::Core> core, std::string account_id, std::string message_id);

} // namespace corvella::ai
