// App settings and diagnostic counts.

#include "storage/storage.h"

namespace corvella::storage {

namespace {

// Reads and writes single app settings and gathers the counts shown in diagnostics. The two
// helpers serve diagnostic_counts: one decodes a grouped row, the other runs a query that yields a
// single number. The diagnostic queries share one transaction, and the first that fails ends the
// call with its error, so a partly filled result is never returned. The grouped queries must
// select two text columns and then the count, in that order.
StorageResult<CountGroup> count_group(const Row& row) {
    auto first = row.text(0);
    if (!first)
        return std::unexpected(first.error());
    auto second = row.text(1);
    if (!second)
        return std::unexpected(second.error());
    auto count = row.integer<std::int64_t>(2);
    if (!count)
        return std::unexpected(count.error());
    return CountGroup{std::move(*first), std::move(*second), *count};
}

// A query that yields no row counts as 0, while a failed query stays an error, so a database
// problem is not reported as an empty table.
StorageResult<std::int64_t> count(Connection& db, std::string_view sql) {
    auto value = db.query_row(sql, [](const Row& row) { return row.integer<std::int64_t>(0); });
    if (!value)
        return std::unexpected(value.error());
    return value->value_or(0);
}

} // namespace

// A key that was never set gives none, which keeps it distinct from a key stored with an empty
// value.
StorageResult<std::optional<std::string>> Storage::setting(std::string_view key) {
    return transaction([&](Connection& db) {
        return db.query_row(
            "SELECT value FROM app_settings WHERE key = ?1", [](const Row& row) { return row.text(0); }, key);
    });
}

StorageResult<void> Storage::set_setting(std::string_view key, std::string_view value) {
    return transaction([&](Connection& db) -> StorageResult<void> {
        auto written = db.execute(
            "INSERT INTO app_settings(key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = ?2",
            key, value);
        if (!written)
            return std::unexpected(written.error());
        return {};
    });
}

StorageResult<DiagnosticCounts> Storage::diagnostic_counts() {
    // This count lives in memory rather than in a table, so it is read before the transaction and
    // may be slightly out of step with the rest. Relaxed order is enough because only the number
    // itself is used.
    const std::int64_t unreadable = state_->unreadable_mail.load(std::memory_order_relaxed);
    return transaction([unreadable](Connection& db) -> StorageResult<DiagnosticCounts> {
        DiagnosticCounts counts;
        counts.unreadable_mail = unreadable;
        auto accounts = db.query_rows(
            "SELECT provider, connection_state, COUNT(*) FROM accounts GROUP BY 1, 2 ORDER BY 1, 2",
            count_group);
        if (!accounts)
            return std::unexpected(accounts.error());
        counts.accounts = std::move(*accounts);

        // julianday compares points in time instead of text, over a rolling 30 days. A created_at
        // it cannot parse becomes NULL, fails the comparison and leaves that send out. The inner
        // join also leaves out sends without an account row.
        auto sends = db.query_rows("SELECT a.provider, s.state, COUNT(*) FROM send_operations AS s"
                                   " JOIN accounts AS a ON a.id = s.account_id"
                                   " WHERE julianday(s.created_at) >= julianday('now', '-30 days')"
                                   " GROUP BY 1, 2 ORDER BY 1, 2",
                                   count_group);
        if (!sends)
            return std::unexpected(sends.error());
        counts.sends = std::move(*sends);

        // Pairs each result field with its query, so a new total needs only one more entry. The
        // pointers refer to the local counts object, which outlives the loop. A run that failed
        // both in itself and in its reply is counted once.
        const std::pair<std::int64_t*, std::string_view> totals[] = {
            {&counts.conversations, "SELECT COUNT(*) FROM conversations"},
            {&counts.messages, "SELECT COUNT(*) FROM messages"},
            {&counts.open_tasks, "SELECT COUNT(*) FROM tasks WHERE state = 'open'"},
            {&counts.open_task_actions,
             "SELECT COUNT(*) FROM tasks WHERE state = 'open' AND action_json IS NOT NULL"},
            {&counts.failed_runs,
             "SELECT COUNT(*) FROM task_runs WHERE state = 'failed' OR reply_state = 'failed'"},
        };
        for (const auto& [field, sql] : totals) {
            auto value = count(db, sql);
            if (!value)
                return std::unexpected(value.error());
            *field = *value;
        }

        // Adds up the entries of the JSON lists stored under the prefix: values with 2, 0 and 3
        // entries give 5. json_valid keeps a malformed value from failing the query in json_each,
        // and COALESCE turns the NULL that SUM gives over no rows into 0. The prefix goes straight
        // into the SQL text, so it must hold no single quote, and it must be ASCII because size()
        // counts bytes where substr counts characters.
        auto left_out =
            count(db, fmt::format("SELECT COALESCE(SUM((SELECT COUNT(*) FROM json_each(s.value))), 0)"
                                  " FROM app_settings s WHERE substr(s.key, 1, {}) = '{}'"
                                  " AND json_valid(s.value)",
                                  gmail_api::kLeftOutSettingPrefix.size(), gmail_api::kLeftOutSettingPrefix));
        if (!left_out)
            return std::unexpected(left_out.error());
        counts.gmail_left_out = *left_out;

        auto last_sync = db.query_row("SELECT MAX(updated_at) FROM sync_state",
                                      [](const Row& row) { return row.optional_text(0); });
        if (!last_sync)
            return std::unexpected(last_sync.error());
        // MAX over an empty table still yields a row, holding NULL. value_or folds that case and a
        // missing row into the same none.
        counts.last_sync = last_sync->value_or(std::nullopt);
        return counts;
    });
}

} // namespace corvella::storage
