#pragma once

// The snippet of a mail search hit, made from the row's text in this process rather than by FTS5's
// snippet() over an index, for searches whose every word is one token (nearly all of them).
//
// FTS5 can only make a snippet for a row its own cursor stands on, so it needs the query run again
// on an index: on the whole index a prefix term merges the postings of every word it begins, and on
// an index of the shown rows alone those rows are indexed once more. Either costs more than the rest
// of a search of common words. The text of thirty rows is cut into words here once instead, by the
// index's own tokenizer, and the fragment is chosen and marked the way snippet() does (the search's
// recorded answers hold the two byte for byte).

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::storage::search {

// The tokenizer of mail_search (unicode61, folding case and accents), borrowed from FTS5 itself so
// the folding can never drift from the index's.
class IndexTokenizer {
public:
    explicit IndexTokenizer(sqlite3* db);
    ~IndexTokenizer();
    IndexTokenizer(const IndexTokenizer&) = delete;
    IndexTokenizer& operator=(const IndexTokenizer&) = delete;

    // The tokens FTS5 makes of `word` when it reads it as a quoted prefix term; none when the
    // tokenizer is not at hand.
    std::optional<std::vector<std::string>> query_tokens(std::string_view word) const;

    // Runs FTS5's tokenizer over a stored text, calling `on_token` as FTS5 calls a tokenizer's
    // callback; false when the tokenizer is not at hand or fails.
    using TokenCallback = int (*)(void* context, int flags, const char* token, int size, int start, int end);
    bool tokenize(std::string_view text, void* context, TokenCallback on_token) const;

private:
    fts5_tokenizer module_{};
    Fts5Tokenizer* tokenizer_ = nullptr;
};

// The columns of mail_search in order; the first two are not indexed.
inline constexpr std::size_t kIndexColumns = 6;
inline constexpr std::array<bool, kIndexColumns> kIndexedColumns = {false, false, true, true, true, true};

// What snippet() is asked for: the marks around each matching word, the mark for text left out
// and the most words shown.
struct SnippetShape {
    std::string_view open;
    std::string_view close;
    std::string_view ellipsis;
    int words = 0;
};

// The most terms snippet() below takes (a search has at most search::kMaxTerms).
inline constexpr std::size_t kMaxSnippetTerms = 32;

// The snippet FTS5 gives for `snippet(mail_search, -1, open, close, ellipsis, words)` on a row with
// these column texts (NULL read as empty) when the query is `"term"* "term"* ...`, each term one
// folded token (IndexTokenizer::query_tokens). Nullopt when the tokenizer fails or there are more
// than kMaxSnippetTerms terms.
std::optional<std::string> snippet(const IndexTokenizer& tokenizer,
                                   const std::array<std::string, kIndexColumns>& columns,
                                   std::span<const std::string> terms, const SnippetShape& shape);

} // namespace corvella::storage::search
