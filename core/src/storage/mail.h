#pragma once

// The mail store's shared pieces: the message select list, the row reader, the row writer, the JSON
// column forms and the folder-scope helpers that run inside a caller's transaction. The Storage
// operations built on them are declared in storage/storage.h.
//
// Folder scope: a text key naming one mirrored server folder of an account ("INBOX", "CONTEXT",
// "INDEX:all", ...). Each message row carries its scope and its UID there; the scope's sync_state row
// carries the folder's remote identity and the fetch cursor. Batches and removals are accepted only
// under the identity the scope was begun with, so work computed for an earlier generation of a folder
// (a new UIDVALIDITY) fails instead of mixing two generations of UIDs.

#include "domain/invite.h"
#include "domain/mail.h"
#include "storage/error.h"
#include "storage/sql.h"

#include <algorithm>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::storage::mail {

// The 27 columns every message read selects, in the order read_mail decodes them.
inline constexpr std::string_view MAIL_COLUMNS =
    "m.id, c.external_id, m.remote_uid, m.subject, m.sender_name, m.sender_address, m.to_json, m.cc_json,"
    " m.sent_at, m.body, m.segments_json, m.quoted, m.truncated, m.author_self, m.attachments_json,"
    " m.rfc_message_id, m.references_json, m.reply_to_json, m.signature, m.layout, m.list_id, m.list_name,"
    " m.list_unsubscribe, m.list_one_click, m.sender_auth, m.invite_json, m.category";
inline constexpr int kMailColumnCount = 27;
// The message and its conversation, which carries the server thread id.
inline constexpr std::string_view MAIL_FROM =
    "messages m JOIN conversations c ON c.account_id = m.account_id AND c.id = m.conversation_id";

// The inbox: the row writer never lets another scope overwrite an inbox row.
inline constexpr std::string_view kInbox = "INBOX";
// Other folders' messages of inbox threads.
inline constexpr std::string_view kContext = "CONTEXT";

// Invalid-state text of a batch or removal computed for another identity of the folder.
inline constexpr const char* kForeignIdentity = "lote calculado para outra identidade da pasta";

// What a begun scope records: the folder's remote identity and how far it has been fetched.
struct ScopeState {
    std::string identity;
    std::optional<std::uint32_t> cursor;

    bool operator==(const ScopeState&) const = default;
};

// The lowest and the highest UID a scope holds.
struct UidSpan {
    std::uint32_t lowest = 0;
    std::uint32_t highest = 0;

    bool operator==(const UidSpan&) const = default;
};

// A stored message found with the folder it lies in, so a caller can address it on the server.
struct MailLocation {
    domain::MailRecord record;
    std::string scope;
    std::optional<std::string> identity; // the scope's remote identity exactly as begun

    bool operator==(const MailLocation&) const = default;
};

// The conversation key of a message of server thread `thread_id`.
std::string conversation_key(std::string_view thread_id);

// JSON column forms --------------------------------------------------------------------------------
// Compact JSON, keys in a fixed order, absent optional values as null. The encoders fail only on
// text that is not UTF-8 (serialisation kind); write_mail repairs texts before it encodes them.

// [{"name":..,"address":..},...]
StorageResult<std::string> address_list_json(const std::vector<domain::MailAddress>& addresses);
// [{"section":..,"name":..,"mime":..,"size":..,"encoding":..,"inline":..},...]
StorageResult<std::string> attachment_list_json(const std::vector<domain::MailAttachment>& attachments);
// ["..",...]
StorageResult<std::string> text_list_json(const std::vector<std::string>& texts);
// {"cleanedLinks":..,"trackers":[..]}; the HTML lives in its own column.
StorageResult<std::string> rich_json(const domain::MailRich& rich);
// The invitation's 15 keys (see domain/invite_json.h).
StorageResult<std::string> invite_json(const domain::invite::Invite& invite);

// Decoders of the stored forms; a failure carries the JSON error's text. Each element of an address
// list may be an object with "name" and "address", an array [name, address] or a bare address text.
std::expected<std::vector<domain::MailAddress>, std::string> read_address_list(std::string_view json);
std::expected<std::vector<domain::MailAttachment>, std::string> read_attachment_list(std::string_view json);
std::expected<std::vector<std::string>, std::string> read_text_list(std::string_view json);
// Trackers and cleaned links of a stored view_json; anything unreadable gives no trackers and 0.
void read_rich_extras(std::string_view json, domain::MailRich& rich);

// Rows -----------------------------------------------------------------------------------------------

// Decodes one row selected with MAIL_COLUMNS (the row may carry further columns after them). The
// invitation, list name and one-click flag never fail the read; every other bad column does.
StorageResult<domain::MailRecord> read_mail(const Row& row);

// The scope's mail from UID `from` up to its cursor is to be asked for again: a stored row moved off
// a UID or another message took it, so the server may hold mail there that was taken for stored
// mail. Kept at the lowest UID noted until a pass has asked.
StorageResult<void> note_recheck(Connection db, std::string_view account, std::string_view scope,
                                 std::uint32_t from);

// Writes one message and, when missing, its conversation, under `scope`. Texts that are not UTF-8
// are repaired (U+FFFD) before anything is bound: one bad byte stored as is would make every later
// read of the account fail. An existing row from the inbox is replaced only by another inbox write;
// a row's unread, flagged, send_state and external_id are never written here.
StorageResult<void> write_mail(Connection db, std::string_view account, std::string_view scope,
                               const domain::MailRecord& record);

// Writes `messages` in order as write_mail does, and makes the search entries of the new rows with
// one statement after the last, inside the caller's transaction: each message indexed by its own
// statement would leave the full-text index a segment per message to merge (see migration step 55).
// On failure the caller's rollback takes the rows, the entries and the marks together.
StorageResult<void> write_mail_indexed_once(Connection db, std::string_view account, std::string_view scope,
                                            const std::vector<domain::MailRecord>& messages);
// Makes the search entries of every row noted in mail_search_pending with one statement, from the
// rows as they stand, then clears the notes and the deferral mark.
StorageResult<void> index_noted_mail(Connection db);

// A list of UIDs asked "is this one in it?" once for every stored row: looked up by halves in the
// list as handed in when it is ascending (as a pass hands its server lists in), else in a sorted
// copy, rather than copied into a tree or a hash set (an allocation a UID, on every pass).
class UidLookup {
public:
    explicit UidLookup(const std::vector<std::uint32_t>& uids) : list_(uids) {
        if (!std::ranges::is_sorted(uids)) {
            sorted_ = uids;
            std::ranges::sort(sorted_);
            list_ = sorted_;
        }
    }
    UidLookup(const UidLookup&) = delete;
    UidLookup& operator=(const UidLookup&) = delete;
    bool holds(std::uint32_t uid) const { return std::ranges::binary_search(list_, uid); }

private:
    std::vector<std::uint32_t> sorted_;
    std::span<const std::uint32_t> list_;
};

// How many inbox rows took the server's unseen list and its flagged list.
struct MarksFollowed {
    std::size_t unseen = 0;
    std::uint64_t flagged = 0;
};
// Makes the inbox rows of generation `remote_identity` follow the server's complete unseen list
// and flagged list (each when given), in one walk of the rows: a row is unread when its UID is
// listed and not pending as read locally, and starred when listed, unless its thread has a star or
// unstar queued or being sent. Fails with kForeignIdentity for another generation.
StorageResult<MarksFollowed> follow_marks(Connection db, std::string_view account_id,
                                          std::string_view remote_identity,
                                          const std::vector<std::uint32_t>* unseen_uids,
                                          const std::vector<std::uint32_t>* flagged_uids);

// Folder scopes (inside the caller's transaction) --------------------------------------------------

// The scope's identity and cursor; none when the scope was never begun (no row or NULL identity).
// A cursor that is not decimal digits (an optional "+" first) of at most 4294967295 counts as absent.
StorageResult<std::optional<ScopeState>> scope_cursor(Connection db, std::string_view account,
                                                      std::string_view scope);
std::optional<std::uint32_t> parse_cursor(std::string_view text);

// Fails with kForeignIdentity unless the scope's stored identity equals `identity` byte for byte.
StorageResult<void> expect_scope(Connection db, std::string_view account, std::string_view scope,
                                 std::string_view identity);

// Deletes the account's archive marks of threads without messages, then its e-mail conversations
// without messages, drafts and send operations.
StorageResult<void> prune_empty_conversations(Connection db, std::string_view account);

// The ids of the account's messages that `sql` selects (one text column, ?1 bound to `account`),
// as a set so that callers can test membership while they walk a snapshot.
StorageResult<std::set<std::string>> message_id_set(Connection db, std::string_view sql,
                                                    std::string_view account);

// The account's mail_generations counter of `kind` ("coverage" or "written"); 0 before its first
// change.
StorageResult<std::int64_t> generation(Connection db, std::string_view account, std::string_view kind);

// The non-NULL remote UIDs of the scope, ascending, duplicates kept.
StorageResult<std::vector<std::uint32_t>> scope_uids(Connection db, std::string_view account,
                                                     std::string_view scope);

// Deletes the scope's rows of each UID that is not in `kept` (all of them when `kept` is empty) and
// prunes; answers the number of UIDs removed. `upper_bound` leaves newer UIDs alone.
StorageResult<std::uint64_t> remove_unlisted(Connection db, std::string_view account, std::string_view scope,
                                             const std::vector<std::uint32_t>& kept,
                                             std::optional<std::uint32_t> upper_bound);

} // namespace corvella::storage::mail
