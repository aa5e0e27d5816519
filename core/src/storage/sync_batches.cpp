// Conversation rows and plain sync batches: messages stored without a folder scope.

#include "storage/storage.h"

namespace corvella::storage {

// Stores conversations and batches of received messages, each call inside one transaction. Both
// paths are upserts, so the same data can be sent again: an existing row gets new values in the
// named columns and keeps the others. A batch writes its messages first and the cursor of its
// scope last, in the same transaction, so the cursor belongs to the messages stored with it.
StorageResult<void> Storage::upsert_conversation(const ConversationRecord& conversation) {
    return transaction([&](Connection& db) -> StorageResult<void> {
        // Only the record's own columns change on conflict: archived, muted, remind_at and the
        // columns of later features keep what the user set.
        auto written = db.execute(
            "INSERT INTO conversations (account_id, id, external_id, kind, title, subject, participants_json)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"
            " ON CONFLICT (account_id, id) DO UPDATE SET external_id = excluded.external_id,"
            " kind = excluded.kind, title = excluded.title, subject = excluded.subject,"
            " participants_json = excluded.participants_json",
            conversation.account_id, conversation.id, conversation.external_id, conversation.kind,
            conversation.title, conversation.subject, conversation.participants_json);
        if (!written)
            return std::unexpected(written.error());
        return {};
    });
}

// A batch without messages still writes its sync_state row, so cursor and updated_at move on even
// when nothing new arrived.
StorageResult<void> Storage::apply_sync_batch(std::string_view account_id, const SyncBatch& batch,
                                              std::string_view updated_at) {
    return transaction([&](Connection& db) -> StorageResult<void> {
        auto stored = db.query_row(
            "SELECT remote_identity FROM sync_state WHERE account_id = ?1 AND scope = ?2",
            [](const Row& row) { return row.optional_text(0); }, account_id, batch.scope);
        if (!stored)
            return std::unexpected(stored.error());
        // The outer optional is empty when the scope has no row yet, the inner one when the column
        // is NULL. Both fold to nullopt, so a first sync does not count as a change of identity
        // and its cursor is kept.
        std::optional<std::string> stored_identity = stored->value_or(std::nullopt);
        // A cursor only means something for the remote source it was computed against.
        bool identity_changed = stored_identity && batch.remote_identity != stored_identity;

        // A message already stored keeps its conversation, its lists and every other column.
        auto insert = db.prepare(
            "INSERT INTO messages (account_id, conversation_id, id, external_id, author_self, sent_at, body,"
            " to_json, cc_json, attachments_json) VALUES (?1, ?2, ?3, ?3, ?4, ?5, ?6, '[]', '[]', '[]')"
            " ON CONFLICT (account_id, id) DO UPDATE SET external_id = excluded.external_id,"
            " author_self = excluded.author_self, sent_at = excluded.sent_at, body = excluded.body");
        if (!insert)
            return std::unexpected(insert.error());
        for (const SyncMessage& message : batch.messages) {
            // One prepared statement serves the whole batch. It must be reset before new values
            // are bound, because SQLite refuses to bind to a statement that is still stepping.
            insert->reset();
            // The third value fills both id and external_id.
            insert->bind(account_id, message.conversation_id, message.id, message.author_self,
                         message.sent_at, message.body);
            if (auto r = insert->run(); !r)
                return std::unexpected(r.error());
        }

        // With "a" stored and "b" in the batch, the messages are kept but the cursor is written as
        // NULL next to identity "b". The next batch from "b" then compares equal and its cursor is
        // stored.
        std::optional<std::string> cursor = identity_changed ? std::nullopt : batch.cursor;
        auto state =
            db.execute("INSERT INTO sync_state (account_id, scope, cursor, remote_identity, updated_at)"
                       " VALUES (?1, ?2, ?3, ?4, ?5)"
                       " ON CONFLICT (account_id, scope) DO UPDATE SET cursor = excluded.cursor,"
                       " remote_identity = excluded.remote_identity, updated_at = excluded.updated_at",
                       account_id, batch.scope, cursor, batch.remote_identity, updated_at);
        if (!state)
            return std::unexpected(state.error());
        return {};
    });
}

} // namespace corvella::storage
