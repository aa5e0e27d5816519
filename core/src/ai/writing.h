#pragma once
// The writing-help commands: each loads the conversation from the store, builds its prompt
// (ai/prompts.h), asks the on-device model (ai/device_model.h) and cleans the answer. Nothing is
// stored. Failures: "not_connected" (no such mail account), "storage_failed", "text_empty" (no
// stored message in the thread, or nothing to rewrite), "text_failed" (no usable quick reply, an
// unknown rewrite style) and the model's own "text_*" codes.

#include "base/outcome.h"
#include "domain/mail.h"
#include "storage/storage.h"

#include <asio/awaitable.hpp>
#include <memory>
#include <string>
#include <vector>

namespace corvella::host {
struct Core;
}

namespace corvella::ai {

struct Conversation {
    std::vector<domain::MailRecord> messages; // oldest first, never empty
    std::string account_address;
    std::string owner_name; // the name the owner signs with, else the address before "@"
};

// The thread's stored messages with the account's address and the owner's name.
Outcome<Conversation> thread(storage::Storage& storage, std::string_view account_id,
                             std::string_view thread_id);

asio::awaitable<Outcome<std::string>> mail_ai_summarize(std::shared_ptr<host::Core> core,
                                                        std::string account_id, std::string thread_id,
                                                        std::string locale);
asio::awaitable<Outcome<std::vector<std::string>>> mail_ai_quick_replies(std::shared_ptr<host::Core> core,
                                                                         std::string account_id,
                                                                         std::string thread_id,
                                                                         std::string locale);
asio::awaitable<Outcome<std::string>> mail_ai_rewrite(std::shared_ptr<host::Core> core, std::string text,
                                                      std::string style, std::string locale);
// Notes in another language than the reply are translated first; a failed translation fails the
// draft with its code rather than drafting from notes the model may misread.
asio::awaitable<Outcome<std::string>> mail_ai_draft(std::shared_ptr<host::Core> core, std::string account_id,
                                                    std::string thread_id, std::string notes,
                                                    std::string tone, std::string locale);

} // namespace corvella::ai
