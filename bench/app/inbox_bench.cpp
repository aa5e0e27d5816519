// The inbox's derived lists at 10,000 conversations of 3 messages each (30,000 messages): the visible
// list without a query and for a one-word query typed in the search field, and the sidebar's and
// rail's counts. Everything here is recomputed on each change, so each figure is one redraw's work.
#include "inbox/ListHeadings.h"
#include "inbox/SidebarRows.h"
#include "model/mail/InboxState.h"

#include <benchmark/benchmark.h>

using namespace corvella::app;

namespace {

// Fixed, so the dates and each call that takes the time give the same work whatever day the
// benchmark runs.
const QDateTime now = QDateTime(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC);

// Derives each field from the index alone, with nothing random, so two runs measure the same
// conversations.
std::vector<Conversation> generated(int count) {
    const char* words[] = {"proposta", "reunião",   "fatura",    "viagem",
                           "contrato", "relatório", "orçamento", "agenda"};
    std::vector<Conversation> out;
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        Conversation c;
        c.accountId = i % 2 ? QStringLiteral("acc1") : QStringLiteral("acc2");
        c.threadId = QString::number(i);
        c.id = c.accountId + u':' + c.threadId;
        // The 500 names repeat, 20 conversations each at 10,000. As 500 is even, a name keeps its
        // index's parity and so stays within one account.
        c.title = QStringLiteral("Pessoa %1").arg(i % 500);
        // The words cycle by eight: "orçamento" falls on 6, 14, 22 and so on, 1,250 subjects of
        // 10,000, all of them in acc2 because those indexes are even.
        c.subject = QStringLiteral("Assunto %1 sobre %2").arg(i).arg(QString::fromUtf8(words[i % 8]));
        c.participants.push_back(
            {c.title, QStringLiteral("p%1@exemplo.com").arg(i % 500), ParticipantRole::from, false});
        for (int m = 0; m < 3; ++m) {
            ConversationMessage msg;
            msg.id = c.threadId + u'm' + QString::number(m);
            msg.accountId = c.accountId;
            msg.authorSelf = m == 1;
            // Conversations run newest first, ten minutes apart, and so do the messages inside
            // one, a minute apart. For i = 1 and m = 2 that is 720 seconds back, 11:48.
            msg.date = now.addSecs(-qint64(i) * 600 - m * 60);
            msg.body = MailText(
                QStringLiteral("Olá, segue a mensagem número %1 com algum texto de corpo para a busca "
                               "percorrer, como numa conversa comum de trabalho.")
                    .arg(m));
            c.messages.push_back(std::move(msg));
        }
        c.unread = i % 7 == 0 ? 2 : 0;
        // Indexes 0, 50, 100 and so on: 200 archived of 10,000, all in acc2.
        if (i % 50 == 0)
            c.hidden = ConversationHidden::archive;
        out.push_back(std::move(c));
    }
    return out;
}

// Built on the first call and then shared by reference; being const, no benchmark can change what
// the next one measures.
const std::vector<Conversation>& corpus() {
    static const std::vector<Conversation> all = generated(10000);
    return all;
}

void visibleNoQuery(benchmark::State& state) {
    InboxState s;
    for (auto _ : state)
        benchmark::DoNotOptimize(s.visibleConversations(corpus(), now));
}
BENCHMARK(visibleNoQuery)->Unit(benchmark::kMillisecond);

void visibleOneWordQuery(benchmark::State& state) {
    InboxState s;
    // Typed without the cedilla the subjects carry, so matching them depends on accents being
    // folded.
    s.setSearch(QStringLiteral("orcamento"));
    for (auto _ : state)
        benchmark::DoNotOptimize(s.visibleConversations(corpus(), now));
}
BENCHMARK(visibleOneWordQuery)->Unit(benchmark::kMillisecond);

// The list keeps the folded texts until the model's conversations change: the keystrokes after the
// first one of a search.
void visibleOneWordQueryKeptTexts(benchmark::State& state) {
    InboxState s;
    SearchTexts texts;
    s.setSearch(QStringLiteral("orcament"));
    // Runs before the loop with the query one letter short, so the timed calls start with texts
    // already filled.
    s.visibleConversations(corpus(), now, &texts);
    s.setSearch(QStringLiteral("orcamento"));
    for (auto _ : state)
        benchmark::DoNotOptimize(s.visibleConversations(corpus(), now, &texts));
}
BENCHMARK(visibleOneWordQueryKeptTexts)->Unit(benchmark::kMillisecond);

void sectionsOfTheInbox(benchmark::State& state) {
    InboxState s;
    // Computed once outside the loop, which leaves only the grouping into sections in the figure.
    const auto visible = s.visibleConversations(corpus(), now);
    for (auto _ : state)
        benchmark::DoNotOptimize(sectionsOf(s.filter(), visible, now));
}
BENCHMARK(sectionsOfTheInbox)->Unit(benchmark::kMillisecond);

// One iteration makes all five calls, so the time reported is their sum.
void sidebarAndRailCounts(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(sidebarViewRows(corpus(), 2, InboxFilter::of(InboxView::inbox), now));
        benchmark::DoNotOptimize(inboxUnread(corpus(), {}, now));
        benchmark::DoNotOptimize(inboxUnread(corpus(), QStringLiteral("acc1"), now));
        benchmark::DoNotOptimize(inboxUnread(corpus(), QStringLiteral("acc2"), now));
        benchmark::DoNotOptimize(railBillsCount(corpus(), now));
    }
}
BENCHMARK(sidebarAndRailCounts)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
