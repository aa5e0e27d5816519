// One rule pass of an account: 20 rules over the 500 newest inbox candidates, each with a body of
// 4,000 characters (accented Portuguese text, so the lower-casing takes the Unicode path).
//
//   cmake --preset release && cmake --build --preset release --target organize_bench
//   build/release/bench/organize/organize_bench

#include "base/text/unicode.h"
#include "host/core.h"
#include "organize/rules.h"

#include <benchmark/benchmark.h>
#include <fmt/core.h>

namespace {

using namespace corvella;

constexpr int kRules = 20;
constexpr int kCandidates = 500;

std::string body(int n) {
    std::string text;
    while (text.size() < 4000)
        text +=
            fmt::format("Olá, segue a atualização número {} da promoção de verão, com preços especiais. ", n);
    return text::prefix(text, 4000);
}

std::shared_ptr<host::Core> filled(bool last_rule_matches) {
    auto core = std::make_shared<host::Core>(storage::LockFile(-1), storage::Storage::in_memory().value(), "",
                                             "", "", nullptr);
    const std::string account = "imap:bench";
    core->storage
        .upsert_account(
            {account, "email", "imap", "b@example.org", "Conta", "b@example.org", "#000000", "connected"})
        .value();
    std::vector<domain::MailRecord> messages;
    for (int i = 1; i <= kCandidates; ++i) {
        domain::MailRecord m;
        m.id = fmt::format("m{}", i);
        m.thread_id = fmt::format("t{}", i);
        m.subject = fmt::format("Atualização {}", i);
        m.sender_name = "Loja Exemplo";
        m.sender_address = "ofertas@loja.example";
        m.sent_at = fmt::format("2025-01-15T{:02}:{:02}:00Z", 10 + i / 60, i % 60);
        m.body = body(i);
        m.segments = "[]";
        m.remote_uid = static_cast<std::uint32_t>(i);
        messages.push_back(std::move(m));
    }
    core->storage.begin_mail_scope(account, "INBOX", "1", "0").value();
    core->storage.apply_mail_batch(account, "INBOX", "1", messages, kCandidates, "0").value();
    for (int r = 0; r < kRules; ++r) {
        storage::rules::Rule rule;
        rule.id = fmt::format("rule-{:02}", r);
        rule.name = rule.id;
        rule.from_contains = r % 2 ? "loja" : "";
        rule.subject_contains = r % 3 ? "atualização" : "";
        // Found only far into the body, or nowhere, so every rule reads the whole text.
        rule.body_contains =
            (last_rule_matches && r == kRules - 1) ? "preços especiais." : fmt::format("cupom {}", r);
        rule.action = "star";
        rule.created_at = "2025-01-01T00:00:00Z";
        core->storage.save_rule(rule).value();
    }
    return core;
}

// No rule matches: every rule is tried on every candidate, and nothing is written.
void BM_RulesApplyNoMatch(benchmark::State& state) {
    auto core = filled(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(organize::rules::apply(core, "imap:bench", std::nullopt));
}
BENCHMARK(BM_RulesApplyNoMatch)->Unit(benchmark::kMillisecond);

// The last rule matches every candidate: 500 stars queued and their seen marks written.
void BM_RulesApplyAllMatchLast(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto core = filled(true);
        state.ResumeTiming();
        benchmark::DoNotOptimize(organize::rules::apply(core, "imap:bench", std::nullopt));
    }
}
BENCHMARK(BM_RulesApplyAllMatchLast)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
