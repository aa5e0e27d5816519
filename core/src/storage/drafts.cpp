// Local drafts of conversations and the state of their copies among the server's drafts.
//
// A reply draft ("thread:<id>") is mirrored to the server under a Message-ID of its own, the mirror
// id. The draft row remembers that id and the revision the server copy holds; a server copy whose
// draft is gone is queued in mail_draft_removals (by the drafts_mirror_removed trigger, or by
// mark_draft_mirrored when the draft vanished while its copy was being written).

#include "base/text/utf8.h"
#include "storage/storage.h"

#include <array>
#include <uuid/uuid.h>

namespace corvella::storage {

namespace {

using domain::outbox::Draft;

// A pending draft: a reply in an existing thread whose server copy lacks the current revision.
// Drafts of new messages ("thread:new:...") are never mirrored.
constexpr const char* kPendingDraftsSql =
    "SELECT conversation_id, mirror_id FROM drafts WHERE account_id = ?1"
    " AND conversation_id LIKE 'thread:%' AND conversation_id NOT LIKE 'thread:new:%'"
    " AND (mirrored_revision IS NULL OR mirrored_revision != revision)";

// "draft-", the 32 hex digits of a random (version 4) UUID, "@", the account's mail domain: the
// form of a Message-ID, so the mirror can find its copy on the server again.
std::string new_mirror_id(std::string_view mail_domain) {
    uuid_t id;
    uuid_generate_random(id);
    std::string text = "draft-";
    static constexpr char kHex[] = "0123456789abcdef";
    for (unsigned char byte : id) {
        text += kHex[byte >> 4];
        text += kHex[byte & 0x0f];
    }
    text += '@';
    text.append(mail_domain);
    return text;
}

StorageResult<std::vector<std::string>> string_list(const Row& row, int column) {
    auto value = row.json(column);
    if (!value)
        return std::unexpected(value.error());
    auto conversion_error = [&] {
        return StorageError::sqlite("conversion error from type TEXT at column " + std::to_string(column) +
                                    ": not a JSON array of strings");
    };
    if (!value->is_array())
        return std::unexpected(conversion_error());
    std::vector<std::string> list;
    list.reserve(value->size());
    for (const auto& element : *value) {
        if (!element.is_string())
            return std::unexpected(conversion_error());
        list.push_back(element.get<std::string>());
    }
    return list;
}

// Reads the draft of (account, conversation) inside the caller's transaction.
StorageResult<std::optional<Draft>> read_draft(Connection& db, std::string_view account_id,
                                               std::string_view conversation_id) {
    return db.query_row(
        "SELECT body, reply_mode, to_json, cc_json, bcc_json, subject, revision, updated_at"
        " FROM drafts WHERE account_id = ?1 AND conversation_id = ?2",
        [&](const Row& row) -> StorageResult<Draft> {
            Draft draft;
            draft.account_id = std::string(account_id);
            draft.conversation_id = std::string(conversation_id);
            const std::array<std::pair<std::string*, int>, 4> texts = {
                {{&draft.body, 0}, {&draft.reply_mode, 1}, {&draft.subject, 5}, {&draft.updated_at, 7}}};
            for (auto [field, column] : texts) {
                auto value = row.text(column);
                if (!value)
                    return std::unexpected(value.error());
                *field = std::move(*value);
            }
            const std::array<std::pair<std::vector<std::string>*, int>, 3> lists = {
                {{&draft.to, 2}, {&draft.cc, 3}, {&draft.bcc, 4}}};
            for (auto [field, column] : lists) {
                auto value = string_list(row, column);
                if (!value)
                    return std::unexpected(value.error());
                *field = std::move(*value);
            }
            auto revision = row.integer<std::uint64_t>(6);
            if (!revision)
                return std::unexpected(revision.error());
            draft.revision = *revision;
            return draft;
        },
        account_id, conversation_id);
}

// A recipient list as a compact JSON array (non-ASCII characters written as UTF-8, not escaped).
StorageResult<std::string> list_json(const std::vector<std::string>& list) {
    nlohmann::json array = nlohmann::json::array();
    for (const auto& item : list)
        array.push_back(text::to_valid_utf8(item));
    return json_text(array);
}

StorageResult<void> queue_removal(Connection& db, std::string_view account_id, std::string_view mirror_id) {
    auto queued = db.execute("INSERT OR IGNORE INTO mail_draft_removals (account_id, mirror_id, created_at)"
                             " VALUES (?1, ?2, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))",
                             account_id, mirror_id);
    if (!queued)
        return std::unexpected(queued.error());
    return {};
}

StorageResult<std::vector<std::string>> text_column(Connection& db, std::string_view sql,
                                                    std::string_view account_id) {
    return db.query_rows(
        sql, [](const Row& row) { return row.text(0); }, account_id);
}

} // namespace

StorageResult<std::optional<Draft>> Storage::load_draft(std::string_view account_id,
                                                        std::string_view conversation_id) {
    return transaction([&](Connection& db) { return read_draft(db, account_id, conversation_id); });
}

StorageResult<void> Storage::save_draft(const Draft& draft) {
    return transaction([&](Connection& db) -> StorageResult<void> {
        // Bytes that are not UTF-8 would be stored as they came and break every later read of the
        // draft (and the JSON answer that carries it), so each text is repaired before binding.
        auto to = list_json(draft.to);
        auto cc = list_json(draft.cc);
        auto bcc = list_json(draft.bcc);
        for (const auto* list : {&to, &cc, &bcc})
            if (!*list)
                return std::unexpected(list->error());
        std::uint64_t revision = draft.revision == 0 ? 1 : draft.revision;
        // Saves race each other from concurrent command tasks: the highest revision wins whatever
        // the order, and an equal revision overwrites. The mirror columns stay, so a new revision
        // of a mirrored draft is pending again under the same mirror id.
        auto written = db.execute(
            "INSERT INTO drafts (account_id, conversation_id, body, reply_mode, to_json, cc_json, bcc_json,"
            " subject, revision, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"
            " ON CONFLICT (account_id, conversation_id) DO UPDATE SET body = excluded.body,"
            " reply_mode = excluded.reply_mode, to_json = excluded.to_json, cc_json = excluded.cc_json,"
            " bcc_json = excluded.bcc_json, subject = excluded.subject, revision = excluded.revision,"
            " updated_at = excluded.updated_at WHERE excluded.revision >= drafts.revision",
            text::to_valid_utf8(draft.account_id), text::to_valid_utf8(draft.conversation_id),
            text::to_valid_utf8(draft.body), text::to_valid_utf8(draft.reply_mode), *to, *cc, *bcc,
            text::to_valid_utf8(draft.subject), revision, text::to_valid_utf8(draft.updated_at));
        if (!written)
            return std::unexpected(written.error());
        return {};
    });
}

StorageResult<void> Storage::clear_draft(std::string_view account_id, std::string_view conversation_id,
                                         std::uint64_t revision) {
    return transaction([&](Connection& db) -> StorageResult<void> {
        // A draft saved after the clear was decided carries a higher revision and stays.
        auto deleted =
            db.execute("DELETE FROM drafts WHERE account_id = ?1 AND conversation_id = ?2 AND revision <= ?3",
                       account_id, conversation_id, revision);
        if (!deleted)
            return std::unexpected(deleted.error());
        return {};
    });
}

StorageResult<std::set<std::string>> Storage::own_draft_ids(std::string_view account_id) {
    return transaction([&](Connection& db) -> StorageResult<std::set<std::string>> {
        auto ids = text_column(db,
                               "SELECT mirror_id FROM drafts WHERE account_id = ?1 AND mirror_id IS NOT NULL"
                               " UNION SELECT mirror_id FROM mail_draft_removals WHERE account_id = ?1",
                               account_id);
        if (!ids)
            return std::unexpected(ids.error());
        return std::set<std::string>(std::make_move_iterator(ids->begin()),
                                     std::make_move_iterator(ids->end()));
    });
}

StorageResult<std::vector<std::string>> Storage::draft_removals(std::string_view account_id) {
    return transaction([&](Connection& db) {
        return text_column(
            db, "SELECT mirror_id FROM mail_draft_removals WHERE account_id = ?1 ORDER BY created_at",
            account_id);
    });
}

StorageResult<std::vector<DraftToMirror>> Storage::drafts_to_mirror(std::string_view account_id,
                                                                    std::string_view mail_domain) {
    return transaction([&](Connection& db) -> StorageResult<std::vector<DraftToMirror>> {
        using Pending = std::pair<std::string, std::optional<std::string>>;
        // All rows are read before any is updated: the statement must not step over rows it changes.
        auto pending = db.query_rows(
            kPendingDraftsSql,
            [](const Row& row) -> StorageResult<Pending> {
                auto conversation = row.text(0);
                if (!conversation)
                    return std::unexpected(conversation.error());
                auto mirror = row.optional_text(1);
                if (!mirror)
                    return std::unexpected(mirror.error());
                return Pending{std::move(*conversation), std::move(*mirror)};
            },
            account_id);
        if (!pending)
            return std::unexpected(pending.error());

        std::vector<DraftToMirror> listed;
        for (auto& [conversation, mirror] : *pending) {
            if (!mirror) {
                mirror = new_mirror_id(mail_domain);
                auto set = db.execute(
                    "UPDATE drafts SET mirror_id = ?3 WHERE account_id = ?1 AND conversation_id = ?2",
                    account_id, conversation, *mirror);
                if (!set)
                    return std::unexpected(set.error());
            }
            auto draft = read_draft(db, account_id, conversation);
            if (!draft)
                return std::unexpected(draft.error());
            if (!*draft)
                return std::unexpected(StorageError::sqlite("query returned no rows: draft " + conversation));
            listed.push_back({std::move(**draft), std::move(*mirror)});
        }
        return listed;
    });
}

StorageResult<void> Storage::skip_draft_mirror(std::string_view account_id, std::string_view conversation_id,
                                               std::uint64_t revision) {
    return transaction([&](Connection& db) -> StorageResult<void> {
        // Only a draft never copied can be skipped: once a copy exists, later revisions must reach it.
        auto skipped = db.execute("UPDATE drafts SET mirrored_revision = ?3 WHERE account_id = ?1"
                                  " AND conversation_id = ?2 AND revision = ?3 AND mirrored_revision IS NULL",
                                  account_id, conversation_id, revision);
        if (!skipped)
            return std::unexpected(skipped.error());
        return {};
    });
}

StorageResult<void> Storage::mark_draft_mirrored(std::string_view account_id,
                                                 std::string_view conversation_id, std::string_view mirror_id,
                                                 std::uint64_t revision) {
    return transaction([&](Connection& db) -> StorageResult<void> {
        // The copy was written without the storage lock; the draft may have changed or gone since.
        auto marked = db.execute("UPDATE drafts SET mirrored_revision = ?4 WHERE account_id = ?1"
                                 " AND conversation_id = ?2 AND mirror_id = ?3 AND revision = ?4",
                                 account_id, conversation_id, mirror_id, revision);
        if (!marked)
            return std::unexpected(marked.error());
        if (*marked > 0)
            return {};
        auto still_used = db.query_row(
            "SELECT EXISTS (SELECT 1 FROM drafts WHERE account_id = ?1 AND mirror_id = ?2)",
            [](const Row& row) { return row.integer<bool>(0); }, account_id, mirror_id);
        if (!still_used)
            return std::unexpected(still_used.error());
        // An edited draft keeps the id and the next pass overwrites the copy. A deleted draft never
        // reached the trigger with this copy recorded, so the copy just written is queued here.
        if (still_used->value_or(false))
            return {};
        return queue_removal(db, account_id, mirror_id);
    });
}

StorageResult<void> Storage::add_draft_removal(std::string_view account_id, std::string_view mirror_id) {
    return transaction([&](Connection& db) { return queue_removal(db, account_id, mirror_id); });
}

StorageResult<void> Storage::clear_draft_removal(std::string_view account_id, std::string_view mirror_id) {
    return transaction([&](Connection& db) -> StorageResult<void> {
        auto deleted = db.execute("DELETE FROM mail_draft_removals WHERE account_id = ?1 AND mirror_id = ?2",
                                  account_id, mirror_id);
        if (!deleted)
            return std::unexpected(deleted.error());
        return {};
    });
}

} // namespace corvella::storage
