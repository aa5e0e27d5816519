// Read state of the inbox and pending reads.
//
// Inbox flags follow the server's unseen list. A message the user opened is marked read at once
// and told to the server later; until then the server still lists it as unseen, so each such read
// is kept in mail_seen_pending under the inbox generation (the IMAP UIDVALIDITY kept as the scope's
// remote identity) it was made in, and a sync of that generation leaves the message read.

#include "storage/mail.h"
#include "storage/storage.h"

#include <nlohmann/json.hpp>
#include <unordered_set>

namespace corvella::storage {

namespace {

constexpr std::string_view kInbox = "INBOX";

// The identity the inbox scope was begun with; none when never begun.
StorageResult<std::optional<std::string>> inbox_identity(Connection& db, std::string_view account_id) {
    auto state = mail::scope_cursor(db, account_id, kInbox);
    if (!state)
        return std::unexpected(state.error());
    if (!*state)
        return std::optional<std::string>{};
    return std::optional<std::string>{std::move((*state)->identity)};
}

StorageResult<std::uint32_t> uid_column(const Row& row) {
    return row.integer<std::uint32_t>(0);
}

} // namespace

namespace mail {

StorageResult<MarksFollowed> follow_marks(Connection db, std::string_view account_id,
                                          std::string_view remote_identity,
                                          const std::vector<std::uint32_t>* unseen_uids,
                                          const std::vector<std::uint32_t>* flagged_uids) {
    // UIDs of another generation of the folder name other messages: refuse them whole.
    if (auto expected = expect_scope(db, account_id, kInbox, remote_identity); !expected)
        return std::unexpected(expected.error());
    std::optional<UidLookup> unseen, flagged;
    if (unseen_uids)
        unseen.emplace(*unseen_uids);
    if (flagged_uids)
        flagged.emplace(*flagged_uids);
    std::unordered_set<std::uint32_t> pending;
    if (unseen) {
        auto pending_rows = db.query_rows(
            "SELECT remote_uid FROM mail_seen_pending WHERE account_id = ?1 AND remote_identity = ?2",
            uid_column, account_id, remote_identity);
        if (!pending_rows)
            return std::unexpected(pending_rows.error());
        pending.insert(pending_rows->begin(), pending_rows->end());
    }

    // Every inbox row's marks, read from messages_scope_marks_idx alone and once for both lists:
    // this runs over the whole inbox on every pass, and a read that went to the table (or twice
    // over the index) would cost more with every message stored.
    struct Marks {
        std::int64_t uid;
        std::int64_t unread;
        bool flagged;
    };
    auto rows = db.query_rows(
        "SELECT remote_uid, unread, flagged FROM messages"
        " WHERE account_id = ?1 AND scope = ?2 AND remote_uid IS NOT NULL",
        [&](const Row& row) -> StorageResult<Marks> {
            auto uid = row.integer<std::int64_t>(0);
            if (!uid)
                return std::unexpected(uid.error());
            // The unseen list names UIDs only; a row without one it could name is a broken store.
            if (unseen)
                if (auto valid = row.integer<std::uint32_t>(0); !valid)
                    return std::unexpected(valid.error());
            auto unread = row.integer<std::int64_t>(1);
            if (!unread)
                return std::unexpected(unread.error());
            auto on = row.integer<bool>(2);
            if (!on)
                return std::unexpected(on.error());
            return Marks{*uid, *unread, *on};
        },
        account_id, kInbox);
    if (!rows)
        return std::unexpected(rows.error());

    MarksFollowed followed;
    auto read = db.prepare(
        "UPDATE messages SET unread = ?4 WHERE account_id = ?1 AND scope = ?2 AND remote_uid = ?3");
    if (!read)
        return std::unexpected(read.error());
    // A thread with a star on its way keeps its local flags until the server has seen it. Asked
    // only of the rows whose star differs, so the thread is looked up for the few that change.
    auto star =
        db.prepare("UPDATE messages SET flagged = ?4 WHERE account_id = ?1 AND scope = ?2 AND remote_uid = ?3"
                   " AND NOT EXISTS (SELECT 1 FROM mail_actions a WHERE a.account_id = messages.account_id"
                   " AND a.kind IN ('star', 'unstar') AND a.state IN ('queued', 'sending')"
                   " AND messages.conversation_id = 'thread:' || a.thread_id)");
    if (!star)
        return std::unexpected(star.error());
    for (const Marks& row : *rows) {
        const bool named = std::in_range<std::uint32_t>(row.uid);
        const auto uid = static_cast<std::uint32_t>(row.uid);
        // The list is complete: an inbox UID the server does not list as unseen is read.
        if (unseen) {
            const std::int64_t wanted = unseen->holds(uid) && !pending.contains(uid) ? 1 : 0;
            if (wanted != row.unread) {
                read->reset();
                read->bind(account_id, kInbox, row.uid, wanted);
                if (auto r = read->run(); !r)
                    return std::unexpected(r.error());
                ++followed.unseen;
            }
        }
        if (flagged) {
            const bool wanted = named && flagged->holds(uid);
            if (wanted != row.flagged) {
                star->reset();
                star->bind(account_id, kInbox, row.uid, wanted);
                auto updated = star->run();
                if (!updated)
                    return std::unexpected(updated.error());
                if (*updated > 0)
                    ++followed.flagged;
            }
        }
    }
    return followed;
}

} // namespace mail

StorageResult<std::size_t> Storage::apply_unseen(std::string_view account_id,
                                                 std::string_view remote_identity,
                                                 const std::vector<std::uint32_t>& unseen_uids) {
    auto followed = transaction([&](Connection& db) {
        return mail::follow_marks(db, account_id, remote_identity, &unseen_uids, nullptr);
    });
    if (!followed)
        return std::unexpected(followed.error());
    return followed->unseen;
}

StorageResult<mail::MarksFollowed> Storage::apply_marks(std::string_view account_id,
                                                        std::string_view remote_identity,
                                                        const std::vector<std::uint32_t>& unseen_uids,
                                                        const std::vector<std::uint32_t>& flagged_uids) {
    return transaction([&](Connection& db) {
        return mail::follow_marks(db, account_id, remote_identity, &unseen_uids, &flagged_uids);
    });
}

StorageResult<bool> Storage::mark_thread_read(std::string_view account_id, std::string_view thread_id) {
    return transaction([&](Connection& db) -> StorageResult<bool> {
        auto identity = inbox_identity(db, account_id);
        if (!identity)
            return std::unexpected(identity.error());
        // Without an inbox generation a pending read could never be matched to a sync or pushed.
        if (!*identity)
            return false;

        std::string conversation = "thread:" + std::string(thread_id);
        auto uids = db.query_rows("SELECT remote_uid FROM messages WHERE account_id = ?1"
                                  " AND conversation_id = ?2 AND scope = ?3 AND unread = 1"
                                  " AND remote_uid IS NOT NULL",
                                  uid_column, account_id, conversation, kInbox);
        if (!uids)
            return std::unexpected(uids.error());

        auto mark = db.prepare(
            "UPDATE messages SET unread = 0 WHERE account_id = ?1 AND scope = ?2 AND remote_uid = ?3");
        if (!mark)
            return std::unexpected(mark.error());
        // A UID read again keeps its first time stamp but moves to the current generation.
        auto remember = db.prepare(
            "INSERT INTO mail_seen_pending (account_id, remote_uid, remote_identity, created_at)"
            " VALUES (?1, ?2, ?3, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))"
            " ON CONFLICT (account_id, remote_uid) DO UPDATE SET remote_identity = excluded.remote_identity");
        if (!remember)
            return std::unexpected(remember.error());
        for (std::uint32_t uid : *uids) {
            mark->reset();
            mark->bind(account_id, kInbox, uid);
            if (auto r = mark->run(); !r)
                return std::unexpected(r.error());
            remember->reset();
            remember->bind(account_id, uid, **identity);
            if (auto r = remember->run(); !r)
                return std::unexpected(r.error());
        }
        return !uids->empty();
    });
}

StorageResult<std::optional<PendingReads>> Storage::pending_seen(std::string_view account_id) {
    return transaction([&](Connection& db) -> StorageResult<std::optional<PendingReads>> {
        auto identity = inbox_identity(db, account_id);
        if (!identity)
            return std::unexpected(identity.error());
        if (!*identity)
            return std::nullopt;
        // Reads of an earlier generation name UIDs that now belong to other messages (or to none):
        // pushing them would mark the wrong mail as seen.
        auto stale =
            db.execute("DELETE FROM mail_seen_pending WHERE account_id = ?1 AND remote_identity IS NOT ?2",
                       account_id, **identity);
        if (!stale)
            return std::unexpected(stale.error());
        auto uids = db.query_rows(
            "SELECT remote_uid FROM mail_seen_pending WHERE account_id = ?1 ORDER BY remote_uid", uid_column,
            account_id);
        if (!uids)
            return std::unexpected(uids.error());
        if (uids->empty())
            return std::nullopt;
        return PendingReads{std::move(**identity), std::move(*uids)};
    });
}

StorageResult<void> Storage::clear_pending_seen(std::string_view account_id,
                                                const std::vector<std::uint32_t>& uids) {
    return transaction([&](Connection& db) -> StorageResult<void> {
        auto forget = db.prepare("DELETE FROM mail_seen_pending WHERE account_id = ?1 AND remote_uid = ?2");
        if (!forget)
            return std::unexpected(forget.error());
        for (std::uint32_t uid : uids) {
            forget->reset();
            forget->bind(account_id, uid);
            if (auto r = forget->run(); !r)
                return std::unexpected(r.error());
        }
        return {};
    });
}

StorageResult<MailMarks> Storage::mail_marks(std::string_view account_id,
                                             const std::vector<std::string>& message_ids) {
    MailMarks marks;
    if (message_ids.empty())
        return marks;
    auto ids = json_text(nlohmann::json(message_ids));
    if (!ids)
        return std::unexpected(ids.error());
    auto read = transaction([&](Connection& db) -> StorageResult<void> {
        auto statement =
            db.prepare("SELECT id, unread, flagged FROM messages WHERE account_id = ?1"
                       " AND id IN (SELECT value FROM json_each(?2)) AND (unread = 1 OR flagged = 1)");
        if (!statement)
            return std::unexpected(statement.error());
        statement->bind(account_id, *ids);
        for (;;) {
            auto has_row = statement->step();
            if (!has_row)
                return std::unexpected(has_row.error());
            if (!*has_row)
                return {};
            const Row row = statement->row();
            auto id = row.text(0);
            auto unread = row.integer<std::int64_t>(1);
            auto flagged = row.integer<std::int64_t>(2);
            if (!id)
                return std::unexpected(id.error());
            if (!unread)
                return std::unexpected(unread.error());
            if (!flagged)
                return std::unexpected(flagged.error());
            if (*unread == 1)
                marks.unread.insert(*id);
            if (*flagged == 1)
                marks.flagged.insert(std::move(*id));
        }
    });
    if (!read)
        return std::unexpected(read.error());
    return marks;
}

StorageResult<std::set<std::string>> Storage::unread_mail_ids(std::string_view account_id) {
    return transaction([&](Connection& db) {
        return mail::message_id_set(db, "SELECT id FROM messages WHERE account_id = ?1 AND unread = 1",
                                    account_id);
    });
}

} // namespace corvella::storage
