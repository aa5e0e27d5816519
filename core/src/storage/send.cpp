// The send queue: submission, claim, finish, start-up recovery, verification, undo, discard and the
// outbox listing.

#include "storage/send.h"

#include "storage/mail.h"
#include "storage/send_files.h"
#include "storage/storage.h"

#include <fmt/core.h>

namespace corvella::storage {

using domain::SendFile;
using domain::SendOperation;
using domain::SendState;

namespace send {

namespace {

// Operations that may be claimed or discarded. An uncertain one qualifies only once a search for its
// sent copy came back empty: until then it may have left, and sending or dropping it could lose or
// duplicate the message.
constexpr std::string_view kClaimable =
    "(state IN ('queued', 'failed') OR (state = 'uncertain' AND checked_at IS NOT NULL))";

constexpr std::string_view kNewConversationPrefix = "thread:new:";
constexpr std::string_view kThreadPrefix = "thread:";

StorageError conversion_error(int column, std::string_view what) {
    return StorageError::sqlite(fmt::format("conversion error at column {}: {}", column, what));
}

StorageResult<std::vector<std::string>> text_list(const Row& row, int column) {
    auto value = row.json(column);
    if (!value)
        return std::unexpected(value.error());
    if (!value->is_array())
        return std::unexpected(conversion_error(column, "not a JSON array"));
    std::vector<std::string> texts;
    texts.reserve(value->size());
    for (const auto& element : *value) {
        if (!element.is_string())
            return std::unexpected(conversion_error(column, "an element is not a string"));
        texts.push_back(element.get<std::string>());
    }
    return texts;
}

StorageResult<std::string> list_json(const std::vector<std::string>& texts) {
    return json_text(nlohmann::json(texts));
}

// The draft columns of an operation, as bound by the draft inserts of take-back and discard.
struct DraftValues {
    std::string to_json, cc_json, bcc_json;
};

StorageResult<DraftValues> draft_values(const SendOperation& operation) {
    auto to = list_json(operation.to);
    if (!to)
        return std::unexpected(to.error());
    auto cc = list_json(operation.cc);
    if (!cc)
        return std::unexpected(cc.error());
    auto bcc = list_json(operation.bcc);
    if (!bcc)
        return std::unexpected(bcc.error());
    return DraftValues{std::move(*to), std::move(*cc), std::move(*bcc)};
}

StorageResult<void> offer_as_draft(Connection db, const SendOperation& operation, std::string_view now,
                                   std::string_view on_conflict) {
    auto values = draft_values(operation);
    if (!values)
        return std::unexpected(values.error());
    auto sql =
        fmt::format("INSERT INTO drafts (account_id, conversation_id, body, reply_mode, to_json, cc_json,"
                    " bcc_json, subject, revision, updated_at)"
                    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 1, ?9) {}",
                    on_conflict);
    auto written =
        db.execute(sql, operation.account_id, operation.conversation_id, operation.body, operation.reply_mode,
                   values->to_json, values->cc_json, values->bcc_json, operation.subject, now);
    if (!written)
        return std::unexpected(written.error());
    return {};
}

// A follow-up reminder set together with the send goes with it.
StorageResult<void> delete_follow_up(Connection db, const SendOperation& operation) {
    auto deleted = db.execute("DELETE FROM mail_followups WHERE account_id = ?1 AND message_id = ?2",
                              operation.account_id, operation.message_id);
    if (!deleted)
        return std::unexpected(deleted.error());
    return {};
}

StorageResult<void> refuse_born_sent(const SendOperation& operation) {
    if (operation.state == SendState::sent)
        return std::unexpected(StorageError::invalid_state(kBornSent));
    return {};
}

} // namespace

StorageResult<SendOperation> read_operation(const Row& row) {
    SendOperation operation;
    std::string* texts[] = {&operation.id, &operation.account_id, &operation.conversation_id, &operation.body,
                            &operation.reply_mode};
    for (int column = 0; column < 5; ++column) {
        auto value = row.text(column);
        if (!value)
            return std::unexpected(value.error());
        *texts[column] = std::move(*value);
    }
    std::vector<std::string>* lists[] = {&operation.to, &operation.cc, &operation.bcc};
    for (int column = 5; column < 8; ++column) {
        auto value = text_list(row, column);
        if (!value)
            return std::unexpected(value.error());
        *lists[column - 5] = std::move(*value);
    }
    auto subject = row.text(8);
    if (!subject)
        return std::unexpected(subject.error());
    operation.subject = std::move(*subject);
    auto state_text = row.text(9);
    if (!state_text)
        return std::unexpected(state_text.error());
    auto state = SendState::parse(*state_text);
    if (!state)
        return std::unexpected(conversion_error(9, fmt::format("unknown send state \"{}\"", *state_text)));
    operation.state = *state;
    auto attempts = row.integer<std::uint32_t>(10);
    if (!attempts)
        return std::unexpected(attempts.error());
    operation.attempts = *attempts;
    auto reference = row.optional_text(11);
    if (!reference)
        return std::unexpected(reference.error());
    operation.remote_reference = std::move(*reference);
    auto message_id = row.text(12);
    if (!message_id)
        return std::unexpected(message_id.error());
    operation.message_id = std::move(*message_id);
    auto in_reply_to = row.optional_text(13);
    if (!in_reply_to)
        return std::unexpected(in_reply_to.error());
    operation.in_reply_to = std::move(*in_reply_to);
    auto references = text_list(row, 14);
    if (!references)
        return std::unexpected(references.error());
    operation.references = std::move(*references);
    auto error = row.optional_text(15);
    if (!error)
        return std::unexpected(error.error());
    operation.error = std::move(*error);
    auto checked_at = row.optional_text(16);
    if (!checked_at)
        return std::unexpected(checked_at.error());
    operation.checked_at = std::move(*checked_at);
    auto created_at = row.text(17);
    if (!created_at)
        return std::unexpected(created_at.error());
    operation.created_at = std::move(*created_at);
    auto updated_at = row.text(18);
    if (!updated_at)
        return std::unexpected(updated_at.error());
    operation.updated_at = std::move(*updated_at);
    return operation;
}

StorageResult<std::optional<SendOperation>> find_operation(Connection db, std::string_view id) {
    return db.query_row(fmt::format("SELECT {} FROM send_operations WHERE id = ?1", kOperationColumns),
                        read_operation, id);
}

StorageResult<bool> insert_operation(Connection db, const SendOperation& operation) {
    auto to = list_json(operation.to);
    auto cc = list_json(operation.cc);
    auto bcc = list_json(operation.bcc);
    auto references = list_json(operation.references);
    for (const auto* list : {&to, &cc, &bcc, &references})
        if (!*list)
            return std::unexpected(list->error());
    auto statement = db.prepare(fmt::format("INSERT INTO send_operations ({}) VALUES (?1, ?2, ?3, ?4, ?5, ?6,"
                                            " ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)"
                                            " ON CONFLICT(id) DO NOTHING",
                                            kOperationColumns));
    if (!statement)
        return std::unexpected(statement.error());
    statement->bind(operation.id, operation.account_id, operation.conversation_id, operation.body,
                    operation.reply_mode, *to, *cc, *bcc, operation.subject, operation.state.text(),
                    operation.attempts, operation.remote_reference, operation.message_id,
                    operation.in_reply_to, *references, operation.error, operation.checked_at,
                    operation.created_at, operation.updated_at);
    auto inserted = statement->run();
    if (!inserted)
        return std::unexpected(inserted.error());
    return *inserted == 1;
}

} // namespace send

StorageResult<SendOperation>
Storage::submit_send_with(const SendOperation& operation, const std::vector<SendFile>& files,
                          const std::optional<std::pair<std::string, std::string>>& new_conversation,
                          const std::optional<std::string>& hold_until,
                          const std::optional<domain::SenderIdentity>& identity) {
    if (auto refused = send::refuse_born_sent(operation); !refused)
        return std::unexpected(refused.error());
    return transaction([&](Connection& db) -> StorageResult<SendOperation> {
        if (new_conversation) {
            std::string_view external_id = operation.conversation_id;
            if (external_id.starts_with(send::kThreadPrefix))
                external_id.remove_prefix(send::kThreadPrefix.size());
            auto created =
                db.execute("INSERT INTO conversations (account_id, id, external_id, kind, title,"
                           " subject, participants_json) VALUES (?1, ?2, ?3, 'email', ?4, ?5, '[]')"
                           " ON CONFLICT(account_id, id) DO NOTHING",
                           operation.account_id, operation.conversation_id, external_id,
                           new_conversation->first, new_conversation->second);
            if (!created)
                return std::unexpected(created.error());
        }
        auto inserted = send::insert_operation(db, operation);
        if (!inserted)
            return std::unexpected(inserted.error());
        if (*inserted) {
            // The conversation's draft has become this send.
            auto draft = db.execute("DELETE FROM drafts WHERE account_id = ?1 AND conversation_id = ?2",
                                    operation.account_id, operation.conversation_id);
            if (!draft)
                return std::unexpected(draft.error());
            auto hold = db.execute("UPDATE send_operations SET hold_until = ?2 WHERE id = ?1", operation.id,
                                   hold_until);
            if (!hold)
                return std::unexpected(hold.error());
            if (identity) {
                auto sender = db.execute("INSERT OR REPLACE INTO send_identities(operation_id, from_address,"
                                         " from_name, reply_to) VALUES (?1, ?2, ?3, ?4)",
                                         operation.id, identity->address, identity->name, identity->reply_to);
                if (!sender)
                    return std::unexpected(sender.error());
            }
            if (auto stored = send_files::insert_send_files(db, operation.id, files, false); !stored)
                return std::unexpected(stored.error());
        }
        auto stored = send::find_operation(db, operation.id);
        if (!stored)
            return std::unexpected(stored.error());
        if (!*stored)
            return std::unexpected(StorageError::invalid_state(send::kNotStored));
        if ((*stored)->account_id != operation.account_id)
            return std::unexpected(StorageError::invalid_state(send::kOtherAccount));
        return std::move(**stored);
    });
}

StorageResult<SendOperation> Storage::submit_send(const SendOperation& operation) {
    return submit_send_with(operation, {}, std::nullopt, std::nullopt, std::nullopt);
}

StorageResult<void> Storage::enqueue_send(const SendOperation& operation) {
    if (auto refused = send::refuse_born_sent(operation); !refused)
        return std::unexpected(refused.error());
    return transaction([&](Connection& db) -> StorageResult<void> {
        auto inserted = send::insert_operation(db, operation);
        if (!inserted)
            return std::unexpected(inserted.error());
        return {};
    });
}

StorageResult<std::optional<SendOperation>> Storage::claim_send(std::string_view id, std::string_view now) {
    return transaction([&](Connection& db) -> StorageResult<std::optional<SendOperation>> {
        auto claimed =
            db.execute(fmt::format("UPDATE send_operations SET state = 'pending', attempts = attempts + 1,"
                                   " error = NULL, updated_at = ?2 WHERE id = ?1 AND {}"
                                   " AND (hold_until IS NULL OR hold_until <= ?2)",
                                   send::kClaimable),
                       id, now);
        if (!claimed)
            return std::unexpected(claimed.error());
        if (*claimed == 0)
            return std::optional<SendOperation>{};
        return send::find_operation(db, id);
    });
}

StorageResult<bool> Storage::finish_send(std::string_view id, SendState result,
                                         const std::optional<std::string>& remote_reference,
                                         const std::optional<std::string>& error, std::string_view now) {
    if (result == SendState::pending)
        return std::unexpected(StorageError::invalid_state(send::kPendingResult));
    return transaction([&](Connection& db) -> StorageResult<bool> {
        auto finished = db.execute("UPDATE send_operations SET state = ?2,"
                                   " remote_reference = COALESCE(?3, remote_reference), error = ?4,"
                                   " checked_at = NULL, updated_at = ?5 WHERE id = ?1 AND state = 'pending'",
                                   id, result.text(), remote_reference, error, now);
        if (!finished)
            return std::unexpected(finished.error());
        return *finished == 1;
    });
}

StorageResult<send::CheckOutcome> Storage::check_send(std::string_view id, bool found, std::string_view now,
                                                      std::string_view cutoff) {
    using send::CheckOutcome;
    return transaction([&](Connection& db) -> StorageResult<CheckOutcome> {
        if (found) {
            auto confirmed =
                db.execute("UPDATE send_operations SET state = 'sent', error = NULL,"
                           " remote_reference = COALESCE(remote_reference, 'found'), updated_at = ?2"
                           " WHERE id = ?1 AND state = 'uncertain'",
                           id, now);
            if (!confirmed)
                return std::unexpected(confirmed.error());
            return *confirmed == 1 ? CheckOutcome::Confirmed : CheckOutcome::NotUncertain;
        }
        // updated_at stays: a later empty search of the same operation counts at once.
        auto checked = db.execute("UPDATE send_operations SET checked_at = ?2"
                                  " WHERE id = ?1 AND state = 'uncertain' AND updated_at <= ?3",
                                  id, now, cutoff);
        if (!checked)
            return std::unexpected(checked.error());
        if (*checked == 1)
            return CheckOutcome::Checked;
        auto uncertain = db.query_row(
            "SELECT EXISTS(SELECT 1 FROM send_operations WHERE id = ?1 AND state = 'uncertain')",
            [](const Row& row) { return row.integer<bool>(0); }, id);
        if (!uncertain)
            return std::unexpected(uncertain.error());
        return uncertain->value_or(false) ? CheckOutcome::TooSoon : CheckOutcome::NotUncertain;
    });
}

StorageResult<std::uint64_t> Storage::interrupt_pending_sends(std::string_view now) {
    return transaction([&](Connection& db) -> StorageResult<std::uint64_t> {
        auto changed =
            db.execute("UPDATE send_operations SET state = 'uncertain', checked_at = NULL, updated_at = ?1 "
                       "WHERE state = 'pending'",
                       now);
        if (!changed)
            return std::unexpected(changed.error());
        return static_cast<std::uint64_t>(*changed);
    });
}

StorageResult<std::optional<std::pair<SendOperation, std::vector<SendFile>>>>
Storage::take_back_send(std::string_view id, std::string_view now) {
    using TakenBack = std::optional<std::pair<SendOperation, std::vector<SendFile>>>;
    return transaction([&](Connection& db) -> StorageResult<TakenBack> {
        auto found = send::find_operation(db, id);
        if (!found)
            return std::unexpected(found.error());
        if (!*found)
            return TakenBack{};
        SendOperation operation = std::move(**found);
        // Read first: the delete below takes the file rows with it.
        auto files = send_files::load_send_files(db, id);
        if (!files)
            return std::unexpected(files.error());
        auto deleted = db.execute(
            "DELETE FROM send_operations WHERE id = ?1 AND state = 'queued' AND hold_until IS NOT NULL", id);
        if (!deleted)
            return std::unexpected(deleted.error());
        if (*deleted == 0)
            return TakenBack{};
        if (auto follow_up = send::delete_follow_up(db, operation); !follow_up)
            return std::unexpected(follow_up.error());
        if (operation.conversation_id.starts_with(send::kNewConversationPrefix)) {
            // The new message returns to the composer; its conversation is empty now.
            if (auto pruned = mail::prune_empty_conversations(db, operation.account_id); !pruned)
                return std::unexpected(pruned.error());
        } else {
            auto restored = send::offer_as_draft(
                db, operation, now,
                "ON CONFLICT(account_id, conversation_id) DO UPDATE SET body = excluded.body,"
                " reply_mode = excluded.reply_mode, to_json = excluded.to_json, cc_json = excluded.cc_json,"
                " bcc_json = excluded.bcc_json, subject = excluded.subject, revision = drafts.revision + 1,"
                " updated_at = excluded.updated_at");
            if (!restored)
                return std::unexpected(restored.error());
        }
        return TakenBack{std::pair{std::move(operation), std::move(*files)}};
    });
}

StorageResult<std::optional<SendOperation>> Storage::discard_send(std::string_view id, std::string_view now) {
    return transaction([&](Connection& db) -> StorageResult<std::optional<SendOperation>> {
        auto found = send::find_operation(db, id);
        if (!found)
            return std::unexpected(found.error());
        if (!*found)
            return std::optional<SendOperation>{};
        auto deleted =
            db.execute(fmt::format("DELETE FROM send_operations WHERE id = ?1 AND {}", send::kClaimable), id);
        if (!deleted)
            return std::unexpected(deleted.error());
        if (*deleted == 0)
            return std::optional<SendOperation>{};
        if (auto follow_up = send::delete_follow_up(db, **found); !follow_up)
            return std::unexpected(follow_up.error());
        // A draft the user has written meanwhile is worth more than the discarded copy.
        if (auto offered =
                send::offer_as_draft(db, **found, now, "ON CONFLICT(account_id, conversation_id) DO NOTHING");
            !offered)
            return std::unexpected(offered.error());
        return std::move(*found);
    });
}

StorageResult<std::vector<std::string>> Storage::queued_sends(std::string_view account_id,
                                                              std::string_view now) {
    return transaction([&](Connection& db) {
        return db.query_rows(
            "SELECT id FROM send_operations WHERE account_id = ?1 AND state = 'queued'"
            " AND (hold_until IS NULL OR hold_until <= ?2) ORDER BY created_at",
            [](const Row& row) { return row.text(0); }, account_id, now);
    });
}

namespace {

StorageResult<std::pair<std::string, std::string>> id_and_hold(const Row& row) {
    auto id = row.text(0);
    if (!id)
        return std::unexpected(id.error());
    auto hold = row.text(1);
    if (!hold)
        return std::unexpected(hold.error());
    return std::pair{std::move(*id), std::move(*hold)};
}

} // namespace

StorageResult<std::map<std::string, std::string>> Storage::held_sends(std::string_view account_id,
                                                                      std::string_view now) {
    return transaction([&](Connection& db) -> StorageResult<std::map<std::string, std::string>> {
        auto rows = db.query_rows("SELECT id, hold_until FROM send_operations WHERE account_id = ?1"
                                  " AND state = 'queued' AND hold_until > ?2",
                                  id_and_hold, account_id, now);
        if (!rows)
            return std::unexpected(rows.error());
        return std::map<std::string, std::string>(std::make_move_iterator(rows->begin()),
                                                  std::make_move_iterator(rows->end()));
    });
}

StorageResult<std::vector<std::pair<std::string, std::string>>> Storage::held_send_times() {
    return transaction([&](Connection& db) {
        return db.query_rows(
            "SELECT id, hold_until FROM send_operations WHERE state = 'queued' AND hold_until IS NOT NULL",
            id_and_hold);
    });
}

StorageResult<std::optional<SendOperation>> Storage::send_operation(std::string_view id) {
    return transaction([&](Connection& db) { return send::find_operation(db, id); });
}

StorageResult<std::vector<SendOperation>> Storage::outbox(std::string_view account_id,
                                                          std::string_view since) {
    // A sent message stays listed until its copy has been stored from a server folder (a message
    // with a scope). The select list names the outer table only, so its columns need no alias.
    return transaction([&](Connection& db) {
        return db.query_rows(
            fmt::format("SELECT {} FROM send_operations s WHERE s.account_id = ?1 AND (s.state <> 'sent'"
                        " OR (s.created_at >= ?2 AND NOT EXISTS (SELECT 1 FROM messages m"
                        " WHERE m.account_id = s.account_id AND m.scope IS NOT NULL AND {})))"
                        " ORDER BY s.created_at",
                        send::kOperationColumns, send::kSentCopyCondition),
            send::read_operation, account_id, since);
    });
}

} // namespace corvella::storage
