// Verdicts of the hosted AI service (mail_ai). Times are compared as julianday() values: the stored
// sent times come from many servers and need not share one text form.

#include "storage/storage.h"

#include <algorithm>
#include <fmt/core.h>
#include <string>

namespace corvella::storage {

namespace {

// The messages of one conversation that come before a given one (earlier, or as early with a smaller
// id), newest first, two at most. `{scoped}` narrows them to messages stored from a server folder.
constexpr std::string_view kContextSql =
    "SELECT author_self, substr(body, 1, 300) FROM messages"
    " WHERE account_id = ?1 AND conversation_id = ?2"
    " AND (julianday(sent_at) < julianday(?3) OR (julianday(sent_at) = julianday(?3) AND id < ?4))";
// Kept apart from kContextSql so that a further AND condition can be put between the two; SQL
// allows none after ORDER BY. The id breaks ties between equal times, in the same direction as the
// id comparison in the WHERE clause.
constexpr std::string_view kContextOrder = " ORDER BY julianday(sent_at) DESC, id DESC LIMIT 2";

// Runs inside the caller's transaction on the connection it is given. The query picks the nearest
// earlier messages by sorting newest first, and the result is then turned round, so callers
// receive them oldest first. A conversation with no earlier message gives an empty list, not an
// error.
StorageResult<std::vector<ai::PreviousMessage>> context(Connection& db, std::string_view account,
                                                        std::string_view conversation,
                                                        std::string_view message, std::string_view sent_at,
                                                        bool scoped_only) {
    std::string sql(kContextSql);
    // The earlier-than test in kContextSql is wrapped in parentheses, so this condition narrows
    // both of its OR branches and not just the last one.
    if (scoped_only)
        sql += " AND scope IS NOT NULL";
    sql += kContextOrder;
    auto rows = db.query_rows(
        sql,
        [](const Row& row) -> StorageResult<ai::PreviousMessage> {
            // The columns are read by position: 0 is author_self, 1 is the shortened body.
            // SQLite's substr counts characters on text, not bytes, so the cut does not split a
            // UTF-8 sequence.
            auto mine = row.integer<bool>(0);
            if (!mine)
                return std::unexpected(mine.error());
            auto text = row.text(1);
            if (!text)
                return std::unexpected(text.error());
            return ai::PreviousMessage{*mine, std::move(*text)};
        },
        account, conversation, sent_at, message);
    // With earlier messages at 09:00, 10:00 and 11:00, LIMIT 2 returns 11:00 then 10:00, and
    // reversing gives 10:00 then 11:00. Sorting ascending in the SQL instead would pick 09:00 and
    // 10:00, the wrong pair.
    if (rows)
        std::reverse(rows->begin(), rows->end());
    return rows;
}

// Carries the conversation id and sent time beside the candidate, because AiCandidate has no field
// for them and ai_candidates still needs both to look up the earlier messages.
struct CandidateRow {
    ai::AiCandidate candidate;
    std::string conversation_id;
    std::string sent_at;
};

// Reads columns by position, so the order must match the SELECT list in ai_candidates. The first
// column that fails to read ends the row with its error.
StorageResult<CandidateRow> candidate_row(const Row& row) {
    CandidateRow out;
    auto id = row.text(0);
    auto sender_name = row.optional_text(1);
    auto sender_address = row.optional_text(2);
    auto subject = row.optional_text(3);
    auto body = row.text(4);
    auto conversation = row.text(5);
    auto sent_at = row.text(6);
    if (!id)
        return std::unexpected(id.error());
    if (!sender_name)
        return std::unexpected(sender_name.error());
    if (!sender_address)
        return std::unexpected(sender_address.error());
    if (!subject)
        return std::unexpected(subject.error());
    if (!body)
        return std::unexpected(body.error());
    if (!conversation)
        return std::unexpected(conversation.error());
    if (!sent_at)
        return std::unexpected(sent_at.error());
    // The braces fill AiCandidate in the order its fields are declared, and three neighbouring
    // fields share one type, so a swap there would still compile. The last field, previous, starts
    // empty and is filled by ai_candidates.
    out.candidate = {std::move(*id),      std::move(*sender_name), std::move(*sender_address),
                     std::move(*subject), std::move(*body),        {}};
    out.conversation_id = std::move(*conversation);
    out.sent_at = std::move(*sent_at);
    return out;
}

} // namespace

// Picks at most `limit` inbox messages, newest first, that others wrote, that are not list mail
// and that have no mail_ai row. Only the last message of a conversation qualifies: any later one,
// including the owner's own reply or one outside the inbox, rules it out. Equal times are settled
// by the larger id, so two messages never both count as last.
StorageResult<std::vector<ai::AiCandidate>> Storage::ai_candidates(std::string_view account_id,
                                                                   std::uint32_t days, std::uint32_t limit) {
    // A SQLite date modifier: 30 becomes "-30 days", which julianday('now', ?2) turns into the
    // oldest sent time accepted.
    const std::string window = fmt::format("-{} days", days);
    // The candidate query and the context lookups share one transaction, so the earlier messages
    // are read from the same state of the database as the candidates.
    return transaction([&](Connection& db) -> StorageResult<std::vector<ai::AiCandidate>> {
        // A message whose list headers are not read yet may still turn out to be list mail: it waits.
        auto rows = db.query_rows(
            "SELECT m.id, m.sender_name, m.sender_address, m.subject, m.body, m.conversation_id, m.sent_at"
            " FROM messages m"
            " WHERE m.account_id = ?1 AND m.scope = 'INBOX' AND m.author_self = 0"
            " AND m.list_read = 1 AND m.list_id IS NULL AND m.list_unsubscribe IS NULL"
            " AND julianday(m.sent_at) >= julianday('now', ?2)"
            " AND NOT EXISTS (SELECT 1 FROM mail_ai a WHERE a.account_id = m.account_id AND a.message_id = "
            "m.id)"
            " AND NOT EXISTS (SELECT 1 FROM messages n"
            "   WHERE n.account_id = m.account_id AND n.conversation_id = m.conversation_id"
            "   AND (julianday(n.sent_at) > julianday(m.sent_at)"
            "        OR (julianday(n.sent_at) = julianday(m.sent_at) AND n.id > m.id)))"
            " ORDER BY julianday(m.sent_at) DESC, m.id DESC LIMIT ?3",
            candidate_row, account_id, window, limit);
        if (!rows)
            return std::unexpected(rows.error());
        std::vector<ai::AiCandidate> candidates;
        candidates.reserve(rows->size());
        for (auto& row : *rows) {
            // The final false also admits earlier messages whose scope is null, unlike
            // ai_previous_messages. The arguments are views into `row`, so the candidate may be
            // moved out only after this call has returned.
            auto previous =
                context(db, account_id, row.conversation_id, row.candidate.id, row.sent_at, false);
            if (!previous)
                return std::unexpected(previous.error());
            row.candidate.previous = std::move(*previous);
            candidates.push_back(std::move(row.candidate));
        }
        return candidates;
    });
}

// Looks up the context of one known message with the same query as ai_candidates, but with
// scoped_only set, so messages whose scope is null are left out. The two can therefore give
// different context for the same message.
StorageResult<std::vector<ai::PreviousMessage>>
Storage::ai_previous_messages(std::string_view account_id, std::string_view conversation_id,
                              std::string_view message_id, std::string_view sent_at) {
    return transaction(
        [&](Connection& db) { return context(db, account_id, conversation_id, message_id, sent_at, true); });
}

// Stores a batch of verdicts. The first verdict for a message stays: saving another for the same
// account and message changes nothing and still succeeds.
StorageResult<void> Storage::save_ai(std::string_view account_id,
                                     const std::vector<ai::AiVerdictRecord>& verdicts) {
    // The whole batch is checked before the transaction opens, so one value such as 1.2 or NaN
    // refuses every verdict and writes none.
    for (const auto& verdict : verdicts)
        if (!ai::is_probability(verdict.needs_reply) || !ai::is_probability(verdict.urgent))
            return std::unexpected(StorageError::invalid_state(ai::kProbabilityOutOfRange));
    return transaction([&](Connection& db) -> StorageResult<void> {
        // classified_at comes from the database clock in UTC, not from the caller; ai_usage later
        // measures its 30 days against it.
        auto insert = db.prepare(
            "INSERT INTO mail_ai(account_id, message_id, needs_reply, urgent, model, sent_chars, evidence,"
            " classified_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))"
            " ON CONFLICT(account_id, message_id) DO NOTHING");
        if (!insert)
            return std::unexpected(insert.error());
        for (const auto& verdict : verdicts) {
            // One prepared statement serves the whole batch. SQLite does not accept new bindings
            // on a statement that has run until it is reset.
            insert->reset();
            insert->bind(account_id, verdict.message_id, verdict.needs_reply, verdict.urgent, verdict.model,
                         verdict.sent_chars, verdict.evidence);
            if (auto done = insert->run(); !done)
                return std::unexpected(done.error());
        }
        return {};
    });
}

// Returns the verdicts in no promised order, since the query has no ORDER BY; readers should match
// them by message_id.
StorageResult<std::vector<ai::AiVerdict>> Storage::ai_verdicts(std::string_view account_id) {
    return transaction([&](Connection& db) {
        return db.query_rows(
            "SELECT message_id, needs_reply, urgent FROM mail_ai WHERE account_id = ?1",
            [](const Row& row) -> StorageResult<ai::AiVerdict> {
                auto id = row.text(0);
                if (!id)
                    return std::unexpected(id.error());
                auto needs_reply = row.real(1);
                if (!needs_reply)
                    return std::unexpected(needs_reply.error());
                auto urgent = row.real(2);
                if (!urgent)
                    return std::unexpected(urgent.error());
                return ai::AiVerdict{std::move(*id), *needs_reply, *urgent};
            },
            account_id);
    });
}

// Maps message id to evidence. Verdicts stored without evidence are absent from the map, so a
// missing key does not mean that the message has no verdict.
StorageResult<std::map<std::string, std::string>> Storage::ai_evidence(std::string_view account_id) {
    return transaction([&](Connection& db) -> StorageResult<std::map<std::string, std::string>> {
        auto rows = db.query_rows(
            "SELECT message_id, evidence FROM mail_ai WHERE account_id = ?1 AND evidence IS NOT NULL",
            [](const Row& row) -> StorageResult<std::pair<std::string, std::string>> {
                auto id = row.text(0);
                if (!id)
                    return std::unexpected(id.error());
                auto evidence = row.text(1);
                if (!evidence)
                    return std::unexpected(evidence.error());
                return std::pair{std::move(*id), std::move(*evidence)};
            },
            account_id);
        if (!rows)
            return std::unexpected(rows.error());
        return std::map<std::string, std::string>(std::make_move_iterator(rows->begin()),
                                                  std::make_move_iterator(rows->end()));
    });
}

// Adds up usage over all accounts, as no subquery filters by account. The classification count
// covers mail_ai only, while the characters cover both mail_ai and mail_ai_facts.
StorageResult<ai::AiUsage> Storage::ai_usage() {
    return transaction([](Connection& db) -> StorageResult<ai::AiUsage> {
        // SUM over no rows is NULL in SQL, so COALESCE turns an idle month into 0; COUNT needs no
        // such help.
        auto usage = db.query_row("SELECT (SELECT COUNT(*) FROM mail_ai"
                                  "        WHERE julianday(classified_at) >= julianday('now', '-30 days')),"
                                  " (SELECT COALESCE(SUM(sent_chars), 0) FROM mail_ai"
                                  "        WHERE julianday(classified_at) >= julianday('now', '-30 days')),"
                                  " (SELECT COALESCE(SUM(sent_chars), 0) FROM mail_ai_facts"
                                  "        WHERE julianday(classified_at) >= julianday('now', '-30 days'))",
                                  [](const Row& row) -> StorageResult<ai::AiUsage> {
                                      auto classifications = row.integer<std::uint32_t>(0);
                                      if (!classifications)
                                          return std::unexpected(classifications.error());
                                      auto verdict_chars = row.integer<std::uint64_t>(1);
                                      if (!verdict_chars)
                                          return std::unexpected(verdict_chars.error());
                                      auto fact_chars = row.integer<std::uint64_t>(2);
                                      if (!fact_chars)
                                          return std::unexpected(fact_chars.error());
                                      // For example, 12 verdicts that sent 9000 characters and
                                      // facts that sent 1500 give 12 classifications and 10500
                                      // characters.
                                      return ai::AiUsage{*classifications, *verdict_chars + *fact_chars};
                                  });
        if (!usage)
            return std::unexpected(usage.error());
        return usage->value_or(ai::AiUsage{});
    });
}

} // namespace corvella::storage
