// The full-text index merged in small steps; see search.h.

#include "storage/search.h"
#include "storage/storage.h"

#include <algorithm>
#include <cstdint>
#include <sqlite3.h>

namespace corvella::storage::search {

namespace {

// The other segments must hold this share of the largest one's pages before a merge is begun.
constexpr std::int64_t kLargestToOthers = 4;
// Or be this many: each segment costs every term of every query one more lookup, and a store a
// sync filled a pass at a time can hold nearly a quarter of its pages in a score of segments beside
// the largest, searched at up to twice the cost of a merged index until more mail comes. FTS5 merges
// a level at once at sixteen segments (its crisis merge), but nothing bounds them across levels.
constexpr std::size_t kManySegments = 16;

} // namespace

// mail_search_idx holds a row for each leaf page on which a word begins, and its pgno column that
// page's number (shifted left by one, its low bit a flag), so the highest one of a segment stands for
// how many pages the segment has. Reading it walks the small rows of that table, not the pages.
StorageResult<bool> index_worth_merging(Storage& storage) {
    return storage.transaction([](Connection& db) -> StorageResult<bool> {
        auto sizes = db.query_rows("SELECT max(pgno) FROM mail_search_idx GROUP BY segid",
                                   [](const Row& row) { return row.integer<std::int64_t>(0); });
        if (!sizes)
            return std::unexpected(sizes.error());
        if (sizes->size() < 2)
            return false;
        if (sizes->size() >= kManySegments)
            return true;
        std::int64_t largest = 0;
        std::int64_t all = 0;
        for (std::int64_t pages : *sizes) {
            largest = std::max(largest, pages);
            all += pages;
        }
        return (all - largest) * kLargestToOthers >= largest;
    });
}

// FTS5 keeps its index as a list of segments and looks every query term up in each of them, so a
// search costs more the more segments there are. Writes only ever add segments, and the automerge
// that follows each write left 23 on 100,000 messages written one at a time. The 'merge' command
// writes about `pages` pages of merged segments and records how far it got, so a later command (or
// the automerge of a later write) carries on where this one stopped. Its negative form first gathers
// the segments of every level into one merge, so that the steps end with a single segment rather
// than stopping once no level holds enough segments for the automerge; it would gather again, and
// start over, each time a write had added a segment, so only the first step of a merge uses it. FTS5
// tells whether it did anything only through the change counter: two or more changes mean it wrote
// pages.
StorageResult<bool> merge_index(Storage& storage, int pages, MergeStep step) {
    if (pages <= 0)
        return false;
    return storage.transaction([&](Connection& db) -> StorageResult<bool> {
        const sqlite3_int64 before = sqlite3_total_changes64(db.raw());
        auto merged = db.execute("INSERT INTO mail_search(mail_search, rank) VALUES ('merge', ?1)",
                                 step == MergeStep::begin ? -pages : pages);
        if (!merged)
            return std::unexpected(merged.error());
        return sqlite3_total_changes64(db.raw()) - before >= 2;
    });
}

} // namespace corvella::storage::search
