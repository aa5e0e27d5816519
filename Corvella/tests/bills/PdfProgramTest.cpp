// The application's PDF reader against the real corvella-pdf: bills drawn by Qt's PDF writer (a
// scanned bill that only text recognition reads, twenty pages), a stream that inflates without end,
// a kill at the deadline and a missing program; pages rendered as pictures for the preview. Whatever
// the file does, the answer is one of the outcomes and this process goes on.

#include "platform/BillPDFReader.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <optional>
#include <unistd.h>
#include <utility>
#include <zlib.h>

using namespace corvella::app;

namespace pdf_program {

namespace {

PDFReading readOnce(ProcessBillPDFReader& reader, const QString& path, std::optional<QString> password,
                    bool recognize) {
    std::optional<PDFReading> answer;
    reader.text(path, password, recognize, [&answer](PDFReading r) { answer = r; });
    // 200 s: beyond the program's own deadline of 180 s.
    for (int waited = 0; !answer && waited < 200'000; waited += 20)
        QTest::qWait(20);
    if (!answer)
        qWarning() << "no answer from the PDF reader";
    return answer.value_or(PDFReading{});
}

PDFPage pageOnce(ProcessBillPDFReader& reader, const QString& path, int index, double scale) {
    std::optional<PDFPage> answer;
    reader.page(path, index, scale, std::nullopt, [&answer](PDFPage p) { answer = p; });
    for (int waited = 0; !answer && waited < 200'000; waited += 20)
        QTest::qWait(20);
    if (!answer)
        qWarning() << "no page from the PDF program";
    return answer.value_or(PDFPage{});
}

// Pages of 600 × 800 points, each with a black band across its top.
void writeBandedPages(const QString& path, int pages) {
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QSizeF(600, 800), QPageSize::Point, QString(), QPageSize::ExactMatch));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter page(&writer);
    for (int i = 1; i <= pages; ++i) {
        if (i > 1)
            writer.newPage();
        page.fillRect(QRect(0, 0, 600, 100), Qt::black);
    }
}

// A bill drawn as a picture, as a scanner makes it: no text layer at all.
void writeScannedBill(const QString& path) {
    QImage scan(1240, 1754, QImage::Format_RGB32);
    scan.fill(Qt::white);
    QPainter paint(&scan);
    QFont font("DejaVu Sans");
    font.setPixelSize(44);
    paint.setFont(font);
    paint.setPen(Qt::black);
    paint.drawText(100, 300, "BANCO EXEMPLO S.A.");
    paint.drawText(100, 420, "Total a pagar: R$ 189,90");
    paint.drawText(100, 520, "Vencimento: 10/04/2025");
    paint.end();
    QPdfWriter writer(path);
    writer.setResolution(150);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter page(&writer);
    page.drawImage(QRect(0, 0, writer.width(), writer.height()), scan);
}

void writeTextPages(const QString& path, int pages) {
    QPdfWriter writer(path);
    QPainter page(&writer);
    QFont font("DejaVu Sans");
    font.setPointSize(14);
    page.setFont(font);
    for (int i = 1; i <= pages; ++i) {
        if (i > 1)
            writer.newPage();
        page.drawText(200, 400, QStringLiteral("Fatura página %1 de 20").arg(i));
    }
}

// A PDF written object by object, numbered from 1, with its cross-reference table at the end.
struct PdfObjects {
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    void object(const QByteArray& body) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    }
    QByteArray finished() {
        const qsizetype xref = pdf.size();
        const QByteArray count = QByteArray::number(offsets.size() + 1);
        pdf += "xref\n0 " + count + "\n0000000000 65535 f \n";
        for (qsizetype offset : offsets)
            pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
        pdf += "trailer\n<< /Size " + count + " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) +
               "\n%%EOF\n";
        return pdf;
    }
};

// One page whose content stream inflates to `megabytes` of "q " (save the graphics state), each of
// which makes poppler keep one more state.
QByteArray inflatingPdf(int megabytes) {
    QByteArray compressed;
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    QByteArray chunk;
    for (int i = 0; i < (1 << 19); ++i)
        chunk += "q ";
    std::vector<unsigned char> out(1 << 20);
    const qint64 rounds = megabytes;
    for (qint64 r = 0; r < rounds; ++r) {
        z.next_in = reinterpret_cast<Bytef*>(chunk.data());
        z.avail_in = uInt(chunk.size());
        const int flush = r + 1 == rounds ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            deflate(&z, flush);
            compressed.append(reinterpret_cast<const char*>(out.data()), qsizetype(out.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    PdfObjects written;
    written.object("<< /Type /Catalog /Pages 2 0 R >>");
    written.object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    written.object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>");
    written.object("<< /Length " + QByteArray::number(compressed.size()) +
                   " /Filter /FlateDecode >>\nstream\n" + compressed + "\nendstream");
    return written.finished();
}

// One page of `specks` light grey filled curves under a line of text: poppler takes seconds to draw
// it, long enough to kill the program while it does.
QByteArray slowPagePdf(int specks) {
    QByteArray content = "0.9 g ";
    for (int i = 0; i < specks; ++i) {
        const int x = (i * 37) % 590, y = (i * 53) % 840;
        content += QStringLiteral("%1 %2 m %3 %4 %5 %6 %7 %8 c f ")
                       .arg(x)
                       .arg(y)
                       .arg(x + 3)
                       .arg(y + 1)
                       .arg(x + 1)
                       .arg(y + 4)
                       .arg(x + 2)
                       .arg(y + 2)
                       .toLatin1();
    }
    content += "0 g BT /F1 22 Tf 60 760 Td (Banco Exemplo S.A.) Tj ET";
    QByteArray packed(qsizetype(compressBound(uLong(content.size()))), Qt::Uninitialized);
    uLongf packedSize = uLongf(packed.size());
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
             reinterpret_cast<const Bytef*>(content.constData()), uLong(content.size()));
    packed.truncate(qsizetype(packedSize));
    PdfObjects written;
    written.object("<< /Type /Catalog /Pages 2 0 R >>");
    written.object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    written.object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R"
                   " /Resources << /Font << /F1 5 0 R >> >> >>");
    written.object("<< /Length " + QByteArray::number(packed.size()) + " /Filter /FlateDecode >>\nstream\n" +
                   packed + "\nendstream");
    written.object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    return written.finished();
}

// The parent of a process, as /proc/PID/stat gives it (0 when it is gone).
pid_t parentOf(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? pid_t(fields[1].toInt()) : 0;
}

// The PDF program this test's reader runs now, and the process between it and this one (the one the
// reader waits for); nothing when none runs.
std::optional<std::pair<pid_t, pid_t>> runningProgram() {
    const QString program = QFileInfo(QStringLiteral(CORVELLA_PDF_PROGRAM)).canonicalFilePath();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number || QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)) != program)
            continue;
        const pid_t waiter = parentOf(pid);
        if (waiter > 0 && parentOf(waiter) == ::getpid())
            return std::pair{pid, waiter};
    }
    return std::nullopt;
}

} // namespace

class PdfProgramTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void aScannedBillIsReadOnlyByRecognition() {
        const QString path = dir.filePath("scan.pdf");
        writeScannedBill(path);
        ProcessBillPDFReader reader(CORVELLA_PDF_PROGRAM);
        const PDFReading page = readOnce(reader, path, std::nullopt, false);
        QCOMPARE(page.outcome, PDFReading::Outcome::text);
        QCOMPARE(page.text.trimmed(), QString());
        const PDFReading seen = readOnce(reader, path, std::nullopt, true);
        QCOMPARE(seen.outcome, PDFReading::Outcome::text);
        QVERIFY2(seen.text.contains("R$ 189,90"), qPrintable(seen.text));
        QVERIFY2(seen.text.contains("10/04/2025"), qPrintable(seen.text));
    }

    void twentyPagesGiveTwelve() {
        const QString path = dir.filePath("twenty.pdf");
        writeTextPages(path, 20);
        ProcessBillPDFReader reader(CORVELLA_PDF_PROGRAM);
        const PDFReading reading = readOnce(reader, path, std::nullopt, false);
        QCOMPARE(reading.outcome, PDFReading::Outcome::text);
        QVERIFY(reading.text.contains("Fatura página 12 de 20"));
        QVERIFY(!reading.text.contains("Fatura página 13 de 20"));
    }

    void readingsQueueOneAtATime() {
        const QString path = dir.filePath("queued.pdf");
        writeTextPages(path, 1);
        ProcessBillPDFReader reader(CORVELLA_PDF_PROGRAM);
        QList<int> order;
        for (int i = 0; i < 3; ++i)
            reader.text(path, std::nullopt, false, [&order, i](PDFReading r) {
                QCOMPARE(r.outcome, PDFReading::Outcome::text);
                order.append(i);
            });
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), 3, 30'000);
        QCOMPARE(order, QList<int>({0, 1, 2}));
    }

    // A page as a picture: its size at the scale within the bounds, only the first twelve pages, and
    // a locked copy left locked.
    void pagesComeBackAsPictures_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("scale");
        QTest::addColumn<PDFPage::Outcome>("outcome");
        QTest::addColumn<QSize>("size");
        using O = PDFPage::Outcome;
        QTest::newRow("first, half size") << 0 << 0.5 << O::page << QSize(300, 400);
        QTest::newRow("twelfth") << 11 << 1.0 << O::page << QSize(600, 800);
        QTest::newRow("enlarged at most three times") << 0 << 8.0 << O::page << QSize(1800, 2400);
        QTest::newRow("thirteenth") << 12 << 1.0 << O::noPage << QSize();
        QTest::newRow("beyond the document") << 20 << 1.0 << O::noPage << QSize();
        QTest::newRow("before the first") << -1 << 1.0 << O::noPage << QSize();
    }
    void pagesComeBackAsPictures() {
        QFETCH(int, index);
        QFETCH(double, scale);
        QFETCH(PDFPage::Outcome, outcome);
        QFETCH(QSize, size);
        const QString path = dir.filePath("banded.pdf");
        if (!QFile::exists(path))
            writeBandedPages(path, 20);
        ProcessBillPDFReader reader(CORVELLA_PDF_PROGRAM);
        const PDFPage page = pageOnce(reader, path, index, scale);
        QCOMPARE(page.outcome, outcome);
        QCOMPARE(page.pages, 20);
        QCOMPARE(page.image.isNull() ? QSize() : page.image.size(), size);
        if (page.image.isNull())
            return;
        // The band on white paper, where the page has them.
        const int h = page.image.height();
        QCOMPARE(QColor(page.image.pixel(page.image.width() / 2, h / 16)), QColor(Qt::black));
        QCOMPARE(QColor(page.image.pixel(page.image.width() / 2, h / 2)), QColor(Qt::white));
    }

    void aLockedCopyIsNotRendered() {
        const QString plain = dir.filePath("plain-page.pdf");
        writeBandedPages(plain, 1);
        const QString locked = dir.filePath("locked-page.pdf");
        if (QProcess::execute("qpdf", {"--encrypt", "4321", "owner-4321", "256", "--", plain, locked}) != 0)
            QSKIP("qpdf is missing (scripts/install-deps --tests installs it)");
        ProcessBillPDFReader reader(CORVELLA_PDF_PROGRAM);
        const PDFPage page = pageOnce(reader, locked, 0, 1);
        QCOMPARE(page.outcome, PDFPage::Outcome::locked);
        QVERIFY(page.image.isNull());
    }

    // Pages and readings take turns in one queue, in the order they were asked for, also while a
    // page's picture is decoded elsewhere; every answer comes on the asking thread.
    void pagesAndReadingsShareOneQueue() {
        const QString path = dir.filePath("shared.pdf");
        writeBandedPages(path, 2);
        ProcessBillPDFReader reader(CORVELLA_PDF_PROGRAM);
        QStringList order;
        QThread* const asking = QThread::currentThread();
        for (int i = 0; i < 2; ++i) {
            reader.page(path, i, 0.25, std::nullopt, [&order, i, asking](PDFPage p) {
                QCOMPARE(QThread::currentThread(), asking);
                QCOMPARE(p.outcome, PDFPage::Outcome::page);
                order.append(QStringLiteral("page %1").arg(i));
            });
            reader.text(path, std::nullopt, false, [&order, i](PDFReading r) {
                QCOMPARE(r.outcome, PDFReading::Outcome::text);
                order.append(QStringLiteral("text %1").arg(i));
            });
        }
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), 4, 30'000);
        QCOMPARE(order, QStringList({"page 0", "text 0", "page 1", "text 1"}));
    }

    // Killed with -9 while it draws a page, the program or the process the reader waits for ends
    // that page as unreadable (the preview says it could not show it) rather than leave it waiting
    // for the deadline, and the next page is drawn by a program started afresh.
    void aProgramKilledWhileItDrawsEndsThatPage_data() {
        QTest::addColumn<bool>("theProgram");
        QTest::newRow("the program") << true;
        QTest::newRow("the process the reader waits for") << false;
    }
    void aProgramKilledWhileItDrawsEndsThatPage() {
        QFETCH(bool, theProgram);
        const QString path = dir.filePath("slow-page.pdf");
        if (!QFile::exists(path)) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(slowPagePdf(120'000));
        }
        ProcessBillPDFReader reader(CORVELLA_PDF_PROGRAM);
        std::optional<PDFPage> killed, next;
        reader.page(path, 0, 1.5, std::nullopt, [&killed](PDFPage p) { killed = p; });
        reader.page(path, 0, 0.25, std::nullopt, [&next](PDFPage p) { next = p; });
        std::optional<std::pair<pid_t, pid_t>> running;
        QTRY_VERIFY_WITH_TIMEOUT((running = runningProgram()).has_value(), 30'000);
        QVERIFY(!killed);
        QCOMPARE(::kill(theProgram ? running->first : running->second, SIGKILL), 0);
        // Well before the reader's own deadline of 180 s.
        QTRY_VERIFY_WITH_TIMEOUT(killed.has_value(), 30'000);
        QCOMPARE(killed->outcome, PDFPage::Outcome::unreadable);
        QTRY_VERIFY_WITH_TIMEOUT(next.has_value(), 60'000);
        QCOMPARE(next->outcome, PDFPage::Outcome::page);
        QCOMPARE(next->image.size(), QSize(149, 211));
    }

    void badFilesEndAsUnreadable() {
        const QString bomb = dir.filePath("bomb.pdf");
        {
            QFile f(bomb);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The program reaches its gigabyte within the first few megabytes of states (8 MB of
            // them already end it): 256 MB is far beyond that, and compressing it costs the test
            // seconds where the 2 GB it had cost twenty.
            f.write(inflatingPdf(256));
        }
        // Each state the stream saves costs memory: the program meets its own limits (its address
        // space, else its CPU time) and ends without an answer, which reads as unreadable, both for
        // the page text and for the pictures.
        ProcessBillPDFReader reader(CORVELLA_PDF_PROGRAM);
        for (bool recognize : {false, true})
            QCOMPARE(readOnce(reader, bomb, std::nullopt, recognize), PDFReading{});
        // Rendered as a picture for the preview, it meets the same limits.
        QCOMPARE(pageOnce(reader, bomb, 0, 1).outcome, PDFPage::Outcome::unreadable);
        // A file that is not a PDF, or half of one, gives no picture either.
        const QString html = dir.filePath("page.pdf");
        {
            QFile f(html);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("<html>fatura</html>");
        }
        QCOMPARE(pageOnce(reader, html, 0, 1).outcome, PDFPage::Outcome::unreadable);
        // Run by itself, the program is seen ending that way: by a signal, nothing on its output.
        QProcess direct;
        direct.setStandardErrorFile(QProcess::nullDevice());
        direct.start(CORVELLA_PDF_PROGRAM, QStringList());
        QVERIFY(direct.waitForStarted());
        direct.write(QJsonDocument(QJsonObject{{"path", bomb}, {"recognize", false}}).toJson());
        direct.closeWriteChannel();
        QVERIFY(direct.waitForFinished(-1));
        QCOMPARE(direct.exitStatus(), QProcess::CrashExit);
        QCOMPARE(direct.readAllStandardOutput(), QByteArray());
        // A program that outlives its deadline is killed.
        const QString hang = dir.filePath("hang.sh");
        {
            QFile f(hang);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\nexec sleep 30\n");
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        }
        ProcessBillPDFReader slow(hang);
        slow.timeoutMs = 200;
        QCOMPARE(readOnce(slow, bomb, std::nullopt, false), PDFReading{});
        QCOMPARE(pageOnce(slow, bomb, 0, 1).outcome, PDFPage::Outcome::unreadable);
        // A missing program reads nothing.
        ProcessBillPDFReader missing(dir.filePath("no-such-program"));
        QCOMPARE(readOnce(missing, bomb, std::nullopt, false), PDFReading{});
        QCOMPARE(pageOnce(missing, bomb, 0, 1).outcome, PDFPage::Outcome::unreadable);
    }
};

} // namespace pdf_program

int runPdfProgramTests(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    pdf_program::PdfProgramTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PdfProgramTest.moc"
