// Full-text mail search over mail_search, and the account's mail coverage.

#include "storage/search.h"

#include "base/text/unicode.h"
#include "storage/storage.h"

#include <set>
#include <utility>

namespace corvella::storage {

namespace search {

std::string match_expression(std::string_view query) {
    std::string expression;
    std::size_t terms = 0;
    std::size_t at = 0;
    while (at < query.size() && terms < kMaxTerms) {
        std::size_t start = at;
        if (!text::is_alphanumeric(text::next_char(query, at)))
            continue;
        std::size_t end = at;
        while (at < query.size()) {
            std::size_t next = at;
            if (!text::is_alphanumeric(text::next_char(query, next)))
                break;
            at = end = next;
        }
        if (!expression.empty())
            expression += ' ';
        expression += '"';
        expression.append(query.substr(start, end - start));
        expression += "\"*";
        ++terms;
    }
    return expression;
}

} // namespace search

namespace {

// Two passes in one statement. The first picks the newest 500 matching rows by their keys and
// dates only; the second computes the snippet and the inbox test for just those rows. In one pass
// SQLite would compute both for every match before sorting, and the snippet alone costs more than
// the rest of the search for a common word (measured: 0.7 s against 0.3 s at 100k messages).
// The second pass scans the match again rather than looking each row up: a rowid lookup makes
// FTS5 rebuild a prefix term's whole doclist every time. The inbox test is pinned to the
// (account, conversation, date) index rather than left to the planner, which may prefer the scope
// index and walk the whole inbox.
constexpr const char* kSearchSql =
    "WITH top AS MATERIALIZED ("
    "  SELECT s.rowid AS entry, m.rowid AS message, m.sent_at AS at"
    "  FROM mail_search AS s"
    "  JOIN messages AS m ON m.account_id = s.account_id AND m.id = s.message_id"
    "  JOIN conversations AS c ON c.account_id = m.account_id AND c.id = m.conversation_id"
    "  WHERE mail_search MATCH ?1 AND (?2 IS NULL OR s.account_id = ?2)"
    "  AND c.external_id IS NOT NULL AND m.scope IS NOT NULL"
    "  ORDER BY m.sent_at DESC LIMIT ?3)"
    " SELECT s.account_id, c.external_id, m.id, m.sent_at, m.subject, m.sender_name, m.sender_address,"
    " snippet(mail_search, -1, char(2), char(3), '…', 16),"
    " EXISTS (SELECT 1 FROM messages AS i INDEXED BY messages_conversation_idx"
    "   WHERE i.account_id = m.account_id AND i.conversation_id = m.conversation_id"
    "   AND i.scope = 'INBOX')"
    " FROM mail_search AS s"
    " CROSS JOIN top ON top.entry = s.rowid"
    " CROSS JOIN messages AS m ON m.rowid = top.message"
    " JOIN conversations AS c ON c.account_id = m.account_id AND c.id = m.conversation_id"
    " WHERE mail_search MATCH ?1"
    " ORDER BY top.at DESC";

StorageResult<SearchHit> read_hit(const Row& row) {
    SearchHit hit;
    auto account = row.text(0);
    auto thread = row.text(1);
    auto message = row.text(2);
    auto at = row.text(3);
    auto subject = row.optional_text(4);
    auto name = row.optional_text(5);
    auto address = row.optional_text(6);
    auto snippet = row.text(7);
    auto in_inbox = row.integer<bool>(8);
    for (const auto* failed : {&account, &thread, &message, &at, &snippet})
        if (!*failed)
            return std::unexpected(failed->error());
    for (const auto* failed : {&subject, &name, &address})
        if (!*failed)
            return std::unexpected(failed->error());
    if (!in_inbox)
        return std::unexpected(in_inbox.error());
    hit.account_id = std::move(*account);
    hit.thread_id = std::move(*thread);
    hit.message_id = std::move(*message);
    hit.at = std::move(*at);
    hit.subject = subject->value_or("");
    if (*name && !(*name)->empty())
        hit.sender = std::move(**name);
    else
        hit.sender = address->value_or("");
    hit.snippet = std::move(*snippet);
    hit.in_inbox = *in_inbox;
    return hit;
}

} // namespace

StorageResult<std::vector<SearchHit>>
Storage::search_mail(std::string_view query, std::optional<std::string_view> account_id, std::size_t limit) {
    std::string expression = search::match_expression(query);
    if (expression.empty())
        return std::vector<SearchHit>{};
    return transaction([&](Connection& db) -> StorageResult<std::vector<SearchHit>> {
        auto statement = db.prepare(kSearchSql);
        if (!statement)
            return std::unexpected(statement.error());
        statement->bind(expression, account_id, search::kMaxRows);
        std::vector<SearchHit> hits;
        std::set<std::pair<std::string, std::string>> threads;
        while (hits.size() < limit) {
            auto has_row = statement->step();
            if (!has_row)
                return std::unexpected(has_row.error());
            if (!*has_row)
                break;
            auto hit = read_hit(statement->row());
            if (!hit)
                return std::unexpected(hit.error());
            // Rows come newest first, so the first row of a thread is its newest match.
            if (threads.emplace(hit->account_id, hit->thread_id).second)
                hits.push_back(std::move(*hit));
        }
        return hits;
    });
}

StorageResult<MailCoverage> Storage::mail_coverage(std::string_view account_id) {
    return transaction([&](Connection& db) -> StorageResult<MailCoverage> {
        auto coverage = db.query_row(
            "SELECT COUNT(*), COUNT(DISTINCT conversation_id), MIN(CASE WHEN scope = 'INBOX' THEN sent_at "
            "END)"
            " FROM messages WHERE account_id = ?1 AND scope IS NOT NULL",
            [](const Row& row) -> StorageResult<MailCoverage> {
                auto messages = row.integer<std::uint32_t>(0);
                if (!messages)
                    return std::unexpected(messages.error());
                auto conversations = row.integer<std::uint32_t>(1);
                if (!conversations)
                    return std::unexpected(conversations.error());
                auto since = row.optional_text(2);
                if (!since)
                    return std::unexpected(since.error());
                return MailCoverage{*messages, *conversations, std::move(*since)};
            },
            account_id);
        if (!coverage)
            return std::unexpected(coverage.error());
        // An aggregate without GROUP BY always yields one row.
        return coverage->value_or(MailCoverage{});
    });
}

} // namespace corvella::storage
