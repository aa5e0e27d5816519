// Answers of the hosted AI service to single questions (mail_ai_facts) and the folder names offered as
// choices (mail_folder_names).

#include "storage/storage.h"

#include <array>
#include <utility>

namespace corvella::storage {

namespace ai_facts {

namespace {

// The single mapping between kinds and their stored text, read in both directions by kind_text and
// parse_kind. The texts are database values: after renaming one, rows already saved under the old
// text would be skipped by ai_facts and no longer matched by ai_fact_ids. A new enumerator needs
// an entry here and a larger array size.
constexpr std::array<std::pair<AiFactKind, std::string_view>, 7> kKinds = {{
    {AiFactKind::signin, "signin"},
    {AiFactKind::notice, "notice"},
    {AiFactKind::bill, "bill"},
    {AiFactKind::bill_total, "bill_total"},
    {AiFactKind::tab, "tab"},
    {AiFactKind::awaits, "awaits"},
    {AiFactKind::folder, "folder"},
}};

} // namespace

// The returned view points at a string literal, so it stays valid for the life of the program. A
// kind with no entry in kKinds gives an empty view rather than an error.
std::string_view kind_text(AiFactKind kind) {
    for (const auto& [known, text] : kKinds)
        if (known == kind)
            return text;
    return {};
}

// An unknown text is an ordinary outcome here, not a failure; ai_facts relies on that to pass over
// rows it cannot interpret.
std::optional<AiFactKind> parse_kind(std::string_view text) {
    for (const auto& [kind, known] : kKinds)
        if (known == text)
            return kind;
    return std::nullopt;
}

} // namespace ai_facts

using ai_facts::AiFactKind;
using ai_facts::AiFactRecord;

// Lists the messages that already have an answer to one question. Dismissed facts are included,
// because the query does not look at that column.
StorageResult<std::set<std::string>> Storage::ai_fact_ids(std::string_view account_id, AiFactKind kind) {
    return transaction([&](Connection& db) -> StorageResult<std::set<std::string>> {
        auto ids = db.query_rows(
            "SELECT message_id FROM mail_ai_facts WHERE account_id = ?1 AND kind = ?2",
            [](const Row& row) { return row.text(0); }, account_id, ai_facts::kind_text(kind));
        if (!ids)
            return std::unexpected(ids.error());
        return std::set<std::string>(std::make_move_iterator(ids->begin()),
                                     std::make_move_iterator(ids->end()));
    });
}

// Each row ends in one of three ways: a read error, which fails the call; an empty optional, for
// an unknown kind; or a filled record. The empty ones are dropped after the query.
StorageResult<std::vector<AiFactRecord>> Storage::ai_facts(std::string_view account_id) {
    return transaction([&](Connection& db) -> StorageResult<std::vector<AiFactRecord>> {
        // A kind this build does not know (written by a newer one) is skipped rather than failing the
        // whole list: the readers only act on kinds they know.
        auto rows = db.query_rows(
            "SELECT message_id, kind, answer, score, model, sent_chars, dismissed FROM mail_ai_facts"
            " WHERE account_id = ?1",
            [](const Row& row) -> StorageResult<std::optional<AiFactRecord>> {
                // The kind is read before the other columns, so a row of an unknown kind is passed
                // over without its remaining values being read or able to fail the list.
                auto kind_text = row.text(1);
                if (!kind_text)
                    return std::unexpected(kind_text.error());
                auto kind = ai_facts::parse_kind(*kind_text);
                // This returns success holding an empty optional. An unexpected value here would
                // end the whole query instead of skipping one row.
                if (!kind)
                    return std::optional<AiFactRecord>{};
                AiFactRecord fact;
                fact.kind = *kind;
                auto id = row.text(0);
                if (!id)
                    return std::unexpected(id.error());
                fact.message_id = std::move(*id);
                auto answer = row.optional_text(2);
                if (!answer)
                    return std::unexpected(answer.error());
                fact.answer = std::move(*answer);
                auto score = row.real(3);
                if (!score)
                    return std::unexpected(score.error());
                fact.score = *score;
                auto model = row.text(4);
                if (!model)
                    return std::unexpected(model.error());
                fact.model = std::move(*model);
                auto sent_chars = row.integer<std::uint32_t>(5);
                if (!sent_chars)
                    return std::unexpected(sent_chars.error());
                fact.sent_chars = *sent_chars;
                auto dismissed = row.integer<bool>(6);
                if (!dismissed)
                    return std::unexpected(dismissed.error());
                fact.dismissed = *dismissed;
                return std::optional<AiFactRecord>{std::move(fact)};
            },
            account_id);
        if (!rows)
            return std::unexpected(rows.error());
        // Rows with the kind texts bill, "other" and tab arrive as record, empty, record, and
        // leave this loop as two facts in the same order.
        std::vector<AiFactRecord> facts;
        for (auto& row : *rows)
            if (row)
                facts.push_back(std::move(*row));
        return facts;
    });
}

// Stores a batch of answers, at most one per account, message and kind. An existing answer stays
// as it is, including its dismissed mark, so saving again cannot bring a dismissed fact back.
StorageResult<void> Storage::save_ai_facts(std::string_view account_id,
                                           const std::vector<AiFactRecord>& facts) {
    // Scores are all checked before anything is written, so a single one outside the range refuses
    // the batch.
    for (const auto& fact : facts)
        if (!ai::is_probability(fact.score))
            return std::unexpected(StorageError::invalid_state(ai::kProbabilityOutOfRange));
    return transaction([&](Connection& db) -> StorageResult<void> {
        // The column list leaves out dismissed, so the field of that name in the record is not
        // written and a new row takes the column's default.
        auto insert = db.prepare(
            "INSERT INTO mail_ai_facts(account_id, message_id, kind, answer, score, model, sent_chars,"
            " classified_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))"
            " ON CONFLICT(account_id, message_id, kind) DO NOTHING");
        if (!insert)
            return std::unexpected(insert.error());
        for (const auto& fact : facts) {
            insert->reset();
            // The values are bound by position and must follow ?1 to ?7 above. The kind goes in as
            // its kKinds text, the form that ai_facts parses back.
            insert->bind(account_id, fact.message_id, ai_facts::kind_text(fact.kind), fact.answer, fact.score,
                         fact.model, fact.sent_chars);
            if (auto done = insert->run(); !done)
                return std::unexpected(done.error());
        }
        return {};
    });
}

// Marks the fact instead of deleting it. The row that remains keeps ai_fact_ids listing the
// message and makes a later save_ai_facts for the same kind a no-op. A fact that is not stored is
// not created by this UPDATE.
StorageResult<void> Storage::dismiss_ai_fact(std::string_view account_id, std::string_view message_id,
                                             AiFactKind kind) {
    return transaction([&](Connection& db) -> StorageResult<void> {
        auto done = db.execute(
            "UPDATE mail_ai_facts SET dismissed = 1 WHERE account_id = ?1 AND message_id = ?2 AND kind = ?3",
            account_id, message_id, ai_facts::kind_text(kind));
        if (!done)
            return std::unexpected(done.error());
        return {};
    });
}

// Has three outcomes: an error, an empty optional when the account has no stored list, and a
// value. A stored empty JSON array is a value with no names, which differs from having no list at
// all.
StorageResult<std::optional<ai_facts::FolderNames>> Storage::folder_names(std::string_view account_id) {
    auto row = transaction([&](Connection& db) {
        return db.query_row(
            "SELECT names_json, fetched_at FROM mail_folder_names WHERE account_id = ?1",
            [](const Row& row) -> StorageResult<std::pair<std::string, std::string>> {
                auto names = row.text(0);
                if (!names)
                    return std::unexpected(names.error());
                auto fetched_at = row.text(1);
                if (!fetched_at)
                    return std::unexpected(fetched_at.error());
                return std::pair{std::move(*names), std::move(*fetched_at)};
            },
            account_id);
    });
    if (!row)
        return std::unexpected(row.error());
    // The outer result was checked above; this tests the optional inside it, which is empty when
    // the query found no row.
    if (!*row)
        return std::optional<ai_facts::FolderNames>{};
    // The false turns exceptions off, so malformed text yields a discarded value. That value is
    // not an array, so broken JSON and valid JSON of another type, such as an object, end in the
    // same error below.
    auto json = nlohmann::json::parse((*row)->first, nullptr, false);
    if (!json.is_array())
        return std::unexpected(
            StorageError::serialization("nomes de pastas não são uma lista JSON de textos"));
    ai_facts::FolderNames names;
    for (const auto& name : json) {
        // Checked before get, because nlohmann::json throws a type error when a non-string is read
        // as a string. One wrong element refuses the whole list.
        if (!name.is_string())
            return std::unexpected(
                StorageError::serialization("nomes de pastas não são uma lista JSON de textos"));
        names.names.push_back(name.get<std::string>());
    }
    names.fetched_at = std::move((*row)->second);
    return std::optional<ai_facts::FolderNames>{std::move(names)};
}

// Replaces the account's whole list and its fetch time together; names missing from the new list
// are gone, nothing is merged.
StorageResult<void> Storage::save_folder_names(std::string_view account_id,
                                               const std::vector<std::string>& names,
                                               std::string_view fetched_at) {
    // Serialised before the transaction opens, so a failure here leaves the stored list untouched.
    auto names_json = json_text(nlohmann::json(names));
    if (!names_json)
        return std::unexpected(names_json.error());
    return transaction([&](Connection& db) -> StorageResult<void> {
        auto done = db.execute("INSERT INTO mail_folder_names(account_id, names_json, fetched_at)"
                               " VALUES (?1, ?2, ?3) ON CONFLICT(account_id) DO UPDATE SET"
                               " names_json = excluded.names_json, fetched_at = excluded.fetched_at",
                               account_id, *names_json, fetched_at);
        if (!done)
            return std::unexpected(done.error());
        return {};
    });
}

} // namespace corvella::storage
