// Reading bill PDFs through corvella-pdf, as Corvella does: each reading starts the program, sends
// the request and waits for the answer. A 20-page bill's page text, and the text recognised on one
// scanned bill page (one core: the program runs tesseract on one thread). The counter peak_rss_mb is
// the largest resident size of any corvella-pdf run so far; longest_gap_ms the main thread's longest
// gap between two turns of a 1 ms timer while the readings ran (the program works in its own process,
// so the window keeps drawing).

#include "platform/BillPDFReader.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <sys/resource.h>

using namespace corvella::app;

namespace {

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

QString twentyPages() {
    const QString path = folder().filePath("twenty.pdf");
    if (QFile::exists(path))
        return path;
    QPdfWriter writer(path);
    QPainter page(&writer);
    for (int i = 1; i <= 20; ++i) {
        if (i > 1)
            writer.newPage();
        for (int line = 0; line < 40; ++line)
            page.drawText(200, 300 + line * 250,
                          QStringLiteral("Fatura %1 linha %2 Total a pagar R$ 189,90 Vencimento 10/04/2025")
                              .arg(i)
                              .arg(line));
    }
    return path;
}

QString scannedPage() {
    const QString path = folder().filePath("scan.pdf");
    if (QFile::exists(path))
        return path;
    QImage scan(1240, 1754, QImage::Format_RGB32);
    scan.fill(Qt::white);
    QPainter paint(&scan);
    QFont font("DejaVu Sans");
    font.setPixelSize(32);
    paint.setFont(font);
    for (int line = 0; line < 30; ++line)
        paint.drawText(100, 150 + line * 50,
                       QStringLiteral("Linha %1: Total a pagar R$ 189,90 venc. 10/04/2025").arg(line));
    paint.end();
    QPdfWriter writer(path);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter page(&writer);
    page.drawImage(QRect(0, 0, writer.width(), writer.height()), scan);
    return path;
}

void readAll(benchmark::State& state, const QString& path, bool recognize) {
    ProcessBillPDFReader reader(CORVELLA_PDF_PROGRAM);
    QElapsedTimer since;
    qint64 longestNs = 0;
    QTimer probe;
    probe.setInterval(1);
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longestNs = std::max(longestNs, since.nsecsElapsed());
        since.restart();
    });
    since.start();
    probe.start();
    for (auto _ : state) {
        QEventLoop loop;
        PDFReading answer;
        reader.text(path, std::nullopt, recognize, [&](PDFReading r) {
            answer = r;
            loop.quit();
        });
        loop.exec();
        if (answer.outcome != PDFReading::Outcome::text)
            state.SkipWithError("the PDF did not read");
        benchmark::DoNotOptimize(answer.text);
    }
    probe.stop();
    state.counters["longest_gap_ms"] = std::max(0.0, double(longestNs) / 1e6 - 1.0);
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    state.counters["peak_rss_mb"] = double(children.ru_maxrss) / 1024.0;
}

void BM_TwentyPageText(benchmark::State& state) {
    readAll(state, twentyPages(), false);
}
BENCHMARK(BM_TwentyPageText)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_RecogniseScannedPage(benchmark::State& state) {
    readAll(state, scannedPage(), true);
}
BENCHMARK(BM_RecogniseScannedPage)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
