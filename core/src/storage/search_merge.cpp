// The full-text index merged in small steps; see search.h.

#include "storage/search.h"
#include "storage/storage.h"

#include <sqlite3.h>

namespace corvella::storage::search {

// FTS5 keeps its index as a list of segments and looks every query term up in each of them, so a
// search costs more the more segments there are. Writes only ever add segments, and the automerge
// that follows each write left 23 on 100,000 messages written one at a time. The 'merge' command
// writes about `pages` pages of merged segments and records how far it got, so a later command
// carries on where this one stopped. Its negative form first gathers the segments of every level into
// one, so that repeated steps end with a single segment rather than stopping once no level holds
// enough segments for the automerge. FTS5 tells whether it did anything only through the change
// counter: two or more changes mean it wrote pages.
StorageResult<bool> merge_index(Storage& storage, int pages) {
    if (pages <= 0)
        return false;
    return storage.transaction([&](Connection& db) -> StorageResult<bool> {
        const sqlite3_int64 before = sqlite3_total_changes64(db.raw());
        auto merged = db.execute("INSERT INTO mail_search(mail_search, rank) VALUES ('merge', ?1)", -pages);
        if (!merged)
            return std::unexpected(merged.error());
        return sqlite3_total_changes64(db.raw()) - before >= 2;
    });
}

} // namespace corvella::storage::search
