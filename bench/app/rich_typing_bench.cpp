// A keystroke in a long rich body: 5,000 lines with titles, bold runs and 20 pictures, one character
// typed at a line in the middle, until the editor's markup is written (as the new-mail pane reads
// it). Each iteration is one keystroke; p50/p95 over the run's keystrokes. The caret staying where
// it was typed shows the document was never rebuilt while typing.
#include "bench/support/percentiles.h"
#include "components/RichText.h"

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <benchmark/benchmark.h>
#include <chrono>

using namespace corvella::app;

namespace {

QString longBody() {
    QStringList lines;
    int pictures = 0;
    for (int i = 0; i < 5000; ++i) {
        if (i % 250 == 0)
            lines << QStringLiteral("## Seção %1").arg(i / 250);
        else if (i % 250 == 125 && pictures < 20)
            lines << QStringLiteral("Foto %1: ![Imagem](cid:corvella-image-%2.png)")
                         .arg(pictures)
                         .arg(QStringLiteral("0f8fad5b-d9cb-469f-a165-%1")
                                  .arg(pictures++, 12, 10, QChar(u'0')));
        else if (i % 3 == 0)
            lines << QStringLiteral("Linha %1 com **negrito** e _itálico_ no meio do texto.").arg(i);
        else
            lines << QStringLiteral("Linha %1 de texto corrido, sem formato algum, para encher.").arg(i);
    }
    return lines.join(u'\n');
}

void BM_KeystrokeToMarkup(benchmark::State& state) {
    QTextDocument document;
    RichText rich;
    rich.setMarkup(longBody());
    rich.setDocument(&document);
    rich.settleNow();
    const QString before = rich.markup();
    int position = document.findBlockByNumber(2500).position() + 6;
    rich.select(position, position);
    std::vector<double> samples;
    bool caretKept = true;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QTextCursor cursor(&document);
        cursor.setPosition(rich.cursorPosition());
        cursor.insertText(QStringLiteral("x"));
        rich.select(cursor.position(), cursor.position());
        rich.settleNow();
        const auto end = std::chrono::steady_clock::now();
        samples.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        ++position;
        caretKept = caretKept && rich.cursorPosition() == position;
        benchmark::DoNotOptimize(rich.markup());
    }
    if (!caretKept || rich.markup().size() != before.size() + int(samples.size()))
        state.SkipWithError("the document was rebuilt or the markup not written");
    const auto p = corvella::bench::percentiles(samples);
    state.counters["p50_ms"] = p.p50;
    state.counters["p95_ms"] = p.p95;
}
BENCHMARK(BM_KeystrokeToMarkup)->Iterations(300)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
