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

#include "domain/account.h"
#include "domain/mail.h"
#include "domain/send.h"
#include "storage/actions.h"
#include "storage/ai.h"
#include "storage/ai_facts.h"
#include "storage/bills.h"
#include "storage/blocked.h"
#include "storage/contacts.h"
#include "storage/error.h"
#include "storage/gmail_api.h"
#include "storage/identities.h"
#include "storage/later.h"
#include "storage/mail.h"
#include "storage/mail_servers.h"
#include "storage/mail_trust.h"
#include "storage/mail_turns.h"
#include "storage/organize.h"
#include "storage/replies.h"
#include "storage/rules.h"
#include "storage/send.h"
#include "storage/send_files.h"
#include "storage/signatures.h"
#include "storage/signin.h"
#include "storage/snooze_sync.h"
#include "storage/sql.h"
#include "storage/subscriptions.h"
#include "storage/tasks.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

// Records of the mail store's sync batches, search, drafts and read state.
#include "storage/mail_records.h"

namespace corvella::storage {

// The highest schema version this build opens; also the last migration step.
inline constexpr std::uint32_t kSupportedSchemaVersion = 58;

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
    std::int64_t unreadable_mail = 0;     // message rows left out of the snapshot since the store opened
    std::int64_t gmail_left_out = 0;      // Gmail messages a pass could not read, still remembered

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
    // damaged files already moved into "damaged". Only a file that SQLite finds corrupt or not a
    // database is damaged: one that is locked by another process, may not be read or fails to read
    // fails with the SQLite kind and SQLite's (or the system's) text, and nothing is moved.
    static StorageResult<OpenedStorage> open_safely(const std::filesystem::path& data_dir,
                                                    const Clock& clock = system_now);

    // Takes over `connection`: turns on foreign keys, registers concat_ws, runs the migration ladder
    // up to version 56 (one transaction per step) and registers gmail_message_id. On failure the
    // connection is closed; steps already committed stay.
    static StorageResult<Storage> from_connection(ConnectionHandle connection);

    // A private in-memory database at version 53 (no lock, health check or backup).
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

    // Tasks (tasks, task_events, task_runs; storage/tasks.cpp) ----------------------------------
    // Each takes the caller's `now`: storage/tasks.h says how stamps and instants are written.
    // Refusals are the invalid-state error with the texts of storage/tasks.h; the rules of a save,
    // a snooze, an advance's reason and a state word are checked before the lock is taken.

    // Inserts the task ("created") or writes the changed field groups of the stored one ("edited"
    // with them, e.g. "title,reminder"); a save that changes nothing writes nothing.
    StorageResult<void> save_task(const domain::task::TaskInput& input, tasks::TimePoint now);
    // Every task, newest first (equal stamps by id), each with its whole history and latest runs.
    StorageResult<std::vector<domain::task::MailTask>> tasks();
    // Moves the reminder of an open task to `remind_at` and makes it due again ("snoozed").
    StorageResult<void> snooze_task(std::string_view id, std::string_view remind_at, tasks::TimePoint now);
    // Closes the current occurrence ("completed" or "skipped") and moves the task past `now`.
    StorageResult<void> advance_task(std::string_view id, std::string_view reason, tasks::TimePoint now);
    // "open", "done" or "canceled".
    StorageResult<void> set_task_state(std::string_view id, std::string_view state, tasks::TimePoint now);
    // Marks a posted or scheduled reminder dismissed ("reminded"); anything else changes nothing.
    StorageResult<void> dismiss_task_reminder(std::string_view id, tasks::TimePoint now);
    StorageResult<void> note_task_event(std::string_view id, std::string_view kind,
                                        std::optional<std::string_view> detail, tasks::TimePoint now);
    // The reminders due at `now` that were neither posted nor dismissed, marked posted in the same
    // transaction, so each is handed out once.
    StorageResult<std::vector<tasks::DueReminder>> take_due_notifications(tasks::TimePoint now);
    // Releases the occurrence's run when it failed, or when the send that carried it is gone.
    StorageResult<void> clear_failed_task_run(std::string_view id, std::string_view due_date);
    // Open tasks with an automatic mail whose action time has come and whose current occurrence
    // has no run yet.
    StorageResult<std::vector<domain::task::MailTask>> due_task_actions(tasks::TimePoint now);
    // Starts the occurrence's run with the send that will carry its mail ("action"); false when the
    // occurrence already had a run, so a run is never started twice.
    StorageResult<bool> claim_task_run(std::string_view id, std::string_view due_date,
                                       std::string_view operation_id, std::string_view account_id,
                                       tasks::TimePoint now);
    // Records the occurrence's run as failed with `detail`, dropping its send; creates the run when
    // there was none.
    StorageResult<void> fail_task_run(std::string_view id, std::string_view due_date, std::string_view detail,
                                      tasks::TimePoint now);
    // Completes every open task whose current run's mail was sent: a one-off task is done, a
    // repeating one moves past `now`. Answers how many were settled; a task that cannot advance
    // is left as it is.
    StorageResult<std::uint32_t> settle_sent_task_runs(tasks::TimePoint now);

    // Replies that runs wait for, and prepared mails (storage/replies.cpp; storage/replies.h).
    // Answers to runs whose mail was sent, that wait (no reply state), whose task is not canceled
    // and has a reply rule, begun at most 60 days before `now`; oldest answer first.
    StorageResult<std::vector<replies::PendingReply>> pending_replies(tasks::TimePoint now);
    // Takes the run's reply work ("working", with the event "replied"); false when it was taken.
    StorageResult<bool> claim_reply(std::string_view task_id, std::string_view due_date,
                                    std::string_view message_id, tasks::TimePoint now);
    // Writes the run's reply state and detail; an absent forward operation keeps the stored one.
    StorageResult<void> finish_reply(std::string_view task_id, std::string_view due_date,
                                     std::string_view state, std::optional<std::string_view> detail,
                                     std::optional<std::string_view> forward_operation_id);
    // Reply work a stopped process left "working" waits again.
    StorageResult<void> reset_reply_work();
    StorageResult<std::optional<replies::PreparedMailRecord>> prepared_mail(std::string_view id);
    // Stores the prepared mail ('ready') with its files, its open review task ("created") and the
    // run's reply state "draft", in one transaction.
    StorageResult<void> save_prepared(const replies::PreparedMailRecord& mail,
                                      const replies::PendingReply& reply, const replies::ReviewTask& task,
                                      tasks::TimePoint now);
    // "sent" or "discarded" (else kInvalidPreparedState before the lock): a 'ready' mail closes, its
    // run's reply state and its open review task follow; any other mail changes nothing.
    StorageResult<void> close_prepared(std::string_view id, std::string_view state, tasks::TimePoint now);
    // claim_task_run and the queuing of the run's mail in one transaction: false (nothing queued)
    // when the occurrence already had a run.
    StorageResult<bool> claim_task_run_with_send(std::string_view task_id, std::string_view due_date,
                                                 const replies::QueuedSend& send, tasks::TimePoint now);
    // The follow-up mail queued and the run's reply state "sent" with it, in one transaction.
    StorageResult<void> finish_reply_with_send(std::string_view task_id, std::string_view due_date,
                                               const replies::QueuedSend& send);
    // The invitation's answer mail queued and the answer stored, in one transaction.
    StorageResult<void> answer_invite_with_send(std::string_view uid, std::string_view answer,
                                                std::uint32_t sequence, std::string_view answered_at,
                                                const replies::QueuedSend& send);

    // Mail store: message rows, reads, accounts, Gmail sync state -------------------------------
    // (storage/mail.cpp, mail_context.cpp, mail_reads.cpp, accounts.cpp, gmail_api.cpp)

    // Message rows and folder scopes.
    // Starts `scope` under `identity`. The same identity again changes nothing; another one deletes
    // the scope's messages, prunes and resets the cursor. True when an earlier, different identity
    // was replaced.
    StorageResult<bool> begin_mail_scope(std::string_view account, std::string_view scope,
                                         std::string_view identity, std::string_view now);
    StorageResult<std::optional<mail::ScopeState>> mail_scope_state(std::string_view account,
                                                                    std::string_view scope);
    // Writes `messages` in order under the scope (whole or not at all) and moves the cursor up to
    // `cursor` (never down). Fails with "lote calculado para outra identidade da pasta", writing
    // nothing, unless the scope's identity is `identity`.
    StorageResult<void> apply_mail_batch(std::string_view account, std::string_view scope,
                                         std::string_view identity,
                                         const std::vector<domain::MailRecord>& messages,
                                         std::optional<std::uint32_t> cursor, std::string_view now);
    // Removes stored UIDs up to `upper_bound` that the server no longer lists; answers their number.
    // The Message-IDs of the scope's rows at `uids` (rows without one are left out), in no order.
    StorageResult<std::vector<std::string>> mail_message_ids(std::string_view account, std::string_view scope,
                                                             const std::vector<std::uint32_t>& uids);
    StorageResult<std::uint64_t> remove_missing_mail(std::string_view account, std::string_view scope,
                                                     std::string_view identity,
                                                     const std::vector<std::uint32_t>& server_uids,
                                                     std::uint32_t upper_bound);
    StorageResult<std::vector<std::uint32_t>> mail_uids(std::string_view account, std::string_view scope);
    // The scope's lowest and highest UID, none when it holds no UID: two index seeks, where
    // mail_uids reads every row.
    StorageResult<std::optional<mail::UidSpan>> mail_uid_span(std::string_view account,
                                                              std::string_view scope);
    // The rows under `uids` are gone (the server holds other messages under those UIDs): they are
    // removed, and the scope is to be asked again from the lowest of them (mail::note_recheck), so the
    // next pass reads what is there now. The cursor stays where it is.
    StorageResult<void> refetch_mail(std::string_view account, std::string_view scope,
                                     const std::vector<std::uint32_t>& uids);
    // Where the scope is to be asked again from (mail::note_recheck), none when nothing is noted.
    StorageResult<std::optional<std::uint32_t>> mail_recheck_from(std::string_view account,
                                                                  std::string_view scope);
    // Writes `messages` as apply_mail_batch does without moving the cursor, and in the same
    // transaction moves the scope's recheck mark from `from` to `next` (none: cleared); a mark noted
    // lower meanwhile, or by these very rows, stays. A message whose row stands under a higher UID
    // (another copy of one Message-ID) is left as it is.
    StorageResult<void> apply_recheck_batch(std::string_view account, std::string_view scope,
                                            std::string_view identity,
                                            const std::vector<domain::MailRecord>& messages,
                                            std::uint32_t from, std::optional<std::uint32_t> next);
    // The inbox UIDs that a queued or claimed move of this UIDVALIDITY takes out, ascending.
    StorageResult<std::vector<std::uint32_t>> inbox_uids_on_their_way_out(std::string_view account,
                                                                          std::uint32_t validity);
    // UIDs of rows still waiting for their layout or list headers, newest first, at most `limit`.
    StorageResult<std::vector<std::uint32_t>>
    mail_uids_without_layout(std::string_view account, std::string_view scope, std::uint32_t limit);
    StorageResult<void> settle_layout(std::string_view account, std::string_view scope,
                                      const std::vector<std::uint32_t>& uids);

    // Inbox, display-name and rich-view reads.
    // The newest `limit` inbox messages, oldest first.
    StorageResult<std::vector<domain::MailRecord>> recent_mail(std::string_view account, std::uint32_t limit);
    // The name the owner signs with, from the newest own scoped message that carries one.
    StorageResult<std::optional<std::string>> own_display_name(std::string_view account);
    StorageResult<std::optional<domain::MailRich>> mail_rich(std::string_view account,
                                                             std::string_view message_id);

    // Thread context and offline index scopes.
    // (Message-ID, referenced Message-IDs) of the newest inbox messages that have a Message-ID.
    StorageResult<std::vector<std::pair<std::string, std::vector<std::string>>>>
    inbox_chains(std::string_view account, std::uint32_t limit);
    // Thread ids of conversations with inbox mail, most recently active first.
    StorageResult<std::vector<std::string>> inbox_threads(std::string_view account, std::uint32_t limit);
    // Ids of every scoped message of the account.
    StorageResult<std::set<std::string>> mail_ids(std::string_view account);
    // Those of `among` that are ids of scoped messages of the account: a lookup per candidate, so
    // its cost follows the candidates, not the store.
    StorageResult<std::set<std::string>> mail_ids(std::string_view account,
                                                  const std::vector<std::string>& among);
    StorageResult<std::uint64_t> clear_context(std::string_view account);
    StorageResult<std::uint64_t> retain_context(std::string_view account, std::string_view identity,
                                                const std::vector<std::uint32_t>& kept);
    StorageResult<void> apply_context_batch(std::string_view account, std::string_view identity,
                                            const std::vector<domain::MailRecord>& messages);
    StorageResult<std::uint64_t> retain_index(std::string_view account, std::string_view scope,
                                              std::string_view identity,
                                              const std::vector<std::uint32_t>& kept);
    StorageResult<void> apply_index_batch(std::string_view account, std::string_view scope,
                                          std::string_view identity,
                                          const std::vector<domain::MailRecord>& messages);

    // Conversation reads and message location (scoped messages only).
    // Every message of the `conversations` most recently active visible conversations, oldest first.
    StorageResult<std::vector<domain::MailRecord>> conversation_mail(std::string_view account,
                                                                     std::uint32_t conversations);
    // The same messages with their unread and flagged marks (what mail_marks answers for their ids),
    // read in one transaction. The decoded mail of the chosen conversations is kept for the next
    // read, which decodes again only the conversations whose rows changed since.
    StorageResult<ShownMail> shown_mail(std::string_view account, std::uint32_t conversations);
    // The same conversations as shown_mail reads them, by conversation id, neither copied nor put in
    // date order: a conversation whose rows did not change since the last read is the object that
    // read handed out. A conversation the user moved or snoozed locally (its archive or snooze mark
    // names its newest message) comes along but does not count toward `conversations`: the list
    // that leaves it out still holds as many as before, without waiting for the server's move.
    StorageResult<std::vector<SharedConversation>> shown_conversations(std::string_view account,
                                                                       std::uint32_t conversations);
    // The inbox conversations beyond `shown` (the ids shown_conversations answered), counted over the
    // whole store: what the inbox's counts add to those of the shown conversations.
    StorageResult<OlderInbox> older_inbox(std::string_view account, const std::vector<std::string>& shown);
    // Conversations the shown-mail reads decoded from their rows since the store opened; the others
    // were answered from what an earlier read kept.
    std::int64_t shown_conversations_decoded() const;
    StorageResult<std::vector<domain::MailRecord>> thread_mail(std::string_view account,
                                                               std::string_view thread_id);
    // The message with its scope and that scope's remote identity; none without a UID or scope row.
    StorageResult<std::optional<mail::MailLocation>> mail_location(std::string_view account,
                                                                   std::string_view message_id);

    // Accounts (mail accounts are those of service "email").
    StorageResult<std::vector<domain::AccountRecord>> mail_accounts();
    StorageResult<std::optional<domain::AccountRecord>> mail_account_by_id(std::string_view id);
    StorageResult<std::optional<domain::AccountRecord>> mail_account_by_identity(std::string_view provider,
                                                                                 std::string_view identity);
    // Inserts the account or replaces every column but its id.
    StorageResult<void> upsert_account(const domain::AccountRecord& account);
    // True when exactly one row changed.
    StorageResult<bool> rename_account(std::string_view id, std::string_view name);
    StorageResult<void> set_connection_state(std::string_view id, std::string_view state);
    // Deletes the account; its mail and feature rows go by cascade, its tasks stay.
    StorageResult<void> remove_mail_account(std::string_view id);

    // Gmail REST sync state.
    StorageResult<std::optional<std::string>> gmail_history(std::string_view account);
    // Ids of the account's scoped messages, newest first.
    StorageResult<std::vector<std::string>> gmail_cached_ids(std::string_view account);
    // Ids of the inbox messages with these UIDs, in UID order; unknown UIDs are left out.
    StorageResult<std::vector<std::string>> gmail_seen_ids(std::string_view account,
                                                           const std::vector<std::uint32_t>& uids);
    // One sync batch in one transaction: converts the account on first use, writes the fetched
    // messages with their label scope and flags, removes `removed`, stores `history_id`.
    StorageResult<void> apply_gmail_api(std::string_view account,
                                        const std::vector<gmail_api::FetchedMessage>& messages,
                                        const std::vector<std::string>& removed,
                                        const std::optional<std::string>& history_id);
    // The same, with stored messages refreshed in place after the fetched ones (a refresh of a
    // message that is gone meanwhile changes nothing).
    StorageResult<void> apply_gmail_api(std::string_view account,
                                        const std::vector<gmail_api::FetchedMessage>& messages,
                                        const std::vector<gmail_api::Refresh>& refreshed,
                                        const std::vector<std::string>& removed,
                                        const std::optional<std::string>& history_id);
    // Counts the people of one message once per role.
    StorageResult<void> gmail_record_people(std::string_view account, std::string_view role,
                                            std::string_view message_id,
                                            const std::vector<contacts::SeenPerson>& people);

    // Feature tables: identities, domains, turns, signatures, servers, snoozes, invitations,
    // subscriptions ---------------------------------------------------------------------------
    // Arguments are checked before the lock is taken; a refusal is the invalid-state kind with the
    // module's text and leaves the store unchanged. Times are ISO-8601 UTC texts ("...T09:30:00Z").

    // Aliases and reply templates (storage/identities.cpp).
    // Stores the alias trimmed and lower-cased, or updates name, reply-to and signature of the same
    // address in any ASCII case (created_at stays). Refused: "apelido inválido".
    StorageResult<void> save_alias(const identities::AliasRecord& alias, std::string_view own_address,
                                   std::string_view created_at);
    StorageResult<void> delete_alias(std::string_view account_id, std::string_view address);
    // Every account's aliases, by account id and then address ignoring ASCII case.
    StorageResult<std::vector<identities::AliasRecord>> aliases();
    StorageResult<std::optional<domain::SenderIdentity>> alias_identity(std::string_view account_id,
                                                                        std::string_view address);
    // Marks the account's messages sent from one of its aliases as own (author_self = 1), except
    // those whose sender verdict is "failed": a forged From must not pass for the user's own mail.
    // Answers how many rows changed.
    StorageResult<std::uint64_t> mark_alias_messages(std::string_view account_id);
    // Refused: "modelo inválido".
    StorageResult<void> save_template(const identities::TemplateRecord& record, std::string_view updated_at);
    StorageResult<void> delete_template(std::string_view id);
    // By name ignoring ASCII case.
    StorageResult<std::vector<identities::TemplateRecord>> templates();
    StorageResult<std::optional<domain::SenderIdentity>> send_identity(std::string_view operation_id);

    // Trusted and written domains (storage/mail_trust.cpp).
    // Refused: "domínio inválido" (blank, or 254 bytes or more once trimmed).
    StorageResult<void> trust_domain(std::string_view account_id, std::string_view domain);
    StorageResult<std::set<std::string>> trusted_domains(std::string_view account_id);
    // Recipient domains of own mail and of every send. The own messages' lists are read a slice of
    // rows per transaction and parsed after the lock is released; read and parsed again only after
    // those recipients changed. The result is kept in mail_written_domains with the counter it was
    // worked out at, so it outlives the engine: a later start reads that row back.
    StorageResult<std::set<std::string>> written_domains(std::string_view account_id);
    StorageResult<std::set<std::string>> written_domains(std::string_view account_id,
                                                         const mail_trust::SlicedRead& how);

    // Turn marks (storage/mail_turns.cpp). No mark clears the thread's mark.
    // Refused: "marcação de vez inválida".
    StorageResult<void> set_turn(std::string_view account_id, std::string_view thread_id,
                                 const std::optional<mail_turns::TurnMark>& mark);
    StorageResult<std::vector<mail_turns::TurnMarkRecord>> turn_marks(std::string_view account_id);

    // Signatures (storage/signatures.cpp). A blank text clears the account's signature.
    // Refused: "assinatura longa demais".
    StorageResult<std::vector<signatures::SignatureRecord>> signatures();
    StorageResult<void> set_signature(std::string_view account_id, std::string_view text, bool in_replies,
                                      std::string_view updated_at);

    // Server settings of password accounts (storage/mail_servers.cpp).
    StorageResult<std::optional<mail_servers::ServerRecord>> mail_server(std::string_view account_id);
    StorageResult<void> save_mail_server(std::string_view account_id,
                                         const mail_servers::ServerRecord& server);

    // Snoozes and follow-ups (storage/later.cpp).
    // With `until` sets the snooze (and drops a removal record); without it takes the snooze away and
    // leaves a removal record when there was one. Refused: "hora inválida", "adiamento sem âncora".
    StorageResult<void> set_snooze(std::string_view account_id, std::string_view thread_id,
                                   std::string_view anchor, std::optional<std::string_view> until,
                                   std::string_view now);
    // The account's snoozes; those that ended 30 days or more before `now` (or whose end is
    // unreadable) are deleted instead.
    StorageResult<std::vector<later::Snooze>> snoozes(std::string_view account_id,
                                                      std::chrono::system_clock::time_point now);
    // Inserts the reminder, or replaces only the due time of the same message key.
    StorageResult<void> set_followup(std::string_view account_id, const later::Followup& followup,
                                     std::string_view now);
    // The reminder of a confirmed send in a thread that has not moved on since; replaces the thread's
    // earlier reminder.
    StorageResult<void> followup_after_send(std::string_view account_id, std::string_view thread_id,
                                            std::string_view message_id, std::string_view due_at,
                                            std::string_view now);
    StorageResult<void> clear_followup(std::string_view account_id, std::string_view message_id);
    // The pending reminders, each with its thread's current key; deletes those that a strictly later
    // incoming message answered.
    StorageResult<std::vector<later::Followup>> followups(std::string_view account_id);

    // Snooze state shared between devices (storage/snooze_sync.cpp). Both prune removal records
    // older than 30 days before `now`.
    StorageResult<snooze_sync::SnoozeState> snooze_state(std::string_view account_id,
                                                         std::chrono::system_clock::time_point now);
    // Folds a remote state in, the newer side winning per thread (equal times keep the local one).
    // True when a local snooze was inserted, changed or deleted.
    StorageResult<bool> merge_snoozes(std::string_view account_id, const snooze_sync::SnoozeState& remote,
                                      std::chrono::system_clock::time_point now);

    // Invitation answers (storage/invites.cpp). The latest answer wins.
    StorageResult<void> set_invite_answer(std::string_view account_id, std::string_view uid,
                                          std::string_view answer, std::uint32_t sequence,
                                          std::string_view answered_at);
    // UID -> answer.
    StorageResult<std::map<std::string, std::string>> invite_answers(std::string_view account_id);

    // Mailing-list subscriptions (storage/subscriptions.cpp).
    // Lists of received inbox mail, most active in the 30 days before `now` first.
    StorageResult<std::vector<subscriptions::SubscriptionRecord>>
    subscriptions(std::string_view account_id, std::chrono::system_clock::time_point now);
    // An absent flag keeps the stored one. Refused: "inscrição inválida".
    StorageResult<void> mark_subscription(std::string_view account_id, std::string_view key,
                                          std::optional<bool> organized, std::optional<bool> not_newsletter);
    // Replaces the last attempt; the marks stay. Refused: "inscrição inválida", "descadastro inválido".
    StorageResult<void> record_unsubscribe(std::string_view account_id, std::string_view key,
                                           std::string_view state, std::string_view method,
                                           std::string_view detail);
    // Lists marked organized or not a newsletter, in no defined order.
    StorageResult<std::vector<subscriptions::SubscriptionMark>>
    subscription_marks(std::string_view account_id);

    // Queues: sends, send files, remote actions, tags and archive marks ------------------------
    // (storage/send.cpp, send_files.cpp, actions.cpp, organize.cpp)
    // Send times are ISO-8601 UTC texts ("2025-01-15T09:30:00Z"); action times are Unix seconds.

    // Send queue. Every state change is conditional on the stored state: an operation that is not
    // in the state a step needs answers none/false and nothing changes.

    // Stores a new operation with its files, optional new conversation (title, subject), hold time
    // and sender identity, and deletes the conversation's draft. An id the same account already has
    // answers the stored operation and changes nothing (the extras are ignored). Fails before any
    // read for an operation in state sent; "operação de outra conta" for an id of another account.
    StorageResult<domain::SendOperation>
    submit_send_with(const domain::SendOperation& operation, const std::vector<domain::SendFile>& files,
                     const std::optional<std::pair<std::string, std::string>>& new_conversation,
                     const std::optional<std::string>& hold_until,
                     const std::optional<domain::SenderIdentity>& identity);
    StorageResult<domain::SendOperation> submit_send(const domain::SendOperation& operation);
    // Inserts the operation alone; an existing id is left as stored.
    StorageResult<void> enqueue_send(const domain::SendOperation& operation);
    // Queued with its hold passed or absent, failed, or uncertain and searched for: now pending, one
    // more attempt, no error. Answers the operation as stored after the claim.
    StorageResult<std::optional<domain::SendOperation>> claim_send(std::string_view id, std::string_view now);
    // Records a delivery outcome on a pending operation (any state but pending; refused before any
    // read). A missing reference keeps the stored one. True when the operation was pending.
    StorageResult<bool> finish_send(std::string_view id, domain::SendState result,
                                    const std::optional<std::string>& remote_reference,
                                    const std::optional<std::string>& error, std::string_view now);
    // Settles an uncertain operation by whether its sent copy was `found`; an empty search counts
    // only once the operation became uncertain at or before `cutoff`.
    StorageResult<send::CheckOutcome> check_send(std::string_view id, bool found, std::string_view now,
                                                 std::string_view cutoff);
    // Every pending operation, of every account, becomes uncertain (engine start, before any claim).
    StorageResult<std::uint64_t> interrupt_pending_sends(std::string_view now);
    // The undo of a held send: deletes a queued operation that has a hold time and answers it with its
    // files. A reply goes back into its conversation's draft; a new message's empty conversation is
    // removed.
    StorageResult<std::optional<std::pair<domain::SendOperation, std::vector<domain::SendFile>>>>
    take_back_send(std::string_view id, std::string_view now);
    // Deletes a queued, failed, or searched-for uncertain operation and offers it back as the
    // conversation's draft unless the conversation has one.
    StorageResult<std::optional<domain::SendOperation>> discard_send(std::string_view id,
                                                                     std::string_view now);
    // Ids of the account's queued operations whose hold is absent or passed, oldest first.
    StorageResult<std::vector<std::string>> queued_sends(std::string_view account_id, std::string_view now);
    // Id -> hold time of the account's queued operations still held after `now`.
    StorageResult<std::map<std::string, std::string>> held_sends(std::string_view account_id,
                                                                 std::string_view now);
    // (id, hold time) of every queued operation with a hold time, passed or not, all accounts.
    StorageResult<std::vector<std::pair<std::string, std::string>>> held_send_times();
    StorageResult<std::optional<domain::SendOperation>> send_operation(std::string_view id);
    // The account's outbox, oldest first: every operation not sent, and sent ones created since
    // `since` whose sent copy has not been stored from a server folder yet.
    StorageResult<std::vector<domain::SendOperation>> outbox(std::string_view account_id,
                                                             std::string_view since);

    // Send files.
    // The operation's files in the order they were handed over; empty when none or no operation.
    StorageResult<std::vector<domain::SendFile>> send_files(std::string_view operation_id);
    // Adds the files at positions 0, 1, ...; a position the operation already has keeps its row.
    StorageResult<void> attach_send_files(std::string_view operation_id,
                                          const std::vector<domain::SendFile>& files);

    // Remote action queue.
    // Queues a move with its local effect (the archive mark of a move out of the inbox), or merges it
    // into the thread's queued move. Answers the id of the queued move that carries it; none when
    // nothing is left to do. "action_busy" while a move of the thread is being sent.
    StorageResult<std::optional<std::string>> queue_move(const actions::MoveRequest& request);
    // The thread's stored messages, every scope, which the worker finds again at the UIDs it is
    // about to change.
    StorageResult<std::vector<actions::KnownMessage>> thread_known_messages(std::string_view account_id,
                                                                            std::string_view thread_id);
    // The inbox rows stored under `uids`, ascending by UID; a UID without a row is left out.
    StorageResult<std::vector<actions::KnownMessage>>
    inbox_known_messages(std::string_view account_id, const std::vector<std::uint32_t>& uids);
    // Read marks that cannot reach their messages: one failed "read" action per conversation of the
    // inbox rows under `uids`, with `error`, shown and dismissed as every failed action is; their
    // pending read marks are forgotten.
    StorageResult<void> fail_read_marks(std::string_view account_id, std::uint32_t validity,
                                        const std::vector<std::uint32_t>& uids, std::string_view error);
    // Flags the thread's newest message (on) or unflags all of it, and replaces any waiting star or
    // unstar of the thread with this one.
    StorageResult<void> queue_star(std::string_view id, std::string_view account_id,
                                   std::string_view thread_id, bool on, std::int64_t due_at);
    // Undoes a queued action (and the archive mark of a move out of the inbox). False when the action
    // is no longer queued or never existed.
    StorageResult<bool> cancel_action(std::string_view id);
    // Deletes the thread's queued move out of the inbox and with it the thread's archive mark; true
    // when there was one. Without one (the move is being sent or went out) the mark stays.
    StorageResult<bool> restore_hidden(std::string_view account_id, std::string_view thread_id);
    // Returns claims older than 300 s to the queue, then claims every due action, in due order.
    StorageResult<std::vector<actions::MailAction>> claim_actions(std::string_view account_id,
                                                                  std::int64_t now);
    // Records an attempt: Done deletes the action; Retry requeues it after 30, 60, 120, 240 s and
    // fails it at the fifth failure; Failed keeps it as failed. A missing action is no error.
    StorageResult<void> finish_action(std::string_view id, const actions::ActionOutcome& outcome,
                                      std::int64_t now);
    // Deletes a failed action; any other state changes nothing.
    StorageResult<void> dismiss_action(std::string_view id);
    StorageResult<std::vector<actions::MailAction>> failed_actions(std::string_view account_id);
    // The earliest second at which `claim_actions` has something to take: a queued action's due
    // time, or the second after which a claim no batch reported on counts as stale.
    StorageResult<std::optional<std::int64_t>> next_action_due(std::string_view account_id);
    // Whether a move of the thread is being sent (claimed by a batch that has not reported yet).
    StorageResult<bool> move_sending(std::string_view account_id, std::string_view thread_id);
    // Copies the server's flagged INBOX UIDs onto the stored inbox messages, leaving alone threads
    // with a star or unstar queued or being sent. Answers how many messages changed.
    StorageResult<std::uint64_t> apply_flagged(std::string_view account_id, std::string_view remote_identity,
                                               const std::vector<std::uint32_t>& flagged_uids);
    StorageResult<std::set<std::string>> flagged_mail_ids(std::string_view account_id);

    // Tags (global) and their assignments to threads (per account).
    StorageResult<void> create_tag(std::string_view id, std::string_view name);
    StorageResult<void> rename_tag(std::string_view id, std::string_view name);
    StorageResult<void> delete_tag(std::string_view id);
    // Every tag, by name ignoring ASCII case.
    StorageResult<std::vector<organize::TagRecord>> tags();
    StorageResult<void> tag_conversation(std::string_view tag_id, std::string_view account_id,
                                         std::string_view thread_id, bool on);
    StorageResult<std::vector<organize::ConversationTagRecord>>
    conversation_tags(std::string_view account_id);

    // Archive marks. With an anchor, marks the thread (a new mark goes to "archive", an existing one
    // keeps its destination); without one, clears the mark.
    StorageResult<void> set_archived(std::string_view account_id, std::string_view thread_id,
                                     const std::optional<std::string>& anchor);
    StorageResult<std::vector<organize::ArchiveMarkRecord>> archive_marks(std::string_view account_id);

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
    // Counted again only after the account's scoped messages changed.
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
    // apply_unseen and apply_flagged at once, over one read of the inbox's marks.
    StorageResult<mail::MarksFollowed> apply_marks(std::string_view account_id,
                                                   std::string_view remote_identity,
                                                   const std::vector<std::uint32_t>& unseen_uids,
                                                   const std::vector<std::uint32_t>& flagged_uids);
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
    // Which of `message_ids` (of the account) are unread and which flagged: unread_mail_ids and
    // flagged_mail_ids cut down to the messages a view shows, read by key.
    StorageResult<MailMarks> mail_marks(std::string_view account_id,
                                        const std::vector<std::string>& message_ids);

    // Feature tables: AI results, bills, rules, sign-in codes, blocking, people -----------------
    // (storage/ai.cpp, ai_facts.cpp, bills.cpp, rules.cpp, signin.cpp, blocked.cpp, contacts.cpp)
    // Times written by SQLite are strftime('%Y-%m-%dT%H:%M:%SZ', 'now'); times passed in are in the
    // same form and compared as text unless said otherwise.

    // AI verdicts (mail_ai).
    // The account's received inbox messages of the last `days` days that are the newest message of
    // their conversation, are no list mail (list headers read and absent) and have no verdict; newest
    // first, at most `limit`, each with its two previous messages (any scope), oldest first.
    StorageResult<std::vector<ai::AiCandidate>> ai_candidates(std::string_view account_id, std::uint32_t days,
                                                              std::uint32_t limit);
    // The two messages of the conversation before (sent_at, message_id), scoped ones only, oldest first.
    StorageResult<std::vector<ai::PreviousMessage>> ai_previous_messages(std::string_view account_id,
                                                                         std::string_view conversation_id,
                                                                         std::string_view message_id,
                                                                         std::string_view sent_at);
    // Stores the verdicts; a message that already has one keeps it. Any probability outside 0 to 1
    // (NaN included) refuses the whole list with ai::kProbabilityOutOfRange before anything is written.
    StorageResult<void> save_ai(std::string_view account_id,
                                const std::vector<ai::AiVerdictRecord>& verdicts);
    StorageResult<std::vector<ai::AiVerdict>> ai_verdicts(std::string_view account_id);
    // message id -> evidence, for the verdicts that carry one.
    StorageResult<std::map<std::string, std::string>> ai_evidence(std::string_view account_id);
    // Verdicts and characters sent (verdicts and facts) of the last 30 days, all accounts.
    StorageResult<ai::AiUsage> ai_usage();

    // AI facts (mail_ai_facts) and folder names (mail_folder_names).
    StorageResult<std::set<std::string>> ai_fact_ids(std::string_view account_id, ai_facts::AiFactKind kind);
    // Every fact of the account; rows of an unknown kind are skipped.
    StorageResult<std::vector<ai_facts::AiFactRecord>> ai_facts(std::string_view account_id);
    // Stores the facts (dismissed ignored); the first fact of a message and kind stays. Any score
    // outside 0 to 1 refuses the whole list with ai::kProbabilityOutOfRange before anything is written.
    StorageResult<void> save_ai_facts(std::string_view account_id,
                                      const std::vector<ai_facts::AiFactRecord>& facts);
    StorageResult<void> dismiss_ai_fact(std::string_view account_id, std::string_view message_id,
                                        ai_facts::AiFactKind kind);
    // None without a row; stored names that are not a JSON array of strings fail (serialisation kind).
    StorageResult<std::optional<ai_facts::FolderNames>> folder_names(std::string_view account_id);
    StorageResult<void> save_folder_names(std::string_view account_id, const std::vector<std::string>& names,
                                          std::string_view fetched_at);

    // Bills (mail_bills, mail_bills_paid).
    StorageResult<std::map<std::string, bills::BillRecord>> bill_records(std::string_view account_id);
    // Paid marks, oldest paid_at first.
    StorageResult<std::vector<bills::PaidBill>> paid_bills(std::string_view account_id);
    // A bill entered by hand replaces amount and due date (even with none), and undoes a dismissal.
    // An invalid due date fails with bills::kInvalidDue before anything is written.
    StorageResult<void> set_manual_bill(std::string_view account_id, std::string_view message_id,
                                        const std::optional<std::string>& amount,
                                        const std::optional<std::string>& due, std::string_view updated_at);
    // A PDF reading fills in what a manual row lacks, replaces what a PDF row had, and leaves a
    // dismissed row alone. An invalid due date counts as absent; nothing at all writes nothing.
    StorageResult<void> set_pdf_bill(std::string_view account_id, std::string_view message_id,
                                     const std::optional<std::string>& amount,
                                     const std::optional<std::string>& due, std::string_view updated_at);
    StorageResult<void> dismiss_bill(std::string_view account_id, std::string_view message_id, bool dismissed,
                                     std::string_view updated_at);
    // The user's mark: paid replaces an earlier time, unpaid removes the mark.
    StorageResult<void> set_bill_paid(std::string_view account_id, std::string_view message_id, bool paid,
                                      std::string_view paid_at);
    // The AI pass's mark: never replaces an existing one.
    StorageResult<void> note_bill_paid(std::string_view account_id, std::string_view message_id,
                                       std::string_view paid_at);

    // Mail rules (mail_rules, mail_rules_seen) and inbox categories.
    StorageResult<std::vector<rules::Rule>> rules();
    // Refuses an invalid rule with rules::kInvalidRule; an existing id keeps created_at and position.
    StorageResult<void> save_rule(const rules::Rule& rule);
    StorageResult<void> delete_rule(std::string_view id);
    // The account's received inbox messages without a mail_rules_seen row, newest first, at most 500.
    StorageResult<std::vector<domain::MailRecord>> rule_candidates(std::string_view account_id);
    // Records each message once; the first rule and time stay.
    StorageResult<void> mark_rule_applied(std::string_view account_id, std::string_view rule_id,
                                          const std::vector<std::string>& message_ids,
                                          std::string_view applied_at);
    // Sets "promotions", "updates" or "primary" on every received inbox message with a UID and answers
    // how many changed. Fails with "lote calculado para outra identidade da pasta", changing nothing,
    // unless the inbox's stored identity is `remote_identity`.
    StorageResult<std::uint64_t> apply_categories(std::string_view account_id,
                                                  std::string_view remote_identity,
                                                  const std::vector<std::uint32_t>& promotions,
                                                  const std::vector<std::uint32_t>& updates);

    // Sign-in codes (mail_signin).
    // Received inbox messages sent at or after `since` without a mail_signin row, oldest first, at most 20.
    StorageResult<std::vector<domain::MailRecord>> fresh_inbound_mail(std::string_view account_id,
                                                                      std::string_view since);
    // True when a row was created; an existing row (code included) stays.
    StorageResult<bool> record_signin(std::string_view account_id, const domain::MailRecord& message,
                                      std::string_view code);
    // Sets copied_at once (creating a row without a code when the message had none) to `now`, the
    // caller's clock (the one `used_signins`' cutoff is taken on); empty: the database's clock.
    StorageResult<void> mark_signin_copied(std::string_view account_id, std::string_view message_id,
                                           std::string_view thread_id, std::string_view now = {});
    StorageResult<std::set<std::string>> copied_signins(std::string_view account_id);
    // Rows of all accounts not archived, with a code, copied at or before `cutoff`, whose thread holds
    // no later message.
    StorageResult<std::vector<signin::UsedSignin>> used_signins(std::string_view cutoff);
    StorageResult<void> forget_signin_code(std::string_view account_id, std::string_view message_id);
    StorageResult<void> mark_signin_archived(std::string_view account_id, std::string_view message_id);

    // Muted threads (mail_muted) and blocked senders (mail_blocked).
    StorageResult<void> mute_thread(std::string_view account_id, std::string_view thread_id, bool on,
                                    std::string_view muted_at);
    StorageResult<std::vector<std::string>> muted_threads(std::string_view account_id);
    // Stores the address trimmed and lower-cased; refuses one without "@" or over 320 bytes with
    // blocked::kInvalidAddress before the lock is taken.
    StorageResult<void> block_sender(std::string_view address, std::string_view created_at);
    StorageResult<void> unblock_sender(std::string_view address);
    StorageResult<std::vector<std::string>> blocked_senders();
    // Inbox threads with mail from a blocked sender, without an archive mark or a move under way.
    StorageResult<std::vector<blocked::InboxThreadRecord>> blocked_threads(std::string_view account_id);
    // Muted threads with inbox mail whose mark (if any) predates the newest stored message and that
    // have no move under way.
    StorageResult<std::vector<blocked::InboxThreadRecord>> muted_inbox_threads(std::string_view account_id);

    // People (mail_people, mail_people_scans) and the contact list.
    StorageResult<std::optional<contacts::PeopleScan>> people_scan(std::string_view account_id,
                                                                   std::string_view folder);
    // Counts the sightings that name a person and records the scan progress, in one transaction.
    StorageResult<void> record_people(std::string_view account_id, std::string_view folder,
                                      const contacts::PeopleScan& scan,
                                      const std::vector<contacts::SeenPerson>& sightings);
    // The reads the contact list is built from (the only part that holds the lock): the people rows
    // and own addresses in one transaction, then the messages a slice per transaction.
    StorageResult<contacts::ContactSources> contact_sources();
    // contact_sources, then contacts::rank_contacts after the lock is released.
    StorageResult<std::vector<contacts::Contact>> mail_contacts(std::uint32_t limit);

private:
    // A per-account result kept with the mail_generations counter it was read at: it is answered
    // again while the counter stays the same, so a read that would go over all of an account's
    // mail costs one counter lookup until those rows change.
    template <class T> struct Kept {
        std::int64_t generation = 0;
        T value;
    };
    struct State {
        std::mutex lock;
        bool poisoned = false;
        ConnectionHandle connection;
        // Declared after the connection, so it finalises its statements before the connection closes.
        StatementCache statements;
        std::atomic<std::int64_t> unreadable_mail{0};
        std::atomic<std::int64_t> shown_conversations_decoded{0};
        // Guards the kept results only: written_domains stores its result after releasing `lock`.
        std::mutex kept_lock;
        // With the data_version it was counted at: while no other connection has committed since,
        // what this connection's writes did since is in temp.coverage_changes (storage.cpp).
        struct KeptCoverage {
            std::int64_t generation = 0;
            std::int64_t data_version = -1;
            MailCoverage value;
        };
        std::map<std::string, KeptCoverage, std::less<>> kept_coverage;
        std::map<std::string, Kept<std::set<std::string>>, std::less<>> kept_written;
        // The shown conversations' decoded mail and marks, by account and conversation, as last
        // read: a status snapshot follows every move, star and mark, and one of them changes one
        // conversation. Guarded by `lock`. A conversation's entry is valid until this connection
        // changes its messages or its row (noted by temporary triggers in temp.mail_changes) or any
        // other connection commits (`data_version` moves), which drops them all.
        // The same holds for what the walk of the visible conversations read of each conversation
        // it met (`tallies`): those rows are the conversation's messages too.
        struct KeptShown {
            std::int64_t data_version = -1;
            std::map<std::string, SharedConversation, std::less<>> by_conversation;
            std::map<std::string, ConversationTally, std::less<>> tallies;
        };
        std::map<std::string, KeptShown, std::less<>> kept_shown;
        // The whole inbox of an account for older_inbox, guarded by `lock`: its conversations as
        // counted at a "coverage" generation (which moves with every scoped message that comes,
        // goes or moves), and whether temp.inbox_unread holds its unread counts, both until another
        // connection commits (`data_version` moves).
        struct KeptInbox {
            std::int64_t data_version = -1;
            std::int64_t generation = -1;
            std::uint64_t conversations = 0;
            bool unread_counted = false;
        };
        std::map<std::string, KeptInbox, std::less<>> kept_inbox;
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
    Connection db(state_->connection.get(), &state_->statements);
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
    Connection db(state_->connection.get(), &state_->statements);
    try {
        return operation(db);
    } catch (...) {
        state_->poisoned = true;
        throw;
    }
}

} // namespace corvella::storage
