#pragma once

// The engine's one database handle and the convention every storage operation follows.
//
// Operation convention. An operation is a lambda taking `Connection&` and answering
// StorageResult<T>; `Storage::transaction` runs it as one unit:
//   1. take the storage lock; when the lock is poisoned fail at once with the invalid-state error
//      "mutex do armazenamento envenenado" (nothing runs);
//   2. "BEGIN DEFERRED";
//   3. run the lambda on the one connection;
//   4. on success "COMMIT" and answer the lambda's value; on any failure (the lambda's error or a
//      failed COMMIT) "ROLLBACK" while a transaction is still open, and answer the failure;
//   5. release the lock.
// An exception escaping the lambda rolls back, poisons the lock for good and propagates: a thread
// that died half-way through an operation may have left in-memory state inconsistent with the
// database, so no later operation may run.
//
//     StorageResult<std::optional<std::string>> Storage::setting(std::string_view key) {
//         return transaction([&](Connection& db) {
//             return db.query_row("SELECT value FROM app_settings WHERE key = ?1",
//                                 [](const Row& row) { return row.text(0); }, key);
//         });
//     }
//
// Table modules add their operations as members declared in a section of this class and defined in
// their own .cpp file (settings.cpp shows the pattern), using the helpers of storage/sql.h.

#include "storage/error.h"
#include "storage/sql.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

// Records of the mail store's sync batches, search, drafts and read state.
#include "storage/mail_records.h"

namespace corvella::storage {

// The highest schema version this build opens; also the last migration step.
inline constexpr std::uint32_t kSupportedSchemaVersion = 51;

// Where the storage reads the current time (backup stamps, backup age). Tests inject a fixed one.
using Clock = std::function<std::chrono::system_clock::time_point()>;
inline std::chrono::system_clock::time_point system_now() {
    return std::chrono::system_clock::now();
}

// What the safe opening reports when the database file failed its health check.
struct StartupNotice {
    enum class Kind {
        fresh,    // no backup could take the damaged file's place: a new, empty database
        restored, // a backup was copied into place
    };
    Kind kind = Kind::fresh;
    std::string backup_name; // restored: the backup's file name (e.g. 20250115T093000-v51-daily.sqlite3)

    friend bool operator==(const StartupNotice&, const StartupNotice&) = default;
};

// One (text, text, count) group of DiagnosticCounts.
using CountGroup = std::tuple<std::string, std::string, std::int64_t>;

// A summary of what the database holds (Storage::diagnostic_counts).
struct DiagnosticCounts {
    std::vector<CountGroup> accounts; // per provider and connection state, ordered by both
    std::vector<CountGroup> sends;    // per sending account's provider and send state, last 30 days
    std::int64_t conversations = 0;
    std::int64_t messages = 0;
    std::int64_t open_tasks = 0;
    std::int64_t open_task_actions = 0;   // open tasks with an automatic action
    std::int64_t failed_runs = 0;         // task runs whose state or reply state is 'failed'
    std::optional<std::string> last_sync; // greatest sync_state.updated_at; none when the table is empty

    friend bool operator==(const DiagnosticCounts&, const DiagnosticCounts&) = default;
};

struct OpenedStorage;

class Storage {
public:
    // Opening ---------------------------------------------------------------------------------

    // Checks, repairs, migrates and opens "corvella.sqlite3" in `data_dir` (which must exist), then
    // makes the daily backup when one is due. Call after lock_data_dir. The notice is set only when
    // the file failed its health check. A database of a newer build fails with the schema_too_new
    // kind and leaves every file untouched; every other failure leaves the files as they were, except
    // damaged files already moved into "damaged".
    static StorageResult<OpenedStorage> open_safely(const std::filesystem::path& data_dir,
                                                    const Clock& clock = system_now);

    // Takes over `connection`: turns on foreign keys, registers concat_ws, runs the migration ladder
    // up to version 51 (one transaction per step) and registers gmail_message_id. On failure the
    // connection is closed; steps already committed stay.
    static StorageResult<Storage> from_connection(ConnectionHandle connection);

    // A private in-memory database at version 51 (no lock, health check or backup).
    static StorageResult<Storage> in_memory();

    // Makes a "v{N}-daily" backup in `data_dir`/backups when the newest backup is at least a day old
    // (or unreadable, or in the future, or there is none). Failures and a poisoned lock are ignored.
    void daily_backup(const std::filesystem::path& data_dir, const Clock& clock = system_now);

    // Operations ------------------------------------------------------------------------------

    // Runs `operation` (Connection& -> StorageResult<T>) as one "BEGIN DEFERRED" transaction under
    // the storage lock; see the convention at the top of this file.
    template <class Operation>
    auto transaction(Operation&& operation) -> std::invoke_result_t<Operation&, Connection&>;

    // Runs `operation` under the storage lock without a transaction (single pragma reads).
    // Same poisoning rules as `transaction`.
    template <class Operation>
    auto with_connection(Operation&& operation) -> std::invoke_result_t<Operation&, Connection&>;

    // True once an operation died with an exception; never cleared.
    bool poisoned() const;

    // The stored PRAGMA user_version (lock taken, no transaction).
    StorageResult<std::uint32_t> schema_version();

    // App settings (table app_settings) --------------------------------------------------------

    // The value stored under `key`, or none.
    StorageResult<std::optional<std::string>> setting(std::string_view key);
    // Inserts `key` or replaces its value.
    StorageResult<void> set_setting(std::string_view key, std::string_view value);
    // Counts of accounts, sends, conversations, messages, tasks and runs, in one transaction.
    StorageResult<DiagnosticCounts> diagnostic_counts();

    // Mail store: sync batches, search, proof reports, drafts, read state ----------------------

    // Conversations and unscoped messages (sync_batches.cpp). Messages written here have no folder
    // scope: the mail reads, the search and the counts never see them.

    // Inserts the conversation or, when (account_id, id) exists, replaces only external_id, kind,
    // title, subject and participants_json.
    StorageResult<void> upsert_conversation(const ConversationRecord& conversation);
    // Upserts the batch's messages in order, then the scope's sync_state row with `updated_at`.
    // When an identity is stored and the batch's differs (or is absent) the cursor becomes NULL.
    // Each message's conversation must exist.
    StorageResult<void> apply_sync_batch(std::string_view account_id, const SyncBatch& batch,
                                         std::string_view updated_at);

    // Full-text search and coverage (search.cpp).

    // The newest matching message of each thread, newest first, at most `limit` hits, of one
    // account or of all. At most the first 8 words of `query` are searched, each as a prefix;
    // every word must match. A query without words answers an empty list without touching the
    // database.
    StorageResult<std::vector<SearchHit>>
    search_mail(std::string_view query, std::optional<std::string_view> account_id, std::size_t limit);
    // Counts of the account's scoped messages and their conversations, and the oldest inbox date.
    StorageResult<MailCoverage> mail_coverage(std::string_view account_id);

    // Connection proof reports, kept as opaque text (proofs.cpp).

    StorageResult<std::optional<std::string>> load_gmail_proof(std::string_view account_id);
    // Inserts the report or replaces the account's one; the account must exist.
    StorageResult<void> save_gmail_proof(std::string_view account_id, std::string_view report);

    // Local drafts and their server mirror state (drafts.cpp).

    // The draft of a conversation, or none.
    StorageResult<std::optional<domain::outbox::Draft>> load_draft(std::string_view account_id,
                                                                   std::string_view conversation_id);
    // Stores the draft (revision 0 counts as 1) unless a higher revision is stored, in which case
    // nothing changes and the call still succeeds. Texts that are not UTF-8 are stored repaired.
    // The mirror state is never touched, so a new revision makes a mirrored draft pending again.
    StorageResult<void> save_draft(const domain::outbox::Draft& draft);
    // Deletes the draft when its stored revision is at most `revision`.
    StorageResult<void> clear_draft(std::string_view account_id, std::string_view conversation_id,
                                    std::uint64_t revision);
    // Mirror ids on the account's drafts and in its removal queue.
    StorageResult<std::set<std::string>> own_draft_ids(std::string_view account_id);
    // Mirror ids queued for deletion on the server, oldest queued first.
    StorageResult<std::vector<std::string>> draft_removals(std::string_view account_id);
    // Reply drafts whose current revision the server copy does not hold yet, each with its mirror
    // id ("draft-<32 hex>@<mail_domain>", assigned once and kept for every later revision).
    StorageResult<std::vector<DraftToMirror>> drafts_to_mirror(std::string_view account_id,
                                                               std::string_view mail_domain);
    // Marks a never-mirrored draft as needing no copy until its next revision.
    StorageResult<void> skip_draft_mirror(std::string_view account_id, std::string_view conversation_id,
                                          std::uint64_t revision);
    // Records that the server copy `mirror_id` holds `revision`. When the draft changed meanwhile
    // it stays pending; when it is gone (no draft has the id any more) the copy is queued for
    // deletion.
    StorageResult<void> mark_draft_mirrored(std::string_view account_id, std::string_view conversation_id,
                                            std::string_view mirror_id, std::uint64_t revision);
    // Queues a server draft for deletion; queueing it again keeps the first time stamp.
    StorageResult<void> add_draft_removal(std::string_view account_id, std::string_view mirror_id);
    StorageResult<void> clear_draft_removal(std::string_view account_id, std::string_view mirror_id);

    // Read state of the inbox and pending reads (read_state.cpp).

    // Applies the server's complete unseen list of the inbox generation `remote_identity`: an inbox
    // message is unread when its UID is listed and not pending as read locally under that identity.
    // Answers how many flags changed; fails with the folder-identity error when `remote_identity` is
    // not the stored inbox identity.
    StorageResult<std::size_t> apply_unseen(std::string_view account_id, std::string_view remote_identity,
                                            const std::vector<std::uint32_t>& unseen_uids);
    // Marks the thread's unread inbox messages read and records each as a pending read. False when
    // nothing was unread or the inbox was never begun.
    StorageResult<bool> mark_thread_read(std::string_view account_id, std::string_view thread_id);
    // The pending reads of the current inbox identity (rows of older identities are dropped), or
    // none when there are none or the inbox was never begun.
    StorageResult<std::optional<PendingReads>> pending_seen(std::string_view account_id);
    // Forgets pending reads once the server has them, whatever their identity.
    StorageResult<void> clear_pending_seen(std::string_view account_id,
                                           const std::vector<std::uint32_t>& uids);
    // Ids of the account's unread messages in every scope.
    StorageResult<std::set<std::string>> unread_mail_ids(std::string_view account_id);

private:
    struct State {
        std::mutex lock;
        bool poisoned = false;
        ConnectionHandle connection;
    };

    explicit Storage(ConnectionHandle connection);

    template <class Result> static Result poisoned_error() {
        return Result(std::unexpect, StorageError::invalid_state(kPoisonedLock));
    }
    static void rollback_if_open(Connection db);

    // Heap-allocated so the handle can move while the mutex stays put. A moved-from Storage is empty
    // and must not be used.
    std::unique_ptr<State> state_;
};

struct OpenedStorage {
    Storage storage;
    std::optional<StartupNotice> notice;
};

template <class Operation>
auto Storage::transaction(Operation&& operation) -> std::invoke_result_t<Operation&, Connection&> {
    using Result = std::invoke_result_t<Operation&, Connection&>;
    static_assert(std::is_same_v<typename Result::error_type, StorageError>,
                  "a storage operation answers StorageResult<T>");
    std::lock_guard guard(state_->lock);
    if (state_->poisoned)
        return poisoned_error<Result>();
    Connection db(state_->connection.get());
    if (auto begun = db.exec("BEGIN DEFERRED"); !begun)
        return Result(std::unexpect, begun.error());
    Result result = [&]() -> Result {
        try {
            return operation(db);
        } catch (...) {
            state_->poisoned = true;
            rollback_if_open(db);
            throw;
        }
    }();
    if (!result) {
        rollback_if_open(db);
        return result;
    }
    if (auto committed = db.exec("COMMIT"); !committed) {
        rollback_if_open(db);
        return Result(std::unexpect, committed.error());
    }
    return result;
}

template <class Operation>
auto Storage::with_connection(Operation&& operation) -> std::invoke_result_t<Operation&, Connection&> {
    using Result = std::invoke_result_t<Operation&, Connection&>;
    std::lock_guard guard(state_->lock);
    if (state_->poisoned)
        return poisoned_error<Result>();
    Connection db(state_->connection.get());
    try {
        return operation(db);
    } catch (...) {
        state_->poisoned = true;
        throw;
    }
}

} // namespace corvella::storage
