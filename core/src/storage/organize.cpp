// Tags, their assignments to threads, and archive marks.

#include "storage/organize.h"

#include "base/text/unicode.h"
#include "storage/storage.h"

namespace corvella::storage {

using organize::ArchiveMarkRecord;
using organize::ConversationTagRecord;
using organize::TagRecord;

namespace organize {

namespace {

// True when the connection's last failure was a constraint refusal (UNIQUE or PRIMARY KEY on tags).
bool refused_by_constraint(Connection db) {
    // The low byte of an extended code is its primary code, so each kind of constraint matches:
    // SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 0xff is 19, SQLITE_CONSTRAINT. The code belongs
    // to the connection's latest call, so ask before running anything else on it.
    return (sqlite3_extended_errcode(db.raw()) & 0xff) == SQLITE_CONSTRAINT;
}

} // namespace

// Checks the decoded characters but returns the trimmed input bytes unchanged, copied into a
// string that no longer depends on the caller's buffer. create_tag and rename_tag both store this
// result, so the two accept the same names.
StorageResult<std::string> clean_tag_name(std::string_view name) {
    const std::string_view trimmed = text::trim(name);
    const std::u32string chars = text::decode(trimmed);
    // Tested after trimming, so a name that trims to nothing is refused as empty. The limit counts
    // decoded characters, not bytes: a two-byte "é" (U+00E9) counts once.
    if (chars.empty() || chars.size() > kMaxTagNameChars)
        return std::unexpected(StorageError::invalid_state(kBadTagName));
    // Refuses the control ranges U+0000 to U+001F and U+007F to U+009F. A tab inside the name
    // (0x09) fails, while a space (0x20) or a no-break space (0xA0) passes.
    for (char32_t c : chars)
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f))
            return std::unexpected(StorageError::invalid_state(kBadTagName));
    return std::string(trimmed);
}

// Works on the caller's connection and opens no transaction itself, so the mark can commit or roll
// back with the caller's other writes. Unlike Storage::set_archived, it also overwrites the
// destination of an existing mark.
StorageResult<void> put_archive_mark(Connection db, std::string_view account_id, std::string_view thread_id,
                                     std::string_view anchor, std::string_view destination) {
    // "excluded" is the row that could not be inserted, so a second mark for the same account and
    // thread replaces the anchor, time and destination of the first instead of failing.
    auto written =
        db.execute("INSERT INTO mail_archive(account_id, thread_id, anchor, archived_at, destination)"
                   " VALUES (?1, ?2, ?3, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), ?4)"
                   " ON CONFLICT(account_id, thread_id) DO UPDATE SET anchor = excluded.anchor,"
                   " archived_at = excluded.archived_at, destination = excluded.destination",
                   account_id, thread_id, anchor, destination);
    if (!written)
        return std::unexpected(written.error());
    return {};
}

// Like put_archive_mark, leaves the transaction to the caller. Clearing a thread that has no mark
// deletes zero rows and still succeeds.
StorageResult<void> clear_archive_mark(Connection db, std::string_view account_id,
                                       std::string_view thread_id) {
    auto deleted = db.execute("DELETE FROM mail_archive WHERE account_id = ?1 AND thread_id = ?2", account_id,
                              thread_id);
    if (!deleted)
        return std::unexpected(deleted.error());
    return {};
}

} // namespace organize

// Both inputs are checked before the transaction starts, so a bad name or id never reaches the
// database. The id is limited in bytes, the name in characters.
StorageResult<void> Storage::create_tag(std::string_view id, std::string_view name) {
    auto cleaned = organize::clean_tag_name(name);
    if (!cleaned)
        return std::unexpected(cleaned.error());
    if (id.empty() || id.size() > organize::kMaxTagIdBytes)
        return std::unexpected(StorageError::invalid_state(organize::kBadTagId));
    return transaction([&](Connection& db) -> StorageResult<void> {
        auto inserted = db.execute("INSERT INTO tags(id, name, created_at)"
                                   " VALUES (?1, ?2, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))",
                                   id, *cleaned);
        if (!inserted) {
            // Asked inside the transaction, straight after the failed insert, because a later
            // statement such as a rollback would replace the error code. A taken id and a taken
            // name give the same answer.
            if (organize::refused_by_constraint(db))
                return std::unexpected(StorageError::invalid_state(organize::kTagTaken));
            return std::unexpected(inserted.error());
        }
        return {};
    });
}

// An id that matches no tag updates zero rows and counts as success. Giving a tag the name it
// already has does not clash with itself.
StorageResult<void> Storage::rename_tag(std::string_view id, std::string_view name) {
    auto cleaned = organize::clean_tag_name(name);
    if (!cleaned)
        return std::unexpected(cleaned.error());
    return transaction([&](Connection& db) -> StorageResult<void> {
        auto renamed = db.execute("UPDATE tags SET name = ?2 WHERE id = ?1", id, *cleaned);
        if (!renamed) {
            if (organize::refused_by_constraint(db))
                return std::unexpected(StorageError::invalid_state(organize::kTagTaken));
            return std::unexpected(renamed.error());
        }
        return {};
    });
}

// Deleting an unknown id is a success too.
StorageResult<void> Storage::delete_tag(std::string_view id) {
    return transaction([&](Connection& db) -> StorageResult<void> {
        // Its assignments go with it (foreign key cascade).
        auto deleted = db.execute("DELETE FROM tags WHERE id = ?1", id);
        if (!deleted)
            return std::unexpected(deleted.error());
        return {};
    });
}

// NOCASE folds only ASCII letters: "apple" comes before "Beta", but "Éclair" sorts after "Zoo"
// because its first byte is above every ASCII letter.
StorageResult<std::vector<TagRecord>> Storage::tags() {
    return transaction([](Connection& db) {
        return db.query_rows("SELECT id, name FROM tags ORDER BY name COLLATE NOCASE",
                             [](const Row& row) -> StorageResult<TagRecord> {
                                 auto id = row.text(0);
                                 if (!id)
                                     return std::unexpected(id.error());
                                 auto name = row.text(1);
                                 if (!name)
                                     return std::unexpected(name.error());
                                 return TagRecord{std::move(*id), std::move(*name)};
                             });
    });
}

// Both directions can be repeated: tagging twice keeps the first row and its tagged_at, and
// untagging an absent pair deletes nothing.
StorageResult<void> Storage::tag_conversation(std::string_view tag_id, std::string_view account_id,
                                              std::string_view thread_id, bool on) {
    return transaction([&](Connection& db) -> StorageResult<void> {
        // DO NOTHING covers uniqueness conflicts only. A foreign key refusal still comes back as
        // an error.
        auto changed =
            on ? db.execute(
                     "INSERT INTO conversation_tags(tag_id, account_id, thread_id, tagged_at)"
                     " VALUES (?1, ?2, ?3, strftime('%Y-%m-%dT%H:%M:%SZ', 'now')) ON CONFLICT DO NOTHING",
                     tag_id, account_id, thread_id)
               : db.execute(
                     "DELETE FROM conversation_tags WHERE tag_id = ?1 AND account_id = ?2 AND thread_id = ?3",
                     tag_id, account_id, thread_id);
        if (!changed)
            return std::unexpected(changed.error());
        return {};
    });
}

// Gives one record per tag and thread pair, so a thread with two tags appears twice. The query
// sets no order, so callers must not rely on one.
StorageResult<std::vector<ConversationTagRecord>> Storage::conversation_tags(std::string_view account_id) {
    return transaction([&](Connection& db) {
        return db.query_rows(
            "SELECT tag_id, thread_id FROM conversation_tags WHERE account_id = ?1",
            [&](const Row& row) -> StorageResult<ConversationTagRecord> {
                auto tag_id = row.text(0);
                if (!tag_id)
                    return std::unexpected(tag_id.error());
                auto thread_id = row.text(1);
                if (!thread_id)
                    return std::unexpected(thread_id.error());
                // The account is the same for the whole result, so it is copied from the argument
                // instead of being read from each row.
                return ConversationTagRecord{std::move(*tag_id), std::string(account_id),
                                             std::move(*thread_id)};
            },
            account_id);
    });
}

// An anchor sets or refreshes the mark, and nullopt removes it.
StorageResult<void> Storage::set_archived(std::string_view account_id, std::string_view thread_id,
                                          const std::optional<std::string>& anchor) {
    // An empty anchor is refused instead of being read as "remove", which only nullopt means.
    if (thread_id.empty() || (anchor && anchor->empty()))
        return std::unexpected(StorageError::invalid_state(organize::kBadArchive));
    // Returning here guarantees that the anchor holds a value where it is dereferenced below.
    if (!anchor)
        return transaction(
            [&](Connection& db) { return organize::clear_archive_mark(db, account_id, thread_id); });
    // A first mark names no destination, so that column takes its schema default.
    return transaction([&](Connection& db) -> StorageResult<void> {
        // An existing mark keeps its destination: the move that wrote it decides where the thread went.
        auto changed =
            db.execute("INSERT INTO mail_archive(account_id, thread_id, anchor, archived_at)"
                       " VALUES (?1, ?2, ?3, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))"
                       " ON CONFLICT(account_id, thread_id) DO UPDATE SET anchor = excluded.anchor,"
                       " archived_at = excluded.archived_at",
                       account_id, thread_id, *anchor);
        if (!changed)
            return std::unexpected(changed.error());
        return {};
    });
}

StorageResult<std::vector<ArchiveMarkRecord>> Storage::archive_marks(std::string_view account_id) {
    return transaction([&](Connection& db) {
        return db.query_rows(
            "SELECT thread_id, anchor, destination FROM mail_archive WHERE account_id = ?1",
            [&](const Row& row) -> StorageResult<ArchiveMarkRecord> {
                ArchiveMarkRecord mark{std::string(account_id), {}, {}, {}};
                // The pointers follow the column order of the SELECT. A new column needs a change
                // to the query, this array and the loop bound together.
                std::string* fields[] = {&mark.thread_id, &mark.anchor, &mark.destination};
                for (int column = 0; column < 3; ++column) {
                    auto value = row.text(column);
                    if (!value)
                        return std::unexpected(value.error());
                    *fields[column] = std::move(*value);
                }
                return mark;
            },
            account_id);
    });
}

} // namespace corvella::storage
