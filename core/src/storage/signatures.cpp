// Account signatures.

#include "storage/signatures.h"

#include "base/text/unicode.h"
#include "storage/storage.h"

namespace corvella::storage {

// Reads and changes the signatures kept per account. An account without a signature has no row at
// all: set_signature deletes the row when nothing but white space is left, so signatures() lists
// only accounts that have one. The stored updated_at is written but not part of the records
// returned here.
StorageResult<std::vector<signatures::SignatureRecord>> Storage::signatures() {
    return transaction([](Connection& db) {
        return db.query_rows(
            "SELECT account_id, text, in_replies FROM mail_signatures ORDER BY account_id",
            [](const Row& row) -> StorageResult<signatures::SignatureRecord> {
                auto account = row.text(0);
                auto text = row.text(1);
                auto in_replies = row.integer<bool>(2);
                // All three columns are read before any is checked, and the error reported is that
                // of the first failing column.
                if (!account || !text || !in_replies)
                    return std::unexpected(!account ? account.error()
                                           : !text  ? text.error()
                                                    : in_replies.error());
                return signatures::SignatureRecord{std::move(*account), std::move(*text), *in_replies};
            });
    });
}

StorageResult<void> Storage::set_signature(std::string_view account_id, std::string_view text,
                                           bool in_replies, std::string_view updated_at) {
    // Trailing white space goes; leading white space (an indent, blank lines before) is the user's.
    const std::string_view kept = text::trim_end(text);
    // The limit applies after trimming and to the decoded text, not to its bytes: 2000 characters
    // followed by blank lines pass, 2001 do not. The check runs before the transaction, so a
    // rejected text leaves the stored signature as it was.
    if (text::decode(kept).size() > signatures::kMaxSignatureChars)
        return std::unexpected(StorageError::invalid_state(signatures::kSignatureTooLong));
    return transaction([&](Connection& db) -> StorageResult<void> {
        // Deleting also drops the account's in_replies choice, so a signature set again later
        // takes the value passed with it.
        auto written =
            kept.empty() ? db.execute("DELETE FROM mail_signatures WHERE account_id = ?1", account_id)
                         : db.execute("INSERT INTO mail_signatures(account_id, text, in_replies, updated_at)"
                                      " VALUES (?1, ?2, ?3, ?4) ON CONFLICT(account_id) DO UPDATE SET"
                                      " text = excluded.text, in_replies = excluded.in_replies,"
                                      " updated_at = excluded.updated_at",
                                      account_id, kept, in_replies, updated_at);
        if (!written)
            return std::unexpected(written.error());
        return {};
    });
}

} // namespace corvella::storage
