// The remote-action queue: moves and stars with their local effects, claims, retries, undo and the
// list of failed actions.

#include "storage/actions.h"

#include "storage/mail.h"
#include "storage/organize.h"
#include "storage/storage.h"

#include <algorithm>
#include <fmt/core.h>
#include <set>
#include <utility>

namespace corvella::storage {

using actions::ActionOutcome;
using actions::MailAction;
using actions::MoveRequest;
using actions::ThreadPlace;

namespace actions {

namespace {

// The key for the inbox in an action's source and target. It is distinct from the server folder
// name "INBOX", which goes into the action's folder column.
constexpr std::string_view kInbox = "inbox";
constexpr std::string_view kFolderPrefix = "folder:";

// action_from_row reads these twelve columns by index, 0 to 11, so an insertion or a new order
// here must be matched there.
constexpr std::string_view kActionColumns =
    "id, account_id, thread_id, kind, source, target, folder, validity, uids_json, subject, attempts, error";

// Whether a move of the thread is claimed by a batch that has not reported yet.
StorageResult<bool> move_sending(Connection& db, std::string_view account_id, std::string_view thread_id) {
    // COUNT yields one row even when nothing matches, so the answer is simply whether it is above
    // zero.
    auto busy = db.query_row(
        "SELECT COUNT(*) FROM mail_actions WHERE account_id = ?1 AND thread_id = ?2"
        " AND state = 'sending' AND kind = 'move'",
        [](const Row& row) { return row.integer<std::int64_t>(0); }, account_id, thread_id);
    if (!busy)
        return std::unexpected(busy.error());
    return busy->value_or(0) > 0;
}

// The bare prefix "folder:" names no folder and is turned down.
bool is_user_folder(std::string_view key) {
    return key.starts_with(kFolderPrefix) && key.size() > kFolderPrefix.size();
}

bool is_source_key(std::string_view key) {
    return key == kInbox || key == "trash" || key == "archive" || is_user_folder(key);
}

// Spam can be a destination but not a source, so queue_move refuses a request to move a thread out
// of it.
bool is_target_key(std::string_view key) {
    return is_source_key(key) || key == "spam";
}

// Rebuilds an action from a row selected with kActionColumns. A column of the wrong type or a
// malformed UID list fails the row and is not skipped, since an action with part of its UIDs would
// touch just part of the thread.
StorageResult<MailAction> action_from_row(const Row& row) {
    MailAction action;
    std::string* texts[] = {&action.id,     &action.account_id, &action.thread_id, &action.kind,
                            &action.source, &action.target,     &action.folder};
    for (int column = 0; column < 7; ++column) {
        auto value = row.text(column);
        if (!value)
            return std::unexpected(value.error());
        *texts[column] = std::move(*value);
    }
    auto validity = row.integer<std::uint32_t>(7);
    if (!validity)
        return std::unexpected(validity.error());
    action.validity = *validity;
    auto uids = row.json(8);
    if (!uids)
        return std::unexpected(uids.error());
    if (!uids->is_array())
        return std::unexpected(StorageError::sqlite("conversion error at column 8: not a JSON array"));
    for (const auto& uid : *uids) {
        std::optional<std::uint32_t> value;
        // The JSON library keeps signed and unsigned numbers apart, so both forms are tried.
        // 4294967296 and -1 fit neither test and fail the row, as does a fraction or a string.
        if (uid.is_number_unsigned() && std::in_range<std::uint32_t>(uid.get<std::uint64_t>()))
            value = static_cast<std::uint32_t>(uid.get<std::uint64_t>());
        else if (uid.is_number_integer() && std::in_range<std::uint32_t>(uid.get<std::int64_t>()))
            value = static_cast<std::uint32_t>(uid.get<std::int64_t>());
        if (!value)
            return std::unexpected(
                StorageError::sqlite("conversion error at column 8: a UID is not an unsigned 32-bit number"));
        action.uids.push_back(*value);
    }
    auto subject = row.text(9);
    if (!subject)
        return std::unexpected(subject.error());
    action.subject = std::move(*subject);
    auto attempts = row.integer<std::uint32_t>(10);
    if (!attempts)
        return std::unexpected(attempts.error());
    action.attempts = *attempts;
    // NULL until an attempt has failed, hence the optional read.
    auto error = row.optional_text(11);
    if (!error)
        return std::unexpected(error.error());
    action.error = std::move(*error);
    return action;
}

// The condition is pasted into the SQL text, so it must be a fixed fragment that begins with a
// space, such as " AND state = 'queued'", and not data. The id itself is bound.
StorageResult<std::optional<MailAction>> find_action(Connection db, std::string_view id,
                                                     std::string_view condition = "") {
    return db.query_row(fmt::format("SELECT {} FROM mail_actions WHERE id = ?1{}", kActionColumns, condition),
                        action_from_row, id);
}

// Collects what the server needs to find the thread's inbox mail: folder, UIDVALIDITY and UIDs in
// ascending order. An inbox without a stored cursor is an error, while a thread without inbox mail
// gives an empty UID list, which queue_star tests for.
StorageResult<ThreadPlace> inbox_place(Connection db, std::string_view account_id,
                                       std::string_view thread_id) {
    auto inbox = mail::scope_cursor(db, account_id, mail::kInbox);
    if (!inbox)
        return std::unexpected(inbox.error());
    if (!*inbox)
        return std::unexpected(StorageError::invalid_state(kInboxNotSynced));
    // The identity is the folder's UIDVALIDITY as decimal text, read like a cursor.
    auto validity = mail::parse_cursor((*inbox)->identity);
    if (!validity)
        return std::unexpected(StorageError::invalid_state(kBadIdentity));
    // Through the conversation's index, then sorted: left to itself the planner walks the account's
    // whole inbox in UID order (messages_scope_marks_idx) to spare sorting a conversation's few UIDs,
    // so every move out of the inbox cost more as the inbox grew.
    auto uids = db.query_rows(
        "SELECT remote_uid FROM messages INDEXED BY messages_conversation_idx"
        " WHERE account_id = ?1 AND conversation_id = ?2"
        " AND scope = 'INBOX' AND remote_uid IS NOT NULL ORDER BY remote_uid",
        [](const Row& row) { return row.integer<std::uint32_t>(0); }, account_id,
        mail::conversation_key(thread_id));
    if (!uids)
        return std::unexpected(uids.error());
    return ThreadPlace{"INBOX", std::move(*uids), *validity};
}

// Where one stored message lies on the server: its folder, the folder's UIDVALIDITY and its UID.
// Inbox rows carry the UIDVALIDITY as their scope identity; rows of other folders carry
// "<uidvalidity>:<folder>". None when the row has no UID or its identity reads neither way.
StorageResult<std::optional<ThreadPlace>> message_place(Connection db, std::string_view account_id,
                                                        std::string_view message_id) {
    using Found = std::optional<std::tuple<std::string, std::string, std::uint32_t>>;
    // The join fetches the sync identity of the message's own scope. A message whose scope has no
    // sync_state row therefore yields no place, just like one without a UID.
    auto row = db.query_row(
        "SELECT m.scope, s.remote_identity, m.remote_uid FROM messages m JOIN sync_state s"
        " ON s.account_id = m.account_id AND s.scope = m.scope"
        " WHERE m.account_id = ?1 AND m.id = ?2 AND m.remote_uid IS NOT NULL",
        [](const Row& r) -> StorageResult<std::tuple<std::string, std::string, std::uint32_t>> {
            auto scope = r.text(0);
            if (!scope)
                return std::unexpected(scope.error());
            auto identity = r.text(1);
            if (!identity)
                return std::unexpected(identity.error());
            auto uid = r.integer<std::uint32_t>(2);
            if (!uid)
                return std::unexpected(uid.error());
            return std::tuple{std::move(*scope), std::move(*identity), *uid};
        },
        account_id, message_id);
    if (!row)
        return std::unexpected(row.error());
    const Found& found = *row;
    if (!found)
        return std::optional<ThreadPlace>();
    const auto& [scope, identity, uid] = *found;
    // IMAP UIDs start at 1, so a stored 0 cannot address a message.
    if (uid == 0)
        return std::optional<ThreadPlace>();
    // The qualified name is needed: a plain kInbox here would be the action key "inbox" and not
    // the name of the sync scope.
    if (scope == mail::kInbox) {
        auto validity = mail::parse_cursor(identity);
        if (!validity)
            return std::optional<ThreadPlace>();
        return std::optional<ThreadPlace>(ThreadPlace{"INBOX", {uid}, *validity});
    }
    // Splits at the first colon, so a folder name may contain more of them: "7:Work:2024" gives
    // UIDVALIDITY 7 and folder "Work:2024". "7:" has no folder and gives no place.
    const auto colon = identity.find(':');
    if (colon == std::string::npos)
        return std::optional<ThreadPlace>();
    auto validity = mail::parse_cursor(std::string_view(identity).substr(0, colon));
    if (!validity || colon + 1 == identity.size())
        return std::optional<ThreadPlace>();
    return std::optional<ThreadPlace>(ThreadPlace{identity.substr(colon + 1), {uid}, *validity});
}

// The local effect of a move out of the inbox goes with the move when it is undone or fails.
StorageResult<void> clear_mark_of_inbox_move(Connection db, const MailAction& action) {
    if (action.kind == "move" && action.source == kInbox)
        return organize::clear_archive_mark(db, action.account_id, action.thread_id);
    return {};
}

// Deleting an id that is already gone is a success.
StorageResult<void> delete_action(Connection db, std::string_view id) {
    auto deleted = db.execute("DELETE FROM mail_actions WHERE id = ?1", id);
    if (!deleted)
        return std::unexpected(deleted.error());
    return {};
}

// Writes a new action with its place frozen at this moment, the UIDs as a JSON array such as [3,5]
// that action_from_row reads back. State, attempts and claim time are not given and take the
// table's defaults.
StorageResult<void> insert_action(Connection db, std::string_view id, std::string_view account_id,
                                  std::string_view thread_id, std::string_view kind, std::string_view source,
                                  std::string_view target, const ThreadPlace& place, std::string_view subject,
                                  std::int64_t due_at) {
    auto uids = json_text(nlohmann::json(place.uids));
    if (!uids)
        return std::unexpected(uids.error());
    auto inserted =
        db.execute("INSERT INTO mail_actions(id, account_id, thread_id, kind, source, target, folder,"
                   " validity, uids_json, subject, due_at, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6,"
                   " ?7, ?8, ?9, ?10, ?11, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))",
                   id, account_id, thread_id, kind, source, target, place.folder, place.validity, *uids,
                   subject, due_at);
    if (!inserted)
        return std::unexpected(inserted.error());
    return {};
}

} // namespace

// The word stored in the archive mark: "trash" stays "trash" and "folder:Work" becomes "folder".
// The inbox has no word, since a thread going there needs no mark.
std::optional<std::string> destination_word(std::string_view target) {
    if (target == "archive" || target == "trash" || target == "spam")
        return std::string(target);
    if (is_user_folder(target))
        return "folder";
    return std::nullopt;
}

} // namespace actions

// Returns the id of the action that will carry the move, which can be an older one than
// request.id, or none when nothing is left to send. The busy check, the merge, the archive mark
// and the new row share one transaction, so no other change to the queue comes between them.
StorageResult<std::optional<std::string>> Storage::queue_move(const MoveRequest& request) {
    using namespace actions;
    using Queued = std::optional<std::string>;
    if (request.id.empty() || request.thread_id.empty() || !is_source_key(request.source))
        return std::unexpected(StorageError::invalid_state(kBadRequest));
    if (!is_target_key(request.target))
        return std::unexpected(StorageError::invalid_state(kBadTarget));
    return transaction([&](Connection& db) -> StorageResult<Queued> {
        // A move being sent cannot be changed any more; a second one would race it on the server.
        auto busy = actions::move_sending(db, request.account_id, request.thread_id);
        if (!busy)
            return std::unexpected(busy.error());
        if (*busy)
            return std::unexpected(StorageError::invalid_state(kBusy));

        // Moves are merged while one waits and refused while one is sent, so this method does not
        // put a second waiting move beside the first.
        auto queued =
            db.query_row(fmt::format("SELECT {} FROM mail_actions WHERE account_id = ?1 AND thread_id = ?2"
                                     " AND state = 'queued' AND kind = 'move'",
                                     kActionColumns),
                         action_from_row, request.account_id, request.thread_id);
        if (!queued)
            return std::unexpected(queued.error());
        if (*queued) {
            // Merge into the queued move, so the server receives only the thread's final place.
            const MailAction& existing = **queued;
            // The thread is going back to where the server still has it. With inbox to archive
            // waiting, a request from archive to inbox deletes the action, removes the mark and
            // sends nothing.
            if (request.target == existing.source) {
                if (auto deleted = delete_action(db, existing.id); !deleted)
                    return std::unexpected(deleted.error());
                if (auto cleared = clear_mark_of_inbox_move(db, existing); !cleared)
                    return std::unexpected(cleared.error());
                return Queued{};
            }
            // Source, folder and UIDs stay, because the server has not moved anything yet: inbox
            // to archive followed by archive to trash becomes inbox to trash. The due time starts
            // afresh with the new request, and the id of the first action is kept.
            auto retargeted = db.execute("UPDATE mail_actions SET target = ?2, due_at = ?3 WHERE id = ?1",
                                         existing.id, request.target, request.due_at);
            if (!retargeted)
                return std::unexpected(retargeted.error());
            // The mark put by the first request stays with its anchor; just the destination word
            // is brought up to date.
            if (existing.source == kInbox) {
                // The source is the inbox and the target is not, so the target has a word.
                auto moved = db.execute(
                    "UPDATE mail_archive SET destination = ?3 WHERE account_id = ?1 AND thread_id = ?2",
                    request.account_id, request.thread_id,
                    destination_word(request.target).value_or("archive"));
                if (!moved)
                    return std::unexpected(moved.error());
            }
            return Queued{existing.id};
        }

        // Tested after the merge, because a waiting move is judged by its own source and not by
        // the one in the request.
        if (request.target == request.source)
            return Queued{};
        ThreadPlace place;
        // For the inbox the place comes from the stored messages. The anchor goes into the mark
        // that takes the thread out of the local inbox, so a request without one is refused.
        if (request.source == kInbox) {
            if (!request.anchor || request.anchor->empty())
                return std::unexpected(StorageError::invalid_state(kBadAnchor));
            auto marked =
                organize::put_archive_mark(db, request.account_id, request.thread_id, *request.anchor,
                                           destination_word(request.target).value_or("archive"));
            if (!marked)
                return std::unexpected(marked.error());
            auto computed = inbox_place(db, request.account_id, request.thread_id);
            if (!computed)
                return std::unexpected(computed.error());
            place = std::move(*computed);
        } else {
            // For trash, archive and user folders nothing is looked up here; the caller must know
            // where the mail lies and supply it.
            if (!request.place)
                return std::unexpected(StorageError::invalid_state(kUnknownPlace));
            place = *request.place;
        }
        auto inserted = insert_action(db, request.id, request.account_id, request.thread_id, "move",
                                      request.source, request.target, place, request.subject, request.due_at);
        if (!inserted)
            return std::unexpected(inserted.error());
        return Queued{request.id};
    });
}

namespace {

// A missing UID becomes 0, which no real message has, so callers can tell the two apart. A missing
// identifier or witness stays empty.
StorageResult<actions::KnownMessage> known_message(const Row& row) {
    auto uid = row.optional_integer<std::uint32_t>(0);
    if (!uid)
        return std::unexpected(uid.error());
    auto id = row.optional_text(1);
    if (!id)
        return std::unexpected(id.error());
    auto witness = row.optional_text(2);
    if (!witness)
        return std::unexpected(witness.error());
    return actions::KnownMessage{uid->value_or(0), std::move(*id), std::move(*witness)};
}

} // namespace

// Covers the conversation in all folders, without a scope condition. SQLite sorts NULL first, so
// messages without a UID, shown as 0, lead the list. An empty Message-ID is returned as none.
StorageResult<std::vector<actions::KnownMessage>> Storage::thread_known_messages(std::string_view account_id,
                                                                                 std::string_view thread_id) {
    return transaction([&](Connection& db) {
        return db.query_rows("SELECT remote_uid, NULLIF(rfc_message_id, ''), witness FROM messages"
                             " WHERE account_id = ?1 AND conversation_id = ?2 ORDER BY remote_uid",
                             known_message, account_id, mail::conversation_key(thread_id));
    });
}

// The UIDs travel as one JSON text that json_each unpacks, so the statement has the same two
// parameters for a list of any length. UIDs that are not stored are absent from the result, and an
// empty list gives an empty result.
StorageResult<std::vector<actions::KnownMessage>>
Storage::inbox_known_messages(std::string_view account_id, const std::vector<std::uint32_t>& uids) {
    auto list = json_text(nlohmann::json(uids));
    if (!list)
        return std::unexpected(list.error());
    return transaction([&](Connection& db) {
        return db.query_rows("SELECT remote_uid, NULLIF(rfc_message_id, ''), witness FROM messages"
                             " WHERE account_id = ?1 AND scope = 'INBOX'"
                             " AND remote_uid IN (SELECT value FROM json_each(?2)) ORDER BY remote_uid",
                             known_message, account_id, *list);
    });
}

// Adds read marks that the server did not take to the failed actions, one row for each
// conversation with its UIDs gathered in an array. The rows start out as 'failed' with one
// attempt, so claim_actions does not send them. Clearing the pending marks covers all the given
// UIDs, even those whose message is not stored or whose conversation is not a thread.
StorageResult<void> Storage::fail_read_marks(std::string_view account_id, std::uint32_t validity,
                                             const std::vector<std::uint32_t>& uids, std::string_view error) {
    if (uids.empty())
        return {};
    auto list = json_text(nlohmann::json(uids));
    if (!list)
        return std::unexpected(list.error());
    return transaction([&](Connection& db) -> StorageResult<void> {
        // substr counts from 1 and "thread:" has seven characters, so position 8 starts the bare
        // thread id: "thread:abc" gives "abc". The random part of the id is 16 bytes written as 32
        // hex digits.
        auto failed = db.execute(
            "INSERT INTO mail_actions (id, account_id, thread_id, kind, source, target, folder, validity,"
            " uids_json, subject, due_at, state, attempts, error, created_at)"
            " SELECT 'read-' || lower(hex(randomblob(16))), ?1, substr(conversation_id, 8), 'read', 'inbox',"
            " '', 'INBOX', ?2, json_group_array(remote_uid), COALESCE(MAX(subject), ''), 0, 'failed', 1, ?4,"
            " strftime('%Y-%m-%dT%H:%M:%SZ', 'now')"
            " FROM (SELECT conversation_id, remote_uid, subject FROM messages WHERE account_id = ?1"
            " AND scope = 'INBOX' AND conversation_id LIKE 'thread:%'"
            " AND remote_uid IN (SELECT value FROM json_each(?3)) ORDER BY remote_uid)"
            " GROUP BY conversation_id",
            account_id, validity, *list, error);
        if (!failed)
            return std::unexpected(failed.error());
        // Shown once: a later push of the pending marks must not report them again.
        auto forgotten = db.execute("DELETE FROM mail_seen_pending WHERE account_id = ?1"
                                    " AND remote_uid IN (SELECT value FROM json_each(?2))",
                                    account_id, *list);
        if (!forgotten)
            return std::unexpected(forgotten.error());
        return {};
    });
}

// Changes the local flags at once and queues the same change for the server. Setting a star
// touches one message, while removing it clears the whole conversation, so a star set on any of
// its messages disappears locally.
StorageResult<void> Storage::queue_star(std::string_view id, std::string_view account_id,
                                        std::string_view thread_id, bool on, std::int64_t due_at) {
    using namespace actions;
    return transaction([&](Connection& db) -> StorageResult<void> {
        const std::string conversation = mail::conversation_key(thread_id);
        // Where the server has to set or clear the flag. It stays empty as long as no message with
        // a usable UID and folder identity has been found.
        std::optional<ThreadPlace> place;
        if (on) {
            // One message carries the thread's star: the newest in the inbox, else the newest
            // stored from any other folder.
            auto chosen = db.query_row(
                "SELECT id FROM messages WHERE account_id = ?1 AND conversation_id = ?2"
                " AND scope IS NOT NULL"
                " ORDER BY (scope = 'INBOX') DESC, sent_at DESC, id DESC LIMIT 1",
                [](const Row& row) { return row.text(0); }, account_id, conversation);
            if (!chosen)
                return std::unexpected(chosen.error());
            if (!*chosen)
                return refusal(kEmptyConversation);
            // The server must flag the same message, in the folder it was stored from: a thread
            // without inbox mail has no inbox UIDs to flag.
            auto found = message_place(db, account_id, **chosen);
            if (!found)
                return std::unexpected(found.error());
            place = std::move(*found);
            auto flagged = db.execute("UPDATE messages SET flagged = 1 WHERE account_id = ?1 AND id = ?2",
                                      account_id, **chosen);
            if (!flagged)
                return std::unexpected(flagged.error());
        } else {
            // The inbox messages, else the flagged message of another folder, lose their flag.
            auto inbox = inbox_place(db, account_id, thread_id);
            // A failure to read the inbox is held back here, because the starred message may lie
            // in another folder and need no inbox. It is returned further down if that search
            // gives no place either.
            if (inbox && !inbox->uids.empty()) {
                place = std::move(*inbox);
            } else {
                // Must run before the update that clears the flags; afterwards no message of the
                // thread would match.
                auto flagged = db.query_row(
                    "SELECT id FROM messages WHERE account_id = ?1 AND conversation_id = ?2"
                    " AND scope IS NOT NULL AND flagged = 1 ORDER BY sent_at DESC, id DESC LIMIT 1",
                    [](const Row& row) { return row.text(0); }, account_id, conversation);
                if (!flagged)
                    return std::unexpected(flagged.error());
                if (*flagged) {
                    auto found = message_place(db, account_id, **flagged);
                    if (!found)
                        return std::unexpected(found.error());
                    place = std::move(*found);
                }
                if (!place) {
                    if (!inbox)
                        return std::unexpected(inbox.error());
                    // Here the inbox was readable but has no UIDs of the thread, so the action is
                    // queued with an empty list.
                    place = std::move(*inbox);
                }
            }
            auto unflagged =
                db.execute("UPDATE messages SET flagged = 0 WHERE account_id = ?1 AND conversation_id = ?2",
                           account_id, conversation);
            if (!unflagged)
                return std::unexpected(unflagged.error());
        }
        // Reached without a place just when setting a star on a message that has no usable server
        // position; the branch that removes one has filled it or returned by now.
        if (!place) {
            auto inbox = inbox_place(db, account_id, thread_id);
            if (!inbox)
                return std::unexpected(inbox.error());
            place = std::move(*inbox);
        }
        // A star being sent stays and finishes on its own; a waiting one is replaced.
        auto replaced = db.execute("DELETE FROM mail_actions WHERE account_id = ?1 AND thread_id = ?2"
                                   " AND state = 'queued' AND kind IN ('star', 'unstar')",
                                   account_id, thread_id);
        if (!replaced)
            return std::unexpected(replaced.error());
        // The source is the inbox key even if the place lies in another folder; for stars the
        // folder and UIDs say where to act. Target and subject are empty.
        return insert_action(db, id, account_id, thread_id, on ? "star" : "unstar", kInbox, "", *place, "",
                             due_at);
    });
}

// Undoes an action while it still waits. False means that it is unknown, being sent or already
// failed, and then nothing changes.
StorageResult<bool> Storage::cancel_action(std::string_view id) {
    using namespace actions;
    return transaction([&](Connection& db) -> StorageResult<bool> {
        auto action = find_action(db, id, " AND state = 'queued'");
        if (!action)
            return std::unexpected(action.error());
        if (!*action)
            return false;
        if (auto deleted = delete_action(db, id); !deleted)
            return std::unexpected(deleted.error());
        // Uses the copy read before the delete. The mark has to go too, or the thread would stay
        // hidden from the inbox with no move left to explain it.
        if (auto cleared = clear_mark_of_inbox_move(db, **action); !cleared)
            return std::unexpected(cleared.error());
        return true;
    });
}

// Brings a thread back by withdrawing its waiting move out of the inbox. False means that there
// was none, and the mark is left in place.
StorageResult<bool> Storage::restore_hidden(std::string_view account_id, std::string_view thread_id) {
    using namespace actions;
    return transaction([&](Connection& db) -> StorageResult<bool> {
        auto deleted = db.execute("DELETE FROM mail_actions WHERE account_id = ?1 AND thread_id = ?2"
                                  " AND state = 'queued' AND kind = 'move' AND source = 'inbox'",
                                  account_id, thread_id);
        if (!deleted)
            return std::unexpected(deleted.error());
        // Without a queued move the thread's mail has left the inbox on the server (or is leaving
        // it): the mark keeps it out of the inbox until the mail comes back or the sync drops it.
        if (*deleted == 0)
            return false;
        if (auto cleared = organize::clear_archive_mark(db, account_id, thread_id); !cleared)
            return std::unexpected(cleared.error());
        return true;
    });
}

// Hands the due actions of an account to one sender. Taking back stale claims, choosing and
// marking happen in one transaction, so two callers cannot be given the same action. The caller
// must report on them through finish_action, or they stay claimed until the claim grows stale.
StorageResult<std::vector<MailAction>> Storage::claim_actions(std::string_view account_id, std::int64_t now) {
    using namespace actions;
    return transaction([&](Connection& db) -> StorageResult<std::vector<MailAction>> {
        // A batch that never reported (the process ended mid-send) gets its actions back; the lost
        // attempt is not counted.
        auto returned = db.execute("UPDATE mail_actions SET state = 'queued' WHERE account_id = ?1"
                                   " AND state = 'sending' AND claimed_at < ?2",
                                   account_id, now - kStaleClaimSeconds);
        if (!returned)
            return std::unexpected(returned.error());
        auto due =
            db.query_rows(fmt::format("SELECT {} FROM mail_actions WHERE account_id = ?1 AND state = 'queued'"
                                      " AND due_at <= ?2 ORDER BY due_at, created_at",
                                      kActionColumns),
                          action_from_row, account_id, now);
        if (!due)
            return std::unexpected(due.error());
        // Prepared once and reset for each row, since a statement that has run must be reset
        // before new values can be bound.
        auto claim = db.prepare("UPDATE mail_actions SET state = 'sending', claimed_at = ?2 WHERE id = ?1");
        if (!claim)
            return std::unexpected(claim.error());
        for (const auto& action : *due) {
            claim->reset();
            claim->bind(action.id, now);
            if (auto claimed = claim->run(); !claimed)
                return std::unexpected(claimed.error());
        }
        return std::move(*due);
    });
}

// Records what became of a claimed action: done deletes it, retry puts it back with a later due
// time, failed keeps it for failed_actions to list. An id that no longer exists is accepted
// without effect.
StorageResult<void> Storage::finish_action(std::string_view id, const ActionOutcome& outcome,
                                           std::int64_t now) {
    using namespace actions;
    return transaction([&](Connection& db) -> StorageResult<void> {
        auto found = find_action(db, id);
        if (!found)
            return std::unexpected(found.error());
        if (!*found)
            return {}; // undone, dismissed or gone with its account meanwhile
        const MailAction& action = **found;
        switch (outcome.kind) {
        case ActionOutcome::Kind::Done:
            // The thread is back in the inbox on the server, so a mark left from an earlier move
            // must not go on hiding it. After a move to another place the mark stays.
            if (action.kind == "move" && action.target == kInbox)
                if (auto cleared = organize::clear_archive_mark(db, action.account_id, action.thread_id);
                    !cleared)
                    return std::unexpected(cleared.error());
            return delete_action(db, id);
        case ActionOutcome::Kind::Retry:
            // The attempt being reported is not yet in the stored count, hence the plus one. When
            // it is the last one allowed, control falls through and the action is recorded as
            // failed.
            if (action.attempts + 1 < kMaxAttempts) {
                // Doubles with each failure: the first waits kFirstRetrySeconds, the second twice
                // and the third four times as long. The test above keeps the shift below
                // kMaxAttempts.
                const std::int64_t delay = kFirstRetrySeconds << action.attempts;
                auto requeued =
                    db.execute("UPDATE mail_actions SET state = 'queued', attempts = attempts + 1,"
                               " error = ?2, claimed_at = NULL, due_at = ?3 WHERE id = ?1",
                               id, outcome.error, now + delay);
                if (!requeued)
                    return std::unexpected(requeued.error());
                return {};
            }
            [[fallthrough]];
        case ActionOutcome::Kind::Failed: {
            auto failed = db.execute("UPDATE mail_actions SET state = 'failed', attempts = attempts + 1,"
                                     " error = ?2, claimed_at = NULL WHERE id = ?1",
                                     id, outcome.error);
            if (!failed)
                return std::unexpected(failed.error());
            // The thread shows in the inbox again while the failure is reported.
            return clear_mark_of_inbox_move(db, action);
        }
        }
        // Reached just when the kind holds none of the three values, because the cases above all
        // return.
        return {};
    });
}

// Removes a failure from the list once it has been seen. The state condition protects waiting and
// running actions, for which the call succeeds without effect.
StorageResult<void> Storage::dismiss_action(std::string_view id) {
    return transaction([&](Connection& db) -> StorageResult<void> {
        auto deleted = db.execute("DELETE FROM mail_actions WHERE id = ?1 AND state = 'failed'", id);
        if (!deleted)
            return std::unexpected(deleted.error());
        return {};
    });
}

// Oldest first. The creation times are UTC texts with fixed-width fields from year to second, so
// sorting them as text sorts them by time.
StorageResult<std::vector<MailAction>> Storage::failed_actions(std::string_view account_id) {
    using namespace actions;
    return transaction([&](Connection& db) {
        return db.query_rows(
            fmt::format("SELECT {} FROM mail_actions WHERE account_id = ?1 AND state = 'failed'"
                        " ORDER BY created_at",
                        kActionColumns),
            action_from_row, account_id);
    });
}

// Opens its own transaction around the free function of the same name; queue_move calls that
// function directly because it is already inside one.
StorageResult<bool> Storage::move_sending(std::string_view account_id, std::string_view thread_id) {
    return transaction([&](Connection& db) { return actions::move_sending(db, account_id, thread_id); });
}

// Tells when claim_actions will next have something to do. Stale claims are added as claimed_at
// plus the limit plus 1, since claim_actions wants the claim to be strictly older than the limit:
// with claimed_at 1000 and a limit of S seconds, 1000 + S is too early and 1001 + S is the first
// second that works.
StorageResult<std::optional<std::int64_t>> Storage::next_action_due(std::string_view account_id) {
    return transaction([&](Connection& db) -> StorageResult<std::optional<std::int64_t>> {
        // A claim whose batch never reported (the process ended mid-send) is taken back by the first
        // claim after it went stale; nothing else may come to claim then, so the worker is armed
        // for it as for a due action.
        auto due = db.query_row(
            "SELECT MIN(due) FROM (SELECT MIN(due_at) AS due FROM mail_actions WHERE account_id = ?1"
            " AND state = 'queued' UNION ALL SELECT MIN(claimed_at) + ?2 + 1 FROM mail_actions"
            " WHERE account_id = ?1 AND state = 'sending' AND claimed_at IS NOT NULL)",
            [](const Row& row) { return row.optional_integer<std::int64_t>(0); }, account_id,
            actions::kStaleClaimSeconds);
        if (!due)
            return std::unexpected(due.error());
        // With neither waiting nor claimed actions MIN gives a row holding NULL, so the result is
        // an optional within an optional; this flattens both empty forms into none.
        return due->value_or(std::nullopt);
    });
}

StorageResult<std::uint64_t> Storage::apply_flagged(std::string_view account_id,
                                                    std::string_view remote_identity,
                                                    const std::vector<std::uint32_t>& flagged_uids) {
    // Flags read from an earlier generation of the folder name other messages by the same UIDs;
    // follow_marks refuses them.
    auto followed = transaction([&](Connection& db) {
        // The address of the caller's list is passed on, and it stays valid because transaction
        // runs the function before it returns.
        return mail::follow_marks(db, account_id, remote_identity, nullptr, &flagged_uids);
    });
    if (!followed)
        return std::unexpected(followed.error());
    return followed->flagged;
}

// Covers all folders of the account and reads the local flags, so a star set by queue_star counts
// before the server has confirmed it.
StorageResult<std::set<std::string>> Storage::flagged_mail_ids(std::string_view account_id) {
    return transaction([&](Connection& db) {
        return mail::message_id_set(db, "SELECT id FROM messages WHERE account_id = ?1 AND flagged = 1",
                                    account_id);
    });
}

} // namespace corvella::storage
