// Turn marks: the user's override of whose turn it is in a thread.

#include "storage/mail_turns.h"

#include "storage/storage.h"

namespace corvella::storage {

// Keeps at most one mark per thread, since the table's primary key is (account_id, thread_id). An
// empty `mark` clears it, and clearing a thread that has none deletes no row and is not an error.
StorageResult<void> Storage::set_turn(std::string_view account_id, std::string_view thread_id,
                                      const std::optional<mail_turns::TurnMark>& mark) {
    if (mark) {
        const auto& turn = mark->turn;
        // The turn words must match the CHECK on mail_turns. The anchor test has no counterpart
        // there, because NOT NULL still accepts an empty string.
        if ((turn != "mine" && turn != "theirs" && turn != "none") || mark->anchor.empty())
            return std::unexpected(StorageError::invalid_state(mail_turns::kInvalidTurn));
    }
    return transaction([&](Connection& db) -> StorageResult<void> {
        // Marking a thread "mine" and later "theirs" leaves one row, with the second call's turn,
        // anchor and UTC time.
        auto written =
            mark ? db.execute("INSERT INTO mail_turns(account_id, thread_id, turn, anchor, marked_at)"
                              " VALUES (?1, ?2, ?3, ?4, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))"
                              " ON CONFLICT(account_id, thread_id) DO UPDATE SET turn = excluded.turn,"
                              " anchor = excluded.anchor, marked_at = excluded.marked_at",
                              account_id, thread_id, mark->turn, mark->anchor)
                 : db.execute("DELETE FROM mail_turns WHERE account_id = ?1 AND thread_id = ?2", account_id,
                              thread_id);
        if (!written)
            return std::unexpected(written.error());
        return {};
    });
}

// The query has no ORDER BY, so callers must not rely on the order of the marks.
StorageResult<std::vector<mail_turns::TurnMarkRecord>> Storage::turn_marks(std::string_view account_id) {
    return transaction([&](Connection& db) {
        return db.query_rows(
            "SELECT thread_id, turn, anchor FROM mail_turns WHERE account_id = ?1",
            [](const Row& row) -> StorageResult<mail_turns::TurnMarkRecord> {
                auto thread = row.text(0);
                auto turn = row.text(1);
                auto anchor = row.text(2);
                if (!thread || !turn || !anchor)
                    return std::unexpected(!thread ? thread.error() : !turn ? turn.error() : anchor.error());
                // All three fields are strings, so swapped arguments would still compile; keep
                // them in the struct's order.
                return mail_turns::TurnMarkRecord{std::move(*thread), std::move(*turn), std::move(*anchor)};
            },
            account_id);
    });
}

} // namespace corvella::storage
