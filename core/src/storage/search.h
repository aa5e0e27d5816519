#pragma once

// The FTS5 match expression of the mail search (Storage::search_mail), and the upkeep of its index.

#include "storage/error.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::storage {
class Storage;
}

namespace corvella::storage::search {

// Words beyond this many are ignored: each term is one more posting list for FTS5 to intersect.
inline constexpr std::size_t kMaxTerms = 8;

// Rows read per search whatever the limit: enough for the newest threads, and a bound on the cost
// of a term that matches half the mailbox.
inline constexpr std::size_t kMaxRows = 500;

// The query's first kMaxTerms words (runs of alphanumeric characters of any script; everything
// else separates) as quoted prefix terms joined by blanks, e.g. `"Olá"* "mundo"*`; empty when the
// query has no word. A word can never hold a double quote, so user text cannot escape its term.
std::string match_expression(std::string_view query);

// The words match_expression quotes, in order, at most kMaxTerms.
std::vector<std::string_view> query_words(std::string_view query);

// Whether the full-text index is worth merging into one segment: it has several, and the ones beside
// the largest hold at least a quarter as many pages as it does (search_merge.cpp). Mail that arrives
// a few messages at a time adds small segments, each cheap to look a term up in; merging them into
// the large one means writing the whole index again, which pays only once they have grown.
StorageResult<bool> index_worth_merging(Storage& storage);

// One step of merging the full-text index's segments, in its own transaction (search_merge.cpp): it
// writes about `pages` pages of the index, or, when one word's postings alone are longer, those. A
// merge is begun by a `begin` step, which gathers every segment into it, and carried on by `carry_on`
// steps, which leave segments written since it began to a later merge. True when the step merged
// something; false when nothing was left to merge (or `pages` is not positive). Every search answers
// the same before, between and after the steps; only what it costs falls.
enum class MergeStep { begin, carry_on };
StorageResult<bool> merge_index(Storage& storage, int pages, MergeStep step);

} // namespace corvella::storage::search
