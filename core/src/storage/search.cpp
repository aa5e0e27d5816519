// Full-text mail search over mail_search, and the account's mail coverage.

#include "storage/search.h"

#include "base/text/unicode.h"
#include "storage/mail.h"
#include "storage/search_snippet.h"
#include "storage/storage.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <optional>
#include <ranges>
#include <set>
#include <sqlite3.h>
#include <string>
#include <utility>
#include <vector>

namespace corvella::storage {

namespace search {

std::vector<std::string_view> query_words(std::string_view query) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < query.size() && words.size() < kMaxTerms) {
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
        words.push_back(query.substr(start, end - start));
    }
    return words;
}

std::string match_expression(std::string_view query) {
    std::string expression;
    for (std::string_view word : query_words(query)) {
        if (!expression.empty())
            expression += ' ';
        expression += '"';
        expression.append(word);
        expression += "\"*";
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
//    sorted list answers whether a row matches without asking FTS5 again. The match is asked in
//    whole words where that finds the same rows for less (whole_word_expression below).
// 2. Find the newest matching rows, one thread at a time, and stop once `limit` threads are found.
//    Few matches are looked up by rowid (the index rows are keyed by the message rowid) and sorted;
//    many are found by walking the messages newest first through messages_search_order_idx, reading
//    only the index, and testing each rowid against the list, which stops after a few hundred rows
//    instead of sorting ten thousand. Either way at most the newest kMaxRows matching rows are read.
// 3. Snippets and the inbox test for the chosen rows only. The snippets are made from the rows' text
//    (search_snippet.h) when every word of the query is one token, as nearly all are; else FTS5
//    makes them, which costs more than all the rest of a search of common words.
constexpr const char* kMatchesSql = "SELECT rowid FROM mail_search WHERE mail_search MATCH ?1 ORDER BY rowid";
constexpr const char* kMessagesSql = "SELECT max(rowid) FROM messages";

#define CORVELLA_SEARCH_COLUMNS                                                                              \
    "SELECT m.rowid, m.account_id, c.external_id, m.id, m.sent_at, m.subject, m.sender_name,"                \
    " m.sender_address, m.conversation_id"                                                                   \
    " FROM messages AS m CROSS JOIN conversations AS c ON c.account_id = m.account_id"                       \
    "   AND c.id = m.conversation_id"

// Few matches are put in date order by reading each one's date, account and conversation, all near
// the start of the row, so a wide row's later columns (the body and what follows it) are not read.
// Ties are broken as the walk below breaks them.
constexpr const char* kMatchesByDateSql =
    "SELECT rowid FROM messages WHERE rowid IN (SELECT value FROM json_each(?1))"
    " AND (?2 IS NULL OR account_id = ?2)"
    " ORDER BY sent_at DESC, account_id DESC, conversation_id DESC, rowid DESC";
// The walk reads the date index alone; the columns of a matching row are read by its rowid.
constexpr const char* kNewestFirstSql =
    "SELECT rowid FROM messages INDEXED BY messages_search_order_idx"
    " WHERE scope IS NOT NULL AND (?1 IS NULL OR account_id = ?1)"
    " ORDER BY sent_at DESC, account_id DESC, conversation_id DESC, rowid DESC";
constexpr const char* kRowSql =
    CORVELLA_SEARCH_COLUMNS " WHERE m.rowid = ?1 AND m.scope IS NOT NULL AND c.external_id IS NOT NULL";
#undef CORVELLA_SEARCH_COLUMNS

// Rowids as the JSON array the statements that read rows by a list take (json_each), in the order
// given, with `also` after them when there is one.
template <std::ranges::input_range Rowids>
std::string json_rowids(Rowids&& rowids, std::optional<std::int64_t> also = std::nullopt) {
    std::string json = "[";
    const auto add = [&](std::int64_t rowid) {
        if (json.size() > 1)
            json += ',';
        json += std::to_string(rowid);
    };
    for (std::int64_t rowid : rowids)
        add(rowid);
    if (also)
        add(*also);
    json += ']';
    return json;
}

// Which way reads less. Putting n matches in date order reads n message rows; walking the date
// index reads about limit * N / n narrow index entries (N messages) before `limit` threads are
// found, each entry about a tenth of a row's cost (on 100k messages, 434 matches of a full address
// are put in order faster than the walk finds 30 threads among them). So the walk wins
// once n * n * 10 > limit * N: above about 550 matches for 30 threads among 100k messages.
// max(rowid) stands in for N.
constexpr std::int64_t kLookupCostInWalkSteps = 10;

bool walk_by_date(std::int64_t matches, std::int64_t messages, std::size_t limit) {
    return matches * matches * kLookupCostInWalkSteps > static_cast<std::int64_t>(limit) * messages;
}

// Objects of the connection's own temporary schema (kept in memory, see Storage::from_connection),
// each made on the first search that needs it. mail_search_terms lists the index's words in order, so the
// words a prefix begins are found by seeking, one word at a time, without reading their postings.
// mail_search_shown is a second full-text index over the chosen rows only, for the snippets FTS5 makes (a
// word of several tokens): the snippet needs the user's own prefix terms (FTS5 scores a fragment by how many
// distinct terms it holds, so whole words in their place could choose another fragment), and on the whole
// index every prefix term that no prefix index answers means merging the postings of every word it begins,
// while indexing thirty chosen rows again takes about a millisecond. Its text is read back from mail_search.
// Making that index (its tables in the temporary schema) is most of what a connection's first search
// costs beyond the later ones, and nearly no search needs it, so it is made apart from the list.
constexpr const char* kTermsSql = "CREATE VIRTUAL TABLE IF NOT EXISTS temp.mail_search_terms"
                                  "  USING fts5vocab(main, mail_search, 'instance');";
constexpr const char* kShownSql =
    "CREATE TEMP VIEW IF NOT EXISTS mail_search_shown_source AS"
    "  SELECT rowid AS entry, account_id, message_id, subject, people, body, files FROM main.mail_search;"
    "CREATE VIRTUAL TABLE IF NOT EXISTS temp.mail_search_shown USING fts5("
    "  account_id UNINDEXED, message_id UNINDEXED, subject, people, body, files,"
    "  content = 'mail_search_shown_source', content_rowid = 'entry',"
    "  tokenize = 'unicode61 remove_diacritics 2');";
// The first word at or after ?1 in byte order (the vocabulary's order).
constexpr const char* kNextWordSql = "SELECT term FROM temp.mail_search_terms WHERE term >= ?1 LIMIT 1";
constexpr const char* kShownClearSql =
    "INSERT INTO temp.mail_search_shown(mail_search_shown) VALUES ('delete-all')";
constexpr const char* kShownFillSql =
    "INSERT INTO temp.mail_search_shown(rowid, account_id, message_id, subject, people, body, files)"
    " SELECT rowid, account_id, message_id, subject, people, body, files FROM main.mail_search"
    " WHERE rowid IN (SELECT value FROM json_each(?1))";
constexpr const char* kShownSnippetSql =
    "SELECT rowid, snippet(mail_search_shown, -1, char(2), char(3), '…', 16) FROM temp.mail_search_shown"
    " WHERE mail_search_shown MATCH ?1";
// When the match was asked as the user's own terms, it cost no more than what the snippet would
// run again on the whole index, and for a rare word much less than indexing the chosen rows once
// more. `+rowid` keeps SQLite from handing the rowid list to FTS5 as a lookup, which would rebuild a
// prefix term's whole doclist for every row; the rowid range lets FTS5 skip the rest of each plain
// term's doclist.
constexpr const char* kIndexSnippetSql =
    "SELECT rowid, snippet(mail_search, -1, char(2), char(3), '…', 16) FROM mail_search"
    " WHERE mail_search MATCH ?1 AND rowid BETWEEN ?2 AND ?3"
    " AND +rowid IN (SELECT value FROM json_each(?4))";
// The text of a chosen row as snippet() reads it: each value as text, NULL as empty.
constexpr const char* kRowTextSql =
    "SELECT CAST(account_id AS TEXT), CAST(message_id AS TEXT), CAST(subject AS TEXT), CAST(people AS TEXT),"
    " CAST(body AS TEXT), CAST(files AS TEXT) FROM mail_search WHERE rowid = ?1";
// The snippet SQL's arguments above, for the snippets made from the text.
constexpr search::SnippetShape kSnippetShape{"\x02", "\x03", "…", 16};

// The prefix lengths mail_search keeps entries for (migration 52: two and three characters).
constexpr std::size_t kShortestUnkeptPrefix = 4;
// A prefix that begins more words than this stays a prefix term: each word is one more posting list
// to open (a seek in every segment of the index), and FTS5's merge of them is then the cheaper way.
constexpr std::size_t kMaxWholeWords = 16;

std::size_t characters(std::string_view utf8) {
    return static_cast<std::size_t>(
        std::ranges::count_if(utf8, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The index's words that begin with `prefix`, in order; none (nullopt) when there are more than
// kMaxWholeWords. Tokens never hold a control character, so the word just after `word` in byte
// order that could still begin with `prefix` is at or after `word` followed by 0x01.
StorageResult<std::optional<std::vector<std::string>>> words_beginning(Statement& next_word,
                                                                       const std::string& prefix) {
    std::vector<std::string> words;
    std::string from = prefix;
    for (;;) {
        next_word.reset();
        next_word.bind(from);
        auto has_row = next_word.step();
        if (!has_row)
            return std::unexpected(has_row.error());
        if (!*has_row)
            break;
        auto word = next_word.row().text(0);
        if (!word)
            return std::unexpected(word.error());
        if (!word->starts_with(prefix))
            break;
        if (words.size() == kMaxWholeWords || word->find('"') != std::string::npos)
            return std::optional<std::vector<std::string>>{};
        from = *word + '\x01';
        words.push_back(std::move(*word));
    }
    return std::optional<std::vector<std::string>>{std::move(words)};
}

// The expression that finds the rows `"word"* "word"* ...` finds, with each prefix term that no
// prefix index answers written as the whole words of the index it begins, e.g. `"fatura"*` as
// `("fatura" OR "faturado" OR "faturamento" OR "faturas")`. FTS5 answers a prefix term by merging
// the complete postings of every word it begins before it can intersect anything; whole words are
// read through their doclist indexes, skipping to the rows the other terms allow, so a rare word
// beside common ones costs little. A word FTS5 would split into several tokens, a prefix of one to
// three characters, or one beginning too many words stays as the user's prefix term. A query of one
// word is asked the same way: read over a window of rows (newest_threads), a prefix term would still
// merge every word's whole postings.
struct Matching {
    std::string expression;
    // Every term is a whole word, a group of them, or a prefix the index keeps entries for: FTS5
    // then reads each one's postings as far as asked, so a match over a range of rowids costs in
    // proportion to the range (a prefix term merges all its words' postings before the first row).
    bool ranged = true;
    std::size_t words = 0;
    // The expression without its kept prefix terms (those of two or three characters), and those
    // prefixes as the index folds them. Across the index's segments a kept prefix beside rarer words
    // costs most of a sparse match (a full address: "ana" and "com" beside "souza0" and "gmail"), so
    // the rarer words alone may find the candidates and each candidate read be checked for the
    // prefixes in its own text (newest_threads).
    std::string without_kept_prefixes;
    std::vector<std::string> kept_prefixes;
};

StorageResult<Matching> whole_word_expression(Connection& db, const search::IndexTokenizer& tokenizer,
                                              std::string_view query) {
    const auto words = search::query_words(query);
    // The connection keeps the statement once made, so only a connection's first search finds the
    // temporary list missing and parses its schema.
    auto next_word = db.prepare(kNextWordSql);
    if (!next_word) {
        if (auto made = db.exec(kTermsSql); !made)
            return std::unexpected(made.error());
        next_word = db.prepare(kNextWordSql);
        if (!next_word)
            return std::unexpected(next_word.error());
    }
    Matching matching;
    matching.words = words.size();
    std::string& expression = matching.expression;
    bool any_whole = false;
    std::string& rest = matching.without_kept_prefixes;
    for (std::string_view word : words) {
        if (!expression.empty())
            expression += " AND ";
        const std::size_t term_start = expression.size();
        std::optional<std::vector<std::string>> whole;
        auto tokens = tokenizer.query_tokens(word);
        const bool one_token = tokens && tokens->size() == 1;
        if (one_token && characters(tokens->front()) >= kShortestUnkeptPrefix) {
            auto found = words_beginning(*next_word, tokens->front());
            if (!found)
                return std::unexpected(found.error());
            whole = std::move(*found);
        }
        if (!whole || whole->empty()) {
            // Kept as the user's prefix term: read lazily only when the index keeps its prefix, or
            // when no word begins with it (nothing to read).
            const bool kept_prefix = one_token && characters(tokens->front()) >= 2 &&
                                     characters(tokens->front()) < kShortestUnkeptPrefix;
            if (!kept_prefix && !(whole && whole->empty()))
                matching.ranged = false;
            expression += '"';
            expression.append(word);
            expression += "\"*";
            if (kept_prefix)
                matching.kept_prefixes.push_back(std::move(tokens->front()));
            else
                rest += (rest.empty() ? "" : " AND ") + expression.substr(term_start);
            continue;
        }
        any_whole = true;
        if (whole->size() > 1)
            expression += '(';
        for (std::size_t i = 0; i < whole->size(); ++i) {
            if (i > 0)
                expression += " OR ";
            expression += '"' + (*whole)[i] + '"';
        }
        if (whole->size() > 1)
            expression += ')';
        rest += (rest.empty() ? "" : " AND ") + expression.substr(term_start);
    }
    // Unchanged, it is the user's expression itself, which tells the snippets they may use it as is.
    if (!any_whole)
        expression = search::match_expression(query);
    return matching;
}

// Pinned to the (account, conversation, date) index rather than left to the planner, which may
// prefer the scope index and walk the whole inbox.
constexpr const char* kInInboxSql =
    "SELECT EXISTS (SELECT 1 FROM messages INDEXED BY messages_conversation_idx"
    " WHERE account_id = ?1 AND conversation_id = ?2 AND scope = 'INBOX')";

struct ChosenHit {
    std::int64_t rowid = 0;
    std::string conversation_id;
    SearchHit hit;
};

StorageResult<ChosenHit> read_chosen(const Row& row) {
    ChosenHit chosen;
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
    hit.sender_address = address->value_or("");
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
StorageResult<void> keep_first_of_thread(const Statement& statement, std::vector<ChosenHit>& chosen,
                                         std::set<std::pair<std::string, std::string>>& threads) {
    auto row = read_chosen(statement.row());
    if (!row)
        return std::unexpected(row.error());
    if (threads.emplace(row->hit.account_id, row->hit.thread_id).second)
        chosen.push_back(std::move(*row));
    return {};
}

// The rows a window search (below) asks of the index and of the messages.
constexpr const char* kWindowMatchesSql =
    "SELECT rowid FROM mail_search WHERE mail_search MATCH ?1 AND rowid BETWEEN ?2 AND ?3 ORDER BY rowid";
// The first row of the walk's order (kNewestFirstSql) below the window: every row before it in that
// order lies in the window.
constexpr const char* kBelowWindowSql =
    "SELECT rowid FROM messages INDEXED BY messages_search_order_idx"
    " WHERE scope IS NOT NULL AND (?1 IS NULL OR account_id = ?1) AND rowid < ?2"
    " ORDER BY sent_at DESC, account_id DESC, conversation_id DESC, rowid DESC LIMIT 1";
// Windows of the newest rowids tried before the whole index: a synced store's newest mail has its
// newest rowids, so the first window usually holds thirty threads of a word in a few percent of the
// mail, the second those of words together in a few per mille. A single word the first window does
// not settle is rare enough that its whole postings cost less than the second window.
constexpr std::array<std::int64_t, 2> kWindows = {2048, 16384};

// The rowid of the statement's next row; none once its rows, or those before `end`, run out.
StorageResult<std::optional<std::int64_t>> next_rowid(Statement& statement, std::optional<std::int64_t> end) {
    auto has_row = statement.step();
    if (!has_row)
        return std::unexpected(has_row.error());
    if (!*has_row)
        return std::nullopt;
    auto rowid = statement.row().integer<std::int64_t>(0);
    if (!rowid)
        return std::unexpected(rowid.error());
    if (end && *rowid == *end)
        return std::nullopt;
    return *rowid;
}

// Reads candidate rows, newest first, as the search walks them: each row by its rowid, kept when it
// is a hit and its thread's first. Stops at `limit` threads or kMaxRows rows (true), or when
// `next` has no more (false).
template <class Next>
StorageResult<bool> read_candidates(Statement& row, std::size_t limit, Next&& next,
                                    std::vector<ChosenHit>& chosen,
                                    std::set<std::pair<std::string, std::string>>& threads) {
    std::size_t rows = 0;
    while (chosen.size() < limit && rows < search::kMaxRows) {
        auto rowid = next();
        if (!rowid)
            return std::unexpected(rowid.error());
        if (!*rowid)
            return false;
        row.reset();
        row.bind(**rowid);
        auto found = row.step();
        if (!found)
            return std::unexpected(found.error());
        if (!*found)
            continue; // a conversation without its thread id is never a hit
        ++rows;
        if (auto kept = keep_first_of_thread(row, chosen, threads); !kept)
            return std::unexpected(kept.error());
    }
    return true;
}

// The newest threads found among the newest `window` rowids only, when that settles them: the
// window's matches come from the index cheaply (every term is read as far as the range asks), and
// the rows before `below` (the newest row under the window) in the walk's order are all in the
// window, so once `limit` threads or kMaxRows rows are found before it, the whole index would give
// the same. Nothing (nullopt) when the window does not settle it; `matched` is then how many rows of
// the window matched.
StorageResult<std::optional<std::vector<ChosenHit>>>
window_threads(Connection& db, const std::string& expression, std::optional<std::string_view> account_id,
               std::size_t limit, std::int64_t newest, std::int64_t window, std::size_t& matched) {
    const std::int64_t low = newest - window + 1;
    auto matches = db.query_rows(
        kWindowMatchesSql, [](const Row& row) { return row.integer<std::int64_t>(0); }, expression, low,
        newest);
    if (!matches)
        return std::unexpected(matches.error());
    matched = matches->size();
    auto below = db.query_row(
        kBelowWindowSql, [](const Row& row) { return row.integer<std::int64_t>(0); }, account_id, low);
    if (!below)
        return std::unexpected(below.error());
    auto row = db.prepare(kRowSql);
    if (!row)
        return std::unexpected(row.error());
    std::vector<ChosenHit> chosen;
    std::set<std::pair<std::string, std::string>> threads;
    StorageResult<bool> settled = false;
    if (walk_by_date(static_cast<std::int64_t>(matches->size()), window, std::min(limit, search::kMaxRows))) {
        // Many matches: the walk over the date index, up to the row under the window.
        auto walk = db.prepare(kNewestFirstSql);
        if (!walk)
            return std::unexpected(walk.error());
        walk->bind(account_id);
        settled = read_candidates(
            *row, limit,
            [&]() -> StorageResult<std::optional<std::int64_t>> {
                for (;;) {
                    auto rowid = next_rowid(*walk, *below);
                    if (!rowid || !*rowid || std::ranges::binary_search(*matches, **rowid))
                        return rowid;
                }
            },
            chosen, threads);
    } else {
        // Few: put in the walk's order with the row under the window among them, read up to it.
        const std::string rowids = json_rowids(*matches, *below);
        auto ordered = db.prepare(kMatchesByDateSql);
        if (!ordered)
            return std::unexpected(ordered.error());
        ordered->bind(rowids, account_id);
        settled = read_candidates(
            *row, limit,
            [&]() -> StorageResult<std::optional<std::int64_t>> { return next_rowid(*ordered, *below); },
            chosen, threads);
    }
    if (!settled)
        return std::unexpected(settled.error());
    // Run out before the row under the window: only a window that holds every row has said it all.
    if (*settled || !*below)
        return std::optional<std::vector<ChosenHit>>{std::move(chosen)};
    return std::optional<std::vector<ChosenHit>>{};
}

// Whether the indexed text of row `rowid` of mail_search holds a word beginning with each of
// `prefixes` (folded as the index folds them), as the prefix terms `"pre"*` of a match ask: the
// words are the index's own tokenizer's, so a row holds them exactly when the index matches it.
StorageResult<bool> holds_prefixes(Statement& text, const search::IndexTokenizer& tokenizer,
                                   std::int64_t rowid, const std::vector<std::string>& prefixes) {
    text.reset();
    text.bind(rowid);
    auto has_row = text.step();
    if (!has_row)
        return std::unexpected(has_row.error());
    if (!*has_row)
        return false;
    struct Seen {
        const std::vector<std::string>* prefixes;
        std::vector<bool> found;
        std::size_t missing;
    } seen{&prefixes, std::vector<bool>(prefixes.size()), prefixes.size()};
    // Stops the tokenizer once every prefix is found.
    auto on_token = [](void* context, int, const char* token, int size, int, int) -> int {
        auto& seen = *static_cast<Seen*>(context);
        const std::string_view word(token, static_cast<std::size_t>(size));
        for (std::size_t i = 0; i < seen.found.size(); ++i)
            if (!seen.found[i] && word.starts_with((*seen.prefixes)[i])) {
                seen.found[i] = true;
                --seen.missing;
            }
        return seen.missing == 0 ? SQLITE_DONE : SQLITE_OK;
    };
    for (std::size_t column = 0; column < search::kIndexColumns && seen.missing > 0; ++column) {
        if (!search::kIndexedColumns[column])
            continue;
        auto value = text.row().optional_text(static_cast<int>(column));
        if (!value)
            return std::unexpected(value.error());
        if (!*value)
            continue;
        if (!tokenizer.tokenize(**value, &seen, on_token) && seen.missing > 0)
            return std::unexpected(StorageError::sqlite("the index's tokenizer failed"));
    }
    return seen.missing == 0;
}

// Candidates checked for the kept prefixes that may fail before the check is given up for the
// prefixes' postings: a failed check reads a row's text, a few microseconds, the postings of a
// prefix in nearly every message about a millisecond.
constexpr std::size_t kMostFailedChecks = 128;

// The newest row of each of the newest `limit` threads among `matches` (ascending rowids), newest
// first, found by walking the date index (`walk`) or by putting the matches in date order. With
// `checked`, a candidate is a match only when its text holds those prefixes too; nothing (nullopt)
// once more than kMostFailedChecks candidates lacked them.
StorageResult<std::optional<std::vector<ChosenHit>>>
newest_of(Connection& db, const search::IndexTokenizer& tokenizer, const std::vector<std::int64_t>& matches,
          const std::vector<std::string>* checked, std::optional<std::string_view> account_id,
          std::size_t limit, bool walk) {
    std::vector<ChosenHit> chosen;
    if (matches.empty())
        return chosen;
    std::set<std::pair<std::string, std::string>> threads;

    // Either way the candidates come newest first and each is read whole by its rowid; the first
    // kMaxRows that are hits (scoped, in a conversation with a thread id) are all that is read.
    StorageResult<Statement> candidates = std::unexpected(StorageError::sqlite("not prepared"));
    if (walk) {
        candidates = db.prepare(kNewestFirstSql);
        if (candidates)
            candidates->bind(account_id);
    } else {
        const std::string rowids = json_rowids(matches);
        candidates = db.prepare(kMatchesByDateSql);
        if (candidates)
            candidates->bind(rowids, account_id);
    }
    auto row = db.prepare(kRowSql);
    auto text = db.prepare(kRowTextSql);
    if (!candidates)
        return std::unexpected(candidates.error());
    if (!row)
        return std::unexpected(row.error());
    if (!text)
        return std::unexpected(text.error());
    std::size_t rows = 0;
    std::size_t failed = 0;
    while (chosen.size() < limit && rows < search::kMaxRows) {
        auto has_row = candidates->step();
        if (!has_row)
            return std::unexpected(has_row.error());
        if (!*has_row)
            break;
        auto rowid = candidates->row().integer<std::int64_t>(0);
        if (!rowid)
            return std::unexpected(rowid.error());
        // The rowids come in ascending order, so membership is a binary search.
        if (walk && !std::ranges::binary_search(matches, *rowid))
            continue;
        if (checked) {
            auto holds = holds_prefixes(*text, tokenizer, *rowid, *checked);
            if (!holds)
                return std::unexpected(holds.error());
            if (!*holds) {
                if (++failed > kMostFailedChecks)
                    return std::optional<std::vector<ChosenHit>>{};
                continue;
            }
        }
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
    return std::optional<std::vector<ChosenHit>>{std::move(chosen)};
}

// The newest matching row of each of the newest `limit` threads, newest first. When the expression
// reads cheaply over a range of rowids (Matching::ranged) and has no kept prefix to check instead,
// windows of the newest rows are tried first.
StorageResult<std::vector<ChosenHit>> newest_threads(Connection& db, const search::IndexTokenizer& tokenizer,
                                                     const Matching& matching,
                                                     std::optional<std::string_view> account_id,
                                                     std::size_t limit) {
    const std::string& expression = matching.expression;
    // Kept prefixes beside other words (a full address's "com"* or "br"*): the other words' matches,
    // each candidate checked for the prefixes in its text (below), cost less than the prefixes'
    // postings over even the first window, and far less than over the second.
    const bool checkable =
        matching.ranged && !matching.kept_prefixes.empty() && !matching.without_kept_prefixes.empty();
    if (matching.ranged && !checkable) {
        auto newest =
            db.query_row(kMessagesSql, [](const Row& row) { return row.optional_integer<std::int64_t>(0); });
        if (!newest)
            return std::unexpected(newest.error());
        const std::int64_t top = newest->value_or(std::nullopt).value_or(0);
        for (std::int64_t window : kWindows) {
            if (window * 2 > top || (matching.words < 2 && window != kWindows.front()))
                break;
            std::size_t matched = 0;
            auto found = window_threads(db, expression, account_id, limit, top, window, matched);
            if (!found)
                return std::unexpected(found.error());
            if (*found)
                return std::move(**found);
            // As sparse over the whole store, the matches are few enough to be put in date order one
            // by one below, which costs less than a wider window.
            const auto expected = static_cast<std::int64_t>(matched) * (top / window);
            if (!walk_by_date(expected, top, std::min(limit, search::kMaxRows)))
                break;
        }
    }
    auto messages =
        db.query_row(kMessagesSql, [](const Row& row) { return row.optional_integer<std::int64_t>(0); });
    if (!messages)
        return std::unexpected(messages.error());
    const std::int64_t stored = messages->value_or(std::nullopt).value_or(0);
    const std::size_t most = std::min(limit, search::kMaxRows);
    // The words of an address come together, so nearly every candidate of the other words holds the
    // prefixes too; when many do not, the prefixes do prune, and their postings are read after all.
    if (checkable) {
        auto matches = matching_rowids(db, matching.without_kept_prefixes);
        if (!matches)
            return std::unexpected(matches.error());
        auto found = newest_of(db, tokenizer, *matches, &matching.kept_prefixes, account_id, limit,
                               walk_by_date(static_cast<std::int64_t>(matches->size()), stored, most));
        if (!found)
            return std::unexpected(found.error());
        if (*found)
            return std::move(**found);
    }
    auto matches = matching_rowids(db, expression);
    if (!matches)
        return std::unexpected(matches.error());
    auto found = newest_of(db, tokenizer, *matches, nullptr, account_id, limit,
                           walk_by_date(static_cast<std::int64_t>(matches->size()), stored, most));
    if (!found)
        return std::unexpected(found.error());
    return std::move(found->value());
}

// The folded term of each word of the user's expression when every word is one token of the index,
// so the snippets can be made from the rows' text (search_snippet.h); else none.
std::optional<std::vector<std::string>> snippet_terms(const search::IndexTokenizer& tokenizer,
                                                      std::string_view query) {
    std::vector<std::string> terms;
    for (std::string_view word : search::query_words(query)) {
        auto tokens = tokenizer.query_tokens(word);
        if (!tokens || tokens->size() != 1)
            return std::nullopt;
        terms.push_back(std::move(tokens->front()));
    }
    return terms;
}

// The snippets of the chosen rows from their text in the index; false (nothing changed) when the
// tokenizer fails on one.
StorageResult<bool> add_own_snippets(Connection& db, const search::IndexTokenizer& tokenizer,
                                     const std::vector<std::string>& terms, std::vector<ChosenHit>& chosen) {
    auto text = db.prepare(kRowTextSql);
    if (!text)
        return std::unexpected(text.error());
    std::vector<std::string> snippets;
    snippets.reserve(chosen.size());
    for (const auto& row : chosen) {
        text->reset();
        text->bind(row.rowid);
        auto has_row = text->step();
        if (!has_row)
            return std::unexpected(has_row.error());
        std::array<std::string, search::kIndexColumns> columns;
        if (*has_row) {
            for (std::size_t i = 0; i < columns.size(); ++i) {
                auto value = text->row().optional_text(static_cast<int>(i));
                if (!value)
                    return std::unexpected(value.error());
                columns[i] = value->value_or("");
            }
        }
        auto made = search::snippet(tokenizer, columns, terms, kSnippetShape);
        if (!made)
            return false;
        snippets.push_back(std::move(*made));
    }
    for (std::size_t i = 0; i < chosen.size(); ++i)
        chosen[i].hit.snippet = std::move(snippets[i]);
    return true;
}

// The snippets of the chosen rows made by FTS5, for the user's own expression; `on_chosen_rows` makes
// them on an index of those rows alone (see kShownSql), else on the whole index.
StorageResult<void> add_index_snippets(Connection& db, const std::string& expression, bool on_chosen_rows,
                                       std::vector<ChosenHit>& chosen) {
    std::map<std::int64_t, ChosenHit*> by_rowid;
    for (auto& row : chosen)
        by_rowid.emplace(row.rowid, &row);
    const std::string rowids = json_rowids(chosen | std::views::transform(&ChosenHit::rowid));
    if (on_chosen_rows) {
        auto fill = db.prepare(kShownFillSql);
        if (!fill) {
            if (auto made = db.exec(kShownSql); !made)
                return std::unexpected(made.error());
            fill = db.prepare(kShownFillSql);
            if (!fill)
                return std::unexpected(fill.error());
        }
        if (auto cleared = db.execute(kShownClearSql); !cleared)
            return std::unexpected(cleared.error());
        fill->bind(rowids);
        if (auto filled = fill->run(); !filled)
            return std::unexpected(filled.error());
    }
    auto statement = db.prepare(on_chosen_rows ? kShownSnippetSql : kIndexSnippetSql);
    if (!statement)
        return std::unexpected(statement.error());
    if (on_chosen_rows)
        statement->bind(expression);
    else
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
    // The chosen rows' words are not kept past the search.
    if (on_chosen_rows)
        if (auto cleared = db.execute(kShownClearSql); !cleared)
            return std::unexpected(cleared.error());
    return {};
}

// Whether each chosen row's conversation has mail in the inbox.
StorageResult<void> add_inbox_flags(Connection& db, std::vector<ChosenHit>& chosen) {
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
        const search::IndexTokenizer tokenizer(db.raw());
        auto matching = whole_word_expression(db, tokenizer, query);
        if (!matching)
            return std::unexpected(matching.error());
        auto chosen = newest_threads(db, tokenizer, *matching, account_id, limit);
        if (!chosen)
            return std::unexpected(chosen.error());
        std::vector<SearchHit> hits;
        if (chosen->empty())
            return hits;
        bool made = false;
        if (auto terms = snippet_terms(tokenizer, query)) {
            auto own = add_own_snippets(db, tokenizer, *terms, *chosen);
            if (!own)
                return std::unexpected(own.error());
            made = *own;
        }
        if (!made)
            if (auto added = add_index_snippets(db, expression, matching->expression != expression, *chosen);
                !added)
                return std::unexpected(added.error());
        if (auto flagged = add_inbox_flags(db, *chosen); !flagged)
            return std::unexpected(flagged.error());
        hits.reserve(chosen->size());
        for (auto& row : *chosen)
            hits.push_back(std::move(row.hit));
        return hits;
    });
}

namespace {

// The full count, three reads of the account's scoped mail: the counts from
// messages_conversation_scope_idx alone, in its order (one aggregate with the date as well sorts
// every conversation id aside, twice the time), and the oldest inbox date from the date index.
constexpr const char* kCountMessagesSql =
    "SELECT COUNT(*) FROM messages INDEXED BY messages_conversation_scope_idx"
    " WHERE account_id = ?1 AND scope IS NOT NULL";
constexpr const char* kCountConversationsSql =
    "SELECT COUNT(DISTINCT conversation_id) FROM messages INDEXED BY messages_conversation_scope_idx"
    " WHERE account_id = ?1 AND scope IS NOT NULL";
constexpr const char* kInboxSinceSql =
    "SELECT MIN(sent_at) FROM messages WHERE account_id = ?1 AND scope = 'INBOX'";
constexpr const char* kCoverageChangesSql =
    "SELECT messages, conversations, recount FROM temp.coverage_changes WHERE account_id = ?1";

// An aggregate without GROUP BY always yields one row.
StorageResult<std::uint32_t> count_of(Connection& db, const char* sql, std::string_view account_id) {
    auto counted = db.query_row(
        sql, [](const Row& row) { return row.integer<std::uint32_t>(0); }, account_id);
    if (!counted)
        return std::unexpected(counted.error());
    return counted->value_or(0);
}

bool fits_count(std::int64_t value) {
    return value >= 0 && value <= std::numeric_limits<std::uint32_t>::max();
}

} // namespace

StorageResult<MailCoverage> Storage::mail_coverage(std::string_view account_id) {
    return transaction([&](Connection& db) -> StorageResult<MailCoverage> {
        auto counter = mail::generation(db, account_id, "coverage");
        if (!counter)
            return std::unexpected(counter.error());
        auto version =
            db.query_row("PRAGMA data_version", [](const Row& row) { return row.integer<std::int64_t>(0); });
        if (!version)
            return std::unexpected(version.error());
        const std::int64_t data_version = version->value_or(0);
        std::optional<State::KeptCoverage> kept;
        {
            std::lock_guard kept_guard(state_->kept_lock);
            auto found = state_->kept_coverage.find(account_id);
            if (found != state_->kept_coverage.end()) {
                if (found->second.generation == *counter)
                    return found->second.value;
                kept = found->second;
            }
        }
        struct Changes {
            std::int64_t messages = 0;
            std::int64_t conversations = 0;
            bool recount = false;
        };
        auto changes = db.query_row(
            kCoverageChangesSql,
            [](const Row& row) -> StorageResult<Changes> {
                auto messages = row.integer<std::int64_t>(0);
                auto conversations = row.integer<std::int64_t>(1);
                auto recount = row.integer<bool>(2);
                if (!messages || !conversations || !recount)
                    return std::unexpected(!messages        ? messages.error()
                                           : !conversations ? conversations.error()
                                                            : recount.error());
                return Changes{*messages, *conversations, *recount};
            },
            account_id);
        if (!changes)
            return std::unexpected(changes.error());
        if (auto taken = db.execute("DELETE FROM temp.coverage_changes WHERE account_id = ?1", account_id);
            !taken)
            return std::unexpected(taken.error());
        const Changes changed = changes->value_or(Changes{});

        // The kept counts and what this connection changed since, while nobody else wrote; else
        // (and whenever a write could not be followed) counted from the rows.
        MailCoverage counted;
        const std::int64_t messages = kept ? kept->value.messages + changed.messages : -1;
        const std::int64_t conversations = kept ? kept->value.conversations + changed.conversations : -1;
        if (kept && kept->data_version == data_version && !changed.recount && fits_count(messages) &&
            fits_count(conversations)) {
            counted.messages = static_cast<std::uint32_t>(messages);
            counted.conversations = static_cast<std::uint32_t>(conversations);
        } else {
            auto all = count_of(db, kCountMessagesSql, account_id);
            if (!all)
                return std::unexpected(all.error());
            auto distinct = count_of(db, kCountConversationsSql, account_id);
            if (!distinct)
                return std::unexpected(distinct.error());
            counted.messages = *all;
            counted.conversations = *distinct;
        }
        auto since = db.query_row(
            kInboxSinceSql, [](const Row& row) { return row.optional_text(0); }, account_id);
        if (!since)
            return std::unexpected(since.error());
        counted.inbox_since = since->value_or(std::nullopt);
        std::lock_guard kept_guard(state_->kept_lock);
        state_->kept_coverage.insert_or_assign(std::string(account_id),
                                               State::KeptCoverage{*counter, data_version, counted});
        return counted;
    });
}

} // namespace corvella::storage
