#pragma once

// The send queue's tables: send_operations (one row per outgoing message) and send_identities (the
// sender chosen for it). The operations are members of Storage (storage.h, section "Queues"); the
// steps below run inside the transaction of the operation that calls them.
//
// Every change of a send's state is one conditional statement on the state stored at that moment, so
// a hold timer, a delivery, an undo and a discard that meet on one row are settled by whichever
// commits first; the losers get none/false and change nothing.

#include "domain/send.h"
#include "storage/error.h"
#include "storage/sql.h"

#include <optional>
#include <string_view>

namespace corvella::storage::send {

// Invalid-state texts of the send queue.
inline constexpr const char* kBornSent = "uma operação nova não pode nascer como sent";
inline constexpr const char* kPendingResult = "resultado não pode ser pending";
inline constexpr const char* kNotStored = "operação não gravada";
inline constexpr const char* kOtherAccount = "operação de outra conta";

// What a check for an uncertain send's sent copy did.
enum class CheckOutcome {
    Confirmed,    // the copy was found: the send is now sent
    Checked,      // no copy; checked_at set, so the send may be claimed or discarded again
    TooSoon,      // no copy, but the send became uncertain after the cutoff; nothing changed
    NotUncertain, // the send is not uncertain, or does not exist; nothing changed
};

// The 19 columns every read and the insert use, in the order read_operation decodes them.
inline constexpr std::string_view kOperationColumns =
    "id, account_id, conversation_id, body, reply_mode, to_json, cc_json, bcc_json, subject, state, attempts,"
    " remote_reference, message_id, in_reply_to, references_json, error, checked_at, created_at, updated_at";

// The SQL condition under which stored message "m" is the synced copy of send operation "s": the same
// Message-ID, or on a Gmail account the message the delivery reported (the interface names it in
// hexadecimal, the store in decimal, hence gmail_message_id). An operation without a Message-ID
// matches no message by it: any stored mail lacking the header would otherwise count as its copy.
// The outbox and the follow-up reminders decide with this one condition.
inline constexpr std::string_view kSentCopyCondition =
    "((s.message_id <> '' AND m.rfc_message_id = s.message_id)"
    " OR (m.author_self = 1 AND m.id = gmail_message_id(s.remote_reference)"
    " AND EXISTS (SELECT 1 FROM accounts a WHERE a.id = s.account_id AND a.provider = 'gmail')))";

// Decodes one row of kOperationColumns. A list column that is not a JSON array of strings, a state
// outside the five or an attempts count outside 32 bits fails with the SQLite kind.
StorageResult<domain::SendOperation> read_operation(const Row& row);

// The stored operation with this id, or none.
StorageResult<std::optional<domain::SendOperation>> find_operation(Connection db, std::string_view id);

// Inserts the operation unless its id exists (the stored row is then left untouched); true when a
// row was inserted.
StorageResult<bool> insert_operation(Connection db, const domain::SendOperation& operation);

} // namespace corvella::storage::send
