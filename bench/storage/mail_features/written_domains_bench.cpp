// Cost of working out the domains an account has written to, which the lookalike guard needs every
// time it is loaded: every own message and every send is read and its recipient lists parsed.
// "lock_held" is the part that runs under the storage lock (the reads in one transaction); the JSON
// is parsed after the lock is released, and "total" is the whole call.
//
//   cmake --preset release && cmake --build --preset release --target features_bench
//   build/release/bench/features/features_bench

#include "storage/mail_trust.h"
#include "storage/storage.h"
#include "support/filled_store.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

using corvella::storage::Connection;
using corvella::storage::Storage;
using corvella::storage::StorageResult;

// 100k messages in 20k threads, every other one the user's own, each to one or two of 500 domains
// with a copy to a third; 2k sends besides.
constexpr const char* kFill = R"sql(
INSERT INTO accounts VALUES ('a', 'email', 'imap', 'a', 'A', 'eu@exemplo.com', 'blue', 'connected');
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 19999)
INSERT INTO conversations (account_id, id, external_id, kind, title, participants_json)
SELECT 'a', 'thread:' || i, i, 'email', 'Assunto', '[]' FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999)
INSERT INTO messages (account_id, conversation_id, id, author_self, sent_at, body, to_json, cc_json,
                      attachments_json, scope, subject, sender_name, sender_address)
SELECT 'a', 'thread:' || (i / 5), 'm' || i, i % 2, '2025-01-15T09:30:00Z', 'Olá, segue a proposta.',
       '[{"name":"Ana Souza","address":"ana' || i || '@Cliente' || (i % 500) || '.com.br"},'
       || '{"name":"","address":"bruno@fornecedor' || (i % 37) || '.com"}]',
       '[{"name":"Carla","address":"carla@parceiro' || (i % 11) || '.org"}]',
       '[]', 'INBOX', 'Proposta', 'Ana', 'ana@cliente.com.br' FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999)
INSERT INTO send_operations (id, account_id, conversation_id, body, reply_mode, to_json, cc_json, subject,
                             state, created_at, updated_at)
SELECT 'op' || i, 'a', 'thread:' || (i % 20000), 'corpo', 'reply', '["dora' || i || '@loja' || (i % 50) || '.com"]',
       '[]', 'Assunto', 'sent', '2025-01-15T09:30:00Z', '2025-01-15T09:30:00Z' FROM n;
)sql";

corvella::bench::FilledStore& store() {
    static corvella::bench::FilledStore filled(kFill);
    return filled;
}

void BM_WrittenDomainsTotal(benchmark::State& state) {
    Storage& storage = *store().storage;
    std::size_t domains = 0;
    for (auto _ : state) {
        auto written = storage.written_domains("a");
        if (!written)
            state.SkipWithError(written.error().message().c_str());
        domains = written->size();
        benchmark::DoNotOptimize(domains);
    }
    state.counters["domains"] = static_cast<double>(domains);
}
BENCHMARK(BM_WrittenDomainsTotal)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_WrittenDomainsLockHeld(benchmark::State& state) {
    Storage& storage = *store().storage;
    std::size_t lists = 0;
    for (auto _ : state) {
        auto read = storage.transaction(
            [](Connection& db) { return corvella::storage::mail_trust::read_recipient_lists(db, "a"); });
        if (!read)
            state.SkipWithError(read.error().message().c_str());
        lists = read->texts.size();
        benchmark::DoNotOptimize(lists);
    }
    state.counters["lists"] = static_cast<double>(lists);
}
BENCHMARK(BM_WrittenDomainsLockHeld)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
