// Cost of starring one message as the store grows. The full-text index triggers must not make it
// grow with the number of stored messages: 100k messages should cost about what 10k cost.
//
//   cmake --preset release && cmake --build --preset release --target storage_bench
//   build/release/bench/storage/storage_bench

#include "storage/storage.h"

#include <benchmark/benchmark.h>
#include <fmt/core.h>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace {

using corvella::storage::Connection;
using corvella::storage::Storage;
using corvella::storage::StorageResult;

// The triggers as first drafted: they fire on every update and delete index rows by scanning the
// UNINDEXED account/message columns. Kept here only to show what the rowid-keyed form saves.
constexpr const char* kScanningTriggers = R"sql(
DROP TRIGGER mail_search_update;
DROP TRIGGER mail_search_delete;
CREATE TRIGGER mail_search_update AFTER UPDATE ON messages
WHEN old.scope IS NOT 'whatsapp' OR new.scope IS NOT 'whatsapp' BEGIN
  DELETE FROM mail_search WHERE account_id = old.account_id AND message_id = old.id;
  INSERT INTO mail_search(account_id, message_id, subject, people, body, files)
    SELECT account_id, message_id, subject, people, body, files FROM mail_search_source
    WHERE account_id = new.account_id AND message_id = new.id AND new.scope IS NOT 'whatsapp';
END;
CREATE TRIGGER mail_search_delete AFTER DELETE ON messages WHEN old.scope IS NOT 'whatsapp' BEGIN
  DELETE FROM mail_search WHERE account_id = old.account_id AND message_id = old.id;
END;
)sql";

// Builds an in-memory store with the given number of messages, three to a conversation, and throws
// if any step fails. Only the triggers differ between the two variants; the rows are identical.
std::unique_ptr<Storage> filled_store(int messages, bool scanning_triggers) {
    auto storage = Storage::in_memory();
    if (!storage)
        throw std::runtime_error(storage.error().message());
    // One transaction for the whole fill, so there is a single commit instead of one per row.
    auto filled = storage->transaction([&](Connection& db) -> StorageResult<void> {
        // Swapped before any row exists. The script replaces only the update and delete triggers,
        // so the inserts below are indexed alike in both variants. Its DROP statements need the
        // schema's triggers to be there already.
        if (scanning_triggers)
            if (auto r = db.exec(kScanningTriggers); !r)
                return r;
        if (auto r = db.exec("INSERT INTO accounts VALUES ('a', 'email', 'gmail', 'x', 'A', 'a@x', 'blue', "
                             "'connected')");
            !r)
            return r;
        auto conversation =
            db.prepare("INSERT INTO conversations (account_id, id, kind, title, participants_json) "
                       "VALUES ('a', ?1, 'email', 'assunto', '[]')");
        auto message = db.prepare(
            "INSERT INTO messages (account_id, conversation_id, id, author_self, sent_at, body, to_json, "
            "cc_json, "
            "attachments_json, scope, remote_uid, subject, sender_name, sender_address) VALUES ('a', ?1, ?2, "
            "0, "
            "'2025-01-15T09:30:00Z', ?3, '[{\"name\":\"Ana\",\"address\":\"ana@example.com\"}]', '[]', "
            "'[{\"name\":\"fatura.pdf\"}]', 'INBOX', ?4, ?5, 'Bruno', 'bruno@example.com')");
        if (!conversation || !message)
            return std::unexpected(conversation ? message.error() : conversation.error());
        for (int i = 0; i < messages; ++i) {
            std::string thread = fmt::format("thread:{}", i / 3);
            // Messages 0, 1 and 2 share thread:0, whose row is written just before message 0. With
            // 10,000 messages that makes 3,334 conversations.
            if (i % 3 == 0) {
                conversation->reset();
                conversation->bind(thread);
                if (auto r = conversation->run(); !r)
                    return std::unexpected(r.error());
            }
            // SQLite refuses to bind new values to a statement that has been stepped and not
            // reset.
            message->reset();
            message->bind(thread, fmt::format("m{}", i),
                          fmt::format("Olá, segue a fatura número {} do mês de janeiro.", i), i,
                          fmt::format("Fatura {}", i));
            if (auto r = message->run(); !r)
                return std::unexpected(r.error());
        }
        return {};
    });
    if (!filled)
        throw std::runtime_error(filled.error().message());
    return std::make_unique<Storage>(std::move(*storage));
}

// Keeps one store per size and trigger variant until the program ends. The library may call a
// benchmark several times while it settles the iteration count, and each call would otherwise fill
// the store again.
Storage& store(int messages, bool scanning_triggers) {
    static std::map<std::pair<int, bool>, std::unique_ptr<Storage>> stores;
    auto& slot = stores[{messages, scanning_triggers}];
    if (!slot)
        slot = filled_store(messages, scanning_triggers);
    return *slot;
}

void flag_update(benchmark::State& state, bool scanning_triggers) {
    const int messages = static_cast<int>(state.range(0));
    Storage& storage = store(messages, scanning_triggers);
    // The fixed seed gives both variants the same sequence of messages at a given size, so their
    // times can be compared.
    std::mt19937 pick(7);
    std::uniform_int_distribution<int> any(0, messages - 1);
    for (auto _ : state) {
        std::string id = fmt::format("m{}", any(pick));
        // The flag flips between 0 and 1, so every update changes the row, even when a message is
        // picked again or the store was used by an earlier call.
        auto changed = storage.transaction([&](Connection& db) {
            return db.execute("UPDATE messages SET flagged = 1 - flagged WHERE account_id = 'a' AND id = ?1",
                              id);
        });
        // The account and id must hit exactly one row; an update that matched nothing would be
        // timed as a very fast star.
        if (!changed || *changed != 1)
            state.SkipWithError("update failed");
    }
}

void BM_FlagUpdate(benchmark::State& state) {
    flag_update(state, false);
}
// The stored scope is INBOX, so the trigger's condition holds on each star: the message's index
// row is deleted by a scan and inserted again, though the flag is not part of the indexed text.
void BM_FlagUpdateScanningTriggers(benchmark::State& state) {
    flag_update(state, true);
}

} // namespace

// The sizes are ten times apart: a cost tied to one row stays about level between them, while a
// scan of the index grows roughly tenfold.
BENCHMARK(BM_FlagUpdate)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlagUpdateScanningTriggers)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
