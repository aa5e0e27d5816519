// Gmail REST sync state: numbers for Gmail message ids, the one-time conversion of an account from
// IMAP sync, REST sync batches and the people counts of synchronised messages.

#include "storage/gmail_api.h"

#include "storage/contacts.h"
#include "storage/storage.h"

#include <algorithm>

namespace corvella::storage {

namespace gmail_api {

namespace {

// Exact, case-sensitive match; an empty list has no label.
bool has_label(const std::vector<std::string>& labels, std::string_view label) {
    return std::ranges::find(labels, label) != labels.end();
}

// Runs a query whose first column is a yes or no. A failed query stays an error, while a query
// without a row counts as false, so callers must test the result itself before reading the bool.
StorageResult<bool> exists(Connection db, std::string_view sql, auto... args) {
    auto value = db.query_row(
        sql, [](const Row& row) { return row.integer<bool>(0); }, args...);
    if (!value)
        return std::unexpected(value.error());
    return value->value_or(false);
}

// Gives every scoped message its number in place of its IMAP UID, carries the pending inbox reads
// over to the new numbers and sets the fixed identities on every scope. Messages, conversations and
// scopes all stay.
StorageResult<void> convert(Connection db, std::string_view account) {
    // What must be remembered of each message before its old number is overwritten: its id, and
    // whether a local read mark was waiting for it.
    struct Stored {
        std::string id;
        bool pending = false;
    };
    // Reads everything into memory first, because the steps below delete the marks and change the
    // remote_uid values this join depends on. Marks are matched only for INBOX messages, as the
    // same number in another scope can belong to a different message. Messages without a scope are
    // not selected and keep their number.
    auto stored = db.query_rows(
        "SELECT m.id, EXISTS(SELECT 1 FROM mail_seen_pending p WHERE p.account_id = m.account_id"
        " AND p.remote_uid = m.remote_uid AND m.scope = 'INBOX') FROM messages m"
        " WHERE m.account_id = ?1 AND m.scope IS NOT NULL",
        [](const Row& row) -> StorageResult<Stored> {
            auto id = row.text(0);
            if (!id)
                return std::unexpected(id.error());
            auto pending = row.integer<bool>(1);
            if (!pending)
                return std::unexpected(pending.error());
            return Stored{std::move(*id), *pending};
        },
        account);
    if (!stored)
        return std::unexpected(stored.error());
    // The old marks are keyed by IMAP UIDs and go before any new one is added. Otherwise an old
    // mark for number 7 could be taken for a mark on whichever message receives 7 as its new
    // number.
    if (auto cleared = db.execute("DELETE FROM mail_seen_pending WHERE account_id = ?1", account); !cleared)
        return std::unexpected(cleared.error());
    for (const Stored& message : *stored) {
        auto uid = uid_for(db, account, message.id);
        if (!uid)
            return std::unexpected(uid.error());
        // The number comes from uid_for, so later batches that look up the same message id get
        // this same value.
        auto renumbered = db.execute("UPDATE messages SET remote_uid = ?3 WHERE account_id = ?1 AND id = ?2",
                                     account, message.id, *uid);
        if (!renumbered)
            return std::unexpected(renumbered.error());
        // Puts the mark back under the new number. A message with UID 812 and a waiting mark that
        // is now numbered 3 ends with a mark for 3, and write_flags will keep it read.
        if (message.pending) {
            auto kept = db.execute(
                "INSERT INTO mail_seen_pending (account_id, remote_uid, remote_identity, created_at)"
                " VALUES (?1, ?2, '1', strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))",
                account, *uid);
            if (!kept)
                return std::unexpected(kept.error());
        }
    }
    // The cursor is cleared on every scope of the account because it belongs to the earlier way of
    // syncing and the numbers it was recorded with are replaced above.
    auto identities = db.execute("UPDATE sync_state SET remote_identity = CASE WHEN scope = 'INBOX' THEN '1'"
                                 " ELSE '1:Gmail API' END, cursor = NULL WHERE account_id = ?1",
                                 account);
    if (!identities)
        return std::unexpected(identities.error());
    // Makes sure these three scopes have a row even if the account never synced them. Rows that
    // already exist are left alone by OR IGNORE, and the update above has set their identity.
    for (auto [scope, identity] :
         {std::pair{mail::kInbox, kInboxIdentity}, std::pair{mail::kContext, kOtherIdentity},
          std::pair{std::string_view("INDEX:all"), kOtherIdentity}}) {
        auto added =
            db.execute("INSERT OR IGNORE INTO sync_state (account_id, scope, remote_identity, updated_at)"
                       " VALUES (?1, ?2, ?3, '0')",
                       account, scope, identity);
        if (!added)
            return std::unexpected(added.error());
    }
    // This row is the sign that the account is converted: apply_gmail_api looks for it and skips
    // the conversion once it exists. It is written last, after every other step has succeeded.
    auto converted = db.execute("INSERT INTO gmail_api_state (account_id) VALUES (?1)", account);
    if (!converted)
        return std::unexpected(converted.error());
    return {};
}

// Unread from UNREAD (kept read while a local read mark waits to be pushed), flagged from STARRED.
StorageResult<void> write_flags(Connection db, std::string_view account, std::string_view id,
                                std::uint32_t uid, const std::vector<std::string>& labels) {
    // The mark is looked up by number and not by message id, so uid must be the one uid_for gives
    // for this message.
    auto pending =
        exists(db, "SELECT EXISTS(SELECT 1 FROM mail_seen_pending WHERE account_id = ?1 AND remote_uid = ?2)",
               account, uid);
    if (!pending)
        return std::unexpected(pending.error());
    // With UNREAD reported and a local mark waiting, the message is stored as read. Without the
    // mark it would be stored as unread, undoing what the user just did.
    const bool unread = has_label(labels, "UNREAD") && !*pending;
    const bool starred = has_label(labels, "STARRED");
    // A star change still queued for the thread wins over what Gmail reported before it was carried out.
    auto flags = db.execute(
        "UPDATE messages SET unread = ?3, flagged = CASE WHEN EXISTS(SELECT 1 FROM mail_actions a"
        " WHERE a.account_id = messages.account_id AND 'thread:' || a.thread_id = messages.conversation_id"
        " AND a.kind IN ('star', 'unstar') AND a.state IN ('queued', 'sending')) THEN flagged ELSE ?4 END"
        " WHERE account_id = ?1 AND id = ?2",
        account, id, unread, starred);
    if (!flags)
        return std::unexpected(flags.error());
    return {};
}

// Stores one fully fetched message: number, scope, row, then flags. With skip_stored, a message
// that is already there is left exactly as it is, including its scope and flags, and counts as
// success.
StorageResult<void> write_fetched(Connection db, std::string_view account, const FetchedMessage& fetched,
                                  bool skip_stored) {
    const auto& source = fetched.record;
    if (skip_stored) {
        auto stored = exists(db, "SELECT EXISTS(SELECT 1 FROM messages WHERE account_id = ?1 AND id = ?2)",
                             account, source.id);
        if (!stored)
            return std::unexpected(stored.error());
        if (*stored)
            return {};
    }
    // A copy, because the fetched record is const and its number has to be replaced by the local
    // one before it is written.
    domain::MailRecord record = source;
    auto uid = uid_for(db, account, record.id);
    if (!uid)
        return std::unexpected(uid.error());
    record.remote_uid = *uid;
    // Derived from the labels alone; the same value goes to the update and to the row writer, so
    // both agree on where the message belongs.
    const std::string_view scope = scope_for_labels(fetched.labels);
    // The new scope first, so the row writer's inbox rule cannot keep in the inbox a message that left it.
    auto moved = db.execute("UPDATE messages SET scope = ?3 WHERE account_id = ?1 AND id = ?2", account,
                            record.id, scope);
    if (!moved)
        return std::unexpected(moved.error());
    if (auto written = mail::write_mail(db, account, scope, record); !written)
        return written;
    // Comes after the row is written, since it is a plain UPDATE by id and would change nothing
    // for a message that is not stored yet.
    return write_flags(db, account, record.id, *uid, fetched.labels);
}

// Brings a message that is already stored in line with new labels, thread and category without its
// content. For an id that is not stored, the SELECT below yields no row and the updates match
// nothing, so no message or conversation is created and the call still succeeds.
StorageResult<void> write_refresh(Connection db, std::string_view account, const Refresh& refresh) {
    auto uid = uid_for(db, account, refresh.id);
    if (!uid)
        return std::unexpected(uid.error());
    // The conversation is created under this key before the message is pointed at it, so
    // conversation_id does not name a missing row. An existing conversation keeps its title and
    // subject. A new one is titled with the sender's name, or with the address when the name is
    // empty.
    const std::string key = mail::conversation_key(refresh.thread_id);
    // The conversation as the row writer would make it from the stored message.
    auto conversation = db.execute(
        "INSERT INTO conversations (account_id, id, external_id, kind, title, subject, participants_json)"
        " SELECT ?1, ?2, ?3, 'email', CASE WHEN sender_name = '' THEN sender_address ELSE sender_name END,"
        " subject, '[]' FROM messages WHERE account_id = ?1 AND id = ?4"
        " ON CONFLICT (account_id, id) DO NOTHING",
        account, key, refresh.thread_id, refresh.id);
    if (!conversation)
        return std::unexpected(conversation.error());
    // Scope, conversation and number change in one statement. The number must be in place before
    // write_flags looks for a read mark under it.
    auto moved =
        db.execute("UPDATE messages SET scope = ?3, conversation_id = ?4, remote_uid = ?5, category = ?6,"
                   " list_read = 1 WHERE account_id = ?1 AND id = ?2",
                   account, refresh.id, scope_for_labels(refresh.labels), key, *uid, refresh.category);
    if (!moved)
        return std::unexpected(moved.error());
    return write_flags(db, account, refresh.id, *uid, refresh.labels);
}

} // namespace

// INBOX alone is not enough: INBOX with SPAM or TRASH gives the context scope, as does an empty
// label list.
std::string_view scope_for_labels(const std::vector<std::string>& labels) {
    if (has_label(labels, "INBOX") && !has_label(labels, "SPAM") && !has_label(labels, "TRASH"))
        return mail::kInbox;
    return mail::kContext;
}

// Returns the account's number for a message id and assigns one on first use. The insert names no
// uid, so the table supplies it and the second read fetches it. Later calls find the row and
// return the same number, which lets remote_uid identify a message across batches. It may write,
// so even a caller that only wants to look up a number can add a row.
StorageResult<std::uint32_t> uid_for(Connection db, std::string_view account, std::string_view message_id) {
    auto read = [&]() {
        return db.query_row(
            "SELECT uid FROM gmail_api_ids WHERE account_id = ?1 AND message_id = ?2",
            [](const Row& row) { return row.integer<std::uint32_t>(0); }, account, message_id);
    };
    auto uid = read();
    // Two layers are tested: the outer result says whether the query failed, the inner optional
    // whether a row was found.
    if (!uid)
        return std::unexpected(uid.error());
    if (*uid)
        return **uid;
    auto added =
        db.execute("INSERT INTO gmail_api_ids (account_id, message_id) VALUES (?1, ?2)", account, message_id);
    if (!added)
        return std::unexpected(added.error());
    uid = read();
    if (!uid)
        return std::unexpected(uid.error());
    // Reports an error instead of dereferencing an empty optional.
    if (!*uid)
        return std::unexpected(StorageError::sqlite("gmail_api_ids row missing after insert"));
    return **uid;
}

} // namespace gmail_api

// The history id last stored by apply_gmail_api, or none if there is nothing to continue from.
StorageResult<std::optional<std::string>> Storage::gmail_history(std::string_view account) {
    return transaction([&](Connection& db) -> StorageResult<std::optional<std::string>> {
        auto history = db.query_row(
            "SELECT history_id FROM gmail_api_state WHERE account_id = ?1",
            [](const Row& row) { return row.optional_text(0); }, account);
        if (!history)
            return std::unexpected(history.error());
        // The row may be absent (account not converted) or hold NULL (converted, but no history id
        // stored yet). Both come out as an empty optional, so callers cannot tell them apart here.
        return history->value_or(std::nullopt);
    });
}

// Ids of the account's messages that have a scope, latest sent_at first.
StorageResult<std::vector<std::string>> Storage::gmail_cached_ids(std::string_view account) {
    return transaction([&](Connection& db) {
        return db.query_rows(
            "SELECT id FROM messages WHERE account_id = ?1 AND scope IS NOT NULL ORDER BY sent_at DESC",
            [](const Row& row) { return row.text(0); }, account);
    });
}

// Translates inbox numbers back to message ids. The result follows the order of uids but can be
// shorter, because a number with no INBOX message is dropped silently; positions in the two lists
// therefore need not match.
StorageResult<std::vector<std::string>> Storage::gmail_seen_ids(std::string_view account,
                                                                const std::vector<std::uint32_t>& uids) {
    return transaction([&](Connection& db) -> StorageResult<std::vector<std::string>> {
        std::vector<std::string> ids;
        for (std::uint32_t uid : uids) {
            auto id = db.query_row(
                "SELECT id FROM messages WHERE account_id = ?1 AND scope = 'INBOX' AND remote_uid = ?2",
                [](const Row& row) { return row.text(0); }, account, uid);
            if (!id)
                return std::unexpected(id.error());
            if (*id)
                ids.push_back(std::move(**id));
        }
        return ids;
    });
}

StorageResult<void> Storage::apply_gmail_api(std::string_view account,
                                             const std::vector<gmail_api::FetchedMessage>& messages,
                                             const std::vector<std::string>& removed,
                                             const std::optional<std::string>& history_id) {
    // The empty braces are the refreshed list, so a batch without refreshes takes the same path as
    // any other.
    return apply_gmail_api(account, messages, {}, removed, history_id);
}

// Applies one sync batch in a single transaction: account check, conversion if still needed,
// fetched messages, refreshes, removals and finally the history id. The first failing step ends
// the batch with its error. An id that is both fetched and removed ends up removed, because
// removals run later.
StorageResult<void> Storage::apply_gmail_api(std::string_view account,
                                             const std::vector<gmail_api::FetchedMessage>& messages,
                                             const std::vector<gmail_api::Refresh>& refreshed,
                                             const std::vector<std::string>& removed,
                                             const std::optional<std::string>& history_id) {
    return transaction([&](Connection& db) -> StorageResult<void> {
        // Checked before anything is written, since the conversion below would otherwise renumber
        // the messages of an account with another provider. An unknown account id is refused in
        // the same way.
        auto google = gmail_api::exists(
            db, "SELECT EXISTS(SELECT 1 FROM accounts WHERE id = ?1 AND provider = 'gmail')", account);
        if (!google)
            return std::unexpected(google.error());
        if (!*google)
            return std::unexpected(StorageError::invalid_state(gmail_api::kNotGoogle));
        auto converted = gmail_api::exists(
            db, "SELECT EXISTS(SELECT 1 FROM gmail_api_state WHERE account_id = ?1)", account);
        if (!converted)
            return std::unexpected(converted.error());
        // Must come before the first message is written: the conversion renumbers what is stored,
        // and a row written earlier would be processed along with the old ones. It happens even
        // when all the lists are empty.
        if (!*converted)
            if (auto done = gmail_api::convert(db, account); !done)
                return done;
        // Without a history id the caller (the offline index) only adds what is not stored yet.
        for (const auto& fetched : messages)
            if (auto written = gmail_api::write_fetched(db, account, fetched, !history_id); !written)
                return written;
        for (const auto& refresh : refreshed)
            if (auto written = gmail_api::write_refresh(db, account, refresh); !written)
                return written;
        for (const std::string& id : removed) {
            // The read mark goes first because its number is found through the message row. Once
            // that row is deleted the subquery would return nothing and the mark would stay
            // behind. An id that is not stored makes both deletes do nothing.
            auto unpended = db.execute("DELETE FROM mail_seen_pending WHERE account_id = ?1 AND remote_uid IN"
                                       " (SELECT remote_uid FROM messages WHERE account_id = ?1 AND id = ?2)",
                                       account, id);
            if (!unpended)
                return std::unexpected(unpended.error());
            auto deleted = db.execute("DELETE FROM messages WHERE account_id = ?1 AND id = ?2", account, id);
            if (!deleted)
                return std::unexpected(deleted.error());
        }
        // Stored only after all the changes it stands for, so the saved position does not get
        // ahead of the messages. Without a history id the earlier position stays as it was. The
        // UPDATE relies on the row that the conversion inserted.
        if (history_id) {
            auto stored = db.execute("UPDATE gmail_api_state SET history_id = ?2 WHERE account_id = ?1",
                                     account, *history_id);
            if (!stored)
                return std::unexpected(stored.error());
        }
        return {};
    });
}

// Adds the people of one message to the account's address counts, at most once per role and
// message id. Recording a message again would otherwise inflate sent and received, which are sums.
StorageResult<void> Storage::gmail_record_people(std::string_view account, std::string_view role,
                                                 std::string_view message_id,
                                                 const std::vector<contacts::SeenPerson>& people) {
    return transaction([&](Connection& db) -> StorageResult<void> {
        auto first = db.execute("INSERT OR IGNORE INTO gmail_api_people (account_id, role, message_id)"
                                " VALUES (?1, ?2, ?3)",
                                account, role, message_id);
        if (!first)
            return std::unexpected(first.error());
        // Zero changed rows means this role and message were recorded before. With an empty list
        // the marker row is still kept, so a later call with people for the same role and message
        // adds nothing.
        if (*first == 0 || people.empty())
            return {};
        // One statement serves every person. An empty name gets an empty name_at, which sorts
        // before any date. If 'Ana' is stored with name_at '2024-01-05' and a nameless sighting
        // arrives from '2024-02-01', the name and its date stay while last_at moves to February.
        // On equal dates the incoming name wins. The times are compared as stored, so they must
        // share one format that sorts by age. Counts are added, never replaced.
        auto upsert = db.prepare(
            "INSERT INTO mail_people (account_id, address, name, name_at, last_at, sent, received)"
            " VALUES (?1, ?2, ?3, CASE WHEN ?3 = '' THEN '' ELSE ?4 END, ?4, ?5, ?6)"
            " ON CONFLICT (account_id, address) DO UPDATE SET"
            " name = CASE WHEN excluded.name_at >= mail_people.name_at AND excluded.name <> '' THEN "
            "excluded.name"
            " ELSE mail_people.name END,"
            " name_at = MAX(mail_people.name_at, excluded.name_at),"
            " last_at = MAX(mail_people.last_at, excluded.last_at),"
            " sent = mail_people.sent + excluded.sent, received = mail_people.received + excluded.received");
        if (!upsert)
            return std::unexpected(upsert.error());
        for (const auto& person : people) {
            // An entry that yields no address is skipped without failing the others, as the
            // address is part of the row's key.
            auto address = contacts::person_address(person.address);
            if (!address)
                continue;
            std::string name = contacts::display_name(person.name, *address);
            // A statement that has run must be reset before SQLite accepts new bindings, so this
            // comes first on every pass.
            upsert->reset();
            // The values follow ?1 to ?6 in order. The last one is received: a From person adds 1,
            // any other role adds 0.
            upsert->bind(account, *address, name, person.at, contacts::sent_weight(person.role),
                         person.role == contacts::PersonRole::From ? 1 : 0);
            if (auto done = upsert->run(); !done)
                return std::unexpected(done.error());
        }
        return {};
    });
}

} // namespace corvella::storage
