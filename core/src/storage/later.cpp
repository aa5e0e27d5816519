// Snoozes and follow-up reminders.

#include "storage/later.h"

#include "domain/recurrence.h"
#include "storage/send.h"
#include "storage/storage.h"

#include <fmt/core.h>

namespace corvella::storage {

namespace {

using domain::recurrence::parse_instant;

// The sent message a reminder follows: its key, when it went out and its subject.
struct SentMessage {
    // Becomes mail_followups.message_id: the Message-ID where one is known, otherwise "stored:"
    // and the id of the stored message.
    std::string key;
    // The stored copy's date, or the send operation's updated_at while there is no stored copy.
    std::string sent_at;
    std::string subject;
};

// Looks for a stored copy first and then for a finished send operation. The result is empty when
// neither exists, which followup_after_send turns into a refusal.
StorageResult<std::optional<SentMessage>> find_sent_message(Connection& db, std::string_view account_id,
                                                            std::string_view conversation,
                                                            std::string_view message_id) {
    // A stored copy is preferred: its Date is when the message really left.
    auto stored = db.query_row(
        fmt::format("SELECT m.id, m.rfc_message_id, m.sent_at, COALESCE(m.subject, ''),"
                    " (SELECT s.message_id FROM send_operations s WHERE s.account_id = m.account_id"
                    " AND s.state = 'sent' AND s.message_id <> '' AND {} LIMIT 1)"
                    " FROM messages m WHERE m.account_id = ?1 AND m.conversation_id = ?2 AND m.id = ?3"
                    " AND m.author_self = 1 AND m.scope IS NOT NULL LIMIT 1",
                    send::kSentCopyCondition),
        [](const Row& row) -> StorageResult<SentMessage> {
            auto id = row.text(0);
            // This column and the send operation's key may be NULL, so they are read as optional.
            // The others must hold text, or the row fails.
            auto rfc = row.optional_text(1);
            auto sent_at = row.text(2);
            auto subject = row.text(3);
            auto send_key = row.optional_text(4);
            if (!id || !rfc || !sent_at || !subject || !send_key)
                return std::unexpected(!id        ? id.error()
                                       : !rfc     ? rfc.error()
                                       : !sent_at ? sent_at.error()
                                       : !subject ? subject.error()
                                                  : send_key.error());
            // The key of the matching send operation comes first, then the copy's own Message-ID
            // if it is not empty. With neither, message 42 gets "stored:42". The query in
            // followups builds the same text with 'stored:' || m.id to find the message again, so
            // the two forms must change together.
            std::string key = *send_key ? **send_key : (*rfc && !(*rfc)->empty()) ? **rfc : "stored:" + *id;
            return SentMessage{std::move(key), std::move(*sent_at), std::move(*subject)};
        },
        account_id, conversation, message_id);
    // Returns both on an error and on a hit. Only a search that worked and found nothing goes on
    // to the send operations.
    if (!stored || *stored)
        return stored;
    // Here `message_id` is compared with the operation's id, so callers may pass either the id of
    // a stored message or that of a send operation. Only operations in state 'sent' with a
    // non-empty Message-ID qualify, since that becomes the key.
    return db.query_row(
        "SELECT message_id, updated_at, subject FROM send_operations WHERE account_id = ?1"
        " AND conversation_id = ?2 AND id = ?3 AND state = 'sent' AND message_id <> '' LIMIT 1",
        [](const Row& row) -> StorageResult<SentMessage> {
            auto key = row.text(0);
            auto sent_at = row.text(1);
            auto subject = row.text(2);
            if (!key || !sent_at || !subject)
                return std::unexpected(!key ? key.error() : !sent_at ? sent_at.error() : subject.error());
            return SentMessage{std::move(*key), std::move(*sent_at), std::move(*subject)};
        },
        account_id, conversation, message_id);
}

// A reminder with its sending time already parsed. `sent` is empty when the stored text cannot be
// read as an instant.
struct StoredFollowup {
    later::Followup followup;
    std::optional<domain::recurrence::Instant> sent;
};

} // namespace

bool later::reads_as_instant(std::string_view text) {
    return parse_instant(text).has_value();
}

// Runs two statements without opening a transaction, so the caller must hold one for them to take
// effect together.
StorageResult<void> later::put_snooze(Connection db, std::string_view account_id, std::string_view thread_id,
                                      std::string_view anchor, std::string_view until, std::string_view at) {
    // A thread that is snoozed again must not keep the record of its earlier removal, or the
    // tables would say both things about it.
    if (auto r = without_value(
            db.execute("DELETE FROM mail_snooze_removed WHERE account_id = ?1 AND thread_id = ?2", account_id,
                       thread_id));
        !r)
        return r;
    // `at` fills created_at and updated_at of a new row. For a thread already snoozed only
    // updated_at moves, along with the anchor and the end.
    return without_value(
        db.execute("INSERT INTO mail_snoozes(account_id, thread_id, anchor, until, created_at,"
                   " updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?5) ON CONFLICT(account_id, thread_id)"
                   " DO UPDATE SET anchor = excluded.anchor, until = excluded.until,"
                   " updated_at = excluded.updated_at",
                   account_id, thread_id, anchor, until, at));
}

// Answers whether there was a snooze to delete. It writes no removal record itself, because
// set_snooze needs one and the clean-up in snoozes must not leave one.
StorageResult<bool> later::delete_snooze(Connection db, std::string_view account_id,
                                         std::string_view thread_id) {
    auto deleted = db.execute("DELETE FROM mail_snoozes WHERE account_id = ?1 AND thread_id = ?2", account_id,
                              thread_id);
    if (!deleted)
        return std::unexpected(deleted.error());
    return *deleted > 0;
}

// Removing the same thread again moves removed_at forward to the new call instead of failing on
// the existing row.
StorageResult<void> later::put_removal(Connection db, std::string_view account_id, std::string_view thread_id,
                                       std::string_view at) {
    return without_value(
        db.execute("INSERT INTO mail_snooze_removed(account_id, thread_id, removed_at) VALUES (?1, ?2, ?3)"
                   " ON CONFLICT(account_id, thread_id) DO UPDATE SET removed_at = excluded.removed_at",
                   account_id, thread_id, at));
}

// With `until` the thread is snoozed or its snooze replaced. Without it the snooze is ended and
// `anchor` is ignored.
StorageResult<void> Storage::set_snooze(std::string_view account_id, std::string_view thread_id,
                                        std::string_view anchor, std::optional<std::string_view> until,
                                        std::string_view now) {
    if (until) {
        // Only readability is tested. An end already in the past is accepted, and snoozes decides
        // how long it is still listed.
        if (!later::reads_as_instant(*until))
            return refusal(later::kInvalidTime);
        if (anchor.empty())
            return refusal(later::kSnoozeWithoutAnchor);
    }
    return transaction([&](Connection& db) -> StorageResult<void> {
        if (until)
            return later::put_snooze(db, account_id, thread_id, anchor, *until, now);
        auto deleted = later::delete_snooze(db, account_id, thread_id);
        if (!deleted)
            return std::unexpected(deleted.error());
        // Without a snooze to end, no removal is recorded, and the time of an earlier record stays
        // as it was.
        if (!*deleted)
            return {};
        // The record carries the removal to the user's other devices.
        return later::put_removal(db, account_id, thread_id, now);
    });
}

// Reading also cleans up: rows that ended long ago or whose end cannot be parsed are deleted in
// the same transaction that builds the list.
StorageResult<std::vector<later::Snooze>> Storage::snoozes(std::string_view account_id,
                                                           std::chrono::system_clock::time_point now) {
    // Snoozes that have ended stay listed for kKeepEnded. If that were one day, then at noon on
    // the 10th one that ended at 13:00 on the 9th would be kept and one that ended at 11:00 would
    // go.
    const auto cutoff = now - later::kKeepEnded;
    return transaction([&](Connection& db) -> StorageResult<std::vector<later::Snooze>> {
        auto rows = db.query_rows(
            "SELECT thread_id, anchor, until FROM mail_snoozes WHERE account_id = ?1",
            [](const Row& row) -> StorageResult<later::Snooze> {
                auto thread = row.text(0);
                auto anchor = row.text(1);
                auto until = row.text(2);
                if (!thread || !anchor || !until)
                    return std::unexpected(!thread   ? thread.error()
                                           : !anchor ? anchor.error()
                                                     : until.error());
                return later::Snooze{std::move(*thread), std::move(*anchor), std::move(*until)};
            },
            account_id);
        if (!rows)
            return std::unexpected(rows.error());
        std::vector<later::Snooze> kept;
        // The rows were all collected before this loop, so deleting from the table does not
        // disturb a running query.
        for (auto& snooze : *rows) {
            auto until = parse_instant(snooze.until);
            // The comparison is strict, so a snooze that ended exactly at the cutoff is deleted.
            // Only a kept snooze is moved from, which leaves thread_id intact for the deletion
            // below.
            if (until && *until > cutoff) {
                kept.push_back(std::move(snooze));
                continue;
            }
            // Long over, or unreadable: gone without a removal record, so no other device hears of it.
            if (auto r = later::delete_snooze(db, account_id, snooze.thread_id); !r)
                return std::unexpected(r.error());
        }
        return kept;
    });
}

// For a message that already has a reminder only due_at changes. Its sending time, subject,
// conversation and creation time stay, whatever `followup` holds.
StorageResult<void> Storage::set_followup(std::string_view account_id, const later::Followup& followup,
                                          std::string_view now) {
    // Both times must be readable, but neither is compared with `now`, so a reminder already due
    // can be stored. followup_after_send is stricter.
    if (!later::reads_as_instant(followup.sent_at) || !later::reads_as_instant(followup.due_at))
        return refusal(later::kInvalidTime);
    return transaction([&](Connection& db) {
        return without_value(db.execute(
            "INSERT INTO mail_followups(account_id, message_id, conversation_id, sent_at, due_at, subject,"
            " created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"
            " ON CONFLICT(account_id, message_id) DO UPDATE SET due_at = excluded.due_at",
            account_id, followup.message_id, followup.conversation_id, followup.sent_at, followup.due_at,
            followup.subject, now));
    });
}

// Checks the times, finds the sent message, makes sure that nothing newer is in the conversation,
// and then replaces the reminder. The last three steps share one transaction, so the check and the
// write see the same state.
StorageResult<void> Storage::followup_after_send(std::string_view account_id, std::string_view thread_id,
                                                 std::string_view message_id, std::string_view due_at,
                                                 std::string_view now) {
    auto due = parse_instant(due_at);
    auto current = parse_instant(now);
    if (!due || !current)
        return refusal(later::kInvalidTime);
    // A reminder due at exactly `now` is refused too.
    if (*due <= *current)
        return refusal(later::kReminderMustBeFuture);
    // Messages and send operations are looked up by the prefixed form, so thread "7" is searched
    // as "thread:7".
    const std::string conversation = "thread:" + std::string(thread_id);
    return transaction([&](Connection& db) -> StorageResult<void> {
        auto sent = find_sent_message(db, account_id, conversation, message_id);
        if (!sent)
            return std::unexpected(sent.error());
        if (!*sent)
            return refusal(later::kSendNotFound);
        // Refers into `sent`, which lives until the end of the lambda, so nothing is copied.
        const SentMessage& message = **sent;

        // Anything newer in the thread, from either side, means the reminder would chase the wrong
        // message. A failed send never reached anybody.
        auto moved = db.query_row(
            "SELECT EXISTS (SELECT 1 FROM messages WHERE account_id = ?1 AND conversation_id = ?2"
            " AND scope IS NOT NULL AND julianday(sent_at) > julianday(?3))"
            " OR EXISTS (SELECT 1 FROM send_operations WHERE account_id = ?1 AND conversation_id = ?2"
            " AND id <> ?4 AND state <> 'failed' AND julianday(created_at) > julianday(?3))",
            [](const Row& row) { return row.integer<bool>(0); }, account_id, conversation, message.sent_at,
            message_id);
        if (!moved)
            return std::unexpected(moved.error());
        // With a message sent at 10:00:00, one dated 10:00:05 refuses the reminder, while one with
        // the same time does not, the sent message itself included. A date SQLite cannot read
        // gives NULL in julianday and so never counts as newer.
        if (moved->value_or(false))
            return refusal(later::kConversationMoved);

        // Clears the conversation's reminders, so that it ends up with this one alone. The test on
        // the key also catches a reminder for the same message stored under another conversation.
        // The INSERT below has no conflict clause and would fail on such a row.
        if (auto r = without_value(db.execute("DELETE FROM mail_followups WHERE account_id = ?1"
                                              " AND (conversation_id = ?2 OR message_id = ?3)",
                                              account_id, conversation, message.key));
            !r)
            return r;
        return without_value(
            db.execute("INSERT INTO mail_followups(account_id, message_id, conversation_id, sent_at, due_at,"
                       " subject, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                       account_id, message.key, conversation, message.sent_at, due_at, message.subject, now));
    });
}

// Expects the key that followups returns as message_id, which may be a Message-ID or a "stored:"
// text. A key without a reminder is no error.
StorageResult<void> Storage::clear_followup(std::string_view account_id, std::string_view message_id) {
    return transaction([&](Connection& db) {
        return without_value(db.execute(
            "DELETE FROM mail_followups WHERE account_id = ?1 AND message_id = ?2", account_id, message_id));
    });
}

// Lists the reminders still waiting for an answer and deletes the answered ones on the way, so
// this read also writes. Due times are not examined, and overdue reminders are listed like the
// others.
StorageResult<std::vector<later::Followup>> Storage::followups(std::string_view account_id) {
    return transaction([&](Connection& db) -> StorageResult<std::vector<later::Followup>> {
        // The sent message may have been synced into another thread than the one the reminder was
        // set in; answers are looked for where it is now.
        auto rows = db.query_rows(
            fmt::format(
                "SELECT f.message_id, f.sent_at, f.due_at, f.subject, COALESCE((SELECT m.conversation_id"
                " FROM messages m WHERE m.account_id = f.account_id AND m.scope IS NOT NULL"
                " AND (m.rfc_message_id = f.message_id OR 'stored:' || m.id = f.message_id"
                " OR EXISTS (SELECT 1 FROM send_operations s WHERE s.account_id = f.account_id"
                " AND s.message_id = f.message_id AND {})) LIMIT 1), f.conversation_id)"
                " FROM mail_followups f WHERE f.account_id = ?1",
                send::kSentCopyCondition),
            [](const Row& row) -> StorageResult<StoredFollowup> {
                later::Followup followup;
                // Pairs each column with its field. Column 4 is the conversation the message is in
                // now, or the one saved with the reminder when no stored message matches.
                std::pair<int, std::string*> fields[] = {{0, &followup.message_id},
                                                         {1, &followup.sent_at},
                                                         {2, &followup.due_at},
                                                         {3, &followup.subject},
                                                         {4, &followup.conversation_id}};
                for (auto [column, field] : fields) {
                    auto value = row.text(column);
                    if (!value)
                        return std::unexpected(value.error());
                    *field = std::move(*value);
                }
                // Parsed before the reminder is moved into the result, while its text is still
                // there.
                auto sent = parse_instant(followup.sent_at);
                return StoredFollowup{std::move(followup), sent};
            },
            account_id);
        if (!rows)
            return std::unexpected(rows.error());

        std::vector<later::Followup> pending;
        for (auto& [followup, sent] : *rows) {
            bool answered = false;
            // Without a readable sending time no reply can be called later, so the reminder stays
            // pending until it is cleared or replaced.
            if (sent) {
                // Only messages by others count, so a second message from the user does not answer
                // the reminder. Mail from an alias counts as someone else's until
                // mark_alias_messages has marked it.
                auto replies = db.query_rows(
                    "SELECT sent_at FROM messages WHERE account_id = ?1 AND conversation_id = ?2"
                    " AND author_self = 0 AND scope IS NOT NULL",
                    [](const Row& row) { return row.text(0); }, account_id, followup.conversation_id);
                if (!replies)
                    return std::unexpected(replies.error());
                // Only a strictly later reply answers: one stamped with the same second cannot be told
                // from mail that crossed the sent message.
                for (const auto& at : *replies) {
                    // For a message sent at 10:00:00 a reply stamped 10:00:00 leaves the reminder
                    // open, and one at 10:00:01 closes it. A reply whose date cannot be parsed is
                    // passed over.
                    auto reply = parse_instant(at);
                    if (reply && *reply > *sent) {
                        answered = true;
                        break;
                    }
                }
            }
            if (!answered) {
                pending.push_back(std::move(followup));
                continue;
            }
            // Reached only for answered reminders, which have not been moved from, so message_id
            // is still valid here.
            if (auto r = db.execute("DELETE FROM mail_followups WHERE account_id = ?1 AND message_id = ?2",
                                    account_id, followup.message_id);
                !r)
                return std::unexpected(r.error());
        }
        return pending;
    });
}

} // namespace corvella::storage
