#pragma once
// The answers that task runs wait for, and what a routine does with one: the follow-up mail (a new
// message, or the answer forwarded), with the answer's files when the rule wants them, either
// queued at once ("autoSend") or prepared for review as a prepared mail with an open review task.
//
// Every run acts on at most one answer: it is claimed before anything is built, and whatever the
// handling ends with ("sent", "draft", or "failed" with its code) ends the waiting. The queued
// follow-up and the run's "sent" are written in one transaction, so a failure recorded on the run
// never leaves the mail in the queue.

#include "base/outcome.h"
#include "content/compose/outgoing.h"
#include "domain/account.h"
#include "domain/outbox.h"
#include "outbox/reply_message.h"
#include "storage/replies.h"

#include <asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::host {
struct Core;
}

namespace corvella::tasks::replies {

using content::compose::outgoing::OutgoingPart;
using outbox::reply_message::Draft;
using storage::replies::PendingReply;

// A file the follow-up may carry, tested on its recorded size and on the bytes downloaded.
inline constexpr std::uint64_t kFileLimit = 52'428'800;

// The notification title and the review task's title prefix for the action's locale: English
// when it begins with "en", else Portuguese; queued at once or prepared for review.
struct Texts {
    std::string_view title;
    std::string_view prefix;
};
Texts texts(std::string_view locale, bool queued);

// Stores the follow-up as a prepared mail ('ready') with copies of its files and an open review
// task, notifies and sends "gmail:sync". Codes: the composition's, the files', "storage_failed".
Outcome<void> prepare(const std::shared_ptr<host::Core>& core, const PendingReply& reply, const Draft& mail,
                      const std::vector<OutgoingPart>& files);

// Queues the follow-up with the run's "sent" and starts its delivery at once. Codes: the
// composition's, the files', "storage_failed".
Outcome<void> send_now(const std::shared_ptr<host::Core>& core, const domain::AccountRecord& account,
                       const PendingReply& reply, const Draft& mail, const std::vector<OutgoingPart>& files);

// "mail_prepared_open": the ready mail with fresh staged copies of its files; "message_moved" when
// it is not ready (or unknown), "storage_failed", or the staging's code.
asio::awaitable<Outcome<domain::outbox::PreparedMail>> mail_prepared_open(std::shared_ptr<host::Core> core,
                                                                          std::string id);
// "mail_prepared_close": "storage_failed" for every failure, an unknown state word included.
asio::awaitable<Outcome<void>> mail_prepared_close(std::shared_ptr<host::Core> core, std::string id,
                                                   std::string state);

// The files of the answer the follow-up carries, downloaded from the server; "attachment_too_large"
// for one over the limit.
using FetchFiles = std::function<asio::awaitable<Outcome<std::vector<OutgoingPart>>>(
    std::shared_ptr<host::Core>, domain::AccountRecord, PendingReply, std::vector<domain::MailAttachment>)>;
// The server download (tasks/reply_files.cpp).
asio::awaitable<Outcome<std::vector<OutgoingPart>>> fetch_files(std::shared_ptr<host::Core> core,
                                                                domain::AccountRecord account,
                                                                PendingReply reply,
                                                                std::vector<domain::MailAttachment> files);

// One pass over the waiting runs' answers, oldest first: an answer that meets its rule is claimed
// and handled; one that does not is left, so a later answer may still match.
asio::awaitable<void> pass(std::shared_ptr<host::Core> core, FetchFiles fetch = fetch_files);

} // namespace corvella::tasks::replies
