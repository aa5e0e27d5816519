/*
 * Answers a calendar invitation in one straight run: the answer word, account, message and
 * invitation are checked in turn, then the reply text and its mail are built. The file is written
 * to the data folder first, one storage call then records the answer and queues the mail, and
 * delivery starts last. Until that call succeeds, a failure leaves no queued mail. The inner
 * function returns bare codes; the coroutine around it turns them into interface errors.
 */
#include "tasks/invites.h"

#include "accounts/errors.h"
#include "base/clock.h"
#include "content/compose/message.h"
#include "content/compose/outgoing.h"
#include "host/core.h"
#include "outbox/delivery.h"
#include "storage/replies.h"
#include "sync/listing.h"
#include "tasks/invite_reply.h"

#include <algorithm>

namespace corvella::tasks::invites {

namespace {

namespace outgoing = content::compose::outgoing;

constexpr const char* kReplyFile = "invite.ics";
// The method parameter tells a calendar client that this part is an answer; it has to agree with
// the METHOD inside the file.
constexpr const char* kReplyType = "text/calendar; method=REPLY; charset=UTF-8";

Outcome<void> answer_invite(const std::shared_ptr<host::Core>& core, const std::string& account_id,
                            const std::string& message_id, const std::string& answer) {
    // The name is not known yet, so an empty one serves to test the answer word before storage is
    // touched.
    const auto texts_probe = invite::answer_texts("", answer);
    if (!texts_probe)
        return std::unexpected(std::string("invalid_answer"));
    auto account = core->storage.mail_account_by_id(account_id);
    if (!account)
        return std::unexpected(std::string("storage_failed"));
    if (!*account)
        return std::unexpected(std::string("not_connected"));
    if ((*account)->connection_state != "connected")
        return std::unexpected(std::string("session_expired"));
    auto located = core->storage.mail_location(account_id, message_id);
    if (!located)
        return std::unexpected(std::string("storage_failed"));
    // Storage is asked first; the listing is the fallback for a message that has no stored
    // location.
    std::optional<domain::MailRecord> message;
    if (*located)
        message = std::move((*located)->record);
    else if (auto listed = sync::listing::locate(account_id, message_id))
        message = std::move(listed->record);
    if (!message)
        return std::unexpected(std::string("message_moved"));
    if (!message->invite || message->invite->method != "REQUEST")
        return std::unexpected(std::string("invite_missing"));
    const auto& invitation = *message->invite;
    if (!invitation.organizer || invitation.organizer->address.find('@') == std::string::npos)
        return std::unexpected(std::string("invite_missing"));
    const std::string& address = (*account)->address;
    std::string name;
    // A failed read of the display name does not stop the answer: the part of the address before
    // the "@" stands in.
    if (auto own = core->storage.own_display_name(account_id); own && *own)
        name = **own;
    else
        name = address.substr(0, address.find('@'));
    const auto now = core->clock();
    auto reply = invite::reply(invitation, address, name, answer, now);
    if (!reply)
        return std::unexpected(std::string("invite_missing"));
    // The same word passed the probe above, so the texts are used without another check.
    const auto texts = invite::answer_texts(name, answer);

    domain::SendOperation operation;
    operation.id = outgoing::new_uuid();
    operation.account_id = account_id;
    operation.conversation_id = "thread:" + message->thread_id;
    operation.body = texts->sentence;
    operation.reply_mode = "reply";
    operation.to = {invitation.organizer->address};
    operation.subject = invite::reply_subject(texts->label, invitation.summary);
    operation.message_id = content::compose::new_message_id(operation.id, address);
    operation.in_reply_to = message->rfc_message_id;
    operation.references = message->references;
    // The answered message closes the thread's chain, but once only: references a, b with id c
    // become a, b, c, while id b leaves them as they are.
    if (message->rfc_message_id &&
        std::ranges::find(operation.references, *message->rfc_message_id) == operation.references.end())
        operation.references.push_back(*message->rfc_message_id);
    operation.created_at = operation.updated_at = clock::iso_now(0, core->clock);
    operation.state = domain::SendState::queued;

    // The operation's id names the file's folder, so each failure from here on releases that
    // folder before returning.
    auto files = outgoing::store(core->data_dir, operation.id, {{kReplyFile, kReplyType, *reply, true}});
    if (!files) {
        outgoing::release(core->data_dir, operation.id);
        return std::unexpected(files.error());
    }
    // The pair holds the invitation mail's own subject, not the one built for the reply.
    storage::replies::QueuedSend send{operation, *files,
                                      std::pair{invitation.organizer->address, message->subject}};
    if (!core->storage.answer_invite_with_send(invitation.uid, answer, invitation.sequence,
                                               clock::iso_now(0, core->clock), send)) {
        outgoing::release(core->data_dir, operation.id);
        return std::unexpected(std::string("storage_failed"));
    }
    core->emit_sync(account_id, true);
    outbox::start_deliver_one(core, operation.id);
    return {};
}

} // namespace

asio::awaitable<Outcome<void>> mail_invite_reply(std::shared_ptr<host::Core> core, std::string account_id,
                                                 std::string message_id, std::string answer) {
    auto done = answer_invite(core, account_id, message_id, answer);
    if (!done)
        co_return std::unexpected(accounts::ui_error(done.error()));
    co_return done;
}

} // namespace corvella::tasks::invites
