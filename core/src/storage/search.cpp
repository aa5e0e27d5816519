// Full-text mail search over mail_search, and the account's mail coverage.

#include "storage/search.h"

#include "base/text/unicode.h"
#include "storage/mail.h"
#include "storage/storage.h"

#include <algorithm>
#include <map>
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

// Three short passes rather than one statement, so the per-match work stays in proportion to what
// is shown rather than to how often the words occur.
//
// 1. Read the matching rowids: the full-text match alone is cheap (a few milliseconds for a word in
//    a tenth of 100k messages); their number decides how the newest matches are found, and the
//    sorted list answers whether a row matches without asking FTS5 again.
// 2. Find the newest matching rows, one thread at a time, and stop once `limit` threads are found.
//    Few matches are looked up by rowid (the index rows are keyed by the message rowid) and sorted;
//    many are found by walking the messages newest first through messages_search_order_idx, reading
//    only the index, and testing each rowid against the list, which stops after a few hundred rows
//    instead of sorting ten thousand. Either way at most the newest kMaxRows matching rows are read.
// 3. Snippets and the inbox test for the chosen rows only: the snippet costs more than all the rest
//    for a common word.
constexpr const char* kMatchesSql = "SELECT rowid FROM mail_search WHERE mail_search MATCH ?1 ORDER BY rowid";
constexpr const char* kMessagesSql = "SELECT max(rowid) FROM messages";

#define CORVELLA_SEARCH_COLUMNS                                                                              \
    "SELECT m.rowid, m.account_id, c.external_id, m.id, m.sent_at, m.subject, m.sender_name,"                \
    " m.sender_address, m.conversation_id"                                                                   \
    " FROM messages AS m CROSS JOIN conversations AS c ON c.account_id = m.account_id"                       \
    "   AND c.id = m.conversation_id"

constexpr const char* kNewestByLookupSql = CORVELLA_SEARCH_COLUMNS
    " WHERE m.rowid IN (SELECT rowid FROM mail_search WHERE mail_search MATCH ?1)"
    " AND m.scope IS NOT NULL AND (?2 IS NULL OR m.account_id = ?2) AND c.external_id IS NOT NULL"
    " ORDER BY m.sent_at DESC LIMIT ?3";
// The walk reads the date index alone; the columns of a matching row are read by its rowid.
constexpr const char* kNewestFirstSql = "SELECT rowid FROM messages INDEXED BY messages_search_order_idx"
                                        " WHERE scope IS NOT NULL AND (?1 IS NULL OR account_id = ?1)"
                                        " ORDER BY sent_at DESC";
constexpr const char* kRowSql = CORVELLA_SEARCH_COLUMNS " WHERE m.rowid = ?1 AND c.external_id IS NOT NULL";
#undef CORVELLA_SEARCH_COLUMNS

// Which way reads less. Looking up n matches reads n wide message rows; walking the date index
// reads about limit * N / n narrow index entries (N messages) before `limit` threads are found,
// each entry about a twentieth of a lookup's cost (measured on 100k messages: a word in 1.3% of
// them takes 5.5 ms looked up and 1.7 ms walked; two words in 0.5% of them 5.0 and 4.2 ms). So the
// walk wins once n * n * 20 > limit * N: above about 390 matches for 30 threads among 100k
// messages. max(rowid) stands in for N.
constexpr std::int64_t kLookupCostInWalkSteps = 20;

bool walk_by_date(std::int64_t matches, std::int64_t messages, std::size_t limit) {
    return matches * matches * kLookupCostInWalkSteps > static_cast<std::int64_t>(limit) * messages;
}

// The snippet needs the match, so the full-text match runs once more; `+rowid` keeps SQLite from
// handing the rowid list to FTS5 as a lookup, which would rebuild a prefix term's whole doclist for
// every row. The rowid range lets FTS5 skip the rest of each plain term's doclist.
constexpr const char* kSnippetSql =
    "SELECT rowid, snippet(mail_search, -1, char(2), char(3), '…', 16) FROM mail_search"
    " WHERE mail_search MATCH ?1 AND rowid BETWEEN ?2 AND ?3"
    " AND +rowid IN (SELECT value FROM json_each(?4))";

// Pinned to the (account, conversation, date) index rather than left to the planner, which may
// prefer the scope index and walk the whole inbox.
constexpr const char* kInInboxSql =
    "SELECT EXISTS (SELECT 1 FROM messages INDEXED BY messages_conversation_idx"
    " WHERE account_id = ?1 AND conversation_id = ?2 AND scope = 'INBOX')";

struct Chosen {
    std::int64_t rowid = 0;
    std::string conversation_id;
    SearchHit hit;
};

StorageResult<Chosen> read_chosen(const Row& row) {
    Chosen chosen;
    auto rowid = row.integer<std::int64_t>(0);
    if (!rowid)
        return std::unexpected(rowid.error());
    chosen.rowid = *rowid;
    SearchHit& hit = chosen.hit;
    const std::pair<int, std::string*> texts[] = {{1, &hit.account_id},
                                                  {2, &hit.thread_id},
                                                  {3, &hit.message_id},
                                                  {4, &hit.at},
                                                  {8, &chosen.conversation_id}};
    for (const auto& [column, field] : texts) {
        auto value = row.text(column);
        if (!value)
            return std::unexpected(value.error());
        *field = std::move(*value);
    }
    auto subject = row.optional_text(5);
    auto name = row.optional_text(6);
    auto address = row.optional_text(7);
    for (const auto* failed : {&subject, &name, &address})
        if (!*failed)
            return std::unexpected(failed->error());
    hit.subject = subject->value_or("");
    if (*name && !(*name)->empty())
        hit.sender = std::move(**name);
    else
        hit.sender = address->value_or("");
    return chosen;
}

StorageResult<std::vector<std::int64_t>> matching_rowids(Connection& db, const std::string& expression) {
    return db.query_rows(
        kMatchesSql, [](const Row& row) { return row.integer<std::int64_t>(0); }, expression);
}

// Reads the row `statement` stands on and keeps it when it is its thread's first: rows come newest
// first, so the first row of a thread is its newest match.
StorageResult<void> keep_first_of_thread(const Statement& statement, std::vector<Chosen>& chosen,
                                         std::set<std::pair<std::string, std::string>>& threads) {
    auto row = read_chosen(statement.row());
    if (!row)
        return std::unexpected(row.error());
    if (threads.emplace(row->hit.account_id, row->hit.thread_id).second)
        chosen.push_back(std::move(*row));
    return {};
}

// The newest matching row of each of the newest `limit` threads, newest first.
StorageResult<std::vector<Chosen>> newest_threads(Connection& db, const std::string& expression,
                                                  std::optional<std::string_view> account_id,
                                                  std::size_t limit) {
    std::vector<Chosen> chosen;
    auto matches = matching_rowids(db, expression);
    if (!matches)
        return std::unexpected(matches.error());
    if (matches->empty())
        return chosen;
    auto messages =
        db.query_row(kMessagesSql, [](const Row& row) { return row.optional_integer<std::int64_t>(0); });
    if (!messages)
        return std::unexpected(messages.error());
    const std::int64_t stored = messages->value_or(std::nullopt).value_or(0);
    std::set<std::pair<std::string, std::string>> threads;

    if (!walk_by_date(static_cast<std::int64_t>(matches->size()), stored,
                      std::min(limit, search::kMaxRows))) {
        auto statement = db.prepare(kNewestByLookupSql);
        if (!statement)
            return std::unexpected(statement.error());
        statement->bind(expression, account_id, search::kMaxRows);
        while (chosen.size() < limit) {
            auto has_row = statement->step();
            if (!has_row)
                return std::unexpected(has_row.error());
            if (!*has_row)
                break;
            if (auto kept = keep_first_of_thread(*statement, chosen, threads); !kept)
                return std::unexpected(kept.error());
        }
        return chosen;
    }

    // The rowids come in ascending order, so membership is a binary search.
    auto walk = db.prepare(kNewestFirstSql);
    auto row = db.prepare(kRowSql);
    if (!walk)
        return std::unexpected(walk.error());
    if (!row)
        return std::unexpected(row.error());
    walk->bind(account_id);
    std::size_t rows = 0;
    while (chosen.size() < limit && rows < search::kMaxRows) {
        auto has_row = walk->step();
        if (!has_row)
            return std::unexpected(has_row.error());
        if (!*has_row)
            break;
        auto rowid = walk->row().integer<std::int64_t>(0);
        if (!rowid)
            return std::unexpected(rowid.error());
        if (!std::ranges::binary_search(*matches, *rowid))
            continue;
        row->reset();
        row->bind(*rowid);
        auto found = row->step();
        if (!found)
            return std::unexpected(found.error());
        if (!*found)
            continue; // a conversation without its thread id is never a hit
        ++rows;
        if (auto kept = keep_first_of_thread(*row, chosen, threads); !kept)
            return std::unexpected(kept.error());
    }
    return chosen;
}

StorageResult<void> add_snippets(Connection& db, const std::string& expression, std::vector<Chosen>& chosen) {
    std::map<std::int64_t, Chosen*> by_rowid;
    std::string rowids = "[";
    for (auto& row : chosen) {
        if (rowids.size() > 1)
            rowids += ',';
        rowids += std::to_string(row.rowid);
        by_rowid.emplace(row.rowid, &row);
    }
    rowids += ']';
    auto statement = db.prepare(kSnippetSql);
    if (!statement)
        return std::unexpected(statement.error());
    statement->bind(expression, by_rowid.begin()->first, by_rowid.rbegin()->first, rowids);
    for (;;) {
        auto has_row = statement->step();
        if (!has_row)
            return std::unexpected(has_row.error());
        if (!*has_row)
            break;
        auto rowid = statement->row().integer<std::int64_t>(0);
        auto snippet = statement->row().text(1);
        if (!rowid)
            return std::unexpected(rowid.error());
        if (!snippet)
            return std::unexpected(snippet.error());
        if (auto found = by_rowid.find(*rowid); found != by_rowid.end())
            found->second->hit.snippet = std::move(*snippet);
    }
    auto in_inbox = db.prepare(kInInboxSql);
    if (!in_inbox)
        return std::unexpected(in_inbox.error());
    for (auto& row : chosen) {
        in_inbox->reset();
        in_inbox->bind(row.hit.account_id, row.conversation_id);
        auto has_row = in_inbox->step();
        if (!has_row)
            return std::unexpected(has_row.error());
        auto value = in_inbox->row().integer<bool>(0);
        if (!value)
            return std::unexpected(value.error());
        row.hit.in_inbox = *value;
    }
    return {};
}

} // namespace

StorageResult<std::vector<SearchHit>>
Storage::search_mail(std::string_view query, std::optional<std::string_view> account_id, std::size_t limit) {
    std::string expression = search::match_expression(query);
    if (expression.empty() || limit == 0)
        return std::vector<SearchHit>{};
    return transaction([&](Connection& db) -> StorageResult<std::vector<SearchHit>> {
        auto chosen = newest_threads(db, expression, account_id, limit);
        if (!chosen)
            return std::unexpected(chosen.error());
        std::vector<SearchHit> hits;
        if (chosen->empty())
            return hits;
        if (auto added = add_snippets(db, expression, *chosen); !added)
            return std::unexpected(added.error());
        hits.reserve(chosen->size());
        for (auto& row : *chosen)
            hits.push_back(std::move(row.hit));
        return hits;
    });
}

StorageResult<MailCoverage> Storage::mail_coverage(std::string_view account_id) {
    return transaction([&](Connection& db) -> StorageResult<MailCoverage> {
        auto counter = mail::generation(db, account_id, "coverage");
        if (!counter)
            return std::unexpected(counter.error());
        {
            std::lock_guard kept_guard(state_->kept_lock);
            auto kept = state_->kept_coverage.find(account_id);
            if (kept != state_->kept_coverage.end() && kept->second.generation == *counter)
                return kept->second.value;
        }
        // Counted from messages_conversation_scope_idx alone, without reading the rows.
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
        MailCoverage counted = coverage->value_or(MailCoverage{});
        std::lock_guard kept_guard(state_->kept_lock);
        state_->kept_coverage.insert_or_assign(std::string(account_id),
                                               Kept<MailCoverage>{*counter, counted});
        return counted;
    });
}

} // namespace corvella::storage
