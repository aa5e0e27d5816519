/*
 * Turns the mails that task runs wait for into follow-ups. A pass matches each answer against its
 * rule and claims the run; the handler then drafts the mail, fetches the wanted files and either
 * queues the result or keeps it for review. Files reach the disk before the storage call that
 * refers to them, and are released if that call fails. Failures travel up as codes, which the pass
 * writes on the run. Two commands open and close the mails kept for review.
 */
#include "tasks/replies.h"

#include "accounts/errors.h"
#include "base/text/unicode.h"
#include "content/compose/message.h"
#include "host/core.h"
#include "outbox/commands.h"
#include "outbox/delivery.h"

#include <set>

namespace corvella::tasks::replies {

namespace {

namespace outgoing = content::compose::outgoing;
using storage::replies::PreparedFileRecord;
using storage::replies::PreparedMailRecord;

// The match in the pass and the later draft and file choice all read this view, so they judge an
// answer by the same data.
outbox::reply_message::PendingReply rule_view(const PendingReply& reply) {
    outbox::reply_message::PendingReply view;
    // The section goes where the rules do not look, so the files they pick can be found again.
    for (const auto& file : reply.files())
        view.files.push_back({file.name, file.mime, static_cast<std::int64_t>(file.size), file.section});
    view.date = reply.due_date;
    view.locale = reply.action.locale;
    return view;
}

// Leads the rule's choice back to the answer's own attachments through the section that the view
// put in `path`. Names would not do: of two files called "scan.pdf" in sections 2 and 3, choosing
// the second must give section 3 alone. The result keeps the answer's order.
std::vector<domain::MailAttachment> picked(const PendingReply& reply,
                                           const std::vector<domain::SendFile>& chosen) {
    std::set<std::string> sections;
    for (const auto& file : chosen)
        sections.insert(file.path);
    std::vector<domain::MailAttachment> out;
    for (const auto& file : reply.files())
        if (sections.contains(file.section))
            out.push_back(file);
    return out;
}

// Steps 1 to 6 of one claimed answer; the code that ended it.
asio::awaitable<Outcome<void>> handle(std::shared_ptr<host::Core> core, PendingReply reply,
                                      FetchFiles fetch) {
    // The pass skips answers without a rule, so there is one to dereference here.
    const auto& rule = *reply.action.on_reply;
    auto account = core->storage.mail_account_by_id(reply.account_id);
    if (!account)
        co_return std::unexpected(std::string("storage_failed"));
    if (!*account)
        co_return std::unexpected(std::string("not_connected"));
    std::optional<domain::MailRecord> stored;
    // Only a forward reads the stored message. When storage has no location for it, the draft gets
    // an empty value and decides what that means.
    if (rule.mode == domain::task::ReplyMode::forward) {
        auto location = core->storage.mail_location(reply.account_id, reply.message_id);
        if (!location)
            co_return std::unexpected(std::string("storage_failed"));
        if (*location)
            stored = std::move((*location)->record);
    }
    const auto view = rule_view(reply);
    auto mail = outbox::reply_message::draft(rule, view, stored);
    if (!mail)
        co_return std::unexpected(std::move(mail.error()));
    const auto chosen = outbox::reply_message::attachments(rule, view);
    // Testing the recorded size first spares a useless download. A file of exactly 52,428,800
    // bytes passes and one byte more fails; a single oversized file ends the whole follow-up, it
    // is not merely left out.
    for (const auto& file : chosen)
        if (static_cast<std::uint64_t>(file.size) > kFileLimit)
            co_return std::unexpected(std::string("attachment_too_large"));
    std::vector<OutgoingPart> files;
    if (!chosen.empty()) {
        auto fetched = co_await fetch(core, **account, reply, picked(reply, chosen));
        if (!fetched)
            co_return std::unexpected(std::move(fetched.error()));
        // The recorded size may differ from what arrives, so the bytes themselves are measured
        // again.
        for (const auto& file : *fetched)
            if (file.data.size() > kFileLimit)
                co_return std::unexpected(std::string("attachment_too_large"));
        files = std::move(*fetched);
    }
    if (rule.auto_send)
        co_return send_now(core, **account, reply, *mail, files);
    co_return prepare(core, reply, *mail, files);
}

} // namespace

// The test is case-sensitive: "en" and "en-US" give English, "EN" and an empty locale give
// Portuguese. A queued mail has no review task, hence its empty prefix.
Texts texts(std::string_view locale, bool queued) {
    const bool english = locale.size() >= 2 && locale.starts_with("en");
    if (english)
        return queued ? Texts{"Automatic email queued", ""}
                      : Texts{"Email ready to review", "Review and send: "};
    return queued ? Texts{"E-mail automático na fila", ""}
                  : Texts{"E-mail pronto para revisar", "Revisar e enviar: "};
}

Outcome<void> prepare(const std::shared_ptr<host::Core>& core, const PendingReply& reply, const Draft& mail,
                      const std::vector<OutgoingPart>& files) {
    // Validating before anything is written means a refused draft leaves neither files nor a
    // record.
    if (auto valid = content::compose::validate(mail.to, mail.cc, mail.bcc, mail.subject, mail.body); !valid)
        return std::unexpected(valid.error());
    const std::string id = outgoing::new_uuid();
    auto stored = outgoing::store(core->data_dir, outgoing::prepared_folder(id), files);
    if (!stored)
        return std::unexpected(stored.error());
    const auto words = texts(reply.action.locale, false);
    PreparedMailRecord record{id,      reply.task_id, reply.due_date, reply.account_id, mail.to,
                              mail.cc, mail.subject,  mail.body,      "ready",          {}};
    // A negative size is recorded as 0; a bare cast to unsigned would turn -1 into an enormous
    // number.
    for (const auto& file : *stored)
        record.files.push_back(
            PreparedFileRecord{file.name, file.mime,
                               static_cast<std::uint64_t>(std::max<std::int64_t>(file.size, 0)), file.path});
    const storage::replies::ReviewTask task{outgoing::new_uuid(), std::string(words.prefix) + mail.subject};
    // The mail, the run's outcome and the review task go into one call. If it fails, nothing
    // refers to the copied files, so they are removed.
    if (!core->storage.save_prepared(record, reply, task, core->clock())) {
        outgoing::release_prepared(core->data_dir, id);
        return std::unexpected(std::string("storage_failed"));
    }
    (void)core->notify(words.title, mail.subject);
    core->emit_sync(reply.account_id, true);
    return {};
}

Outcome<void> send_now(const std::shared_ptr<host::Core>& core, const domain::AccountRecord& account,
                       const PendingReply& reply, const Draft& mail, const std::vector<OutgoingPart>& files) {
    // The operation comes first because its id names the folder the files are stored in.
    auto made = outbox::prepare_new(*core, account, outgoing::new_uuid(), mail.to, mail.cc, mail.bcc,
                                    mail.subject, mail.body);
    if (!made)
        return std::unexpected(made.error());
    const auto& operation = made->operation;
    auto stored = outgoing::store(core->data_dir, operation.id, files);
    if (!stored) {
        outgoing::release(core->data_dir, operation.id);
        return std::unexpected(stored.error());
    }
    // A mail without a "to" recipient records an empty string here instead of reading past the end
    // of the list.
    storage::replies::QueuedSend send{
        operation, *stored,
        std::pair{operation.to.empty() ? std::string() : operation.to[0], operation.subject}};
    // Delivery must wait for this call: it is handed only the operation's id, so the queued mail
    // has to exist by then.
    if (!core->storage.finish_reply_with_send(reply.task_id, reply.due_date, send)) {
        outgoing::release(core->data_dir, operation.id);
        return std::unexpected(std::string("storage_failed"));
    }
    (void)core->notify(texts(reply.action.locale, true).title, mail.subject);
    core->emit_sync(account.id, true);
    outbox::start_deliver_one(core, operation.id);
    return {};
}

asio::awaitable<Outcome<domain::outbox::PreparedMail>> mail_prepared_open(std::shared_ptr<host::Core> core,
                                                                          std::string id) {
    auto mail = core->storage.prepared_mail(id);
    if (!mail)
        co_return std::unexpected(std::string("storage_failed"));
    // A closed mail has lost its files, so only a ready one may be opened.
    if (!*mail || (*mail)->state != "ready")
        co_return std::unexpected(std::string("message_moved"));
    std::vector<domain::SendFile> files;
    for (const auto& file : (*mail)->files)
        files.push_back({file.name, file.mime, static_cast<std::int64_t>(file.size), file.path});
    // The composer works on copies; the stored files stay until the mail is closed, so it can be
    // opened again.
    auto staged = outgoing::stage_copies(core->data_dir, files);
    if (!staged)
        co_return std::unexpected(accounts::ui_error(staged.error()));
    auto& m = **mail;
    co_return domain::outbox::PreparedMail{std::move(m.id),   std::move(m.account_id), std::move(m.to),
                                           std::move(m.cc),   std::move(m.subject),    std::move(m.body),
                                           std::move(*staged)};
}

asio::awaitable<Outcome<void>> mail_prepared_close(std::shared_ptr<host::Core> core, std::string id,
                                                   std::string state) {
    // The state is written before the files go: if the write fails, the mail keeps its files and
    // can still be opened.
    if (!core->storage.close_prepared(id, state, core->clock()))
        co_return std::unexpected(std::string("storage_failed"));
    outgoing::release_prepared(core->data_dir, id);
    co_return Outcome<void>();
}

asio::awaitable<void> pass(std::shared_ptr<host::Core> core, FetchFiles fetch) {
    auto pending = core->storage.pending_replies(core->clock());
    if (!pending)
        co_return;
    // Runs already claimed in this pass, by task and due date. When two answers wait for one run
    // and the first is claimed, the second is skipped even if the first one's handling failed.
    std::set<std::pair<std::string, std::string>> handled;
    for (auto& reply : *pending) {
        if (!reply.action.on_reply || handled.contains({reply.task_id, reply.due_date}))
            continue;
        if (!outbox::reply_message::matches(*reply.action.on_reply, rule_view(reply)))
            continue;
        auto claimed =
            core->storage.claim_reply(reply.task_id, reply.due_date, reply.message_id, core->clock());
        // A failed or refused claim does not mark the run as handled, so a later answer in the
        // list may still try.
        if (!claimed || !*claimed)
            continue;
        handled.insert({reply.task_id, reply.due_date});
        // The answer is moved into the handler, so the key needed to record a failure is copied
        // beforehand.
        const std::string task_id = reply.task_id;
        const std::string due_date = reply.due_date;
        auto done = co_await handle(core, std::move(reply), fetch);
        // Only failures are written here; a success was already recorded by the storage call that
        // saved or queued the mail.
        if (!done)
            (void)core->storage.finish_reply(task_id, due_date, "failed", done.error(), std::nullopt);
    }
}

} // namespace corvella::tasks::replies
