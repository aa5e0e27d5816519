/*
 * Turns the composer's requests into stored send operations and drafts, and lets a send be undone,
 * discarded, retried or verified afterwards. A send is checked first, then its staged files move
 * under the operation's id, then the operation is stored, and only then is its hold armed. Undo
 * and discard run the other way: storage must give the operation up before its files are released.
 * Storage and the data directory hold the state the commands share, so the order of steps decides
 * what a failure leaves behind. Errors travel as short codes in Outcome, and most commands pass
 * them through normalised on the way out.
 */
#include "outbox/commands.h"

#include "accounts/errors.h"
#include "base/clock.h"
#include "base/text/unicode.h"
#include "content/compose/message.h"
#include "content/compose/outgoing.h"
#include "domain/recurrence.h"
#include "host/core.h"
#include "outbox/delivery.h"
#include "outbox/send_parts.h"
#include "outbox/server_drafts.h"
#include "storage/later.h"
#include "storage/mail.h"
#include "sync/watchers.h"

#include <algorithm>
#include <chrono>

namespace corvella::outbox {

namespace {

namespace compose = content::compose;
namespace outgoing = content::compose::outgoing;

// Closes a ready prepared mail (tasks/replies.h prepares it) as "sent" and removes its copies;
// failures ignored.
void finish_prepared(host::Core& core, std::string_view id) {
    // The copies go only after the close has succeeded; a failed close leaves them in place for
    // the mail that is still open.
    if (core.storage.close_prepared(id, "sent", core.clock()))
        outgoing::release_prepared(core.data_dir, id);
}

using domain::SendState;

// Passes a value through untouched and rewrites only the error code, so the helpers below can
// return their own codes and each command translates once, at its end.
template <class T> Outcome<T> normalised(Outcome<T> outcome) {
    if (!outcome)
        return std::unexpected(accounts::ui_error(outcome.error()));
    return outcome;
}

// Reads the core's clock, the same one read_schedule measures against, so record times and hold
// times agree.
std::string now_text(const host::Core& core) {
    return clock::iso_now(0, core.clock);
}

// The account of a send: it must exist ("not_connected") and be connected ("session_expired").
Outcome<domain::AccountRecord> sending_account(host::Core& core, std::string_view account_id) {
    // Two layers to test: the outer one fails when storage could not answer, the inner one is
    // empty when storage answered that there is no such account.
    auto account = core.storage.mail_account_by_id(account_id);
    if (!account)
        return std::unexpected("storage_failed");
    if (!*account)
        return std::unexpected("not_connected");
    if ((*account)->connection_state != "connected")
        return std::unexpected("session_expired");
    return std::move(**account);
}

// Drops the hyphens and lowers A to F: "0A1B-2C" becomes "0a1b2c". The hyphens have to go because
// thread_key refuses them.
std::string uuid_digits(std::string_view uuid) {
    std::string digits;
    for (char c : uuid)
        if (c != '-')
            digits += (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
    return digits;
}

std::string lower_ascii(std::string_view text) {
    return text::ascii_lower(text);
}

// Only the body is trimmed, so a body of blanks counts as empty while a subject of one blank still
// makes a draft worth keeping. Mode and revision play no part.
bool blank_draft(const domain::outbox::DraftInput& draft) {
    return text::trim(draft.body).empty() && draft.to.empty() && draft.cc.empty() && draft.bcc.empty() &&
           draft.subject.empty();
}

// The staged files moved into the send, then its inline images and HTML part; on failure the
// operation's folders are released, so nothing is left behind under the operation's id.
Outcome<std::vector<domain::SendFile>> move_files(host::Core& core, std::string_view operation_id,
                                                  const std::vector<std::string>& staged,
                                                  std::string_view body) {
    auto files = outgoing::prepare(core.data_dir, operation_id, staged, body);
    if (!files) {
        outgoing::release(core.data_dir, operation_id);
        return std::unexpected(files.error());
    }
    auto with_parts = store_html(core.data_dir, operation_id, body, std::move(*files));
    if (!with_parts) {
        outgoing::release(core.data_dir, operation_id);
        return std::unexpected(with_parts.error());
    }
    return with_parts;
}

} // namespace

// Builds the key under which drafts and sends of a thread are stored. The id must have 1 to 64
// bytes, all ASCII letters, digits or colons; the colon lets the ids made by prepare_new pass, so
// "new:0a1b" becomes "thread:new:0a1b". gmail_send_undo cuts the prefix off again.
Outcome<std::string> thread_key(std::string_view thread_id) {
    if (thread_id.empty() || thread_id.size() > 64)
        return std::unexpected("message_moved");
    for (char c : thread_id) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':';
        if (!ok)
            return std::unexpected("message_moved");
    }
    return "thread:" + std::string(thread_id);
}

// The match is exact: "replyall" or an empty mode is refused. A new message is stored with
// "reply", so it fits the same two values.
Outcome<void> check_mode(std::string_view mode) {
    if (mode == "reply" || mode == "replyAll")
        return {};
    return std::unexpected("invalid_recipient");
}

// Cannot fail: a storage error, an absent setting or a value outside the accepted set all give the
// default. "+10" and "010" both read as 10, while "15", "-5" and "1000" fall back.
std::uint64_t send_delay(host::Core& core) {
    auto stored = core.storage.setting(send_delay_key);
    if (!stored || !*stored)
        return default_send_delay;
    std::string_view text = **stored;
    if (text.starts_with('+'))
        text.remove_prefix(1);
    // One to three digits and nothing else, which keeps std::stoull below from throwing on text it
    // cannot read or a number too large.
    if (text.empty() || text.size() > 3 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return default_send_delay;
    const std::uint64_t value = std::stoull(std::string(text));
    // These are the values mail_set_send_delay accepts. The two lists have to change together, or
    // a delay that was stored successfully would be read back as the default.
    switch (value) {
    case 0:
    case 5:
    case 10:
    case 20:
    case 30:
        return value;
    default:
        return default_send_delay;
    }
}

// Works out until when a send is held. A chosen send time replaces the send delay rather than
// adding to it; with no chosen time and a delay of 0, hold_until stays empty and the send is not
// held. Nothing is stored here, so a refused time has no effects to undo.
Outcome<Schedule> read_schedule(host::Core& core, const std::optional<std::string>& send_at,
                                const std::optional<std::string>& remind_at) {
    using namespace std::chrono;
    Schedule schedule;
    if (send_at) {
        auto instant = domain::recurrence::parse_instant(*send_at);
        const auto now = time_point_cast<microseconds>(core.clock());
        // The time must lie strictly after now and at most max_schedule_seconds ahead; a time
        // equal to now is refused, one exactly at the limit passes.
        if (!instant || *instant <= now || *instant > now + seconds(max_schedule_seconds))
            return std::unexpected("invalid_time");
        // The hold is kept in whole seconds: 1,500,000 microseconds plus 500,000 gives 2 seconds,
        // 1,499,999 gives 1. The hold can therefore end up to half a second before the time asked
        // for.
        const auto micros = instant->time_since_epoch().count();
        // Halves away from zero; instants before 1970 are refused above as past.
        const auto whole = (micros + 500'000) / 1'000'000;
        schedule.hold_until = clock::iso_text(static_cast<std::uint64_t>(whole));
    } else if (const auto delay = send_delay(core); delay != 0) {
        schedule.hold_until = clock::iso_in(delay, core.clock);
    }
    if (remind_at) {
        // Parsed only to check its form; the text is kept as it was given.
        if (!domain::recurrence::parse_instant(*remind_at))
            return std::unexpected("invalid_time");
        schedule.remind_at = *remind_at;
    }
    return schedule;
}

// Builds the queued operation of a message that starts a thread of its own, without storing
// anything. The thread id comes from the operation id, so the same operation id gives the same
// thread and conversation key.
Outcome<NewMessage> prepare_new(host::Core& core, const domain::AccountRecord& account,
                                std::string operation_id, std::vector<std::string> to,
                                std::vector<std::string> cc, std::vector<std::string> bcc,
                                std::string subject, std::string body) {
    // Must come before the moves below, which empty the lists and strings it reads.
    if (auto valid = compose::validate(to, cc, bcc, subject, body); !valid)
        return std::unexpected(valid.error());
    NewMessage made;
    // "new:" and the 32 digits of a UUID make 36 characters, within the 64 that thread_key allows.
    made.thread_id = "new:" + uuid_digits(operation_id);
    auto key = thread_key(made.thread_id);
    if (!key)
        return std::unexpected(key.error());
    auto& op = made.operation;
    // Needs the operation id, which the next line moves away. It is lowered first, so the letter
    // case of the id does not reach the Message-ID.
    op.message_id = compose::new_message_id(lower_ascii(operation_id), account.address);
    op.id = std::move(operation_id);
    op.account_id = account.id;
    op.conversation_id = std::move(*key);
    op.body = std::move(body);
    op.reply_mode = "reply";
    op.to = std::move(to);
    op.cc = std::move(cc);
    op.bcc = std::move(bcc);
    op.subject = std::move(subject);
    op.state = SendState::queued;
    op.created_at = now_text(core);
    op.updated_at = op.created_at;
    return made;
}

// Stores the operation with its hold and identity, then starts what depends on it. A storage
// failure is the only error returned; once the operation is stored, the send stands and the later
// steps cannot turn it into a failure.
Outcome<domain::SendOperation>
enqueue(const std::shared_ptr<host::Core>& core, const domain::SendOperation& operation,
        const std::vector<domain::SendFile>& files, const std::optional<NewConversation>& new_conversation,
        const Schedule& schedule, const std::optional<domain::SenderIdentity>& identity) {
    auto stored =
        core->storage.submit_send_with(operation, files, new_conversation, schedule.hold_until, identity);
    if (!stored) {
        // No stored operation will use the moved files now, so they are removed with it.
        outgoing::release(core->data_dir, operation.id);
        return std::unexpected("storage_failed");
    }
    if (schedule.remind_at) {
        const std::string now = now_text(*core);
        // The follow-up counts from the moment the mail is due to leave: the end of its hold, or
        // now when it is not held.
        storage::later::Followup followup{operation.message_id, operation.conversation_id,
                                          schedule.hold_until.value_or(now), *schedule.remind_at,
                                          operation.subject};
        (void)core->storage.set_followup(operation.account_id, followup, now);
    }
    server_drafts::schedule(core, operation.account_id);
    // Comes after the store because it is given only the id and the hold, not the operation
    // itself.
    arm_hold(core, operation.id, schedule.hold_until);
    return std::move(*stored);
}

// Stores a send with no hold and no chosen identity. Unlike enqueue it arms nothing and does not
// release the files on failure, so both stay with the caller.
Outcome<domain::SendOperation> submit(host::Core& core, const domain::SendOperation& operation,
                                      const std::vector<domain::SendFile>& files,
                                      const std::optional<NewConversation>& new_conversation) {
    auto stored =
        core.storage.submit_send_with(operation, files, new_conversation, std::nullopt, std::nullopt);
    if (!stored)
        return std::unexpected("storage_failed");
    return std::move(*stored);
}

namespace {

// The sender identity and schedule a send request names, read before anything is stored or moved.
struct SendChoices {
    // Empty is a valid choice and is passed to storage as such; gmail_send_undo then returns no
    // sender address.
    std::optional<domain::SenderIdentity> identity;
    Schedule schedule;
};

// A template because replies and new messages are different request types that both carry
// account_id, from, send_at and remind_at. It only reads, so either error can end the command with
// nothing to clean up.
template <class Request> Outcome<SendChoices> send_choices(host::Core& core, const Request& request) {
    auto identity = sender_identity(core.storage, request.account_id, request.from);
    if (!identity)
        return std::unexpected(identity.error());
    auto schedule = read_schedule(core, request.send_at, request.remind_at);
    if (!schedule)
        return std::unexpected(schedule.error());
    return SendChoices{std::move(*identity), std::move(*schedule)};
}

// Moves the request's staged files beside the operation and queues it; the account's views follow.
template <class Request>
Outcome<void> queue_send(const std::shared_ptr<host::Core>& core, const domain::SendOperation& operation,
                         const Request& request, const std::optional<NewConversation>& conversation,
                         const SendChoices& choices) {
    // The first step that changes the disk. Both move_files and enqueue release the operation's
    // folders when they fail, which is why the error paths here only pass the code on.
    auto files = move_files(*core, operation.id, request.attachments, operation.body);
    if (!files)
        return std::unexpected(files.error());
    auto stored = enqueue(core, operation, *files, conversation, choices.schedule, choices.identity);
    if (!stored)
        return std::unexpected(stored.error());
    // Sent only once the operation is stored, so a view that reloads on it can find the new send.
    core->emit_sync(request.account_id, true);
    return {};
}

} // namespace

// Queues a reply to a stored message. The checks run in order and the first to fail decides the
// code; nothing is moved or stored before queue_send. The lambda lets every early return pass
// through normalised once, and it can hold references to the parameters because it ends without
// suspending.
asio::awaitable<Outcome<void>> gmail_send(std::shared_ptr<host::Core> core,
                                          domain::outbox::SendRequest request) {
    auto run = [&]() -> Outcome<void> {
        // Checked before anything else because the id names the operation's folders on disk and
        // goes into the Message-ID.
        if (!outgoing::is_uuid(request.operation_id))
            return std::unexpected("storage_failed");
        auto account = sending_account(*core, request.account_id);
        if (!account)
            return std::unexpected(account.error());
        auto key = thread_key(request.thread_id);
        if (!key)
            return std::unexpected(key.error());
        if (auto valid =
                compose::validate(request.to, request.cc, request.bcc, request.subject, request.body);
            !valid)
            return std::unexpected(valid.error());
        auto answered = core->storage.mail_location(request.account_id, request.reply_to_message_id);
        if (!answered)
            return std::unexpected("storage_failed");
        // The answered message must still exist and belong to the thread the composer named;
        // otherwise the reply would be filed in one conversation while its headers pointed into
        // another.
        if (!*answered || storage::mail::conversation_key((*answered)->record.thread_id) != *key)
            return std::unexpected("message_moved");
        const auto& record = (*answered)->record;
        if (auto mode = check_mode(request.mode); !mode)
            return std::unexpected(mode.error());
        auto choices = send_choices(*core, request);
        if (!choices)
            return std::unexpected(choices.error());

        domain::SendOperation op;
        // The fields are copied, not moved, because queue_send still reads the request's account
        // and attachments.
        op.id = request.operation_id;
        op.account_id = request.account_id;
        op.conversation_id = *key;
        op.body = request.body;
        op.reply_mode = request.mode;
        op.to = request.to;
        op.cc = request.cc;
        op.bcc = request.bcc;
        op.subject = request.subject;
        // The chain is the answered message's own references with its Message-ID added at the end.
        // References a, b and id c give a, b, c; if the id is b already, the list stays a, b.
        op.references = record.references;
        // Without a Message-ID there is nothing to point at, so In-Reply-To stays unset and the
        // references are carried over as they are.
        if (record.rfc_message_id && !record.rfc_message_id->empty()) {
            op.in_reply_to = record.rfc_message_id;
            if (std::find(op.references.begin(), op.references.end(), *record.rfc_message_id) ==
                op.references.end())
                op.references.push_back(*record.rfc_message_id);
        }
        op.created_at = now_text(*core);
        op.updated_at = op.created_at;
        op.message_id = compose::new_message_id(request.operation_id, account->address);

        // A reply joins a conversation that exists, so no new one is passed along.
        return queue_send(core, op, request, std::nullopt, *choices);
    };
    co_return normalised(run());
}

// Queues a message that starts a thread and answers with the thread id made for it, "new:" and the
// operation's digits. Success means queued, not delivered.
asio::awaitable<Outcome<std::string>> gmail_send_new(std::shared_ptr<host::Core> core,
                                                     domain::outbox::NewMessageRequest request) {
    auto run = [&]() -> Outcome<std::string> {
        if (!outgoing::is_uuid(request.operation_id))
            return std::unexpected("storage_failed");
        auto account = sending_account(*core, request.account_id);
        if (!account)
            return std::unexpected(account.error());
        // Takes copies of the request's fields, which are read again below for the conversation
        // and the files.
        auto made = prepare_new(*core, *account, request.operation_id, request.to, request.cc, request.bcc,
                                request.subject, request.body);
        if (!made)
            return std::unexpected(made.error());
        auto choices = send_choices(*core, request);
        if (!choices)
            return std::unexpected(choices.error());
        // A message may reach this point with an empty To list, and front() on an empty vector is
        // undefined, so an empty string stands in.
        NewConversation conversation{request.to.empty() ? std::string() : request.to.front(),
                                     request.subject};
        // The prepared mail is closed only after this succeeds; when queueing fails it stays open
        // and can be sent again.
        if (auto queued = queue_send(core, made->operation, request, conversation, *choices); !queued)
            return std::unexpected(queued.error());
        // A prepared reply that went out is closed as sent (its review task completed).
        if (request.prepared_id)
            finish_prepared(*core, *request.prepared_id);
        return made->thread_id;
    };
    co_return normalised(run());
}

// Takes a send back and returns its contents as a composer can open them, with the files staged
// anew under the draft area.
asio::awaitable<Outcome<domain::outbox::ReturnedSend>> gmail_send_undo(std::shared_ptr<host::Core> core,
                                                                       std::string operation_id) {
    auto run = [&]() -> Outcome<domain::outbox::ReturnedSend> {
        auto operation = gmail_operation(*core, operation_id);
        if (!operation)
            return std::unexpected(operation.error());
        // Read before the send is taken back, so a failed read ends the undo while the send is
        // still untouched.
        auto identity = core->storage.send_identity(operation_id);
        if (!identity)
            return std::unexpected("storage_failed");
        auto taken = core->storage.take_back_send(operation_id, now_text(*core));
        if (!taken)
            return std::unexpected("storage_failed");
        // Storage answered but gave nothing back: the send can no longer be withdrawn.
        if (!*taken)
            return std::unexpected("too_late");
        auto& [op, files] = **taken;
        std::vector<domain::SendFile> copies;
        // The program's own rendering is made again from the text; every file the person gave
        // comes back, an HTML file too.
        for (const auto& file : files)
            if (!file.alternative)
                copies.push_back(file);
        // Has to run before the release further down, which removes the files these copies are
        // made from.
        auto staged = outgoing::stage_copies(core->data_dir, copies);

        domain::outbox::ReturnedSend returned;
        returned.account_id = op.account_id;
        // "thread:" is 7 bytes long, so "thread:new:0a1b" comes back as "new:0a1b". A key without
        // the prefix is returned whole.
        returned.thread_id =
            op.conversation_id.starts_with("thread:") ? op.conversation_id.substr(7) : op.conversation_id;
        returned.mode = op.reply_mode;
        returned.to = op.to;
        returned.cc = op.cc;
        returned.bcc = op.bcc;
        returned.subject = op.subject;
        returned.body = op.body;
        // A staging failure does not fail the undo. The send has already been taken out of
        // storage, so the text and recipients are returned even without the attachments.
        if (staged)
            returned.attachments = std::move(*staged);
        if (*identity)
            returned.from = (*identity)->address;
        outgoing::release(core->data_dir, operation_id);
        server_drafts::schedule(core, op.account_id);
        core->emit_sync(op.account_id, true);
        return returned;
    };
    co_return normalised(run());
}

// Drops a send for good. Storage decides whether it may go, and a refusal comes back as
// "verify_before_send".
asio::awaitable<Outcome<void>> gmail_send_discard(std::shared_ptr<host::Core> core,
                                                  std::string operation_id) {
    auto run = [&]() -> Outcome<void> {
        auto operation = gmail_operation(*core, operation_id);
        if (!operation)
            return std::unexpected(operation.error());
        auto discarded = core->storage.discard_send(operation_id, now_text(*core));
        if (!discarded)
            return std::unexpected("storage_failed");
        if (!*discarded)
            return std::unexpected("verify_before_send");
        // Only after storage has agreed: a refused discard leaves a send that still needs its
        // files.
        outgoing::release(core->data_dir, operation_id);
        server_drafts::schedule(core, operation->account_id);
        core->emit_sync(operation->account_id, true);
        return {};
    };
    co_return normalised(run());
}

// Starts another delivery, but for an uncertain send looks first whether the earlier attempt went
// through, since sending blindly could deliver the mail twice.
asio::awaitable<Outcome<void>> gmail_send_retry(std::shared_ptr<host::Core> core, std::string operation_id) {
    auto operation = gmail_operation(*core, operation_id);
    if (!operation)
        co_return normalised<void>(std::unexpected(operation.error()));
    const SendState state = operation->state;
    // These two states need no lookup. The delivery is started and not awaited, so success here
    // means started; its result shows later in the operation's state.
    if (state == SendState::queued || state == SendState::failed) {
        start_deliver_one(core, operation_id);
        co_return Outcome<void>{};
    }
    // An uncertain send must have been checked once before a retry is accepted. Every other state
    // left at this point, sent among them, is refused with the same code.
    if (state != SendState::uncertain || !operation->checked_at)
        co_return normalised<void>(std::unexpected("verify_before_send"));
    auto account = core->storage.mail_account_by_id(operation->account_id);
    if (!account || !*account)
        co_return normalised<void>(std::unexpected(!account ? "storage_failed" : "not_connected"));
    // Copied out because the next line moves the operation away, and the id is needed after the
    // wait.
    const std::string account_id = operation->account_id;
    auto looked = co_await verify_sent(core, std::move(*operation), std::move(**account));
    if (!looked)
        co_return normalised<void>(std::unexpected(looked.error()));
    // The mail was found, so no delivery is started; the watchers and views are told instead.
    if (*looked == LookupOutcome::Confirmed) {
        sync::watchers(*core).nudge(account_id);
        core->emit_sync(account_id, true);
        co_return Outcome<void>{};
    }
    start_deliver_one(core, operation_id);
    co_return Outcome<void>{};
}

// Answers "found", "wait" or "absent". Only an uncertain send is looked up: a sent one is "found"
// at once and any other state is "absent", both without needing the account.
asio::awaitable<Outcome<std::string>> gmail_send_verify(std::shared_ptr<host::Core> core,
                                                        std::string operation_id) {
    auto operation = gmail_operation(*core, operation_id);
    if (!operation)
        co_return normalised<std::string>(std::unexpected(operation.error()));
    if (operation->state == SendState::sent)
        co_return std::string("found");
    if (operation->state != SendState::uncertain)
        co_return std::string("absent");
    auto account = core->storage.mail_account_by_id(operation->account_id);
    if (!account || !*account)
        co_return normalised<std::string>(std::unexpected(!account ? "storage_failed" : "not_connected"));
    const std::string account_id = operation->account_id;
    auto looked = co_await verify_sent(core, std::move(*operation), std::move(**account));
    if (!looked)
        co_return normalised<std::string>(std::unexpected(looked.error()));
    // Sent for every answer the lookup gave, while only a confirmed mail also nudges the watchers.
    core->emit_sync(account_id, true);
    switch (*looked) {
    case LookupOutcome::Confirmed:
        sync::watchers(*core).nudge(account_id);
        co_return std::string("found");
    case LookupOutcome::TooSoon:
        co_return std::string("wait");
    // Both leave the switch for the final "absent". With no default label, a compiler can warn
    // when a new outcome is added and not handled.
    case LookupOutcome::Checked:
    case LookupOutcome::NotUncertain:
        break;
    }
    co_return std::string("absent");
}

// Returns a plain number rather than an Outcome because send_delay always has a value to give.
asio::awaitable<std::uint64_t> mail_send_delay(std::shared_ptr<host::Core> core) {
    co_return send_delay(*core);
}

// Stores the delay as decimal digits, the form send_delay reads. It applies to sends queued from
// then on; those already queued keep the hold stored with them. Its codes are returned as they
// are, without normalised.
asio::awaitable<Outcome<std::uint64_t>> mail_set_send_delay(std::shared_ptr<host::Core> core,
                                                            std::uint64_t seconds) {
    if (seconds != 0 && seconds != 5 && seconds != 10 && seconds != 20 && seconds != 30)
        co_return std::unexpected(std::string("invalid_pref"));
    if (!core->storage.set_setting(send_delay_key, std::to_string(seconds)))
        co_return std::unexpected(std::string("storage_failed"));
    co_return seconds;
}

asio::awaitable<Outcome<std::optional<domain::outbox::DraftInput>>>
gmail_draft_load(std::shared_ptr<host::Core> core, std::string account_id, std::string thread_id) {
    auto run = [&]() -> Outcome<std::optional<domain::outbox::DraftInput>> {
        auto account = core->storage.mail_account_by_id(account_id);
        if (!account)
            return std::unexpected("storage_failed");
        if (!*account)
            return std::unexpected("not_connected");
        auto key = thread_key(thread_id);
        if (!key)
            return std::unexpected(key.error());
        auto draft = core->storage.load_draft(account_id, *key);
        if (!draft)
            return std::unexpected("storage_failed");
        // No draft is an ordinary answer, a success holding an empty optional, and not an error.
        if (!*draft)
            return std::optional<domain::outbox::DraftInput>();
        const auto& d = **draft;
        // Returns the thread id as the caller gave it, not the prefixed key. The values are
        // matched to the fields by position, so their order must follow DraftInput.
        return domain::outbox::DraftInput{account_id, thread_id, d.body,    d.reply_mode, d.to,
                                          d.cc,       d.bcc,     d.subject, d.revision};
    };
    co_return normalised(run());
}

// Stores a draft under its account and thread key, or clears the stored one when nothing is left
// in it.
asio::awaitable<Outcome<void>> gmail_draft_save(std::shared_ptr<host::Core> core,
                                                domain::outbox::DraftInput draft) {
    auto run = [&]() -> Outcome<void> {
        auto account = core->storage.mail_account_by_id(draft.account_id);
        if (!account)
            return std::unexpected("storage_failed");
        if (!*account)
            return std::unexpected("not_connected");
        auto key = thread_key(draft.thread_id);
        if (!key)
            return std::unexpected(key.error());
        // This branch skips check_mode, so emptying a draft works whatever mode it carries. The
        // revision goes along with the clear just as it does with a save.
        if (blank_draft(draft)) {
            if (!core->storage.clear_draft(draft.account_id, *key, draft.revision))
                return std::unexpected("storage_failed");
        } else {
            if (auto mode = check_mode(draft.mode); !mode)
                return std::unexpected(mode.error());
            domain::outbox::Draft stored{draft.account_id, *key,           draft.body, draft.mode,
                                         draft.to,         draft.cc,       draft.bcc,  draft.subject,
                                         draft.revision,   now_text(*core)};
            if (!core->storage.save_draft(stored))
                return std::unexpected("storage_failed");
        }
        // Reached after a save and after a clear alike, so the server side hears of an emptied
        // draft too.
        server_drafts::schedule(core, draft.account_id);
        return {};
    };
    co_return normalised(run());
}

} // namespace corvella::outbox
