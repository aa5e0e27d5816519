// The contact list over 100k stored messages: the whole call (with the longest hold of the storage
// lock), the reads that take the lock and the ranking that runs after the lock is released.
//
//   cmake --preset release && cmake --build --preset release --target features2_bench
//   build/release/bench/storage/feature_tables/features2_bench

#include "storage/storage.h"
#include "support/filled_store.h"
#include "support/lock_probe.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using corvella::storage::Connection;
using corvella::storage::Storage;
using corvella::storage::StorageResult;

constexpr int kMessages = 100'000;

// 100k messages of 2,000-character bodies on a database file (the sender and list columns lie behind
// the body in each row, so the body's size is part of the scan's cost): 70% received from 8,000 senders (a
// tenth of them list mail), 30% written by the user to two To and one Cc recipient among 3,000 people; plus
// 5,000 rows of the people table as a folder scan leaves them.
constexpr const char* kFill = R"sql(
INSERT INTO accounts VALUES ('a', 'email', 'imap', 'x', 'A', 'me@example.com', 'blue', 'connected');
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9999)
INSERT INTO conversations(account_id, id, external_id, kind, title, participants_json)
  SELECT 'a', 'thread:' || i, i, 'email', 'c', '[]' FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999)
INSERT INTO messages(account_id, conversation_id, id, author_self, sent_at, body, to_json, cc_json,
                     attachments_json, scope, remote_uid, subject, sender_name, sender_address, list_id)
  SELECT 'a', 'thread:' || (i % 10000), 'm' || i, (i % 10) < 3,
         strftime('%Y-%m-%dT%H:%M:%SZ', '2024-01-01', '+' || (i * 300) || ' seconds'), printf('%.2000c', 'x'),
         CASE WHEN (i % 10) < 3 THEN
           '[{"name":"Pessoa ' || (i % 3000) || '","address":"p' || (i % 3000) || '@example.com"},' ||
           '"p' || ((i * 7) % 3000) || '@example.com"]' ELSE '[]' END,
         CASE WHEN (i % 10) < 3 THEN '[{"name":"","address":"p' || ((i * 13) % 3000) || '@example.com"}]'
              ELSE '[]' END,
         '[]', 'INBOX', i + 1, 'assunto',
         '"Remetente ' || (i % 8000) || '"', 'S' || (i % 8000) || '@Example.com',
         CASE WHEN (i % 100) < 7 THEN 'lista.example.com' END
  FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 4999)
INSERT INTO mail_people SELECT 'a', 's' || i || '@example.com', 'Nome ' || i, '2024-06-01T00:00:00Z',
  i % 4, i % 9, '2024-06-01T00:00:00Z' FROM n;
)sql";

corvella::bench::FilledStore& fixture() {
    static corvella::bench::FilledStore shared(kFill);
    return shared;
}

// The whole command: reads under the lock, then merging and ranking without it. The counter
// longest_hold_ms is the longest another command waited for the storage lock meanwhile.
void BM_MailContacts(benchmark::State& state) {
    auto& store = *fixture().storage;
    corvella::bench::LockProbe probe(store);
    for (auto _ : state) {
        auto contacts = store.mail_contacts(3000);
        if (!contacts || contacts->size() != 3000)
            state.SkipWithError("mail_contacts failed");
        benchmark::DoNotOptimize(contacts);
    }
    state.counters["longest_hold_ms"] = probe.stop();
}
BENCHMARK(BM_MailContacts)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// All the reads that take the storage lock, one slice of messages per hold.
void BM_ContactSourcesUnderLock(benchmark::State& state) {
    auto& store = *fixture().storage;
    for (auto _ : state) {
        auto sources = store.contact_sources();
        if (!sources)
            state.SkipWithError("contact_sources failed");
        benchmark::DoNotOptimize(sources);
    }
    state.counters["sightings"] = static_cast<double>(store.contact_sources()->sightings.size());
}
BENCHMARK(BM_ContactSourcesUnderLock)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The ranking alone, after the lock is released.
void BM_RankContacts(benchmark::State& state) {
    auto sources = fixture().storage->contact_sources();
    if (!sources) {
        state.SkipWithError("contact_sources failed");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(corvella::storage::contacts::rank_contacts(*sources, 3000));
}
BENCHMARK(BM_RankContacts)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
