// The assistant's lists at 10,000 conversations, as one redraw of the pane and the tray computes
// them: the Your-turn and Their-turn lists for all accounts and for one account's scope, and a
// clearing request of three words matched against every conversation.
// Run from the release preset: ./build/release/bench/app/assistant_bench

#include "model/assistant/TurnLists.h"

#include <QLocale>
#include <benchmark/benchmark.h>

namespace {

using namespace corvella::app;

const QDateTime now(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC);

// Four accounts; two in three conversations end with someone else's message (Your turn), the rest
// with the user's (Their turn); every tenth one is snoozed and every seventh urgent.
std::vector<Conversation> conversations(int count) {
    static const char* const subjects[] = {"Convite: Feira Aurora", "Proposta de orçamento",
                                           "Reunião de equipe",     "Fatura de março",
                                           "Pedido de férias",      "Relatório trimestral"};
    std::vector<Conversation> out;
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        Conversation c;
        c.accountId = QStringLiteral("acc%1").arg(i % 4);
        c.threadId = QStringLiteral("t%1").arg(i);
        c.id = c.accountId + QLatin1Char(':') + c.threadId;
        c.subject = QString::fromUtf8(subjects[i % 6]) + QStringLiteral(" %1").arg(i);
        c.title = c.subject;
        ConversationMessage m;
        m.id = QStringLiteral("m%1").arg(i);
        m.accountId = c.accountId;
        m.authorName = QStringLiteral("Pessoa %1").arg(i % 97);
        m.authorAddress = QStringLiteral("pessoa%1@cliente.com.br").arg(i % 97);
        m.authorSelf = i % 3 == 2;
        m.date = now.addSecs(-60 * i);
        if (i % 7 == 0 && !m.authorSelf)
            m.ai = AiScores{0.9, 0.8};
        c.messages.push_back(m);
        if (i % 10 == 0)
            c.snoozedUntil = now.addDays(1);
        out.push_back(std::move(c));
    }
    return out;
}

QHash<QString, MailAccount> accounts() {
    QHash<QString, MailAccount> byId;
    for (int i = 0; i < 4; ++i) {
        const QString id = QStringLiteral("acc%1").arg(i);
        byId.insert(id,
                    MailAccount{id, "imap", QStringLiteral("Conta %1").arg(i), id + "@casa.com", {}, {}, {}});
    }
    return byId;
}

void RedrawLists(benchmark::State& state) {
    const auto all = conversations(10'000);
    const std::optional<QString> scope = QStringLiteral("acc2");
    for (auto _ : state) {
        auto mine = selectConversations(all, TurnQuery::mine, std::nullopt, now);
        auto theirs = selectConversations(all, TurnQuery::theirs, std::nullopt, now);
        auto scopedMine = selectConversations(all, TurnQuery::mine, scope, now);
        auto scopedTheirs = selectConversations(all, TurnQuery::theirs, scope, now);
        benchmark::DoNotOptimize(mine.size() + theirs.size() + scopedMine.size() + scopedTheirs.size());
    }
}
BENCHMARK(RedrawLists)->Unit(benchmark::kMillisecond);

void ProposalPass(benchmark::State& state) {
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    const auto all = conversations(10'000);
    const auto byId = accounts();
    size_t found = 0;
    for (auto _ : state) {
        const auto proposals = AssistantSelection::proposals(QStringLiteral("convite Feira Aurora"),
                                                             std::nullopt, all, byId, {}, now);
        found = proposals.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["proposals"] = double(found);
}
BENCHMARK(ProposalPass)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
