#pragma once

// How the feature tables read stored messages: the message select list, its row decoder and the
// folder-identity check. These stand in for the mail store's own reader (storage/mail.h: MAIL_COLUMNS,
// MAIL_FROM, read_mail, expect_scope) until that lands here; the select list and column order are the
// mail store's, so the callers switch over by changing only these four names.

#include "domain/mail.h"
#include "storage/error.h"
#include "storage/sql.h"

#include <string_view>

namespace corvella::storage::stored_mail {

inline constexpr std::string_view kColumns =
    "m.id, c.external_id, m.remote_uid, m.subject, m.sender_name, m.sender_address, m.to_json, m.cc_json,"
    " m.sent_at, m.body, m.segments_json, m.quoted, m.truncated, m.author_self, m.attachments_json,"
    " m.rfc_message_id, m.references_json, m.reply_to_json, m.signature, m.layout, m.list_id, m.list_name,"
    " m.list_unsubscribe, m.list_one_click, m.sender_auth, m.invite_json, m.category";
inline constexpr std::string_view kFrom =
    "messages m JOIN conversations c ON c.account_id = m.account_id AND c.id = m.conversation_id";

// Invalid-state text of work computed for another identity of the folder.
inline constexpr const char* kForeignIdentity = "lote calculado para outra identidade da pasta";

// Decodes one row selected with kColumns.
StorageResult<domain::MailRecord> read(const Row& row);

// Succeeds when the sync state of (account, scope) records exactly `identity`; fails with
// kForeignIdentity when it records another one or none. Runs inside the caller's transaction.
StorageResult<void> expect_scope(Connection db, std::string_view account, std::string_view scope,
                                 std::string_view identity);

} // namespace corvella::storage::stored_mail
