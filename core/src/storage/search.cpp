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
// 1. Count the matches: the full-text match alone is cheap (a few milliseconds for a word in a
//    tenth of 100k messages), and the count decides how the newest matches are found.
// 2. Find the newest matching rows, one thread at a time, and stop once `limit` threads are found.
//    Few matches are looked up by rowid (the index rows are keyed by the message rowid) and sorted;
//    many are found by walking the messages newest first through messages_search_order_idx and
//    testing each against the match, which stops after a few hundred rows instead of sorting ten
//    thousand. Either way at most the newest kMaxRows matching rows are read.
// 3. Snippets and the inbox test for the chosen rows only: the snippet costs more than all the rest
//    for a common word.
constexpr const char* kCountSql = "SELECT (SELECT count(*) FROM mail_search WHERE mail_search MATCH ?1),"
                                  " (SELECT max(rowid) FROM messages)";

#define CORVELLA_SEARCH_NEWEST(MESSAGES)                                                                     \
    "SELECT m.rowid, m.account_id, c.external_id, m.id, m.sent_at, m.subject, m.sender_name,"                \
    " m.sender_address, m.conversation_id"                                                                   \
    " FROM " MESSAGES " CROSS JOIN conversations AS c ON c.account_id = m.account_id"                        \
    "   AND c.id = m.conversation_id"                                                                        \
    " WHERE m.rowid IN (SELECT rowid FROM mail_search WHERE mail_search MATCH ?1)"                           \
    " AND m.scope IS NOT NULL AND (?2 IS NULL OR m.account_id = ?2) AND c.external_id IS NOT NULL"           \
    " ORDER BY m.sent_at DESC LIMIT ?3"

constexpr const char* kNewestByLookupSql = CORVELLA_SEARCH_NEWEST("messages AS m");
constexpr const char* kNewestByDateSql =
    CORVELLA_SEARCH_NEWEST("messages AS m INDEXED BY messages_search_order_idx");
#undef CORVELLA_SEARCH_NEWEST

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

// The newest matching row of each of the newest `limit` threads, newest first.
StorageResult<std::vector<Chosen>> newest_threads(Connection& db, const std::string& expression,
                                                  std::optional<std::string_view> account_id,
                                                  std::size_t limit) {
    struct Counts {
        std::int64_t matches = 0;
        std::int64_t messages = 0;
    };
    auto counts = db.query_row(
        kCountSql,
        [](const Row& row) -> StorageResult<Counts> {
            auto matches = row.integer<std::int64_t>(0);
            auto messages = row.optional_integer<std::int64_t>(1);
            if (!matches)
                return std::unexpected(matches.error());
            if (!messages)
                return std::unexpected(messages.error());
            return Counts{*matches, messages->value_or(0)};
        },
        expression);
    if (!counts)
        return std::unexpected(counts.error());
    std::vector<Chosen> chosen;
    const Counts found = counts->value_or(Counts{});
    if (found.matches == 0)
        return chosen;
    auto statement = db.prepare(walk_by_date(found.matches, found.messages, std::min(limit, search::kMaxRows))
                                    ? kNewestByDateSql
                                    : kNewestByLookupSql);
    if (!statement)
        return std::unexpected(statement.error());
    statement->bind(expression, account_id, search::kMaxRows);
    std::set<std::pair<std::string, std::string>> threads;
    while (chosen.size() < limit) {
        auto has_row = statement->step();
        if (!has_row)
            return std::unexpected(has_row.error());
        if (!*has_row)
            break;
        auto row = read_chosen(statement->row());
        if (!row)
            return std::unexpected(row.error());
        // Rows come newest first, so the first row of a thread is its newest match.
        if (threads.emplace(row->hit.account_id, row->hit.thread_id).second)
            chosen.push_back(std::move(*row));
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
