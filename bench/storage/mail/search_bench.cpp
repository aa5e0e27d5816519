// Latency of the local mail search as the store grows, reported as p50 and p95 over many searches.
// The store holds realistic-looking mail: Portuguese words of varied frequency, three messages per
// thread, two accounts, on a database file in a temporary folder.
//
//   cmake --preset release && cmake --build --preset release --target mailstore_bench
//   build/release/bench/mailstore/mailstore_bench
//
// Each query kind is one case; the counters p50_ms and p95_ms are the search latencies.

#include "base/clock.h"
#include "storage/storage.h"
#include "support/percentile_counters.h"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <fmt/core.h>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using corvella::storage::Connection;
using corvella::storage::Storage;
using corvella::storage::StorageResult;

// Frequent words first: the pick below is skewed towards the start of the list, so the first
// words appear in most messages and the last ones in few, as in real mail.
constexpr std::array kWords = {
    "de",           "a",          "o",          "que",         "e",           "do",           "da",
    "em",           "um",         "para",       "com",         "não",         "uma",          "os",
    "no",           "se",         "na",         "por",         "mais",        "as",           "dos",
    "como",         "mas",        "ao",         "ele",         "das",         "seu",          "sua",
    "segue",        "fatura",     "reunião",    "pagamento",   "relatório",   "projeto",      "contrato",
    "janeiro",      "fevereiro",  "março",      "proposta",    "orçamento",   "entrega",      "cliente",
    "equipe",       "prazo",      "documento",  "assinatura",  "aprovação",   "revisão",      "anexo",
    "pedido",       "cobrança",   "boleto",     "vencimento",  "nota",        "fiscal",       "transferência",
    "agenda",       "convite",    "evento",     "viagem",      "hotel",       "reserva",      "passagem",
    "ação",         "atenção",    "informação", "solicitação", "confirmação", "cancelamento", "lembrete",
    "atualização",  "senha",      "acesso",     "segurança",   "conta",       "banco",        "extrato",
    "investimento", "rendimento", "imposto",    "declaração",  "restituição",
};

std::string pick_text(std::mt19937& random, int words) {
    // Squaring a uniform pick favours the frequent words at the start of the list.
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::string text;
    for (int i = 0; i < words; ++i) {
        double u = unit(random);
        auto index = static_cast<std::size_t>(u * u * kWords.size());
        if (!text.empty())
            text += ' ';
        text += kWords[std::min(index, kWords.size() - 1)];
    }
    return text;
}

// Sixty words, and two rare ones: "quimera" in about 1% of the messages, "ornitorrinco" in 0.1%.
std::string body(std::mt19937& random, int i) {
    std::string text = pick_text(random, 60);
    if (i % 97 == 0)
        text += " quimera";
    if (i % 997 == 0)
        text += " ornitorrinco";
    return text;
}

struct Store {
    fs::path dir;
    std::unique_ptr<Storage> storage;
    ~Store() {
        storage.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

std::unique_ptr<Store> filled_store(int messages) {
    auto store = std::make_unique<Store>();
    std::string pattern = (fs::temp_directory_path() / "corvella-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    store->dir = pattern;
    auto connection = corvella::storage::open_connection((store->dir / "corvella.sqlite3").string(),
                                                         corvella::storage::kReadWriteFlags);
    if (!connection)
        throw std::runtime_error(connection.error().message());
    auto storage = Storage::from_connection(std::move(*connection));
    if (!storage)
        throw std::runtime_error(storage.error().message());
    store->storage = std::make_unique<Storage>(std::move(*storage));

    std::mt19937 random(11);
    auto filled = store->storage->transaction([&](Connection& db) -> StorageResult<void> {
        for (const char* account : {"a", "b"}) {
            auto added =
                db.execute("INSERT INTO accounts VALUES (?1, 'email', 'gmail', ?1, 'Conta', ?1, 'blue',"
                           " 'connected')",
                           account);
            if (!added)
                return std::unexpected(added.error());
        }
        auto conversation = db.prepare("INSERT INTO conversations (account_id, id, external_id, kind, title,"
                                       " participants_json) VALUES (?1, ?2, ?3, 'email', 'assunto', '[]')");
        auto message = db.prepare(
            "INSERT INTO messages (account_id, conversation_id, id, external_id, author_self, sent_at, body,"
            " to_json, cc_json, attachments_json, scope, remote_uid, subject, sender_name, sender_address)"
            " VALUES (?1, ?2, ?3, ?3, 0, ?4, ?5, '[{\"name\":\"Ana "
            "Souza\",\"address\":\"ana@example.com\"}]',"
            " '[]', '[]', ?6, ?7, ?8, ?9, ?10)");
        if (!conversation || !message)
            return std::unexpected(conversation ? message.error() : conversation.error());
        constexpr std::uint64_t start = 1704067200; // 2024-01-01T00:00:00Z, one message every 7 minutes
        for (int i = 0; i < messages; ++i) {
            // Threads of three messages, every fifth thread in the second account.
            const char* account = (i / 3) % 5 == 0 ? "b" : "a";
            std::string thread = fmt::format("t{}", i / 3);
            if (i % 3 == 0) {
                conversation->reset();
                conversation->bind(account, "thread:" + thread, thread);
                if (auto r = conversation->run(); !r)
                    return std::unexpected(r.error());
            }
            message->reset();
            message->bind(account, "thread:" + thread, fmt::format("m{}", i),
                          corvella::clock::iso_text(start + 420 * static_cast<std::uint64_t>(i)),
                          body(random, i), i % 4 == 0 ? "CONTEXT" : "INBOX", i, pick_text(random, 5),
                          fmt::format("Remetente {}", i % 200), fmt::format("pessoa{}@example.com", i % 200));
            if (auto r = message->run(); !r)
                return std::unexpected(r.error());
        }
        return {};
    });
    if (!filled)
        throw std::runtime_error(filled.error().message());
    return store;
}

Storage& store(int messages) {
    static std::map<int, std::unique_ptr<Store>> stores;
    auto& slot = stores[messages];
    if (!slot)
        slot = filled_store(messages);
    return *slot->storage;
}

// Queries from broad to narrow: a frequent term reads the full 500 rows, a rare one few.
constexpr std::array<const char*, 5> kQueries = {
    "fatura",            // common word
    "fat",               // prefix of common words
    "relatorio projeto", // two terms, accents left out
    "ornitorrinco",      // rare word
    "pessoa17 quimera",  // sender and rare word
};

void BM_Search(benchmark::State& state) {
    const int messages = static_cast<int>(state.range(0));
    const char* query = kQueries[static_cast<std::size_t>(state.range(1))];
    Storage& storage = store(messages);
    std::vector<double> samples;
    std::size_t hits = 0;
    for (auto _ : state) {
        auto begin = std::chrono::steady_clock::now();
        auto found = storage.search_mail(query, std::nullopt, 30);
        auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        if (!found) {
            state.SkipWithError(found.error().message().c_str());
            return;
        }
        hits = found->size();
        state.SetIterationTime(elapsed);
        samples.push_back(elapsed * 1000.0);
    }
    corvella::bench::report_percentiles(state, std::move(samples));
    state.counters["hits"] = static_cast<double>(hits);
    state.SetLabel(query);
}

void Arguments(benchmark::internal::Benchmark* bench) {
    for (int messages : {10'000, 100'000})
        for (int query = 0; query < static_cast<int>(kQueries.size()); ++query)
            bench->Args({messages, query});
}

} // namespace

BENCHMARK(BM_Search)->Apply(Arguments)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);
