#include "storage/storage.h"

#include "storage/functions.h"
#include "storage/migrations.h"

namespace corvella::storage {

namespace {

// One row per conversation whose messages or conversation row this connection changed since the
// kept shown mail of its account last looked (State::KeptShown). An update records the row's
// conversation before and after, so a message that moves between conversations drops both. An
// insert also records the conversation of a row already under the same key: a REPLACE removes that
// row without firing the delete trigger (recursive triggers are off). "WHERE NOT EXISTS" rather than
// "OR IGNORE", since an outer statement's conflict clause would replace the trigger's own.
constexpr const char* kMailChangesSql =
    "CREATE TEMP TABLE mail_changes (account_id TEXT NOT NULL, conversation_id TEXT NOT NULL,"
    "  PRIMARY KEY (account_id, conversation_id)) WITHOUT ROWID;"
    "CREATE TEMP VIEW mail_changes_noted (account_id, conversation_id) AS SELECT account_id, conversation_id"
    "  FROM mail_changes;"
    "CREATE TEMP TRIGGER mail_changes_note INSTEAD OF INSERT ON mail_changes_noted"
    "  WHEN NEW.account_id IS NOT NULL AND NEW.conversation_id IS NOT NULL"
    "  AND NOT EXISTS (SELECT 1 FROM mail_changes"
    "    WHERE account_id = NEW.account_id AND conversation_id = NEW.conversation_id)"
    "  BEGIN INSERT INTO mail_changes VALUES (NEW.account_id, NEW.conversation_id); END;"
    "CREATE TEMP TRIGGER mail_changes_message_insert BEFORE INSERT ON messages BEGIN"
    "  INSERT INTO mail_changes_noted VALUES (NEW.account_id, NEW.conversation_id);"
    "  INSERT INTO mail_changes_noted SELECT account_id, conversation_id FROM main.messages"
    "    WHERE account_id = NEW.account_id AND id = NEW.id;"
    "END;"
    "CREATE TEMP TRIGGER mail_changes_message_update AFTER UPDATE ON messages BEGIN"
    "  INSERT INTO mail_changes_noted VALUES (OLD.account_id, OLD.conversation_id);"
    "  INSERT INTO mail_changes_noted VALUES (NEW.account_id, NEW.conversation_id);"
    "END;"
    "CREATE TEMP TRIGGER mail_changes_message_delete AFTER DELETE ON messages BEGIN"
    "  INSERT INTO mail_changes_noted VALUES (OLD.account_id, OLD.conversation_id);"
    "END;"
    "CREATE TEMP TRIGGER mail_changes_conversation_insert BEFORE INSERT ON conversations BEGIN"
    "  INSERT INTO mail_changes_noted VALUES (NEW.account_id, NEW.id);"
    "END;"
    "CREATE TEMP TRIGGER mail_changes_conversation_update AFTER UPDATE ON conversations BEGIN"
    "  INSERT INTO mail_changes_noted VALUES (OLD.account_id, OLD.id);"
    "  INSERT INTO mail_changes_noted VALUES (NEW.account_id, NEW.id);"
    "END;"
    "CREATE TEMP TRIGGER mail_changes_conversation_delete AFTER DELETE ON conversations BEGIN"
    "  INSERT INTO mail_changes_noted VALUES (OLD.account_id, OLD.id);"
    "END;";

// The unread inbox messages of each account by category ("primary" for none), as older_inbox
// counted them and this connection's writes changed them since (mail_reads.cpp): a row that comes,
// goes, or changes its scope, unread mark or category moves one count. The store never REPLACEs
// messages (a REPLACE removes a row without its delete trigger, and its count would stay).
#define CORVELLA_INBOX_UNREAD_ADD(side, delta)                                                               \
    "  INSERT INTO inbox_unread SELECT " side ".account_id, COALESCE(" side ".category, 'primary'), " delta  \
    "    WHERE " side ".scope = 'INBOX' AND " side ".unread = 1"                                             \
    "    ON CONFLICT (account_id, category) DO UPDATE SET unread = unread + excluded.unread;"
constexpr const char* kInboxUnreadSql =
    "CREATE TEMP TABLE inbox_unread (account_id TEXT NOT NULL, category TEXT NOT NULL,"
    "  unread INTEGER NOT NULL, PRIMARY KEY (account_id, category)) WITHOUT ROWID;"
    "CREATE TEMP TRIGGER inbox_unread_insert AFTER INSERT ON messages BEGIN" CORVELLA_INBOX_UNREAD_ADD(
        "NEW", "1") "END;"
                    "CREATE TEMP TRIGGER inbox_unread_update AFTER UPDATE OF account_id, scope, unread, "
                    "category ON messages"
                    "  BEGIN" CORVELLA_INBOX_UNREAD_ADD("OLD", "-1") CORVELLA_INBOX_UNREAD_ADD(
                        "NEW", "1") "END;"
                                    "CREATE TEMP TRIGGER inbox_unread_delete AFTER DELETE ON messages "
                                    "BEGIN" CORVELLA_INBOX_UNREAD_ADD("OLD", "-1") "END;";
#undef CORVELLA_INBOX_UNREAD_ADD

// What this connection's writes did to each account's coverage counts since mail_coverage last
// counted them (search.cpp): scoped messages added or removed, and conversations that gained their
// first scoped message or lost their last one, each asked of the rows as the write leaves them, so
// a statement over many rows adds up row by row. A write onto an existing row's key may be a
// REPLACE, which removes that row without a delete trigger: it asks for a count from the rows.
#define CORVELLA_COVERAGE_ADD(account, messages, conversations, recount)                                     \
    "  INSERT INTO coverage_changes VALUES (" account ", " messages ", " conversations ", " recount ")"      \
    "    ON CONFLICT (account_id) DO UPDATE SET messages = messages + excluded.messages,"                    \
    "    conversations = conversations + excluded.conversations, recount = recount OR excluded.recount;"
#define CORVELLA_OTHERS_IN(side, self)                                                                       \
    "EXISTS (SELECT 1 FROM main.messages WHERE account_id = " side ".account_id"                             \
    " AND conversation_id = " side ".conversation_id AND scope IS NOT NULL" self ")"
constexpr const char* kCoverageChangesSql =
    "CREATE TEMP TABLE coverage_changes (account_id TEXT PRIMARY KEY NOT NULL, messages INTEGER NOT NULL,"
    "  conversations INTEGER NOT NULL, recount INTEGER NOT NULL) WITHOUT ROWID;"
    "CREATE TEMP TRIGGER coverage_onto_key BEFORE INSERT ON messages"
    "  WHEN EXISTS (SELECT 1 FROM main.messages WHERE account_id = NEW.account_id AND id = NEW.id) "
    "BEGIN" CORVELLA_COVERAGE_ADD(
        "NEW.account_id", "0", "0",
        "1") "END;"
             "CREATE TEMP TRIGGER coverage_insert AFTER INSERT ON messages WHEN NEW.scope IS NOT NULL "
             "BEGIN" CORVELLA_COVERAGE_ADD(
                 "NEW.account_id", "1", "NOT " CORVELLA_OTHERS_IN("NEW", " AND rowid <> NEW.rowid"),
                 "0") "END;"
                      "CREATE TEMP TRIGGER coverage_delete AFTER DELETE ON messages WHEN OLD.scope IS NOT "
                      "NULL BEGIN" CORVELLA_COVERAGE_ADD(
                          "OLD.account_id", "-1", "-(NOT " CORVELLA_OTHERS_IN("OLD", "") ")",
                          "0") "END;"
                               "CREATE TEMP TRIGGER coverage_update AFTER UPDATE OF account_id, "
                               "conversation_id, scope ON messages"
                               "  WHEN OLD.account_id IS NOT NEW.account_id OR OLD.conversation_id IS NOT "
                               "NEW.conversation_id"
                               "  OR (OLD.scope IS NULL) <> (NEW.scope IS NULL) BEGIN"
                               "  INSERT INTO coverage_changes SELECT OLD.account_id, -1, "
                               "-(NOT " CORVELLA_OTHERS_IN(
                                   "OLD",
                                   "") "), 0"
                                       "    WHERE OLD.scope IS NOT NULL ON CONFLICT (account_id) DO UPDATE "
                                       "SET messages = messages + excluded.messages,"
                                       "    conversations = conversations + excluded.conversations;"
                                       "  INSERT INTO coverage_changes SELECT NEW.account_id, 1,"
                                       "    NOT " CORVELLA_OTHERS_IN(
                                           "NEW",
                                           " AND rowid <> NEW.rowid") ", 0"
                                                                      "    WHERE NEW.scope IS NOT NULL ON "
                                                                      "CONFLICT (account_id) DO UPDATE SET "
                                                                      "messages = messages + "
                                                                      "excluded.messages,"
                                                                      "    conversations = conversations + "
                                                                      "excluded.conversations;"
                                                                      "END;";
#undef CORVELLA_OTHERS_IN
#undef CORVELLA_COVERAGE_ADD

} // namespace

Storage::Storage(ConnectionHandle connection) : state_(std::make_unique<State>()) {
    state_->connection = std::move(connection);
}

StorageResult<Storage> Storage::from_connection(ConnectionHandle connection) {
    Connection db(connection.get());
    // Outside any transaction: the pragma is a no-op inside one. It stays on for the connection's
    // life, so every step and every later operation enforces foreign keys and their cascades.
    if (auto on = db.exec("PRAGMA foreign_keys = ON"); !on)
        return std::unexpected(on.error());
    // SQLite's default page cache is about 2 MiB, a few percent of a mailbox's index: every search
    // and listing would read its pages from the file again. A desktop can give the one connection
    // 64 MiB of cache, and mapping the file's first GiB (address space, not memory) lets reads
    // beyond that come straight from the system's file cache without a read call and a copy.
    if (auto sized = db.exec("PRAGMA cache_size = -65536; PRAGMA mmap_size = 1073741824"); !sized)
        return std::unexpected(sized.error());
    // The full-text view calls concat_ws, and step 6 fills the index through that view.
    if (auto registered = functions::register_concat_ws(db.raw()); !registered)
        return std::unexpected(registered.error());
    auto version = db.user_version();
    if (!version)
        return std::unexpected(version.error());
    if (*version > kSupportedSchemaVersion)
        return std::unexpected(StorageError::schema_too_new(*version, kSupportedSchemaVersion));
    if (auto migrated = migrations::run(db, kSupportedSchemaVersion); !migrated)
        return std::unexpected(migrated.error());
    // The search keeps the chosen rows' words in temporary tables for a moment: in memory, so mail
    // text never lands in a temporary file. Set after the ladder, whose index builds may sort more
    // than memory should hold, and before any temporary object exists (changing it drops them).
    if (auto in_memory = db.exec("PRAGMA temp_store = MEMORY"); !in_memory)
        return std::unexpected(in_memory.error());
    // The conversations whose rows this connection's own writes changed, noted for the kept shown
    // mail (State::KeptShown). Temporary, so nothing lands in the file and no step sees them; every
    // kind of row change is noted, an upsert's and a REPLACE's included (its insert fires), and a
    // rolled-back write takes its notes back with it.
    if (auto counted = db.exec(kMailChangesSql); !counted)
        return std::unexpected(counted.error());
    // The same for the coverage counts (State::kept_coverage): a sync batch then costs the counts a
    // few index lookups per message instead of a pass over the account's mail.
    if (auto counted = db.exec(kCoverageChangesSql); !counted)
        return std::unexpected(counted.error());
    // And for the inbox beyond the shown conversations (State::kept_inbox).
    if (auto counted = db.exec(kInboxUnreadSql); !counted)
        return std::unexpected(counted.error());
    // Registered only after the ladder, so no step can depend on it.
    if (auto registered = functions::register_gmail_message_id(db.raw()); !registered)
        return std::unexpected(registered.error());
    return Storage(std::move(connection));
}

StorageResult<Storage> Storage::in_memory() {
    auto connection = open_connection(":memory:", kReadWriteFlags);
    if (!connection)
        return std::unexpected(connection.error());
    return from_connection(std::move(*connection));
}

bool Storage::poisoned() const {
    std::lock_guard guard(state_->lock);
    return state_->poisoned;
}

StorageResult<std::uint32_t> Storage::schema_version() {
    return with_connection([](Connection& db) { return db.user_version(); });
}

void Storage::rollback_if_open(Connection db) {
    // A failed COMMIT or statement may already have ended the transaction (SQLite rolls back by
    // itself on some errors); ROLLBACK outside one would only add a second error.
    if (db.in_transaction())
        (void)db.exec("ROLLBACK");
}

} // namespace corvella::storage
