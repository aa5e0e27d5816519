#pragma once

// The benchmark mailbox (mail_corpus.h) stored as a sync leaves it: each message written as a mail
// file, read by the fetch path's own ingest::record, and stored in passes of sync::pass_limit
// messages, each pass one apply_mail_batch transaction under the inbox scope, as the watcher's pass
// commits them. The full-text index is then as those commits and FTS5's automerge leave it: many
// segments, not one. What the engine does after the passes (its idle merge) is the caller's to
// add, with finish_as_engine below.
//
// bulk_fill is the earlier shape beside it: every message inserted in one transaction by plain
// SQL, a quarter of them in the thread-context scope, the index written at once.

#include "base/clock.h"
#include "ingest/record.h"
#include "storage/search.h"
#include "storage/storage.h"
#include "support/mail_corpus.h"
#include "sync/pass.h"
#include "wire/findings.h"

#include <fmt/core.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvella::bench {

inline constexpr const char* kSyncedAccount = "a";

inline void add_corpus_account(storage::Storage& storage, const char* connection_state = "connected") {
    auto added = storage.transaction([&](storage::Connection& db) {
        return db.execute("INSERT INTO accounts VALUES (?1, 'email', 'imap', ?1, 'Conta', ?2, 'blue', ?3)",
                          kSyncedAccount, corpus::kOwnAddress, connection_state);
    });
    if (!added)
        throw std::runtime_error(added.error().message());
}

// Messages [from, from + count) of the corpus of `total` messages as the pass hands them to the
// store, in one batch. Every message of a corpus is made to find these, so large ranges of a large
// corpus are best read once with for_each_synced_batch.
inline domain::MailRecord synced_record(const corpus::Message& message) {
    ingest::FetchedMessage fetched;
    fetched.raw = corpus::rfc5322(message);
    fetched.size = static_cast<std::uint32_t>(fetched.raw.size());
    fetched.received_at = clock::iso_text(static_cast<std::uint64_t>(message.at));
    fetched.uid = static_cast<std::uint32_t>(message.number + 1);
    auto record = ingest::record(fetched, corpus::kOwnAddress);
    if (!record)
        throw std::runtime_error("the corpus message does not read as mail");
    record->remote_uid = fetched.uid;
    return std::move(*record);
}

// Calls `batch(records, last_uid)` for each pass's worth of the corpus, oldest first.
template <class Batch>
void for_each_synced_batch(int messages, corpus::Shape shape, Batch&& batch,
                           std::size_t per_pass = sync::pass_limit) {
    std::vector<domain::MailRecord> records;
    std::uint32_t last = 0;
    corpus::for_each_message(
        messages,
        [&](const corpus::Message& message) {
            records.push_back(synced_record(message));
            last = records.back().remote_uid;
            if (records.size() == per_pass) {
                batch(records, last);
                records.clear();
            }
        },
        shape);
    if (!records.empty())
        batch(records, last);
}

inline void store_synced_batch(storage::Storage& storage, const std::vector<domain::MailRecord>& records,
                               std::uint32_t last_uid) {
    auto stored = storage.apply_mail_batch(kSyncedAccount, "INBOX", "1", records, last_uid, clock::now());
    if (!stored)
        throw std::runtime_error(stored.error().message());
}

// A pass of new mail (not a backlog's) as the watcher's pass hands it on (sync/pass.cpp): what the
// readers find in its messages read ahead beside the fetching, the pass stored, then the shown
// conversations' other messages read ahead, which the pass does beside its searches.
inline void store_new_mail_pass(storage::Storage& storage, const std::vector<domain::MailRecord>& records,
                                std::uint32_t last_uid) {
    wire::snapshot::read_ahead(kSyncedAccount, records);
    store_synced_batch(storage, records, last_uid);
    wire::snapshot::read_shown_ahead(storage, kSyncedAccount);
}

// The corpus stored pass by pass into a store that holds the account.
inline void load_as_synced(storage::Storage& storage, int messages, corpus::Shape shape) {
    if (auto begun = storage.begin_mail_scope(kSyncedAccount, "INBOX", "1", clock::now()); !begun)
        throw std::runtime_error(begun.error().message());
    for_each_synced_batch(messages, shape,
                          [&](const std::vector<domain::MailRecord>& records, std::uint32_t last) {
                              store_synced_batch(storage, records, last);
                          });
}

// What the engine's idle merge (sync/search_merge.h) does once the passes stop: when the index is
// worth merging, merge it step by step to its end. Answers the number of steps (0: not worth it).
inline int finish_as_engine(storage::Storage& storage, int pages_per_step) {
    auto worth = storage::search::index_worth_merging(storage);
    if (!worth)
        throw std::runtime_error(worth.error().message());
    if (!*worth)
        return 0;
    int steps = 0;
    for (auto step = storage::search::MergeStep::begin;; step = storage::search::MergeStep::carry_on) {
        auto merged = storage::search::merge_index(storage, pages_per_step, step);
        if (!merged)
            throw std::runtime_error(merged.error().message());
        if (!*merged)
            break;
        ++steps;
    }
    return steps;
}

// The earlier shape: the corpus in one transaction of plain inserts.
inline void bulk_fill(storage::Storage& storage, int messages, corpus::Shape shape) {
    using storage::Connection;
    using storage::StorageResult;
    auto filled = storage.transaction([&](Connection& db) -> StorageResult<void> {
        auto conversation = db.prepare("INSERT INTO conversations (account_id, id, external_id, kind, title,"
                                       " participants_json) VALUES (?1, ?2, ?3, 'email', ?4, '[]')");
        auto message = db.prepare(
            "INSERT INTO messages (account_id, conversation_id, id, external_id, author_self, sent_at, body,"
            " to_json, cc_json, attachments_json, scope, remote_uid, subject, sender_name, sender_address)"
            " VALUES (?1, ?2, ?3, ?3, 0, ?4, ?5, ?6, '[]', '[]', ?7, ?8, ?9, ?10, ?11)");
        if (!conversation || !message)
            return std::unexpected(conversation ? message.error() : conversation.error());
        const std::string to =
            fmt::format(R"([{{"name":"{}","address":"{}"}}])", corpus::kOwnName, corpus::kOwnAddress);
        StorageResult<void> failed;
        corpus::for_each_message(
            messages,
            [&](const corpus::Message& m) {
                if (!failed)
                    return;
                std::string thread = "thread:" + m.thread_id();
                if (m.thread_root == m.number) {
                    conversation->reset();
                    conversation->bind(kSyncedAccount, thread, m.thread_id(), m.subject);
                    if (auto r = conversation->run(); !r)
                        failed = std::unexpected(r.error());
                }
                message->reset();
                message->bind(kSyncedAccount, thread, m.message_id(),
                              clock::iso_text(static_cast<std::uint64_t>(m.at)), m.body, to,
                              m.number % 4 == 0 ? "CONTEXT" : "INBOX", m.number, m.subject, m.sender_name,
                              m.sender_address);
                if (auto r = message->run(); !r)
                    failed = std::unexpected(r.error());
            },
            shape);
        return failed;
    });
    if (!filled)
        throw std::runtime_error(filled.error().message());
}

} // namespace corvella::bench
