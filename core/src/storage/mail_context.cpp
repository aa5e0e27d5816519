// Secondary folder scopes: the thread context ("CONTEXT": other folders' messages of inbox threads)
// and the offline index ("INDEX:all", "INDEX:sent", "INDEX:archive"). Each pass begins its scope
// (begin_mail_scope), retains what the source still lists, then applies what was newly fetched.

#include "storage/storage.h"

namespace corvella::storage {

namespace {

// Runs inside the caller's transaction. expect_scope comes first, so when it fails no message is
// written; a write that fails midway ends the batch, and its error rolls back the messages written
// before it.
StorageResult<void> apply_batch(Connection db, std::string_view account, std::string_view scope,
                                std::string_view identity, const std::vector<domain::MailRecord>& messages) {
    if (auto expected = mail::expect_scope(db, account, scope, identity); !expected)
        return expected;
    for (const auto& message : messages)
        if (auto written = mail::write_mail(db, account, scope, message); !written)
            return written;
    return {};
}

// Checks the scope in the same way as apply_batch before touching rows: if expect_scope fails,
// nothing is removed.
StorageResult<std::uint64_t> retain(Connection db, std::string_view account, std::string_view scope,
                                    std::string_view identity, const std::vector<std::uint32_t>& kept) {
    if (auto expected = mail::expect_scope(db, account, scope, identity); !expected)
        return std::unexpected(expected.error());
    return mail::remove_unlisted(db, account, scope, kept, std::nullopt);
}

} // namespace

// Pairs a message's own id with the ids it refers to, newest message first. Messages without an
// rfc_message_id are skipped, and `limit` counts messages, not threads.
StorageResult<std::vector<std::pair<std::string, std::vector<std::string>>>>
Storage::inbox_chains(std::string_view account, std::uint32_t limit) {
    using Chain = std::pair<std::string, std::vector<std::string>>;
    return transaction([&](Connection& db) {
        return db.query_rows(
            "SELECT rfc_message_id, references_json FROM messages WHERE account_id = ?1 AND scope = 'INBOX'"
            " AND rfc_message_id IS NOT NULL ORDER BY sent_at DESC LIMIT ?2",
            [](const Row& row) -> StorageResult<Chain> {
                auto id = row.text(0);
                if (!id)
                    return std::unexpected(id.error());
                Chain chain{std::move(*id), {}};
                // NULL references give a chain with an empty list; the message itself is still
                // returned.
                if (row.is_null(1))
                    return chain;
                auto text = row.text(1);
                if (!text)
                    return std::unexpected(text.error());
                auto references = mail::read_text_list(*text);
                // read_text_list returns a bare string, so the column is named here. The number is
                // the position in this query, 1, and not the 16 that read_mail uses for the same
                // column.
                if (!references)
                    return std::unexpected(StorageError::sqlite(
                        "conversion error from type TEXT at column 1 (references_json): " +
                        references.error()));
                chain.second = std::move(*references);
                return chain;
            },
            account, limit);
    });
}

// A conversation qualifies with at least one inbox message, but is ranked by its newest message in
// any scope. That is why the inbox test stands in HAVING: in WHERE it would hide a newer message
// of another folder from MAX(m.sent_at).
StorageResult<std::vector<std::string>> Storage::inbox_threads(std::string_view account,
                                                               std::uint32_t limit) {
    return transaction([&](Connection& db) {
        return db.query_rows(
            "SELECT c.external_id FROM conversations c"
            " JOIN messages m ON m.account_id = c.account_id AND m.conversation_id = c.id"
            " WHERE c.account_id = ?1 AND c.external_id IS NOT NULL"
            " GROUP BY c.id HAVING SUM(m.scope = 'INBOX') > 0"
            " ORDER BY MAX(m.sent_at) DESC LIMIT ?2",
            [](const Row& row) { return row.text(0); }, account, limit);
    });
}

// Covers all folder scopes of the account; rows whose scope is NULL are left out.
StorageResult<std::set<std::string>> Storage::mail_ids(std::string_view account) {
    return transaction([&](Connection& db) -> StorageResult<std::set<std::string>> {
        auto ids = db.query_rows(
            "SELECT id FROM messages WHERE account_id = ?1 AND scope IS NOT NULL",
            [](const Row& row) { return row.text(0); }, account);
        if (!ids)
            return std::unexpected(ids.error());
        // Moves the strings out of the vector, which is not used afterwards.
        return std::set<std::string>(std::make_move_iterator(ids->begin()),
                                     std::make_move_iterator(ids->end()));
    });
}

// Looks up the given ids one at a time with a single prepared statement, so the work follows the
// size of `among` and not of the mailbox. Duplicates fall together in the set, and an empty
// `among` gives an empty set.
StorageResult<std::set<std::string>> Storage::mail_ids(std::string_view account,
                                                       const std::vector<std::string>& among) {
    return transaction([&](Connection& db) -> StorageResult<std::set<std::string>> {
        auto statement =
            db.prepare("SELECT 1 FROM messages WHERE account_id = ?1 AND id = ?2 AND scope IS NOT NULL");
        if (!statement)
            return std::unexpected(statement.error());
        std::set<std::string> out;
        for (const std::string& id : among) {
            // SQLite refuses to bind a statement that has been stepped and not reset, so the reset
            // must come before the bind.
            statement->reset();
            statement->bind(account, id);
            auto found = statement->step();
            if (!found)
                return std::unexpected(found.error());
            if (*found)
                out.insert(id);
        }
        return out;
    });
}

// Deletes first and prunes second, since a conversation may lose its last message through the
// delete. Both share one transaction, so a failed prune brings the messages back. The count
// returned is of messages, not of conversations.
StorageResult<std::uint64_t> Storage::clear_context(std::string_view account) {
    return transaction([&](Connection& db) -> StorageResult<std::uint64_t> {
        auto deleted =
            db.execute("DELETE FROM messages WHERE account_id = ?1 AND scope = 'CONTEXT'", account);
        if (!deleted)
            return std::unexpected(deleted.error());
        if (auto pruned = mail::prune_empty_conversations(db, account); !pruned)
            return std::unexpected(pruned.error());
        return static_cast<std::uint64_t>(*deleted);
    });
}

// Fixes the scope to mail::kContext and leaves the rest to retain.
StorageResult<std::uint64_t> Storage::retain_context(std::string_view account, std::string_view identity,
                                                     const std::vector<std::uint32_t>& kept) {
    return transaction([&](Connection& db) { return retain(db, account, mail::kContext, identity, kept); });
}

// Each call is a transaction of its own: when a later batch fails, the batches applied before it
// stay.
StorageResult<void> Storage::apply_context_batch(std::string_view account, std::string_view identity,
                                                 const std::vector<domain::MailRecord>& messages) {
    return transaction(
        [&](Connection& db) { return apply_batch(db, account, mail::kContext, identity, messages); });
}

// Like retain_context, but the caller names the scope, which is passed on as given.
StorageResult<std::uint64_t> Storage::retain_index(std::string_view account, std::string_view scope,
                                                   std::string_view identity,
                                                   const std::vector<std::uint32_t>& kept) {
    return transaction([&](Connection& db) { return retain(db, account, scope, identity, kept); });
}

// An empty `messages` still runs the scope check, so the call can fail with nothing to write.
StorageResult<void> Storage::apply_index_batch(std::string_view account, std::string_view scope,
                                               std::string_view identity,
                                               const std::vector<domain::MailRecord>& messages) {
    return transaction([&](Connection& db) { return apply_batch(db, account, scope, identity, messages); });
}

} // namespace corvella::storage
