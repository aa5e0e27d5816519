// Muted threads and blocked senders, and the inbox threads that must be moved away because of them.

#include "base/text/unicode.h"
#include "storage/storage.h"

namespace corvella::storage {

namespace {

StorageResult<blocked::InboxThreadRecord> read_thread(const Row& row) {
    blocked::InboxThreadRecord record;
    std::string* fields[] = {&record.thread_id, &record.message_id, &record.subject};
    for (int column = 0; column < 3; ++column) {
        auto value = row.text(column);
        if (!value)
            return std::unexpected(value.error());
        *fields[column] = std::move(*value);
    }
    return record;
}

// The id of the conversation's newest message stored from any server folder (local-only messages
// have no scope and are never a move's anchor); `h` is the selection's alias.
constexpr std::string_view kNewestStored =
    "(SELECT n.id FROM messages n WHERE n.account_id = ?1 AND n.conversation_id = h.conversation_id"
    " AND n.scope IS NOT NULL ORDER BY n.sent_at DESC, n.id DESC LIMIT 1)";

// A move of the thread that is queued or being sent: the thread is on its way out already.
constexpr std::string_view kNoMoveUnderWay =
    "NOT EXISTS (SELECT 1 FROM mail_actions q WHERE q.account_id = ?1 AND q.thread_id = h.external_id"
    " AND q.kind = 'move' AND q.state IN ('queued', 'sending'))";

} // namespace

StorageResult<void> Storage::mute_thread(std::string_view account_id, std::string_view thread_id, bool on,
                                         std::string_view muted_at) {
    return transaction([&](Connection& db) {
        if (on)
            return run(
                db, "INSERT OR IGNORE INTO mail_muted(account_id, thread_id, muted_at) VALUES (?1, ?2, ?3)",
                account_id, thread_id, muted_at);
        return run(db, "DELETE FROM mail_muted WHERE account_id = ?1 AND thread_id = ?2", account_id,
                   thread_id);
    });
}

StorageResult<std::vector<std::string>> Storage::muted_threads(std::string_view account_id) {
    return transaction([&](Connection& db) {
        return db.query_rows(
            "SELECT thread_id FROM mail_muted WHERE account_id = ?1 ORDER BY thread_id",
            [](const Row& row) { return row.text(0); }, account_id);
    });
}

StorageResult<void> Storage::block_sender(std::string_view address, std::string_view created_at) {
    const std::string normalised = text::lower(text::trim(address));
    if (normalised.find('@') == std::string::npos || normalised.size() > blocked::kMaxAddressBytes)
        return std::unexpected(StorageError::invalid_state(blocked::kInvalidAddress));
    return transaction([&](Connection& db) {
        return run(db, "INSERT OR IGNORE INTO mail_blocked(address, created_at) VALUES (?1, ?2)", normalised,
                   created_at);
    });
}

StorageResult<void> Storage::unblock_sender(std::string_view address) {
    const std::string_view trimmed = text::trim(address);
    return transaction([&](Connection& db) {
        // The column's NOCASE collation matches any ASCII case of the stored address.
        return run(db, "DELETE FROM mail_blocked WHERE address = ?1", trimmed);
    });
}

StorageResult<std::vector<std::string>> Storage::blocked_senders() {
    return transaction([](Connection& db) {
        return db.query_rows("SELECT address FROM mail_blocked ORDER BY address",
                             [](const Row& row) { return row.text(0); });
    });
}

StorageResult<std::vector<blocked::InboxThreadRecord>> Storage::blocked_threads(std::string_view account_id) {
    // A blocked sender's thread is moved to the trash once: any archive mark, whatever its anchor,
    // keeps it out, so a reply the user writes there later does not send it to the trash again.
    const std::string sql =
        "WITH h AS (SELECT m.conversation_id, c.external_id, m.subject FROM messages m"
        "   JOIN conversations c ON c.account_id = m.account_id AND c.id = m.conversation_id"
        "   JOIN mail_blocked b ON b.address = m.sender_address"
        "   WHERE m.account_id = ?1 AND m.scope = 'INBOX' AND m.author_self = 0 AND c.external_id IS NOT "
        "NULL)"
        " SELECT h.external_id, " +
        std::string(kNewestStored) +
        ", COALESCE(MAX(h.subject), '') FROM h"
        " WHERE NOT EXISTS (SELECT 1 FROM mail_archive a WHERE a.account_id = ?1 AND a.thread_id = "
        "h.external_id)"
        " AND " +
        std::string(kNoMoveUnderWay) + " GROUP BY h.conversation_id";
    return transaction([&](Connection& db) { return db.query_rows(sql, read_thread, account_id); });
}

StorageResult<std::vector<blocked::InboxThreadRecord>>
Storage::muted_inbox_threads(std::string_view account_id) {
    // A mark anchored at an older message is stale: a reply arrived after the thread was moved away,
    // and muting means that reply must not bring the thread back.
    const std::string sql =
        "WITH h AS (SELECT m.conversation_id, c.external_id, m.subject FROM messages m"
        "   JOIN conversations c ON c.account_id = m.account_id AND c.id = m.conversation_id"
        "   WHERE m.account_id = ?1 AND m.scope = 'INBOX'"
        "   AND EXISTS (SELECT 1 FROM mail_muted u WHERE u.account_id = ?1 AND u.thread_id = c.external_id)),"
        " t AS (SELECT h.conversation_id, h.external_id, " +
        std::string(kNewestStored) + " AS newest, COALESCE(MAX(h.subject), '') AS subject FROM h WHERE " +
        std::string(kNoMoveUnderWay) +
        "   GROUP BY h.conversation_id)"
        " SELECT t.external_id, t.newest, t.subject FROM t"
        " WHERE NOT EXISTS (SELECT 1 FROM mail_archive a"
        "   WHERE a.account_id = ?1 AND a.thread_id = t.external_id AND a.anchor = t.newest)";
    return transaction([&](Connection& db) { return db.query_rows(sql, read_thread, account_id); });
}

} // namespace corvella::storage
