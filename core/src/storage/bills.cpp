// Bills: amounts and due dates entered by hand or read from a PDF, dismissals and paid marks.

#include "base/text/unicode.h"
#include "storage/storage.h"

namespace corvella::storage {

namespace bills {

// Checks the shape first, then the digits, then the calendar; each step relies on the one before.
// set_manual_bill refuses a date that fails here, while set_pdf_bill drops it.
bool valid_due(std::string_view due) {
    // The length test must come first: it stops the || chain before due[4] or due[7] could be read
    // past the end of a shorter text.
    if (due.size() != 10 || due[4] != '-' || due[7] != '-')
        return false;
    // Reads a fixed run of digits by hand, so signs and spaces are refused: in "2024-+5-01" the
    // '+' fails the test. At most four digits are read, so the int cannot overflow.
    auto number = [&](std::size_t from, std::size_t length, int& out) {
        out = 0;
        for (std::size_t i = from; i < from + length; ++i) {
            if (due[i] < '0' || due[i] > '9')
                return false;
            out = out * 10 + (due[i] - '0');
        }
        return true;
    };
    int year = 0, month = 0, day = 0;
    if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day))
        return false;
    // The month has to be within 1 to 12 before it is used, less one, as an index into kDays.
    if (month < 1 || month > 12 || day < 1)
        return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // For 2024-02-29 the limit is 28 + 1 = 29 and the date passes; for 2023-02-29 it stays 28 and
    // the date fails. 1900 is no leap year because it divides by 100 but not by 400, while 2000 is
    // one.
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

} // namespace bills

namespace {

// The amount trimmed of white space; none when nothing is left.
std::optional<std::string> trimmed_amount(const std::optional<std::string>& amount) {
    if (!amount)
        return std::nullopt;
    // This view points into the caller's string, which is why the return below makes a copy of its
    // own.
    std::string_view trimmed = text::trim(*amount);
    if (trimmed.empty())
        return std::nullopt;
    return std::string(trimmed);
}

} // namespace

// Maps message id to its stored bill. Dismissed rows are returned too, with their flag set, so the
// reader has to filter them.
StorageResult<std::map<std::string, bills::BillRecord>> Storage::bill_records(std::string_view account_id) {
    return transaction([&](Connection& db) -> StorageResult<std::map<std::string, bills::BillRecord>> {
        auto rows = db.query_rows(
            "SELECT message_id, amount, due, source, dismissed FROM mail_bills WHERE account_id = ?1",
            [](const Row& row) -> StorageResult<std::pair<std::string, bills::BillRecord>> {
                auto id = row.text(0);
                if (!id)
                    return std::unexpected(id.error());
                auto amount = row.optional_text(1);
                if (!amount)
                    return std::unexpected(amount.error());
                auto due = row.optional_text(2);
                if (!due)
                    return std::unexpected(due.error());
                auto source = row.text(3);
                if (!source)
                    return std::unexpected(source.error());
                auto dismissed = row.integer<bool>(4);
                if (!dismissed)
                    return std::unexpected(dismissed.error());
                // Any source text other than "manual" reads as not manual; the writers in this
                // file store just "manual" and "pdf".
                return std::pair{std::move(*id), bills::BillRecord{std::move(*amount), std::move(*due),
                                                                   *source == "manual", *dismissed}};
            },
            account_id);
        if (!rows)
            return std::unexpected(rows.error());
        return std::map<std::string, bills::BillRecord>(std::make_move_iterator(rows->begin()),
                                                        std::make_move_iterator(rows->end()));
    });
}

// The order is that of the paid_at text, so it follows time only as long as the callers pass one
// sortable form.
StorageResult<std::vector<bills::PaidBill>> Storage::paid_bills(std::string_view account_id) {
    return transaction([&](Connection& db) {
        return db.query_rows(
            "SELECT message_id, paid_at FROM mail_bills_paid WHERE account_id = ?1 ORDER BY paid_at",
            [](const Row& row) -> StorageResult<bills::PaidBill> {
                auto id = row.text(0);
                if (!id)
                    return std::unexpected(id.error());
                auto paid_at = row.text(1);
                if (!paid_at)
                    return std::unexpected(paid_at.error());
                return bills::PaidBill{std::move(*id), std::move(*paid_at)};
            },
            account_id);
    });
}

// Takes the user's entry as the complete new state: both values are overwritten, even by nothing.
// With "80,00" stored from a PDF, saving only a due date clears the amount. It also turns the row
// into a manual one and lifts a dismissal.
StorageResult<void> Storage::set_manual_bill(std::string_view account_id, std::string_view message_id,
                                             const std::optional<std::string>& amount,
                                             const std::optional<std::string>& due,
                                             std::string_view updated_at) {
    // A missing due date is allowed, but an empty string is not: its length is not ten, so it is
    // refused before anything is written.
    if (due && !bills::valid_due(*due))
        return std::unexpected(StorageError::invalid_state(bills::kInvalidDue));
    auto stored_amount = trimmed_amount(amount);
    return transaction([&](Connection& db) {
        return run(
            db,
            "INSERT INTO mail_bills(account_id, message_id, amount, due, source, dismissed, updated_at)"
            " VALUES (?1, ?2, ?3, ?4, 'manual', 0, ?5) ON CONFLICT(account_id, message_id) DO UPDATE SET"
            " amount = excluded.amount, due = excluded.due, source = 'manual', dismissed = 0,"
            " updated_at = excluded.updated_at",
            account_id, message_id, stored_amount, due, updated_at);
    });
}

StorageResult<void> Storage::set_pdf_bill(std::string_view account_id, std::string_view message_id,
                                          const std::optional<std::string>& amount,
                                          const std::optional<std::string>& due,
                                          std::string_view updated_at) {
    auto stored_amount = trimmed_amount(amount);
    // Text read out of a PDF is a guess: a date that is not a real day is dropped, not refused.
    std::optional<std::string> stored_due = due && bills::valid_due(*due) ? due : std::nullopt;
    // Without this exit, a PDF that gave neither value would still insert an empty row or move
    // updated_at on an existing one.
    if (!stored_amount && !stored_due)
        return {};
    // What the user typed wins over the PDF; the PDF only fills what the user left out.
    return transaction([&](Connection& db) {
        // In the update, mail_bills.x is the stored value and excluded.x the new one. A manual row
        // with amount "120,00" and no due date, met by a PDF with "118,00" and 2024-05-10, keeps
        // "120,00" and gains the date. Over an earlier PDF row the new values win, and old ones
        // stay only where the new are missing. The source is not updated, so a manual row stays
        // manual. A dismissed row is left wholly unchanged.
        return run(
            db,
            "INSERT INTO mail_bills(account_id, message_id, amount, due, source, dismissed, updated_at)"
            " VALUES (?1, ?2, ?3, ?4, 'pdf', 0, ?5) ON CONFLICT(account_id, message_id) DO UPDATE SET"
            " amount = CASE WHEN mail_bills.source = 'manual' THEN COALESCE(mail_bills.amount, "
            "excluded.amount)"
            "          ELSE COALESCE(excluded.amount, mail_bills.amount) END,"
            " due = CASE WHEN mail_bills.source = 'manual' THEN COALESCE(mail_bills.due, excluded.due)"
            "       ELSE COALESCE(excluded.due, mail_bills.due) END,"
            " updated_at = excluded.updated_at"
            " WHERE mail_bills.dismissed = 0",
            account_id, message_id, stored_amount, stored_due, updated_at);
    });
}

// Dismissing keeps whatever amount, due date and source the row already has, so undoing it brings
// the bill back as it was.
StorageResult<void> Storage::dismiss_bill(std::string_view account_id, std::string_view message_id,
                                          bool dismissed, std::string_view updated_at) {
    return transaction([&](Connection& db) -> StorageResult<void> {
        // A message with no row yet gets one holding just the dismissal. That row is what stops a
        // later set_pdf_bill from raising the bill again, since its update skips dismissed rows.
        if (dismissed)
            return run(db,
                       "INSERT INTO mail_bills(account_id, message_id, source, dismissed, updated_at)"
                       " VALUES (?1, ?2, 'manual', 1, ?3) ON CONFLICT(account_id, message_id) DO UPDATE SET"
                       " dismissed = 1, updated_at = excluded.updated_at",
                       account_id, message_id, updated_at);
        // A row that only recorded the dismissal has nothing left to say once it is undone.
        if (auto removed = run(db,
                               "DELETE FROM mail_bills WHERE account_id = ?1 AND message_id = ?2"
                               " AND source = 'manual' AND amount IS NULL AND due IS NULL",
                               account_id, message_id);
            !removed)
            return removed;
        // Reached for rows with something to keep: a PDF row, or a manual one with an amount or a
        // due date. If the DELETE above took the row, this matches nothing.
        return run(db, "UPDATE mail_bills SET dismissed = 0 WHERE account_id = ?1 AND message_id = ?2",
                   account_id, message_id);
    });
}

// Setting a mark that already exists replaces its paid_at, so the latest call decides the time.
// Clearing deletes the row, and paid_at is then not used.
StorageResult<void> Storage::set_bill_paid(std::string_view account_id, std::string_view message_id,
                                           bool paid, std::string_view paid_at) {
    return transaction([&](Connection& db) {
        if (paid)
            return run(db,
                       "INSERT OR REPLACE INTO mail_bills_paid(account_id, message_id, paid_at)"
                       " VALUES (?1, ?2, ?3)",
                       account_id, message_id, paid_at);
        return run(db, "DELETE FROM mail_bills_paid WHERE account_id = ?1 AND message_id = ?2", account_id,
                   message_id);
    });
}

// Unlike set_bill_paid, this leaves an existing mark and its time alone: a bill marked on 3 May
// and noted again on 9 May still says 3 May.
StorageResult<void> Storage::note_bill_paid(std::string_view account_id, std::string_view message_id,
                                            std::string_view paid_at) {
    return transaction([&](Connection& db) {
        return run(
            db, "INSERT OR IGNORE INTO mail_bills_paid(account_id, message_id, paid_at) VALUES (?1, ?2, ?3)",
            account_id, message_id, paid_at);
    });
}

} // namespace corvella::storage
