// Connection proof reports: one opaque text per account, kept across restarts.

#include "storage/storage.h"

namespace corvella::storage {

// The report is looked up by account id, and an account that has none yet gives an empty optional
// rather than an error, so callers must tell the two apart.
StorageResult<std::optional<std::string>> Storage::load_gmail_proof(std::string_view account_id) {
    return transaction([&](Connection& db) {
        return db.query_row(
            "SELECT report FROM connector_proofs WHERE account_id = ?1",
            [](const Row& row) { return row.text(0); }, account_id);
    });
}

StorageResult<void> Storage::save_gmail_proof(std::string_view account_id, std::string_view report) {
    return transaction([&](Connection& db) -> StorageResult<void> {
        // The conflict clause turns a second save for the same account into an overwrite, so one
        // row per account holds the latest report.
        auto written = db.execute("INSERT INTO connector_proofs (account_id, report) VALUES (?1, ?2)"
                                  " ON CONFLICT (account_id) DO UPDATE SET report = excluded.report",
                                  account_id, report);
        if (!written)
            return std::unexpected(written.error());
        return {};
    });
}

} // namespace corvella::storage
