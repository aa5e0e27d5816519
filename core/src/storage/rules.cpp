// Mail rules, the messages a rule was applied to, and the inbox categories of received messages.

#include "base/text/unicode.h"
#include "storage/mail.h"
#include "storage/storage.h"

#include <unordered_set>

namespace corvella::storage {

namespace rules {

// Text conditions count only after trimming, so a rule whose only condition is "  " is refused,
// while has_attachment or only_lists is enough alone. The id is tested untrimmed.
bool valid_rule(const Rule& rule) {
    if (rule.id.empty() || text::trim(rule.name).empty())
        return false;
    const bool has_condition =
        !text::trim(rule.from_contains).empty() || !text::trim(rule.subject_contains).empty() ||
        !text::trim(rule.body_contains).empty() || rule.has_attachment || rule.only_lists;
    if (!has_condition)
        return false;
    // Compared exactly, so "Read" is refused. save_rule stores the action as it stands, which
    // keeps other spellings out of the table.
    const std::string& action = rule.action;
    if (action != "read" && action != "star" && action != "trash" && action != "archive" &&
        action != "folder")
        return false;
    // A folder exists on one account's server only.
    if (action == "folder" && (text::trim(rule.target).empty() || !rule.account_id))
        return false;
    return true;
}

} // namespace rules

namespace {

// Column numbers are positions in the SELECT of Storage::rules(): adding or moving a column there
// means renumbering here. The first column that fails to read ends the row with its error, so a
// half-filled rule is never returned.
StorageResult<rules::Rule> read_rule(const Row& row) {
    rules::Rule rule;
    std::string* texts[] = {&rule.id, &rule.name};
    for (int column = 0; column < 2; ++column) {
        auto value = row.text(column);
        if (!value)
            return std::unexpected(value.error());
        *texts[column] = std::move(*value);
    }
    // Read as optional because NULL has a meaning here: the rule covers every account.
    auto account = row.optional_text(2);
    if (!account)
        return std::unexpected(account.error());
    rule.account_id = std::move(*account);
    // Column 2 is the account and 6, 7 and 10 are the flags, hence the gaps in these numbers.
    const std::pair<int, std::string*> more[] = {{3, &rule.from_contains}, {4, &rule.subject_contains},
                                                 {5, &rule.body_contains}, {8, &rule.action},
                                                 {9, &rule.target},        {11, &rule.created_at}};
    for (const auto& [column, field] : more) {
        auto value = row.text(column);
        if (!value)
            return std::unexpected(value.error());
        *field = std::move(*value);
    }
    const std::pair<int, bool*> flags[] = {
        {6, &rule.has_attachment}, {7, &rule.only_lists}, {10, &rule.enabled}};
    for (const auto& [column, field] : flags) {
        auto value = row.integer<bool>(column);
        if (!value)
            return std::unexpected(value.error());
        *field = *value;
    }
    return rule;
}

} // namespace

// Disabled rules are returned too, so a caller has to look at enabled. created_at decides between
// rules that share a position.
StorageResult<std::vector<rules::Rule>> Storage::rules() {
    return transaction([](Connection& db) {
        return db.query_rows("SELECT id, name, account_id, from_contains, subject_contains, body_contains,"
                             " has_attachment, only_lists, action, target, enabled, created_at"
                             " FROM mail_rules ORDER BY position, created_at",
                             read_rule);
    });
}

// Inserts a new id or overwrites the stored rule with that id. The update leaves out created_at
// and position, so an edited rule keeps its first creation time and its place in the order rules()
// gives. Texts are stored trimmed: a subject condition " nota " is kept as "nota".
StorageResult<void> Storage::save_rule(const rules::Rule& rule) {
    // Checked before the transaction opens, so a refused rule never reaches the database.
    if (!rules::valid_rule(rule))
        return std::unexpected(StorageError::invalid_state(rules::kInvalidRule));
    return transaction([&](Connection& db) -> StorageResult<void> {
        auto done = db.execute(
            "INSERT INTO mail_rules(id, name, account_id, from_contains, subject_contains, body_contains,"
            " has_attachment, only_lists, action, target, enabled, created_at)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12) ON CONFLICT(id) DO UPDATE SET"
            " name = excluded.name, account_id = excluded.account_id,"
            " from_contains = excluded.from_contains, subject_contains = excluded.subject_contains,"
            " body_contains = excluded.body_contains, has_attachment = excluded.has_attachment,"
            " only_lists = excluded.only_lists, action = excluded.action, target = excluded.target,"
            " enabled = excluded.enabled",
            rule.id, text::trim(rule.name), rule.account_id, text::trim(rule.from_contains),
            text::trim(rule.subject_contains), text::trim(rule.body_contains), rule.has_attachment,
            rule.only_lists, rule.action, text::trim(rule.target), rule.enabled, rule.created_at);
        if (!done)
            return std::unexpected(done.error());
        return {};
    });
}

// An id that matches no row deletes nothing, and SQL does not count that as an error.
StorageResult<void> Storage::delete_rule(std::string_view id) {
    return transaction([&](Connection& db) -> StorageResult<void> {
        auto done = db.execute("DELETE FROM mail_rules WHERE id = ?1", id);
        if (!done)
            return std::unexpected(done.error());
        return {};
    });
}

// Received inbox messages of the account that no rule has been recorded for, newest first. The
// subquery does not compare rule_id, so a message marked for one rule is no longer a candidate for
// the others. With 620 unmarked messages a call gives the newest 500; the other 120 come up once
// those are marked.
StorageResult<std::vector<domain::MailRecord>> Storage::rule_candidates(std::string_view account_id) {
    // mail::read_mail reads the columns by the order MAIL_COLUMNS gives them, and the conditions
    // rely on MAIL_FROM naming the messages table m.
    const std::string sql = "SELECT " + std::string(mail::MAIL_COLUMNS) + " FROM " +
                            std::string(mail::MAIL_FROM) +
                            " WHERE m.account_id = ?1 AND m.scope = 'INBOX' AND m.author_self = 0"
                            " AND NOT EXISTS (SELECT 1 FROM mail_rules_seen s"
                            "   WHERE s.account_id = m.account_id AND s.message_id = m.id)"
                            " ORDER BY m.sent_at DESC LIMIT ?2";
    return transaction([&](Connection& db) {
        return db.query_rows(sql, mail::read_mail, account_id, rules::kCandidateLimit);
    });
}

// Records the messages so that rule_candidates stops handing them out. The batch shares one
// transaction and one prepared statement; an empty list writes nothing.
StorageResult<void> Storage::mark_rule_applied(std::string_view account_id, std::string_view rule_id,
                                               const std::vector<std::string>& message_ids,
                                               std::string_view applied_at) {
    return transaction([&](Connection& db) -> StorageResult<void> {
        // OR IGNORE skips a row that clashes with a unique key, so marking such a message again is
        // no error and leaves the recorded rule and time as they were.
        auto insert =
            db.prepare("INSERT OR IGNORE INTO mail_rules_seen(account_id, message_id, rule_id, applied_at)"
                       " VALUES (?1, ?2, ?3, ?4)");
        if (!insert)
            return std::unexpected(insert.error());
        for (const auto& message_id : message_ids) {
            // SQLite refuses new bindings on a statement that has run and was not reset, so this
            // comes before bind on each pass.
            insert->reset();
            insert->bind(account_id, message_id, rule_id, applied_at);
            if (auto done = insert->run(); !done)
                return std::unexpected(done.error());
        }
        return {};
    });
}

// The two lists are the complete result, not additions: a received inbox message in neither
// becomes "primary", so two empty lists turn all those with a UID back to it. Returns how many
// rows were rewritten. With promotions {7, 9}, updates {9, 12} and an unlabelled message 13,
// messages 7 and 9 become "promotions", 12 "updates" and 13 "primary".
StorageResult<std::uint64_t> Storage::apply_categories(std::string_view account_id,
                                                       std::string_view remote_identity,
                                                       const std::vector<std::uint32_t>& promotions,
                                                       const std::vector<std::uint32_t>& updates) {
    // Sets make each lookup below constant in time and absorb repeated UIDs.
    const std::unordered_set<std::uint32_t> promotion_set(promotions.begin(), promotions.end());
    const std::unordered_set<std::uint32_t> update_set(updates.begin(), updates.end());
    return transaction([&](Connection& db) -> StorageResult<std::uint64_t> {
        // UIDs name messages only within one UIDVALIDITY: lists searched on an earlier generation of
        // the inbox would label the wrong messages.
        if (auto same = mail::expect_scope(db, account_id, "INBOX", remote_identity); !same)
            return std::unexpected(same.error());
        // The rows are read in full before the first update, so no SELECT is still walking the
        // table while its rows change. Messages without a remote UID cannot be matched to the
        // lists and keep their category.
        auto rows = db.query_rows(
            "SELECT remote_uid, category FROM messages"
            " WHERE account_id = ?1 AND scope = 'INBOX' AND author_self = 0 AND remote_uid IS NOT NULL",
            [](const Row& row) -> StorageResult<std::pair<std::uint32_t, std::optional<std::string>>> {
                auto uid = row.integer<std::uint32_t>(0);
                if (!uid)
                    return std::unexpected(uid.error());
                auto category = row.optional_text(1);
                if (!category)
                    return std::unexpected(category.error());
                return std::pair{*uid, std::move(*category)};
            },
            account_id);
        if (!rows)
            return std::unexpected(rows.error());
        auto update = db.prepare("UPDATE messages SET category = ?4"
                                 " WHERE account_id = ?1 AND scope = ?2 AND remote_uid = ?3");
        if (!update)
            return std::unexpected(update.error());
        std::uint64_t changed = 0;
        for (const auto& [uid, stored] : *rows) {
            // Promotions are tested first, so a UID in both lists ends as "promotions".
            const char* category = promotion_set.contains(uid) ? "promotions"
                                   : update_set.contains(uid)  ? "updates"
                                                               : "primary";
            // Rows that already hold the right label are neither written nor counted. A NULL
            // category equals no label, so an unlabelled message is written even when the result
            // is "primary".
            if (stored == category)
                continue;
            update->reset();
            update->bind(account_id, "INBOX", uid, category);
            if (auto done = update->run(); !done)
                return std::unexpected(done.error());
            ++changed;
        }
        return changed;
    });
}

} // namespace corvella::storage
