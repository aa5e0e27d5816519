// The write side of the mail store: message rows, folder scopes, removals and pruning; and the
// inbox, display-name and rich-view reads.

#include "storage/mail.h"

#include "base/text/utf8.h"
#include "storage/send.h"
#include "storage/storage.h"

#include <algorithm>
#include <charconv>
#include <fmt/core.h>
#include <set>

namespace corvella::storage {

namespace mail {

namespace {

using domain::MailRecord;

// Valid text is left as it is; only text that fails the check is rewritten. The overloads below
// all end up here, so this is the one place that decides what stored text may hold.
void repair(std::string& text) {
    if (!text::is_valid_utf8(text))
        text = text::to_valid_utf8(text);
}
// An absent value stays absent: nothing is turned into an empty string, so the difference between
// "no value" and "empty value" reaches the row.
void repair(std::optional<std::string>& text) {
    if (text)
        repair(*text);
}
void repair(std::vector<std::string>& texts) {
    for (auto& text : texts)
        repair(text);
}
// Only the name and the address are texts to mend. The list keeps its length and its order.
void repair(std::vector<domain::MailAddress>& addresses) {
    for (auto& a : addresses) {
        repair(a.name);
        repair(a.address);
    }
}

// Every text of the record made UTF-8. SQLite stores whatever bytes it is given, but the readers
// (and JSON encoding) refuse them, so one bad byte would fail every later read of the account.
MailRecord repaired(const MailRecord& source) {
    // The caller's record is const and stays as it came; the mending is done on a copy. A text
    // field added to the record has to be added to this function too, or its bytes reach the row
    // unchecked.
    MailRecord r = source;
    // The plain strings and the optional strings go in separate loops because a braced list of
    // pointers must have a single element type; mixing `std::string*` and
    // `std::optional<std::string>*` does not compile.
    for (auto* text : {&r.id, &r.thread_id, &r.subject, &r.sender_name, &r.sender_address, &r.sent_at,
                       &r.body, &r.segments})
        repair(*text);
    repair(r.to);
    repair(r.cc);
    repair(r.reply_to);
    for (auto& a : r.attachments)
        for (auto* text : {&a.section, &a.name, &a.mime, &a.encoding})
            repair(*text);
    repair(r.references);
    for (auto* text : {&r.quoted, &r.rfc_message_id, &r.signature, &r.layout, &r.sender_auth, &r.category})
        repair(*text);
    // Rich view, list data and invite are optional parts. Each is entered only when present, and
    // mending never creates one.
    if (r.rich) {
        repair(r.rich->html);
        repair(r.rich->trackers);
    }
    if (r.list) {
        repair(r.list->unsubscribe);
        repair(r.list->id);
        repair(r.list->name);
    }
    // The invite holds its parsed fields and also the `lines` it keeps beside them. Both are
    // mended, since the whole invite is later encoded as one JSON text and one bad byte in either
    // would spoil it.
    if (r.invite) {
        auto& i = *r.invite;
        for (auto* text : {&i.method, &i.uid, &i.summary, &i.start, &i.lines.dtstart})
            repair(*text);
        for (auto* text : {&i.end, &i.time_zone, &i.location, &i.description, &i.conference, &i.lines.dtend,
                           &i.lines.organizer, &i.lines.recurrence_id})
            repair(*text);
        if (i.organizer) {
            repair(i.organizer->name);
            repair(i.organizer->address);
        }
        for (auto& a : i.attendees)
            for (auto* text : {&a.name, &a.address, &a.status})
                repair(*text);
    }
    return r;
}

// Columns 1-32 of one message row; ?3 is both id and external_id (the latter on insert only),
// list_read is always 1, and unread (?32) is written on insert only: a stored row's read state is
// the unseen search's and the user's, never a fetch's. The WHERE of the update keeps an inbox row from being replaced by a write
// from any other scope (thread context, offline index), which carries less of the folder's state.
constexpr std::string_view kWriteMessage = R"sql(
INSERT INTO messages (account_id, conversation_id, id, external_id, author_self, sent_at, body, to_json,
  cc_json, attachments_json, scope, remote_uid, subject, sender_name, sender_address, segments_json, quoted,
  truncated, rfc_message_id, references_json, reply_to_json, signature, layout, view_html, view_json,
  list_id, list_name, list_unsubscribe, list_one_click, list_read, sender_auth, invite_json, category, unread,
  witness)
VALUES (?1, ?2, ?3, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21,
  ?22, ?23, ?24, ?25, ?26, ?27, ?28, 1, ?29, ?30, ?31,
  ?32 AND NOT EXISTS (SELECT 1 FROM mail_seen_pending p WHERE p.account_id = ?1 AND p.remote_uid = ?11), ?33)
ON CONFLICT (account_id, id) DO UPDATE SET
  conversation_id = excluded.conversation_id, author_self = excluded.author_self,
  sent_at = excluded.sent_at, body = excluded.body, to_json = excluded.to_json, cc_json = excluded.cc_json,
  attachments_json = excluded.attachments_json, scope = excluded.scope, remote_uid = excluded.remote_uid,
  subject = excluded.subject, sender_name = excluded.sender_name, sender_address = excluded.sender_address,
  segments_json = excluded.segments_json, quoted = excluded.quoted, truncated = excluded.truncated,
  rfc_message_id = excluded.rfc_message_id, references_json = excluded.references_json,
  reply_to_json = excluded.reply_to_json, signature = excluded.signature, layout = excluded.layout,
  view_html = excluded.view_html, view_json = excluded.view_json, list_id = excluded.list_id,
  list_name = excluded.list_name, list_unsubscribe = excluded.list_unsubscribe,
  list_one_click = excluded.list_one_click, list_read = 1, sender_auth = excluded.sender_auth,
  invite_json = excluded.invite_json, category = excluded.category, witness = excluded.witness
WHERE excluded.scope = 'INBOX' OR messages.scope IS NOT 'INBOX'
)sql";

// Encodes a part the message may not have. Three results are possible: an error when `encode`
// fails, none when there is no value (the encoder is not called), and the text otherwise. `encode`
// must answer a StorageResult of a string.
template <class T>
StorageResult<std::optional<std::string>> encode_optional(const std::optional<T>& value, auto encode) {
    if (!value)
        return std::optional<std::string>{};
    auto text = encode(*value);
    if (!text)
        return std::unexpected(text.error());
    return std::optional<std::string>{std::move(*text)};
}

} // namespace

namespace {

// Marks set while a reply was still in the outbox are anchored on the send operation's id, the id
// the outbox entry shows. Once the sent copy is stored the outbox drops that entry, so the marks are
// moved onto the stored message in the same transaction; otherwise "reply, then snooze" would lapse
// the moment the copy arrived. A snooze's change time moves too, so the shared snooze state carries
// the new anchor.
StorageResult<void> reanchor_sent_copy(Connection db, std::string_view account, std::string_view message_id) {
    // The ids are read in full before the updates start. The join asks for the stored row, so this
    // finds nothing until the message has been written, and a row without a scope does not count
    // as the sent copy. For ordinary received mail the list is empty and nothing is updated.
    auto sends = db.query_rows(
        fmt::format("SELECT s.id FROM send_operations s JOIN messages m ON m.account_id = s.account_id"
                    " WHERE s.account_id = ?1 AND m.id = ?2 AND m.scope IS NOT NULL AND {}",
                    send::kSentCopyCondition),
        [](const Row& row) { return row.text(0); }, account, message_id);
    if (!sends)
        return std::unexpected(sends.error());
    for (const std::string& send_id : *sends) {
        // The three tables share the same parameters: ?1 the account, ?2 the send operation's id,
        // ?3 the stored message's id. A table with no mark on that id updates no rows, which is no
        // error. Only the snooze statement touches a change time.
        for (const char* sql :
             {"UPDATE mail_snoozes SET anchor = ?3, updated_at = strftime('%Y-%m-%dT%H:%M:%SZ', 'now')"
              " WHERE account_id = ?1 AND anchor = ?2",
              "UPDATE mail_turns SET anchor = ?3 WHERE account_id = ?1 AND anchor = ?2",
              "UPDATE mail_archive SET anchor = ?3 WHERE account_id = ?1 AND anchor = ?2"}) {
            if (auto moved = db.execute(sql, account, send_id, message_id); !moved)
                return std::unexpected(moved.error());
        }
    }
    return {};
}

} // namespace

// Lowers the scope's recheck mark to `from`, never raises it. With no mark and 80 the mark becomes
// 80; with 50 and 80 it stays 50; with 50 and 30 it becomes 30. So one number covers everything
// noted since the last recheck, at the price of asking again for what lies above it.
StorageResult<void> note_recheck(Connection db, std::string_view account, std::string_view scope,
                                 std::uint32_t from) {
    // SQLite's two-argument MIN answers NULL when either side is NULL, hence the COALESCE: without
    // it the first note on a scope would be lost. A scope with no sync_state row updates nothing
    // and still counts as success.
    auto noted = db.execute("UPDATE sync_state SET recheck_from = MIN(COALESCE(recheck_from, ?3), ?3)"
                            " WHERE account_id = ?1 AND scope = ?2",
                            account, scope, from);
    if (!noted)
        return std::unexpected(noted.error());
    return {};
}

// Writes one message in the caller's transaction, in this order: conversation, JSON columns,
// freeing of the inbox UID, the row itself, then the marks that waited for a sent copy. The upsert
// is by message id, so writing the same message again refreshes its row. It may also lower the
// scope's recheck mark, which a caller that sets the mark itself has to allow for.
StorageResult<void> write_mail(Connection db, std::string_view account, std::string_view scope,
                               const MailRecord& source) {
    // From here on only `record` may be used; `source` can still hold bytes the readers refuse.
    const MailRecord record = repaired(source);
    const std::string key = conversation_key(record.thread_id);
    const std::string& title = record.sender_name.empty() ? record.sender_address : record.sender_name;
    // The first message of a thread to be written gives the conversation its title and subject. DO
    // NOTHING leaves both alone for later messages, so replies with other senders or subjects
    // don't rename it.
    auto conversation =
        db.execute("INSERT INTO conversations (account_id, id, external_id, kind, title, subject,"
                   " participants_json) VALUES (?1, ?2, ?3, 'email', ?4, ?5, '[]')"
                   " ON CONFLICT (account_id, id) DO NOTHING",
                   account, key, record.thread_id, title, record.subject);
    if (!conversation)
        return std::unexpected(conversation.error());

    // Every list and optional part is encoded before any message row is deleted or written, so a
    // part that can't be encoded stops the write while the message rows are still as they were.
    auto to = address_list_json(record.to);
    if (!to)
        return std::unexpected(to.error());
    auto cc = address_list_json(record.cc);
    if (!cc)
        return std::unexpected(cc.error());
    auto attachments = attachment_list_json(record.attachments);
    if (!attachments)
        return std::unexpected(attachments.error());
    auto references = text_list_json(record.references);
    if (!references)
        return std::unexpected(references.error());
    auto reply_to = address_list_json(record.reply_to);
    if (!reply_to)
        return std::unexpected(reply_to.error());
    auto rich = encode_optional(record.rich, rich_json);
    if (!rich)
        return std::unexpected(rich.error());
    // The unsubscribe texts of a list go into one JSON column. A message without list data gets no
    // JSON here, while a list with no way to unsubscribe still goes through the encoder, which
    // keeps the two apart.
    auto unsubscribe = encode_optional(
        record.list, [](const domain::MailList& list) { return text_list_json(list.unsubscribe); });
    if (!unsubscribe)
        return std::unexpected(unsubscribe.error());
    auto invite = encode_optional(record.invite, invite_json);
    if (!invite)
        return std::unexpected(invite.error());

    // These stay without a value when the message has no rich view or no list. The HTML gets its
    // own column beside the JSON of the rich part, and mail_rich reads its presence as "this
    // message has a rich view".
    std::optional<std::string> view_html, list_id, list_name;
    if (record.rich)
        view_html = record.rich->html;
    if (record.list) {
        list_id = record.list->id;
        list_name = record.list->name;
    }
    // A message without list data counts as not one-click; this column gets false, not an absent
    // value.
    const bool one_click = record.list && record.list->one_click;

    // A UID names one message of the inbox: a row stored under it for another message is gone (the
    // server gave that UID twice, or numbered the folder anew under the same UIDVALIDITY). Either
    // way the server may hold, below the cursor, mail that was taken for the row's: the message it
    // now has under the UID the row leaves, or the displaced row's own message under a UID of its
    // own. The next pass asks again from there.
    if (record.remote_uid != 0 && scope == "INBOX") {
        // Read before the upsert, which overwrites the old UID. Example: message A is stored under
        // UID 40 and now comes with UID 57, so 40 is noted. If message B was stored under 57, the
        // delete below removes B's row and notes 57, and the mark stays at 40, the lower of the
        // two.
        auto before = db.query_row(
            "SELECT remote_uid FROM messages WHERE account_id = ?1 AND id = ?2 AND scope = ?3"
            " AND remote_uid IS NOT NULL",
            [](const Row& row) { return row.integer<std::uint32_t>(0); }, account, record.id, scope);
        if (!before)
            return std::unexpected(before.error());
        // Nothing is noted when the message is new to this scope or comes back under the UID it
        // already has, which is the usual case of a repeated fetch.
        if (*before && **before != record.remote_uid)
            if (auto noted = note_recheck(db, account, scope, **before); !noted)
                return noted;
        // `id <> ?4` spares the message's own row: that one is updated in place by the upsert, and
        // its stored read state survives because the update leaves `unread` out. Deleting it here
        // would insert it afresh with the fetched state.
        auto replaced =
            db.execute("DELETE FROM messages WHERE account_id = ?1 AND scope = ?2 AND remote_uid = ?3"
                       " AND id <> ?4",
                       account, scope, record.remote_uid, record.id);
        if (!replaced)
            return std::unexpected(replaced.error());
        // Only a real displacement is noted. Noting the UID on every write would send the next
        // pass back over mail that is already right.
        if (*replaced > 0)
            if (auto noted = note_recheck(db, account, scope, record.remote_uid); !noted)
                return noted;
    }
    auto statement = db.prepare(kWriteMessage);
    if (!statement)
        return std::unexpected(statement.error());
    // The arguments are bound by position, ?1 to ?33, and must follow the numbering in
    // kWriteMessage. ?3 is used twice in the statement but bound once, and list_read is a literal
    // there, so the arguments don't line up one to one with the column list. A new column needs
    // its place in the statement's insert part, its update part and here.
    statement->bind(account, key, record.id, record.author_self, record.sent_at, record.body, *to, *cc,
                    *attachments, scope, record.remote_uid, record.subject, record.sender_name,
                    record.sender_address, record.segments, record.quoted, record.truncated,
                    record.rfc_message_id, *references, *reply_to, record.signature, record.layout, view_html,
                    *rich, list_id, list_name, *unsubscribe, one_click, record.sender_auth, *invite,
                    record.category, record.unseen, record.witness);
    auto written = statement->run();
    if (!written)
        return std::unexpected(written.error());
    // Comes last because the search for matching send operations joins the stored row. A failure
    // here fails the whole write, so the caller doesn't go on with marks still pointing at the
    // outbox entry.
    return reanchor_sent_copy(db, account, record.id);
}

// Writes a batch and builds its search entries in one go. The row in mail_search_deferral is set
// before the first message, the messages are written, and index_noted_mail then makes the entries
// and clears both tables. The caller must already be in a transaction, and an empty batch touches
// neither the deferral nor the index.
StorageResult<void> write_mail_indexed_once(Connection db, std::string_view account, std::string_view scope,
                                            const std::vector<domain::MailRecord>& messages) {
    if (messages.empty())
        return {};
    // OR IGNORE: a row left held could only come from a transaction that committed without
    // clearing it; this batch then indexes what was noted meanwhile and clears it.
    if (auto held = db.execute("INSERT OR IGNORE INTO mail_search_deferral(held) VALUES (1)"); !held)
        return std::unexpected(held.error());
    // The first failing message ends the batch with its error, with the deferral row still in
    // place and nothing indexed, so the caller has to give up the transaction and not commit after
    // it.
    for (const auto& message : messages)
        if (auto written = write_mail(db, account, scope, message); !written)
            return written;
    return index_noted_mail(db);
}

// Brings the search index up to date for the noted rowids. The four statements depend on their
// order: old entries go first, new ones are made from the messages as they now stand, and only
// then is the list of noted rowids emptied, since the first two read it. The deferral row goes
// last, when nothing is pending any more.
StorageResult<void> index_noted_mail(Connection db) {
    // A noted rowid may already hold an entry: one left by a REPLACE, or one the update trigger
    // made when the same message came twice. The entry is made from the row as it stands now; a
    // row deleted or moved to the chat scope since it was noted gets none.
    for (const char* sql :
         {"DELETE FROM mail_search WHERE rowid IN (SELECT entry FROM mail_search_pending)",
          "INSERT INTO mail_search(rowid, account_id, message_id, subject, people, body, files)"
          " SELECT m.rowid, s.account_id, s.message_id, s.subject, s.people, s.body, s.files"
          " FROM mail_search_pending AS p JOIN messages AS m ON m.rowid = p.entry"
          " JOIN mail_search_source AS s ON s.account_id = m.account_id AND s.message_id = m.id"
          " WHERE m.scope IS NOT 'whatsapp' ORDER BY p.entry",
          "DELETE FROM mail_search_pending", "DELETE FROM mail_search_deferral"})
        if (auto done = db.execute(sql); !done)
            return std::unexpected(done.error());
    return {};
}

// Reads a stored cursor strictly: decimal digits with at most one leading plus sign. "42" and
// "+42" give 42, "007" gives 7. An empty text, "+", "++5", "-1", " 42" and "12a" give none, so a
// damaged cursor reads as absent and not as some smaller number.
std::optional<std::uint32_t> parse_cursor(std::string_view text) {
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint32_t value = 0;
    // Only digits are left at this point, so what can still fail is the range: "4294967295" is
    // read, "4294967296" doesn't fit 32 bits and gives none.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Answers the identity the scope was filled under and its cursor. None means the scope was never
// begun: there is no row, or the row has no identity. A state whose cursor is absent is a
// different answer: the scope has begun but has no usable position yet.
StorageResult<std::optional<ScopeState>> scope_cursor(Connection db, std::string_view account,
                                                      std::string_view scope) {
    auto row = db.query_row(
        "SELECT remote_identity, cursor FROM sync_state WHERE account_id = ?1 AND scope = ?2",
        [](const Row& row) -> StorageResult<std::optional<ScopeState>> {
            auto identity = row.optional_text(0);
            if (!identity)
                return std::unexpected(identity.error());
            if (!*identity)
                return std::optional<ScopeState>{};
            // Only a text cursor is a cursor; anything else (a number stored by hand, a blob) is absent.
            std::optional<std::uint32_t> cursor;
            // A failed read of this column is not passed on, unlike one of the identity: the scope
            // then simply has no cursor.
            if (auto text = row.text(1))
                cursor = parse_cursor(*text);
            return std::optional<ScopeState>{ScopeState{std::move(**identity), cursor}};
        },
        account, scope);
    if (!row)
        return std::unexpected(row.error());
    // The outer optional says whether there was a row, the inner one whether that row held an
    // identity. Callers don't need the difference, so both become none.
    return row->value_or(std::nullopt);
}

// Guards the writes that carry UIDs. UIDs mean something only under the identity they were read
// with, so a batch fetched before the scope was begun anew must not land in it. A scope that was
// never begun is refused with the same error as one with another identity. It has to run in the
// same transaction as the write it guards.
StorageResult<void> expect_scope(Connection db, std::string_view account, std::string_view scope,
                                 std::string_view identity) {
    auto state = scope_cursor(db, account, scope);
    if (!state)
        return std::unexpected(state.error());
    if (!*state || (*state)->identity != identity)
        return std::unexpected(StorageError::invalid_state(kForeignIdentity));
    return {};
}

// Runs `sql` with the account as its only parameter and collects the first column. The set drops
// duplicates and gives the caller quick lookups; the strings are moved out of the rows, not
// copied.
StorageResult<std::set<std::string>> message_id_set(Connection db, std::string_view sql,
                                                    std::string_view account) {
    auto ids = db.query_rows(
        sql, [](const Row& row) { return row.text(0); }, account);
    if (!ids)
        return std::unexpected(ids.error());
    return std::set<std::string>(std::make_move_iterator(ids->begin()), std::make_move_iterator(ids->end()));
}

// A counter that has no row yet reads as 0, so callers need no separate case for an account where
// nothing of this kind was counted.
StorageResult<std::int64_t> generation(Connection db, std::string_view account, std::string_view kind) {
    auto counter = db.query_row(
        "SELECT generation FROM mail_generations WHERE account_id = ?1 AND kind = ?2",
        [](const Row& row) { return row.integer<std::int64_t>(0); }, account, kind);
    if (!counter)
        return std::unexpected(counter.error());
    return counter->value_or(0);
}

// Clears what deleted messages leave behind. The two deletes keep different things: an archive
// mark needs a message in its thread, while a conversation also stays for a draft or a send
// operation. So a thread left with only a draft keeps its conversation but loses its archive mark.
StorageResult<void> prune_empty_conversations(Connection db, std::string_view account) {
    auto marks =
        db.execute("DELETE FROM mail_archive WHERE account_id = ?1 AND NOT EXISTS (SELECT 1 FROM messages m"
                   " WHERE m.account_id = mail_archive.account_id"
                   " AND m.conversation_id = 'thread:' || mail_archive.thread_id)",
                   account);
    if (!marks)
        return std::unexpected(marks.error());
    // Limited to the 'email' kind: conversations of other kinds stay even when they hold no
    // message.
    auto conversations = db.execute(
        "DELETE FROM conversations WHERE account_id = ?1 AND kind = 'email'"
        " AND NOT EXISTS (SELECT 1 FROM messages m"
        "   WHERE m.account_id = conversations.account_id AND m.conversation_id = conversations.id)"
        " AND NOT EXISTS (SELECT 1 FROM drafts d"
        "   WHERE d.account_id = conversations.account_id AND d.conversation_id = conversations.id)"
        " AND NOT EXISTS (SELECT 1 FROM send_operations s"
        "   WHERE s.account_id = conversations.account_id AND s.conversation_id = conversations.id)",
        account);
    if (!conversations)
        return std::unexpected(conversations.error());
    return {};
}

// UIDs stored in the scope, lowest first. Rows with no UID are left out, so the length of the
// answer is not the number of messages in the scope.
StorageResult<std::vector<std::uint32_t>> scope_uids(Connection db, std::string_view account,
                                                     std::string_view scope) {
    return db.query_rows(
        "SELECT remote_uid FROM messages WHERE account_id = ?1 AND scope = ?2"
        " AND remote_uid IS NOT NULL ORDER BY remote_uid",
        [](const Row& row) { return row.integer<std::uint32_t>(0); }, account, scope);
}

// Deletes the scope's rows whose UID is not in `kept`. With 5, 7, 9 and 12 stored, `kept` 5 and 9
// and an upper bound of 10, only 7 goes: 12 lies above what the list speaks for. Without a bound
// 12 goes too. An empty `kept` therefore removes everything up to the bound, so a failed listing
// must never be passed as an empty one.
StorageResult<std::uint64_t> remove_unlisted(Connection db, std::string_view account, std::string_view scope,
                                             const std::vector<std::uint32_t>& kept,
                                             std::optional<std::uint32_t> upper_bound) {
    const std::set<std::uint32_t> listed(kept.begin(), kept.end());
    auto stored = scope_uids(db, account, scope);
    if (!stored)
        return std::unexpected(stored.error());
    // One prepared statement serves all the deletes; it's reset and bound again for each UID.
    auto remove = db.prepare("DELETE FROM messages WHERE account_id = ?1 AND scope = ?2 AND remote_uid = ?3");
    if (!remove)
        return std::unexpected(remove.error());
    std::uint64_t removed = 0;
    for (std::uint32_t uid : *stored) {
        if ((upper_bound && uid > *upper_bound) || listed.contains(uid))
            continue;
        ++removed;
        remove->reset();
        remove->bind(account, scope, uid);
        if (auto done = remove->run(); !done)
            return std::unexpected(done.error());
    }
    // The prune looks at every conversation of the account; a pass runs this for its scopes each
    // time, so with nothing removed it would make every pass of a backlog cost as much as the store.
    if (removed > 0)
        if (auto pruned = prune_empty_conversations(db, account); !pruned)
            return std::unexpected(pruned.error());
    return removed;
}

} // namespace mail

// Prepares a scope for mail under `identity`. With the same identity stored, nothing is changed
// and the answer is false. Otherwise the scope's rows go, emptied conversations are pruned, and
// the identity is stored with no cursor, so the scope is filled from the start. True means an
// earlier identity was replaced; a scope begun for the first time answers false as well.
StorageResult<bool> Storage::begin_mail_scope(std::string_view account, std::string_view scope,
                                              std::string_view identity, std::string_view now) {
    return transaction([&](Connection& db) -> StorageResult<bool> {
        auto state = mail::scope_cursor(db, account, scope);
        if (!state)
            return std::unexpected(state.error());
        if (*state && (*state)->identity == identity)
            return false;
        // Rows of the old identity can't be kept, because their UIDs could name other messages
        // under the new one. Other scopes of the account are left alone.
        auto deleted =
            db.execute("DELETE FROM messages WHERE account_id = ?1 AND scope = ?2", account, scope);
        if (!deleted)
            return std::unexpected(deleted.error());
        if (auto pruned = mail::prune_empty_conversations(db, account); !pruned)
            return std::unexpected(pruned.error());
        // The recheck mark is a UID of the old numbering too, so it's cleared along with the
        // cursor.
        auto stored =
            db.execute("INSERT INTO sync_state (account_id, scope, cursor, remote_identity, updated_at)"
                       " VALUES (?1, ?2, NULL, ?3, ?4) ON CONFLICT (account_id, scope) DO UPDATE SET"
                       " cursor = NULL, recheck_from = NULL, remote_identity = excluded.remote_identity,"
                       " updated_at = excluded.updated_at",
                       account, scope, identity, now);
        if (!stored)
            return std::unexpected(stored.error());
        // `state` was read before the upsert, so it still tells whether there was an identity to
        // replace.
        return state->has_value();
    });
}

StorageResult<std::optional<mail::ScopeState>> Storage::mail_scope_state(std::string_view account,
                                                                         std::string_view scope) {
    return transaction([&](Connection& db) { return mail::scope_cursor(db, account, scope); });
}

// Stores fetched messages and moves the cursor in one transaction, so the cursor can't get ahead
// of mail that wasn't stored. An empty batch may still move the cursor, and a batch without a
// cursor stores its messages and leaves the position and its time as they were.
StorageResult<void> Storage::apply_mail_batch(std::string_view account, std::string_view scope,
                                              std::string_view identity,
                                              const std::vector<domain::MailRecord>& messages,
                                              std::optional<std::uint32_t> cursor, std::string_view now) {
    return transaction([&](Connection& db) -> StorageResult<void> {
        if (auto expected = mail::expect_scope(db, account, scope, identity); !expected)
            return expected;
        if (auto written = mail::write_mail_indexed_once(db, account, scope, messages); !written)
            return written;
        if (cursor) {
            // The cursor only goes up. Stored "120" and given 90 stays "120"; no cursor and 90
            // gives "90". The comparison is done on integers because as text "9" would sort after
            // "10", and the result goes back to text because scope_cursor accepts nothing else.
            auto moved =
                db.execute("UPDATE sync_state SET cursor = CAST(MAX(COALESCE(CAST(cursor AS INTEGER), 0),"
                           " ?3) AS TEXT), updated_at = ?4 WHERE account_id = ?1 AND scope = ?2",
                           account, scope, *cursor, now);
            if (!moved)
                return std::unexpected(moved.error());
        }
        return {};
    });
}

// Message-IDs of the given UIDs, in the order asked for. A UID with no row, or whose row has no
// Message-ID, is skipped without a gap, so the answer can be shorter than `uids` and must not be
// matched to it by index.
StorageResult<std::vector<std::string>> Storage::mail_message_ids(std::string_view account,
                                                                  std::string_view scope,
                                                                  const std::vector<std::uint32_t>& uids) {
    return transaction([&](Connection& db) -> StorageResult<std::vector<std::string>> {
        auto statement = db.prepare("SELECT rfc_message_id FROM messages WHERE account_id = ?1 AND scope = ?2"
                                    " AND remote_uid = ?3 AND rfc_message_id IS NOT NULL");
        if (!statement)
            return std::unexpected(statement.error());
        std::vector<std::string> out;
        for (std::uint32_t uid : uids) {
            statement->reset();
            statement->bind(account, scope, uid);
            auto has_row = statement->step();
            if (!has_row)
                return std::unexpected(has_row.error());
            if (!*has_row)
                continue;
            auto id = statement->row().text(0);
            if (!id)
                return std::unexpected(id.error());
            out.push_back(std::move(*id));
        }
        return out;
    });
}

// Drops local mail the server no longer lists. `server_uids` has to be complete up to
// `upper_bound`; rows above the bound, such as mail that came after the listing, are not judged by
// it. The answer is the number of rows removed.
StorageResult<std::uint64_t> Storage::remove_missing_mail(std::string_view account, std::string_view scope,
                                                          std::string_view identity,
                                                          const std::vector<std::uint32_t>& server_uids,
                                                          std::uint32_t upper_bound) {
    return transaction([&](Connection& db) -> StorageResult<std::uint64_t> {
        if (auto expected = mail::expect_scope(db, account, scope, identity); !expected)
            return std::unexpected(expected.error());
        return mail::remove_unlisted(db, account, scope, server_uids, upper_bound);
    });
}

StorageResult<std::vector<std::uint32_t>> Storage::mail_uids(std::string_view account,
                                                             std::string_view scope) {
    return transaction([&](Connection& db) { return mail::scope_uids(db, account, scope); });
}

// The lowest and highest UID stored in the scope, or none when no row there has a UID. MIN and MAX
// skip NULLs and answer NULL over nothing, so an empty scope gives a row of two NULLs and not a
// missing row.
StorageResult<std::optional<mail::UidSpan>> Storage::mail_uid_span(std::string_view account,
                                                                   std::string_view scope) {
    // One aggregate per subquery: SQLite answers a lone MIN or MAX over an index by one seek, but
    // both in one SELECT by walking the range.
    return transaction([&](Connection& db) -> StorageResult<std::optional<mail::UidSpan>> {
        auto span = db.query_row(
            "SELECT (SELECT MIN(remote_uid) FROM messages WHERE account_id = ?1 AND scope = ?2),"
            " (SELECT MAX(remote_uid) FROM messages WHERE account_id = ?1 AND scope = ?2)",
            [](const Row& row) -> StorageResult<std::optional<mail::UidSpan>> {
                auto lowest = row.optional_integer<std::uint32_t>(0);
                if (!lowest)
                    return std::unexpected(lowest.error());
                auto highest = row.optional_integer<std::uint32_t>(1);
                if (!highest)
                    return std::unexpected(highest.error());
                if (!*lowest || !*highest)
                    return std::optional<mail::UidSpan>{};
                return std::optional<mail::UidSpan>{mail::UidSpan{**lowest, **highest}};
            },
            account, scope);
        if (!span)
            return std::unexpected(span.error());
        return span->value_or(std::nullopt);
    });
}

// UIDs of rows still to be settled, newest first and at most `limit`, so recent mail is treated
// before old mail. A row leaves this list once write_mail stores it with a layout, or once
// settle_layout marks it.
StorageResult<std::vector<std::uint32_t>>
Storage::mail_uids_without_layout(std::string_view account, std::string_view scope, std::uint32_t limit) {
    // The condition is messages_unsettled_idx's, word for word, so the planner walks that index's
    // few rows instead of every row of the scope.
    return transaction([&](Connection& db) {
        return db.query_rows(
            "SELECT remote_uid FROM messages WHERE account_id = ?1 AND scope = ?2"
            " AND (layout IS NULL OR list_read = 0) AND remote_uid IS NOT NULL"
            " ORDER BY remote_uid DESC LIMIT ?3",
            [](const Row& row) { return row.integer<std::uint32_t>(0); }, account, scope, limit);
    });
}

// Makes the next pass fetch these messages anew: their rows are deleted and the recheck mark is
// lowered to the smallest UID. For 30, 12 and 45 the mark becomes 12 at most. The local read state
// goes with the rows, as the fetched copies are inserted as new.
StorageResult<void> Storage::refetch_mail(std::string_view account, std::string_view scope,
                                          const std::vector<std::uint32_t>& uids) {
    // Needed for more than speed: the smallest element is taken below, and an empty list has none.
    if (uids.empty())
        return {};
    return transaction([&](Connection& db) -> StorageResult<void> {
        auto remove =
            db.prepare("DELETE FROM messages WHERE account_id = ?1 AND scope = ?2 AND remote_uid = ?3");
        if (!remove)
            return std::unexpected(remove.error());
        for (std::uint32_t uid : uids) {
            remove->reset();
            remove->bind(account, scope, uid);
            if (auto done = remove->run(); !done)
                return std::unexpected(done.error());
        }
        // The cursor never goes down (mail a first pass left out would come in with them); the next
        // pass asks for these UIDs, and what else lies between them and the cursor, again.
        if (auto noted = mail::note_recheck(db, account, scope, *std::ranges::min_element(uids)); !noted)
            return noted;
        if (auto pruned = mail::prune_empty_conversations(db, account); !pruned)
            return std::unexpected(pruned.error());
        return {};
    });
}

// The UID from which the next pass should ask again, or none when nothing was noted or the scope
// has no sync_state row.
StorageResult<std::optional<std::uint32_t>> Storage::mail_recheck_from(std::string_view account,
                                                                       std::string_view scope) {
    return transaction([&](Connection& db) -> StorageResult<std::optional<std::uint32_t>> {
        auto from = db.query_row(
            "SELECT recheck_from FROM sync_state WHERE account_id = ?1 AND scope = ?2",
            [](const Row& row) { return row.optional_integer<std::uint32_t>(0); }, account, scope);
        if (!from)
            return std::unexpected(from.error());
        return from->value_or(std::nullopt);
    });
}

// Stores one batch of a recheck and moves the mark on: `from` is the mark the batch was fetched
// for, `next` where the following one starts, or none when the recheck is done. Example: from 100
// to 200, with a row in the batch that leaves UID 150. The mark is set to 200 first, then lowered
// to 150, and the next pass starts there. The cursor is not touched.
StorageResult<void> Storage::apply_recheck_batch(std::string_view account, std::string_view scope,
                                                 std::string_view identity,
                                                 const std::vector<domain::MailRecord>& messages,
                                                 std::uint32_t from, std::optional<std::uint32_t> next) {
    return transaction([&](Connection& db) -> StorageResult<void> {
        if (auto expected = mail::expect_scope(db, account, scope, identity); !expected)
            return expected;
        // Moved before the rows are written, so that a row of this batch that notes a UID again
        // keeps its note.
        auto moved = db.execute("UPDATE sync_state SET recheck_from = ?4"
                                " WHERE account_id = ?1 AND scope = ?2 AND recheck_from = ?3",
                                account, scope, from, next);
        if (!moved)
            return std::unexpected(moved.error());
        // One row stands for every copy of a Message-ID, under the latest UID: a copy found below it
        // is not a message of its own, and taking the row down to it would only move it back and
        // forth between the copies.
        std::vector<domain::MailRecord> own;
        for (const auto& message : messages) {
            auto held = db.query_row(
                "SELECT remote_uid FROM messages WHERE account_id = ?1 AND id = ?2 AND scope = ?3",
                [](const Row& row) { return row.optional_integer<std::uint32_t>(0); }, account, message.id,
                scope);
            if (!held)
                return std::unexpected(held.error());
            // No value when the message isn't in this scope or its row has no UID; either way it
            // is written below.
            const auto uid = held->value_or(std::nullopt);
            // With the row at UID 90, a copy at 70 is left out, while 90 and 120 are written.
            // Equal UIDs must pass, since fetching a stored message again is how its row gets
            // refreshed.
            if (!uid || *uid <= message.remote_uid)
                own.push_back(message);
        }
        return mail::write_mail_indexed_once(db, account, scope, own);
    });
}

// Inbox UIDs that a queued or sending move is about to take out of the folder. Each action holds a
// JSON array of UIDs; json_each gives one row per element, and DISTINCT joins repeats, so [4, 9]
// and [9] answer 4 and 9. The validity must match, as a UID from another numbering would point at
// a different message.
StorageResult<std::vector<std::uint32_t>> Storage::inbox_uids_on_their_way_out(std::string_view account,
                                                                               std::uint32_t validity) {
    return transaction([&](Connection& db) {
        return db.query_rows(
            "SELECT DISTINCT CAST(j.value AS INTEGER) FROM mail_actions AS a, json_each(a.uids_json) AS j"
            " WHERE a.account_id = ?1 AND a.folder = 'INBOX' AND a.validity = ?2 AND a.kind = 'move'"
            " AND a.state IN ('queued', 'sending') ORDER BY 1",
            [](const Row& row) { return row.integer<std::uint32_t>(0); }, account, validity);
    });
}

// Marks rows as settled without fetching them again, so mail_uids_without_layout stops returning
// them. A layout already stored is kept, and 'chat' fills in only where there is none. UIDs with
// no row, or already settled, change nothing, so the call can be repeated.
StorageResult<void> Storage::settle_layout(std::string_view account, std::string_view scope,
                                           const std::vector<std::uint32_t>& uids) {
    return transaction([&](Connection& db) -> StorageResult<void> {
        auto settle = db.prepare("UPDATE messages SET layout = COALESCE(layout, 'chat'), list_read = 1"
                                 " WHERE account_id = ?1 AND scope = ?2 AND remote_uid = ?3"
                                 " AND (layout IS NULL OR list_read = 0)");
        if (!settle)
            return std::unexpected(settle.error());
        for (std::uint32_t uid : uids) {
            settle->reset();
            settle->bind(account, scope, uid);
            if (auto done = settle->run(); !done)
                return std::unexpected(done.error());
        }
        return {};
    });
}

StorageResult<std::vector<domain::MailRecord>> Storage::recent_mail(std::string_view account,
                                                                    std::uint32_t limit) {
    // The sort is descending so that LIMIT keeps the newest messages; the UID breaks ties between
    // messages sent at the same time.
    const std::string sql = "SELECT " + std::string(mail::MAIL_COLUMNS) + " FROM " +
                            std::string(mail::MAIL_FROM) +
                            " WHERE m.account_id = ?1 AND m.scope = 'INBOX'"
                            " ORDER BY m.sent_at DESC, m.remote_uid DESC LIMIT ?2";
    auto newest =
        transaction([&](Connection& db) { return db.query_rows(sql, mail::read_mail, account, limit); });
    // Turned round so the caller gets the newest messages in reading order, oldest first. Of
    // messages sent at 1, 2, 3 and 4 with a limit of 2, the answer is 3, 4.
    if (newest)
        std::ranges::reverse(*newest);
    return newest;
}

// Takes the user's name from the latest stored message of their own that carries one. A name equal
// to the address is no name and is passed over, as are rows without a scope, so an older message
// with a real name wins over a newer one without. None when no message qualifies.
StorageResult<std::optional<std::string>> Storage::own_display_name(std::string_view account) {
    return transaction([&](Connection& db) {
        return db.query_row(
            "SELECT sender_name FROM messages WHERE account_id = ?1 AND author_self = 1"
            " AND scope IS NOT NULL AND sender_name <> '' AND sender_name <> sender_address"
            " ORDER BY sent_at DESC LIMIT 1",
            [](const Row& row) { return row.text(0); }, account);
    });
}

// The rich view of one message. None stands both for a message that isn't stored and for one
// without a view; callers can't tell these apart from the answer.
StorageResult<std::optional<domain::MailRich>> Storage::mail_rich(std::string_view account,
                                                                  std::string_view message_id) {
    return transaction([&](Connection& db) -> StorageResult<std::optional<domain::MailRich>> {
        auto row = db.query_row(
            "SELECT view_html, view_json FROM messages WHERE account_id = ?1 AND id = ?2",
            [](const Row& row) -> StorageResult<std::optional<domain::MailRich>> {
                auto html = row.optional_text(0);
                if (!html)
                    return std::unexpected(html.error());
                auto extras = row.optional_text(1);
                if (!extras)
                    return std::unexpected(extras.error());
                // The HTML decides: without it there is no view, even if view_json holds
                // something.
                if (!*html)
                    return std::optional<domain::MailRich>{};
                domain::MailRich rich;
                rich.html = std::move(**html);
                // A damaged view_json costs the tracker list, never the view itself.
                if (*extras)
                    mail::read_rich_extras(**extras, rich);
                return std::optional<domain::MailRich>{std::move(rich)};
            },
            account, message_id);
        if (!row)
            return std::unexpected(row.error());
        return row->value_or(std::nullopt);
    });
}

} // namespace corvella::storage
