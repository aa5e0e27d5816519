// Answers the user gave to calendar invitations, one per invitation UID and account.

#include "storage/storage.h"

namespace corvella::storage {

// Keeps one row for each account and UID. An answer with sequence 3 followed by a call with
// sequence 1 leaves 1 in the row. An answer the table's CHECK rejects comes back as the error of
// the statement.
StorageResult<void> Storage::set_invite_answer(std::string_view account_id, std::string_view uid,
                                               std::string_view answer, std::uint32_t sequence,
                                               std::string_view answered_at) {
    // The table's CHECK is the only test of the answer; the latest call wins whatever the sequence.
    return transaction([&](Connection& db) -> StorageResult<void> {
        // Answer, sequence and time are replaced together, so a row never mixes the values of two
        // calls.
        auto written =
            db.execute("INSERT INTO mail_invite_answers(account_id, uid, answer, sequence, answered_at)"
                       " VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT(account_id, uid) DO UPDATE SET answer = "
                       "excluded.answer,"
                       " sequence = excluded.sequence, answered_at = excluded.answered_at",
                       account_id, uid, answer, sequence, answered_at);
        if (!written)
            return std::unexpected(written.error());
        return {};
    });
}

// Maps each UID to its answer, leaving out sequence and time. An account without answers gives an
// empty map, not an error.
StorageResult<std::map<std::string, std::string>> Storage::invite_answers(std::string_view account_id) {
    return transaction([&](Connection& db) -> StorageResult<std::map<std::string, std::string>> {
        auto rows = db.query_rows(
            "SELECT uid, answer FROM mail_invite_answers WHERE account_id = ?1",
            [](const Row& row) -> StorageResult<std::pair<std::string, std::string>> {
                auto uid = row.text(0);
                auto answer = row.text(1);
                if (!uid || !answer)
                    return std::unexpected(!uid ? uid.error() : answer.error());
                return std::pair{std::move(*uid), std::move(*answer)};
            },
            account_id);
        if (!rows)
            return std::unexpected(rows.error());
        // The upsert's conflict target requires (account_id, uid) to be unique, so within one
        // account no UID repeats and the map drops no row.
        return std::map<std::string, std::string>(std::make_move_iterator(rows->begin()),
                                                  std::make_move_iterator(rows->end()));
    });
}

} // namespace corvella::storage
