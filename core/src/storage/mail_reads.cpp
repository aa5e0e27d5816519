// Conversation reads and message location. Only messages with a folder scope are ever returned.

#include "storage/send.h"
#include "storage/storage.h"

#include <fmt/core.h>

namespace corvella::storage {

namespace {

// A conversation is visible when it has inbox mail, or when it holds no received mail and one of its
// messages is the sent copy of a send of the last 30 days: what the user just sent shows up before
// any reply arrives. The sent copy is decided by the one condition the outbox uses. Only the
// columns the grouping and that condition read are carried: copying whole rows, bodies included,
// made this the slowest read of the snapshot.
std::string visible_conversations() {
    return fmt::format(R"sql(
WITH scoped AS (SELECT account_id, id, conversation_id, sent_at, scope, author_self, rfc_message_id
                FROM messages WHERE account_id = ?1 AND scope IS NOT NULL),
visible AS (
  SELECT conversation_id, MAX(sent_at) AS newest FROM scoped
  GROUP BY conversation_id
  HAVING SUM(scope = 'INBOX') > 0
      OR (SUM(author_self <> 1) = 0 AND EXISTS (
            SELECT 1 FROM scoped m
            JOIN send_operations s ON s.account_id = m.account_id
            WHERE m.conversation_id = scoped.conversation_id
              AND s.state = 'sent'
              AND s.created_at >= strftime('%Y-%m-%dT%H:%M:%SZ', 'now', '-30 days')
              AND {}))
  ORDER BY newest DESC LIMIT ?2)
)sql",
                       send::kSentCopyCondition);
}

} // namespace

StorageResult<std::vector<domain::MailRecord>> Storage::conversation_mail(std::string_view account,
                                                                          std::uint32_t conversations) {
    const std::string sql =
        fmt::format("{} SELECT {} FROM {} JOIN visible v ON v.conversation_id = m.conversation_id"
                    " WHERE m.account_id = ?1 AND m.scope IS NOT NULL ORDER BY m.sent_at, m.id",
                    visible_conversations(), mail::MAIL_COLUMNS, mail::MAIL_FROM);
    // One row the reader cannot use is left out and counted, never the whole listing: the snapshot
    // that shows it would otherwise fail with it.
    std::atomic<std::int64_t>& unreadable = state_->unreadable_mail;
    auto rows = transaction([&](Connection& db) {
        return db.query_rows(
            sql,
            [&](const Row& row) -> StorageResult<std::optional<domain::MailRecord>> {
                auto record = mail::read_mail(row);
                if (!record) {
                    unreadable.fetch_add(1, std::memory_order_relaxed);
                    return std::optional<domain::MailRecord>{};
                }
                return std::optional<domain::MailRecord>(std::move(*record));
            },
            account, conversations);
    });
    if (!rows)
        return std::unexpected(rows.error());
    std::vector<domain::MailRecord> out;
    out.reserve(rows->size());
    for (auto& row : *rows)
        if (row)
            out.push_back(std::move(*row));
    return out;
}

StorageResult<std::vector<domain::MailRecord>> Storage::thread_mail(std::string_view account,
                                                                    std::string_view thread_id) {
    const std::string sql = fmt::format("SELECT {} FROM {} WHERE m.account_id = ?1 AND m.scope IS NOT NULL"
                                        " AND c.external_id = ?2 ORDER BY m.sent_at, m.id",
                                        mail::MAIL_COLUMNS, mail::MAIL_FROM);
    return transaction(
        [&](Connection& db) { return db.query_rows(sql, mail::read_mail, account, thread_id); });
}

StorageResult<std::optional<mail::MailLocation>> Storage::mail_location(std::string_view account,
                                                                        std::string_view message_id) {
    const std::string sql =
        fmt::format("SELECT {}, m.scope, s.remote_identity FROM {}"
                    " JOIN sync_state s ON s.account_id = m.account_id AND s.scope = m.scope"
                    " WHERE m.account_id = ?1 AND m.id = ?2 AND m.remote_uid IS NOT NULL",
                    mail::MAIL_COLUMNS, mail::MAIL_FROM);
    return transaction([&](Connection& db) {
        return db.query_row(
            sql,
            [](const Row& row) -> StorageResult<mail::MailLocation> {
                auto record = mail::read_mail(row);
                if (!record)
                    return std::unexpected(record.error());
                auto scope = row.text(mail::kMailColumnCount);
                if (!scope)
                    return std::unexpected(scope.error());
                auto identity = row.optional_text(mail::kMailColumnCount + 1);
                if (!identity)
                    return std::unexpected(identity.error());
                return mail::MailLocation{std::move(*record), std::move(*scope), std::move(*identity)};
            },
            account, message_id);
    });
}

} // namespace corvella::storage
