// The replies that task runs wait for and the mails prepared from them: storage/replies.h.

#include "base/text/unicode.h"
#include "storage/storage.h"

#include <fmt/core.h>

namespace corvella::storage {

namespace task_store = corvella::storage::tasks;
using replies::PendingReply;
using replies::PreparedFileRecord;
using replies::PreparedMailRecord;

namespace replies {

// Decides by MIME type first and by file name second. Parameters after the first semicolon are cut
// off and case is ignored, so "Application/PDF; name=x" counts as a PDF. The name check catches
// files sent under a generic type, such as "report.PDF" as application/octet-stream.
bool is_pdf(const domain::MailAttachment& attachment) {
    std::string_view mime = attachment.mime;
    mime = text::trim_ascii(mime.substr(0, mime.find(';')));
    if (text::ascii_lower(mime) == "application/pdf")
        return true;
    return text::ascii_lower(attachment.name).ends_with(".pdf");
}

// Leaves out inline parts, such as pictures shown within the body, and keeps the rest in their
// stored order. The result is a copy, so changing it does not touch the reply.
std::vector<domain::MailAttachment> PendingReply::files() const {
    std::vector<domain::MailAttachment> out;
    for (const auto& a : attachments)
        if (!a.is_inline)
            out.push_back(a);
    return out;
}

// Row reader for the query in pending_replies. Columns are read by position, so the order of that
// SELECT and the indexes here must change together. An empty optional means the row has no usable
// action and is to be skipped, while an error ends the whole read.
StorageResult<std::optional<PendingReply>> read_pending(const Row& row) {
    PendingReply reply;
    std::string* texts[] = {&reply.task_id, &reply.due_date, &reply.account_id, &reply.time_zone};
    for (int column = 0; column < 4; ++column) {
        auto value = row.text(column);
        if (!value)
            return std::unexpected(value.error());
        *texts[column] = std::move(*value);
    }
    auto action_text = row.optional_text(4);
    if (!action_text)
        return std::unexpected(action_text.error());
    // A null action and one that action_from_json cannot read are treated alike: the row is
    // dropped, so one odd task does not keep the other replies from being listed.
    auto action = action_text->has_value() ? task_store::action_from_json(**action_text) : std::nullopt;
    if (!action)
        return std::optional<PendingReply>();
    reply.action = std::move(*action);
    std::string* more[] = {&reply.message_id, &reply.conversation_id, &reply.subject, &reply.sender};
    // Columns 5 to 8 map to entries 0 to 3 of the array, so column 7, the subject, lands in
    // more[2].
    for (int column = 5; column < 9; ++column) {
        auto value = row.text(column);
        if (!value)
            return std::unexpected(value.error());
        *more[column - 5] = std::move(*value);
    }
    auto body = row.optional_text(9);
    if (!body)
        return std::unexpected(body.error());
    // The body may be null, which gives an empty excerpt. Only the beginning is kept, up to
    // kExcerptChars, so a long mail is not carried along whole.
    reply.excerpt = std::string(text::first_chars(body->value_or(""), kExcerptChars));
    auto sent_at = row.text(10);
    if (!sent_at)
        return std::unexpected(sent_at.error());
    reply.sent_at = std::move(*sent_at);
    auto attachments = row.optional_text(11);
    if (!attachments)
        return std::unexpected(attachments.error());
    // Attachment JSON that cannot be read leaves the list empty and the reply is still returned,
    // unlike a failed column read, which is passed on as an error.
    if (*attachments)
        if (auto list = mail::read_attachment_list(**attachments))
            reply.attachments = std::move(*list);
    return std::optional<PendingReply>(std::move(reply));
}

} // namespace replies

namespace {

// Unreadable JSON becomes an empty list instead of an error, so a prepared mail can still be
// loaded when one of its recipient columns is damaged.
std::vector<std::string> text_list(std::string_view json) {
    auto list = mail::read_text_list(json);
    return list ? std::move(*list) : std::vector<std::string>{};
}

// The send's conversation (when new), the operation and its files, inside the caller's
// transaction, as the send queue stores a new send; an id already queued is refused, since the
// record written with it would answer for a send that is not this one.
StorageResult<void> queue_within(Connection db, const replies::QueuedSend& send) {
    const auto& operation = send.operation;
    // Checked before the first write, so an operation in another state is refused with nothing
    // stored.
    if (operation.state != domain::SendState::queued)
        return std::unexpected(StorageError::invalid_state("envio novo fora da fila"));
    if (send.new_conversation) {
        std::string_view external_id = operation.conversation_id;
        // The conversation id keeps its prefix while external_id holds the bare thread id:
        // "thread:abc" is stored with external id "abc". An id without the prefix is used
        // unchanged for both.
        if (external_id.starts_with("thread:"))
            external_id.remove_prefix(7);
        // A conversation that already exists keeps its title and subject, and the send simply
        // joins it.
        if (auto created = run(db,
                               "INSERT INTO conversations (account_id, id, external_id, kind, title, subject,"
                               " participants_json) VALUES (?1, ?2, ?3, 'email', ?4, ?5, '[]')"
                               " ON CONFLICT(account_id, id) DO NOTHING",
                               operation.account_id, operation.conversation_id, external_id,
                               send.new_conversation->first, send.new_conversation->second);
            !created)
            return created;
    }
    auto inserted = send::insert_operation(db, operation);
    if (!inserted)
        return std::unexpected(inserted.error());
    if (!*inserted)
        return std::unexpected(StorageError::invalid_state("envio já existente"));
    // The draft goes in the same transaction that queues the send, so the conversation does not
    // end up with both the queued mail and the draft it came from.
    if (auto draft = run(db, "DELETE FROM drafts WHERE account_id = ?1 AND conversation_id = ?2",
                         operation.account_id, operation.conversation_id);
        !draft)
        return draft;
    return send_files::insert_send_files(db, operation.id, send.files, false);
}

// The words one outcome of a prepared mail puts into three places: the run's reply state, the
// review task's state and the event noted for that task. close_prepared picks the set.
struct CloseWords {
    const char* reply_state;
    const char* task_state;
    const char* event;
};

} // namespace

// Lists replies to mails that task runs have sent, oldest first. The window is counted from the
// creation of the run, not from the arrival of the reply, so a fresh answer to a run older than
// kReplyWindowDays is not listed. Nothing is claimed here; claim_reply has to be called before a
// reply is worked on.
StorageResult<std::vector<PendingReply>> Storage::pending_replies(tasks::TimePoint now) {
    const std::string cutoff = task_store::stamp(now - std::chrono::days(replies::kReplyWindowDays));
    return transaction([&](Connection& db) -> StorageResult<std::vector<PendingReply>> {
        // A message counts as a reply when its references name the message id of the run's sent
        // operation and the account's owner did not write it. Two answers to one mail give two
        // rows for the same run, and claim_reply lets only one of them through. The COALESCE calls
        // keep null subjects and senders from reaching read_pending, which needs text there.
        // julianday compares points in time rather than the spelling of the stamps.
        auto rows = db.query_rows(
            "SELECT r.task_id, r.due_date, r.account_id, t.time_zone, t.action_json, m.id, m.conversation_id,"
            " COALESCE(m.subject, ''), COALESCE(NULLIF(m.sender_name, ''), m.sender_address, ''), m.body,"
            " m.sent_at, m.attachments_json"
            " FROM task_runs r JOIN tasks t ON t.id = r.task_id"
            " JOIN send_operations s ON s.id = r.operation_id AND s.state = 'sent'"
            " JOIN messages m ON m.account_id = r.account_id AND m.author_self = 0"
            "  AND EXISTS (SELECT 1 FROM json_each(COALESCE(m.references_json, '[]')) x"
            "              WHERE x.value = s.message_id)"
            " WHERE r.reply_state IS NULL AND t.state != 'canceled'"
            " AND json_extract(t.action_json, '$.onReply') IS NOT NULL"
            " AND julianday(r.created_at) >= julianday(?1)"
            " ORDER BY julianday(m.sent_at), m.id",
            replies::read_pending, cutoff);
        if (!rows)
            return std::unexpected(rows.error());
        std::vector<PendingReply> out;
        // Rows for which read_pending found no usable action are left out here.
        for (auto& row : *rows)
            if (row)
                out.push_back(std::move(*row));
        return out;
    });
}

// Takes the run for one reply by moving its reply state from null to 'working'. Of several
// callers, or several replies to the same run, the first gets true and the others get false, as
// the update no longer matches. False also comes back when no such run exists.
StorageResult<bool> Storage::claim_reply(std::string_view task_id, std::string_view due_date,
                                         std::string_view message_id, tasks::TimePoint now) {
    const std::string at = task_store::stamp(now);
    return transaction([&](Connection& db) -> StorageResult<bool> {
        auto changed = db.execute("UPDATE task_runs SET reply_state = 'working', reply_message_id = ?3"
                                  " WHERE task_id = ?1 AND due_date = ?2 AND reply_state IS NULL",
                                  task_id, due_date, message_id);
        if (!changed)
            return std::unexpected(changed.error());
        if (*changed == 0)
            return false;
        // Noted only after the claim has succeeded, and in the same transaction, so a lost claim
        // leaves no "replied" event.
        if (auto noted = task_store::insert_event(db, task_id, "replied", due_date, at); !noted)
            return std::unexpected(noted.error());
        return true;
    });
}

// Writes the outcome whatever the current reply state is, so the caller should hold the claim. A
// missing detail clears the old one, whereas a missing forward operation id keeps the stored one
// through COALESCE.
StorageResult<void> Storage::finish_reply(std::string_view task_id, std::string_view due_date,
                                          std::string_view state, std::optional<std::string_view> detail,
                                          std::optional<std::string_view> forward_operation_id) {
    return transaction([&](Connection& db) {
        return run(db,
                   "UPDATE task_runs SET reply_state = ?3, reply_detail = ?4,"
                   " forward_operation_id = COALESCE(?5, forward_operation_id)"
                   " WHERE task_id = ?1 AND due_date = ?2",
                   task_id, due_date, state, detail, forward_operation_id);
    });
}

// Returns claimed but unfinished runs to the unclaimed state, so pending_replies can list them
// again; finished states stay as they are. It covers every account and must not run while a reply
// is being worked on, since that run could then be claimed a second time.
StorageResult<void> Storage::reset_reply_work() {
    return transaction([&](Connection& db) {
        return run(db, "UPDATE task_runs SET reply_state = NULL, reply_message_id = NULL"
                       " WHERE reply_state = 'working'");
    });
}

// Loads the mail and then its files within one transaction, so both come from the same state of
// the store. An unknown id gives an empty optional. The mail is returned in any state, so the
// caller has to look at the state field itself.
StorageResult<std::optional<PreparedMailRecord>> Storage::prepared_mail(std::string_view id) {
    return transaction([&](Connection& db) -> StorageResult<std::optional<PreparedMailRecord>> {
        auto mail = db.query_row(
            "SELECT id, task_id, due_date, account_id, to_json, cc_json, subject, body, state"
            " FROM prepared_mails WHERE id = ?1",
            [](const Row& row) -> StorageResult<PreparedMailRecord> {
                // The array follows the SELECT list and the initialiser below follows the fields
                // of PreparedMailRecord, so a new column has to be added in all three places. The
                // file list starts empty and is filled by the second query.
                std::string columns[9];
                for (int c = 0; c < 9; ++c) {
                    auto value = row.text(c);
                    if (!value)
                        return std::unexpected(value.error());
                    columns[c] = std::move(*value);
                }
                return PreparedMailRecord{std::move(columns[0]), std::move(columns[1]),
                                          std::move(columns[2]), std::move(columns[3]),
                                          text_list(columns[4]), text_list(columns[5]),
                                          std::move(columns[6]), std::move(columns[7]),
                                          std::move(columns[8]), {}};
            },
            id);
        if (!mail)
            return std::unexpected(mail.error());
        if (!*mail)
            return std::optional<PreparedMailRecord>();
        auto files = db.query_rows(
            "SELECT name, mime, size, path FROM prepared_files WHERE prepared_id = ?1 ORDER BY position",
            [](const Row& row) -> StorageResult<PreparedFileRecord> {
                auto name = row.text(0);
                auto mime = row.text(1);
                auto size = row.integer<std::int64_t>(2);
                auto path = row.text(3);
                // When several columns fail, the error of the leftmost one is returned.
                if (!name || !mime || !size || !path)
                    return std::unexpected(!name   ? name.error()
                                           : !mime ? mime.error()
                                           : !size ? size.error()
                                                   : path.error());
                // A negative size is raised to 0 before the cast; without that, -1 would turn into
                // 18446744073709551615.
                return PreparedFileRecord{std::move(*name), std::move(*mime),
                                          static_cast<std::uint64_t>(std::max<std::int64_t>(*size, 0)),
                                          std::move(*path)};
            },
            id);
        if (!files)
            return std::unexpected(files.error());
        (*mail)->files = std::move(*files);
        return std::move(*mail);
    });
}

// Stores the prepared mail, its files and a review task, and moves the run to 'draft', all in one
// transaction. Two task ids are in play: mail.task_id names the task whose run received the reply,
// and task.id names the new review task. The mail's own state field is ignored, as a new row
// starts out 'ready'.
StorageResult<void> Storage::save_prepared(const PreparedMailRecord& mail, const PendingReply& reply,
                                           const replies::ReviewTask& task, tasks::TimePoint now) {
    const std::string at = task_store::stamp(now);
    auto to = json_text(nlohmann::json(mail.to));
    auto cc = json_text(nlohmann::json(mail.cc));
    if (!to)
        return std::unexpected(to.error());
    if (!cc)
        return std::unexpected(cc.error());
    return transaction([&](Connection& db) -> StorageResult<void> {
        if (auto saved = run(db,
                             "INSERT INTO prepared_mails(id, task_id, due_date, account_id, to_json, cc_json,"
                             " subject, body, state, created_at)"
                             " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'ready', ?9)",
                             mail.id, mail.task_id, mail.due_date, mail.account_id, *to, *cc, mail.subject,
                             mail.body, at);
            !saved)
            return saved;
        // The index is stored as the position, which is what prepared_mail sorts by to return the
        // files in the same order.
        for (std::size_t position = 0; position < mail.files.size(); ++position) {
            const auto& file = mail.files[position];
            if (auto saved = run(db,
                                 "INSERT INTO prepared_files(prepared_id, position, name, mime, size, path)"
                                 " VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                                 mail.id, static_cast<std::int64_t>(position), file.name, file.mime,
                                 static_cast<std::int64_t>(file.size), file.path);
                !saved)
                return saved;
        }
        const std::string title(text::first_chars(task.title, replies::kTitleChars));
        // The review task is labelled with the sender of the reply, not its subject, cut to the
        // same length as the title.
        const std::string source_title(text::first_chars(reply.sender, replies::kTitleChars));
        // The stamp bound as ?10 fills both created_at and updated_at. prepared_id is the link by
        // which close_prepared later finds this task.
        if (auto saved = run(db,
                             "INSERT INTO tasks(id, title, notes, state, time_zone, source_account_id,"
                             " source_thread_id, source_message_id, source_title, source_excerpt, source_at,"
                             " created_at, updated_at, prepared_id)"
                             " VALUES (?1, ?2, '', 'open', ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10, ?11)",
                             task.id, title, reply.time_zone, reply.account_id, reply.conversation_id,
                             reply.message_id, source_title, reply.excerpt, reply.sent_at, at, mail.id);
            !saved)
            return saved;
        if (auto noted = task_store::insert_event(db, task.id, "created", std::nullopt, at); !noted)
            return noted;
        return run(db, "UPDATE task_runs SET reply_state = 'draft' WHERE task_id = ?1 AND due_date = ?2",
                   mail.task_id, mail.due_date);
    });
}

// Ends a prepared mail as "sent" or "discarded" and carries the outcome over to its run and its
// review task. Any other state is refused before the transaction starts.
StorageResult<void> Storage::close_prepared(std::string_view id, std::string_view state,
                                            tasks::TimePoint now) {
    CloseWords words{};
    if (state == "sent")
        words = {"done", "done", "completed"};
    else if (state == "discarded")
        words = {"discarded", "canceled", "canceled"};
    else
        return std::unexpected(StorageError::invalid_state(replies::kInvalidPreparedState));
    const std::string at = task_store::stamp(now);
    return transaction([&](Connection& db) -> StorageResult<void> {
        // Only a 'ready' mail can be closed. A second call, or one with an unknown id, changes no
        // row and returns success, so a mail once sent cannot become discarded afterwards.
        auto closed =
            db.execute("UPDATE prepared_mails SET state = ?2 WHERE id = ?1 AND state = 'ready'", id, state);
        if (!closed)
            return std::unexpected(closed.error());
        if (*closed == 0)
            return {};
        // The prepared mail's row supplies the task id and due date, which together name the run
        // to update.
        if (auto run_state = run(db,
                                 "UPDATE task_runs SET reply_state = ?2 WHERE (task_id, due_date) ="
                                 " (SELECT task_id, due_date FROM prepared_mails WHERE id = ?1)",
                                 id, words.reply_state);
            !run_state)
            return run_state;
        // Only a review task that is still open is moved. If it was already finished or canceled,
        // it keeps its state and no event is added, though the mail and the run are closed all the
        // same.
        auto task = db.query_row(
            "SELECT id FROM tasks WHERE prepared_id = ?1 AND state = 'open' LIMIT 1",
            [](const Row& row) { return row.text(0); }, id);
        if (!task)
            return std::unexpected(task.error());
        if (!*task)
            return {};
        const std::string& task_id = **task;
        // completed_at is set only for 'done'; a discarded mail cancels the task and leaves that
        // column as it was. updated_at changes either way.
        if (auto moved = run(db,
                             "UPDATE tasks SET state = ?2,"
                             " completed_at = CASE WHEN ?2 = 'done' THEN ?3 ELSE completed_at END,"
                             " updated_at = ?3 WHERE id = ?1",
                             task_id, words.task_state, at);
            !moved)
            return moved;
        return task_store::insert_event(db, task_id, words.event, std::nullopt, at);
    });
}

// Records the run and queues its mail in one transaction, so a run does not stand as 'sending'
// without an operation behind it. False means the run was already there and nothing was queued; a
// send that queue_within refuses is an error instead.
StorageResult<bool> Storage::claim_task_run_with_send(std::string_view task_id, std::string_view due_date,
                                                      const replies::QueuedSend& send, tasks::TimePoint now) {
    const std::string at = task_store::stamp(now);
    return transaction([&](Connection& db) -> StorageResult<bool> {
        // The insert itself is the claim: a conflict with an existing row changes nothing and
        // gives a count of 0. The operation id stored here is what pending_replies later follows
        // to the sent mail.
        auto claimed =
            db.execute("INSERT INTO task_runs(task_id, due_date, operation_id, account_id, state, created_at)"
                       " VALUES (?1, ?2, ?3, ?4, 'sending', ?5) ON CONFLICT DO NOTHING",
                       task_id, due_date, send.operation.id, send.operation.account_id, at);
        if (!claimed)
            return std::unexpected(claimed.error());
        if (*claimed == 0)
            return false;
        if (auto noted = task_store::insert_event(db, task_id, "action", due_date, at); !noted)
            return std::unexpected(noted.error());
        if (auto queued = queue_within(db, send); !queued)
            return std::unexpected(queued.error());
        return true;
    });
}

// Unlike finish_reply, this queues the outgoing mail together with the outcome. Queueing comes
// first, so a refused send returns before the run is marked 'sent'. Here 'sent' means that the
// mail is in the queue, not that it has been delivered.
StorageResult<void> Storage::finish_reply_with_send(std::string_view task_id, std::string_view due_date,
                                                    const replies::QueuedSend& send) {
    return transaction([&](Connection& db) -> StorageResult<void> {
        if (auto queued = queue_within(db, send); !queued)
            return queued;
        return run(db,
                   "UPDATE task_runs SET reply_state = 'sent', reply_detail = NULL, forward_operation_id = ?3"
                   " WHERE task_id = ?1 AND due_date = ?2",
                   task_id, due_date, send.operation.id);
    });
}

// Queues the answer mail and records the answer together, under the account of the send. There is
// one row per account and invitation uid: accepting and later declining leaves just the second
// answer. The sequence is stored but not compared, so the last answer written stands whatever its
// number.
StorageResult<void> Storage::answer_invite_with_send(std::string_view uid, std::string_view answer,
                                                     std::uint32_t sequence, std::string_view answered_at,
                                                     const replies::QueuedSend& send) {
    return transaction([&](Connection& db) -> StorageResult<void> {
        if (auto queued = queue_within(db, send); !queued)
            return queued;
        return run(
            db,
            "INSERT INTO mail_invite_answers(account_id, uid, answer, sequence, answered_at)"
            " VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT(account_id, uid) DO UPDATE SET"
            " answer = excluded.answer, sequence = excluded.sequence, answered_at = excluded.answered_at",
            send.operation.account_id, uid, answer, sequence, answered_at);
    });
}

} // namespace corvella::storage
