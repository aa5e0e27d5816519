// The command palette per keystroke at 10,000 loaded conversations: the recent list with an account
// filter, a term with 30 local hits and the server row, and command mode. Each repetition is one
// keystroke's work as the view sees it: the change rules, the sections and the flattened rows.
// Median and p99 are over the repetitions.
#include "palette/PaletteModel.h"
#include "platform/Timers.h"

#include <QGuiApplication>
#include <algorithm>
#include <benchmark/benchmark.h>

using namespace corvella::app;
using namespace corvella::app::palette;

namespace {

// Fixed instant shared by the source, the manual clock and the message dates, so every message has
// the same age on each run.
const QDateTime now = QDateTime(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC);

// Stands in for the app's data with plain vectors. Answers are given inside the call itself, so no
// event loop has to run for a search to finish.
struct Source : PaletteSource {
    std::vector<Conversation> loaded;
    std::vector<MailAccount> known;
    std::vector<SearchHit> answer;
    const std::vector<Conversation>& conversations() const override { return loaded; }
    std::vector<MailAccount> accounts() const override { return known; }
    bool hasSnapshot() const override { return true; }
    std::optional<MailAccount> mailAccount(const QString& id) const override {
        for (const auto& a : known)
            if (a.id == id)
                return a;
        return std::nullopt;
    }
    // The text and the account are ignored: the same 30 hits come back for whatever is typed, and
    // done runs before search returns.
    void search(const QString&, std::optional<QString>,
                std::function<void(std::expected<std::vector<SearchHit>, OperationFailure>)> done) override {
        done(answer);
    }
    void serverSearch(const QString&, std::optional<QString>,
                      std::function<void(std::expected<ServerSearchReply, OperationFailure>)>) override {}
    // The :: is needed, since inside the class the plain name finds this member function instead
    // of the constant.
    QDateTime now() const override { return ::now; }
    void openUrl(const QUrl&) override {}
};

// Built on the first call and shared afterwards. The benchmark functions run again for each
// repetition, and filling 10,000 conversations each time would dominate the run.
std::shared_ptr<Source> source() {
    static auto made = [] {
        auto s = std::make_shared<Source>();
        for (const char* id : {"acc1", "acc2"}) {
            MailAccount a;
            a.id = id;
            a.name = id;
            a.provider = "gmail";
            s->known.push_back(a);
        }
        // Odd indexes go to acc1 and even ones to acc2, so an account filter keeps 5,000. Titles
        // repeat every 500, giving 20 conversations per person: 7, 507, 1007 and so on are all
        // "Pessoa 7", all in acc1.
        for (int i = 0; i < 10000; ++i) {
            Conversation c;
            c.accountId = i % 2 ? "acc1" : "acc2";
            c.threadId = QString::number(i);
            c.id = c.accountId + ':' + c.threadId;
            c.title = QStringLiteral("Pessoa %1").arg(i % 500);
            c.subject = QStringLiteral("Assunto %1").arg(i);
            ConversationMessage m;
            // Each conversation is ten minutes older than the one before, so the vector runs from
            // newest to oldest. The last, 9999, lies 5,999,400 seconds back, about 69 days.
            m.date = now.addSecs(-i * 600);
            m.body =
                QStringLiteral("Olá, segue a mensagem número %1 com algum texto de corpo.\nAbraço").arg(i);
            c.messages.push_back(m);
            s->loaded.push_back(std::move(c));
        }
        // Multiplying by 7 keeps the parity, so each hit names a loaded conversation under its
        // right account: i = 3 gives thread 21, and both sides choose acc1.
        for (int i = 0; i < 30; ++i)
            s->answer.push_back({i % 2 ? "acc1" : "acc2", QString::number(i * 7), "m", "2025-03-04T12:30:00Z",
                                 "Fatura", "Loja", "sua \u0002fatura\u0003 de março", true});
        return s;
    }();
    return made;
}

std::vector<PaletteAction> actions() {
    std::vector<PaletteAction> out;
    for (const char* title :
         {"Novo e-mail", "Arquivar", "Mover para a Lixeira", "Denunciar spam", "Bloquear remetente",
          "Mover para…", "Adiar…", "Encaminhar", "Pôr estrela", "Ajustes", "Atalhos de teclado"})
        out.push_back({title, title, "gearshape", std::nullopt, false});
    return out;
}

// Sorts a copy and takes the element at p times the size: 1,000 values at 0.99 give index 990. The
// min keeps p = 1 inside the vector. The values must not be empty, because size() - 1 would wrap
// around.
double percentile(const std::vector<double>& values, double p) {
    auto sorted = values;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, std::size_t(p * double(sorted.size())))];
}

// One keystroke: the query (or filter) changes, and the view reads the rows and the item count.
template <class Change> void keystroke(benchmark::State& state, Change change) {
    // The timers point to the clock and the palette uses the timers, so this order of declaration
    // also makes them go away in the right order. The set-up stays outside the timed loop.
    ManualClock clock(now);
    ManualTimers timers(&clock);
    PaletteModel palette(source(), timers);
    palette.setActions(actions());
    int n = 0;
    for (auto _ : state) {
        change(palette, n++, clock);
        // Reading the rows and the count belongs to the measured work, and DoNotOptimize stops the
        // compiler from dropping results nobody uses.
        benchmark::DoNotOptimize(palette.rows());
        benchmark::DoNotOptimize(palette.itemCount());
    }
}

void BM_RecentWithFilter(benchmark::State& state) {
    keystroke(state, [](PaletteModel& p, int n, ManualClock&) {
        p.setAccountId(n % 2 ? QStringLiteral("acc1") : QStringLiteral("acc2"));
    });
}

void BM_Term(benchmark::State& state) {
    keystroke(state, [](PaletteModel& p, int n, ManualClock& clock) {
        p.setQuery(n % 2 ? QStringLiteral("fatura") : QStringLiteral("fatur"));
        // Moving the manual clock costs no real waiting, but the work the timer sets off is timed.
        // It has to happen before keystroke reads the rows, or they would lack the hits.
        clock.advanceMs(120); // the pause: the search answers at once here
    });
}

void BM_CommandMode(benchmark::State& state) {
    keystroke(state, [](PaletteModel& p, int n, ManualClock&) {
        p.setQuery(n % 2 ? QStringLiteral(">ar") : QStringLiteral(">a"));
    });
}

void addStatistics(benchmark::internal::Benchmark* b) {
    // One iteration per repetition makes each sample a single keystroke. With more iterations the
    // library would average them first and hide the slow ones from the p99.
    b->Iterations(1)->Repetitions(1000)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
    b->ComputeStatistics("p99", [](const std::vector<double>& v) { return percentile(v, 0.99); });
}

BENCHMARK(BM_RecentWithFilter)->Apply(addStatistics);
BENCHMARK(BM_Term)->Apply(addStatistics);
BENCHMARK(BM_CommandMode)->Apply(addStatistics);

} // namespace

int main(int argc, char** argv) {
    // Must precede QGuiApplication, whose constructor picks the platform plugin; offscreen needs
    // no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
