// Sign-in messages: fresh mail to examine, found and copied codes, and codes due for archiving.
// Every time in mail_signin is written by SQLite; callers pass `since` and `cutoff` in the same form.

#include "storage/mail.h"
#include "storage/storage.h"

namespace corvella::storage {

// Follows sign-in messages through one mail_signin row per account and message. Mail without a row
// is offered for examination; record_signin then adds the row with its code, and
// mark_signin_copied sets the time of copying. Once that time is old enough, used_signins lists
// the row until it is marked archived or its code is forgotten. The rows are never deleted here,
// since their existence is what keeps a message from being examined again.
StorageResult<std::vector<domain::MailRecord>> Storage::fresh_inbound_mail(std::string_view account_id,
                                                                           std::string_view since) {
    // A message sent exactly at since is included. Oldest come first and the number is capped, so
    // a backlog is worked through in batches, but only if the returned messages get a mail_signin
    // row; without one, the same messages come back on the next call.
    const std::string sql = "SELECT " + std::string(mail::MAIL_COLUMNS) + " FROM " +
                            std::string(mail::MAIL_FROM) +
                            " WHERE m.account_id = ?1 AND m.scope = 'INBOX' AND m.author_self = 0"
                            " AND m.sent_at >= ?2"
                            " AND NOT EXISTS (SELECT 1 FROM mail_signin s"
                            "   WHERE s.account_id = m.account_id AND s.message_id = m.id)"
                            " ORDER BY m.sent_at ASC LIMIT ?3";
    return transaction([&](Connection& db) {
        return db.query_rows(sql, mail::read_mail, account_id, since, signin::kFreshLimit);
    });
}

// True only for the call that created the row. If one exists already, even one made by
// mark_signin_copied without a code, it stays unchanged and the result is false, so a caller can
// act once per message.
StorageResult<bool> Storage::record_signin(std::string_view account_id, const domain::MailRecord& message,
                                           std::string_view code) {
    return transaction([&](Connection& db) -> StorageResult<bool> {
        auto inserted =
            db.execute("INSERT INTO mail_signin(account_id, message_id, thread_id, code, found_at)"
                       " VALUES (?1, ?2, ?3, ?4, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))"
                       " ON CONFLICT DO NOTHING",
                       account_id, message.id, message.thread_id, code);
        if (!inserted)
            return std::unexpected(inserted.error());
        return *inserted == 1;
    });
}

// Works whether or not the message was recorded before: a missing row is created without a code,
// and an existing one keeps its code, thread and found_at. An empty now means SQLite's current
// time. The first copy wins: copied at 10:00 and again at 10:07, the row still says 10:00, so
// copying again does not postpone archiving.
StorageResult<void> Storage::mark_signin_copied(std::string_view account_id, std::string_view message_id,
                                                std::string_view thread_id, std::string_view now) {
    return transaction([&](Connection& db) {
        return run(db,
                   "INSERT INTO mail_signin(account_id, message_id, thread_id, found_at, copied_at)"
                   " VALUES (?1, ?2, ?3, COALESCE(NULLIF(?4, ''), strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),"
                   " COALESCE(NULLIF(?4, ''), strftime('%Y-%m-%dT%H:%M:%SZ', 'now')))"
                   " ON CONFLICT(account_id, message_id) DO UPDATE SET"
                   " copied_at = COALESCE(mail_signin.copied_at, excluded.copied_at)",
                   account_id, message_id, thread_id, now);
    });
}

// Includes messages already archived and those whose code was forgotten, because only copied_at is
// tested.
StorageResult<std::set<std::string>> Storage::copied_signins(std::string_view account_id) {
    return transaction([&](Connection& db) -> StorageResult<std::set<std::string>> {
        auto ids = db.query_rows(
            "SELECT message_id FROM mail_signin WHERE account_id = ?1 AND copied_at IS NOT NULL",
            [](const Row& row) { return row.text(0); }, account_id);
        if (!ids)
            return std::unexpected(ids.error());
        return std::set<std::string>(std::make_move_iterator(ids->begin()),
                                     std::make_move_iterator(ids->end()));
    });
}

// Lists codes copied at or before cutoff and not yet archived. Rows without a code, such as those
// made by mark_signin_copied alone, are skipped.
StorageResult<std::vector<signin::UsedSignin>> Storage::used_signins(std::string_view cutoff) {
    return transaction([&](Connection& db) {
        // A later message in the thread (a reply, a second code) means the conversation is still going
        // on: archiving it would hide mail the user has not dealt with.
        return db.query_rows(
            "SELECT s.account_id, s.thread_id, s.message_id, m.subject, m.body"
            " FROM mail_signin s LEFT JOIN messages m ON m.account_id = s.account_id AND m.id = s.message_id"
            " WHERE s.archived_at IS NULL AND s.code IS NOT NULL"
            " AND s.copied_at IS NOT NULL AND s.copied_at <= ?1"
            " AND (m.id IS NULL OR NOT EXISTS (SELECT 1 FROM messages o"
            "   JOIN conversations oc ON oc.account_id = o.account_id AND oc.id = o.conversation_id"
            "   WHERE o.account_id = s.account_id AND oc.external_id = s.thread_id AND o.sent_at > "
            "m.sent_at))",
            [](const Row& row) -> StorageResult<signin::UsedSignin> {
                signin::UsedSignin used;
                // The order of these pointers must match the first three selected columns.
                std::string* ids[] = {&used.account_id, &used.thread_id, &used.message_id};
                for (int column = 0; column < 3; ++column) {
                    auto value = row.text(column);
                    if (!value)
                        return std::unexpected(value.error());
                    *ids[column] = std::move(*value);
                }
                auto subject = row.optional_text(3);
                if (!subject)
                    return std::unexpected(subject.error());
                auto body = row.optional_text(4);
                if (!body)
                    return std::unexpected(body.error());
                used.subject = std::move(*subject);
                used.body = std::move(*body);
                return used;
            },
            cutoff);
    });
}

// Clears the code but keeps the row, so fresh_inbound_mail does not offer the message again. With
// the code NULL, used_signins no longer lists it either.
StorageResult<void> Storage::forget_signin_code(std::string_view account_id, std::string_view message_id) {
    return transaction([&](Connection& db) {
        return run(db, "UPDATE mail_signin SET code = NULL WHERE account_id = ?1 AND message_id = ?2",
                   account_id, message_id);
    });
}

// Setting archived_at takes the row out of used_signins. It only records the fact and moves no
// mail, and a repeated call replaces the earlier time.
StorageResult<void> Storage::mark_signin_archived(std::string_view account_id, std::string_view message_id) {
    return transaction([&](Connection& db) {
        return run(db,
                   "UPDATE mail_signin SET archived_at = strftime('%Y-%m-%dT%H:%M:%SZ', 'now')"
                   " WHERE account_id = ?1 AND message_id = ?2",
                   account_id, message_id);
    });
}

} // namespace corvella::storage
