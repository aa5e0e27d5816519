// Previewing an attachment: one fetch at a time, the file shown, the engine's failures as notices,
// and the fetch marker always cleared; which files show as PDF pages and how their pages are asked
// for; also taking a folder suggestion.

#include "conversation/ConversationDetailModel.h"
#include "model/mail/FolderSuggestions.h"
#include "organize/PreviewContent.h"
#include "platform/BillPDFReader.h"
#include "platform/WorkPool.h"
#include "tests/model/OperationsTestSupport.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

using namespace corvella::app;
using namespace corvella::app::test;
using Json = nlohmann::json;

namespace {

// Pages answered from a rule, later, as the PDF program's are; every request recorded. Held, the
// answers wait until the test lets them go.
class FakePageRenderer : public PDFPageRenderer {
public:
    struct Asked {
        QString path;
        int index = 0;
        double scale = 0;
        std::optional<QString> password;
    };
    void page(const QString& path, int index, double scale, const std::optional<QString>& given,
              std::function<void(PDFPage)> done) override {
        asked.append({path, index, scale, given});
        if (password && given != password) {
            pending.append({index, [done = std::move(done)](PDFPage) {
                                done({PDFPage::Outcome::locked, 0, {}});
                            }});
        } else {
            pending.append({index, std::move(done)});
        }
        if (!hold)
            QTimer::singleShot(0, [this] { releaseAll(); });
    }
    // Answers what waits now; what those answers ask for waits for the next call.
    void releaseAll() {
        const auto waiting = std::exchange(pending, {});
        for (const auto& [index, done] : waiting)
            done(answer(index));
    }
    QList<int> askedPages() const {
        QList<int> pages;
        for (const Asked& a : asked)
            pages.append(a.index);
        return pages;
    }
    // A page of the given count, 60 × 80 pixels, unless the rule says otherwise.
    static PDFPage picture(int pages) {
        QImage image(60, 80, QImage::Format_RGB32);
        image.fill(Qt::white);
        return {PDFPage::Outcome::page, pages, image};
    }
    std::function<PDFPage(int)> answer = [](int) {
        return picture(1);
    };
    bool hold = false;
    // Set: the PDF is locked, and only this password opens it.
    std::optional<QString> password;
    QList<Asked> asked;
    QList<std::pair<int, std::function<void(PDFPage)>>> pending;
};

// A PDF of one or more pages of the given media box, the page tree claiming `count` pages: what a
// hostile sender can write, made here byte by byte.
QByteArray hostilePdf(const QByteArray& mediaBox, const QByteArray& count, int pages = 1) {
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>"};
    QByteArray kids;
    for (int i = 0; i < pages; ++i)
        kids += QByteArray::number(3 + i) + " 0 R ";
    objects.append("<< /Type /Pages /Kids [" + kids + "] /Count " + count + " >>");
    for (int i = 0; i < pages; ++i)
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [" + mediaBox + "] >>");
    QByteArray out = "%PDF-1.7\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// A preview of the model whose pages the fake renders.
struct PagesHarness {
    Harness h;
    FakePageRenderer pages;
    PreviewContent content;
    QTemporaryDir dir;
    explicit PagesHarness(bool withRenderer = true) {
        PreviewContent::setDefaultRenderer(withRenderer ? &pages : nullptr);
        content.setAppModel(h.model.get());
    }
    ~PagesHarness() { PreviewContent::setDefaultRenderer(nullptr); }
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        return path;
    }
};

} // namespace

class PreviewTest : public QObject {
    Q_OBJECT

    static const ConversationMessage& firstMessage(AppModel& model) {
        return model.conversationValues().front().messages.front();
    }
    static MailAttachment attachment() {
        MailAttachment a;
        a.section = "2";
        a.name = "planilha.xlsx";
        return a;
    }

private slots:
    void init() { scripted::reset(); }

    void twoQuickPressesSendOneCommand() {
        Harness h;
        startWith(h, twoConversations());
        scripted::script("gmail_attachment", scripted::held(scripted::answer("\"/tmp/planilha.xlsx\"")));
        QSignalSpy marker(h.model.get(), &AppModel::pendingFileChanged);
        const ConversationMessage m = firstMessage(*h.model);
        Done first, second;
        h.model->previewAttachment(attachment(), m, first.callback());
        h.model->previewAttachment(attachment(), m, second.callback());
        QVERIFY(second.called); // dropped, not queued
        QCOMPARE(h.model->pendingFile(), std::optional<QString>(m.id + ":2"));
        QTRY_COMPARE(scripted::heldCount("gmail_attachment"), 1);
        QVERIFY(scripted::release("gmail_attachment"));
        QTRY_VERIFY(first.called);
        QCOMPARE(callsOf("gmail_attachment").size(), size_t(1));
        const QJsonObject sent = lastArgs("gmail_attachment");
        QCOMPARE(sent.value("action").toString(), QStringLiteral("preview"));
        QCOMPARE(sent.value("section").toString(), QStringLiteral("2"));
        QCOMPARE(sent.value("messageId").toString(), m.id);
        QCOMPARE(h.model->quickLook(), std::optional<QString>("/tmp/planilha.xlsx"));
        QVERIFY(!h.model->pendingFile());
        QCOMPARE(marker.count(), 2);
    }

    // The message and attachment a preview is asked for belong to views that rebuild what they hold
    // when the fetch marker changes: the command carries what was asked for, read before the marker.
    void theCommandCarriesWhatWasAskedForWhateverTheMarkerRebuilds() {
        Harness h;
        startWith(h, twoConversations());
        scripted::script("gmail_attachment", scripted::answer("\"/tmp/planilha.xlsx\""));
        std::optional<ConversationMessage> shown = firstMessage(*h.model);
        std::optional<MailAttachment> held = attachment();
        const QString id = shown->id;
        const QString accountId = shown->accountId;
        // A view that rebuilds its cards on the marker, in place: what the caller referred to now
        // holds another message.
        QObject::connect(h.model.get(), &AppModel::pendingFileChanged, h.model.get(), [&] {
            shown.emplace();
            shown->id = QStringLiteral("rebuilt");
            shown->accountId = QStringLiteral("elsewhere");
            held.emplace();
            held->section = QStringLiteral("9");
        });
        Done done;
        h.model->previewAttachment(*held, *shown, done.callback());
        QTRY_VERIFY(done.called);
        const QJsonObject sent = lastArgs("gmail_attachment");
        QCOMPARE(sent.value("messageId").toString(), id);
        QCOMPARE(sent.value("accountId").toString(), accountId);
        QCOMPARE(sent.value("section").toString(), QStringLiteral("2"));
    }

    // A bill's PDF previewed from its open conversation, the first preview since the start: the
    // conversation's cards are rebuilt while the preview is asked for.
    void aBillsFirstPreviewFromItsConversation() {
        Harness h;
        auto bill = message("m2", "t2");
        bill["subject"] = "Fatura de março";
        bill["alert"] = {
            {"level", "attention"}, {"kind", "invoiceDue"}, {"date", "2025-03-10"}, {"amount", "R$ 120,00"}};
        bill["billPdfCandidate"] = true;
        bill["attachments"] = Json::array({{{"section", "2"},
                                            {"name", "boleto.pdf"},
                                            {"mime", "application/pdf"},
                                            {"size", 48213},
                                            {"inline", false},
                                            {"openable", true}}});
        startWith(h, snapshotJson({account("acc1")}, {message("m1", "t1"), bill}));
        scripted::script("gmail_attachment", scripted::held(scripted::answer("\"/tmp/boleto.pdf\"")));
        ConversationDetailModel detail;
        detail.setAppModel(h.model.get());
        detail.setConversationId(QStringLiteral("acc1:t2"));
        QVERIFY(!detail.messages().isEmpty());
        detail.previewAttachment(QStringLiteral("m2"), QStringLiteral("2"));
        QCOMPARE(h.model->pendingFile(), std::optional<QString>(QStringLiteral("m2:2")));
        QTRY_COMPARE(scripted::heldCount("gmail_attachment"), 1);
        QVERIFY(scripted::release("gmail_attachment"));
        QTRY_COMPARE(h.model->quickLook(), std::optional<QString>("/tmp/boleto.pdf"));
        const QJsonObject sent = lastArgs("gmail_attachment");
        QCOMPARE(sent.value("messageId").toString(), QStringLiteral("m2"));
        QCOMPARE(sent.value("accountId").toString(), QStringLiteral("acc1"));
        QCOMPARE(sent.value("section").toString(), QStringLiteral("2"));
        QCOMPARE(sent.value("action").toString(), QStringLiteral("preview"));
        QVERIFY(!h.model->pendingFile());
    }

    void failuresBecomeNotices_data() {
        QTest::addColumn<QString>("code"); // "" a reply that is not a text
        QTest::addColumn<QString>("notice");
        const QString generic = "Não foi possível baixar o arquivo. Verifique a internet e tente de novo.";
        QTest::newRow("too large") << "attachment_too_large"
                                   << "O arquivo passa de 50 MB. Baixe-o pelo site ou app do seu e-mail.";
        QTest::newRow("unknown code") << "something_new" << generic;
        QTest::newRow("not a path") << "" << generic;
    }
    void failuresBecomeNotices() {
        QFETCH(QString, code);
        QFETCH(QString, notice);
        Harness h;
        startWith(h, twoConversations());
        if (code.isEmpty())
            scripted::script("gmail_attachment", scripted::answer("{\"path\":1}"));
        else
            scripted::script("gmail_attachment", scripted::commandFailure(code.toStdString()));
        Done done;
        h.model->previewAttachment(attachment(), firstMessage(*h.model), done.callback());
        QTRY_VERIFY(done.called);
        QVERIFY(h.model->notice());
        QCOMPARE(h.model->notice()->text, notice);
        QVERIFY(h.model->notice()->isError);
        QVERIFY(!h.model->quickLook());
        QVERIFY(!h.model->pendingFile());
    }

    // Which files show as PDF pages, and what each first answer of the renderer leads to.
    void pdfsShowAsPages_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("renderer");
        QTest::addColumn<QString>("answers"); // "pages:N", "locked", "unreadable", "empty", "page 2 fails"
        QTest::addColumn<QString>("kind");    // once the answers are in; "" when it went outside
        QTest::addColumn<QList<int>>("asked");
        QTest::addColumn<QString>("note");
        const QByteArray pdf = "%PDF-1.4\n1 0 obj\n<< >>\nendobj\n";
        QTest::newRow("a PDF by its name") << "contrato.pdf" << pdf << true << "pages:3"
                                           << "pdf" << QList<int>{0, 1, 2} << "";
        QTest::newRow("a PDF by its content") << "boleto" << pdf << true << "pages:1"
                                              << "pdf" << QList<int>{0} << "";
        QTest::newRow("capital letters") << "FATURA.PDF" << pdf << true << "pages:1"
                                         << "pdf" << QList<int>{0} << "";
        QTest::newRow("thirty pages, twelve shown")
            << "longo.pdf" << pdf << true << "pages:30"
            << "pdf" << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}
            << "A prévia mostra as 12 primeiras das 30 páginas.";
        QTest::newRow("a later page fails") << "contrato.pdf" << pdf << true << "page 2 fails"
                                            << "pdf" << QList<int>{0, 1, 2} << "";
        QTest::newRow("locked: said so, not handed to another application")
            << "senha.pdf" << pdf << true << "locked"
            << "pdfLocked" << QList<int>{0} << "";
        QTest::newRow("unreadable") << "quebrado.pdf" << QByteArray("%PDF-1.4\ngarbage") << true
                                    << "unreadable"
                                    << "pdfFailed" << QList<int>{0} << "";
        QTest::newRow("no pages at all") << "vazio.pdf" << pdf << true << "empty"
                                         << "pdfFailed" << QList<int>{0} << "";
        QTest::newRow("no renderer") << "contrato.pdf" << pdf << false << ""
                                     << "" << QList<int>{} << "";
        QTest::newRow("not a PDF") << "planilha.xlsx" << QByteArray("PK\x03\x04") << true << ""
                                   << "" << QList<int>{} << "";
    }
    void pdfsShowAsPages() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, renderer);
        QFETCH(QString, answers);
        QFETCH(QString, kind);
        QFETCH(QList<int>, asked);
        QFETCH(QString, note);
        PagesHarness p(renderer);
        p.pages.answer = [answers](int index) -> PDFPage {
            if (answers.startsWith("pages:"))
                return FakePageRenderer::picture(answers.mid(6).toInt());
            if (answers == "page 2 fails")
                return index == 1 ? PDFPage{} : FakePageRenderer::picture(3);
            if (answers == "locked")
                return {PDFPage::Outcome::locked, 0, {}};
            if (answers == "empty")
                return {PDFPage::Outcome::noPage, 0, {}};
            return {};
        };
        const QString path = p.write(name, bytes);
        QCOMPARE(PreviewContent::isPdf(path), name != "planilha.xlsx");
        p.h.model->setQuickLook(path);
        const bool outside = kind.isEmpty();
        if (!outside)
            QCOMPARE(p.content.kind(), QStringLiteral("pdf")); // at once, before any page
        QTRY_COMPARE(p.pages.askedPages(), asked);
        QTest::qWait(20);
        QCOMPARE(p.pages.askedPages(), asked); // nothing more
        for (const auto& a : p.pages.asked) {
            QCOMPARE(a.path, path);
            QCOMPARE(a.scale, PreviewContent::pageScale);
        }
        QCOMPARE(p.content.kind(), kind);
        QCOMPARE(p.content.pagesNote(), note);
        QCOMPARE(p.h.model->quickLook().has_value(), !outside);
        QCOMPARE(p.h.workspace.requests(), outside ? QStringList{"file " + path} : QStringList{});
        if (kind != "pdf") {
            QCOMPARE(p.content.pageCount(), 0);
            return;
        }
        QCOMPARE(p.content.pageCount(), asked.size());
        for (int i = 0; i < asked.size(); ++i) {
            const bool fails = answers == "page 2 fails" && i == 1;
            QCOMPARE(p.content.pageFailed(i), fails);
            QCOMPARE(p.content.pageImage(i).isNull(), fails);
            QCOMPARE(p.content.pageAspect(i), 80.0 / 60.0);
        }
    }

    // A locked PDF asks for its password: one that does not open it asks again with the note, the one
    // that does shows the pages, each asked for with it; the next file starts without it.
    void aLockedPdfOpensWithItsPassword() {
        PagesHarness p;
        p.pages.password = QStringLiteral("4321");
        p.pages.answer = [](int) {
            return FakePageRenderer::picture(2);
        };
        const QString path = p.write("senha.pdf", "%PDF-1.4\n");
        p.h.model->setQuickLook(path);
        QTRY_COMPARE(p.content.kind(), QStringLiteral("pdfLocked"));
        QVERIFY(!p.content.wrongPassword());
        QVERIFY(!p.content.canUnlock(QString()));
        QVERIFY(p.content.canUnlock(QStringLiteral("1234")));
        p.content.unlock(QString()); // nothing typed: nothing asked
        QTest::qWait(20);
        QCOMPARE(p.pages.asked.size(), 1);

        p.content.unlock(QStringLiteral("1234"));
        QCOMPARE(p.content.kind(), QStringLiteral("pdf"));
        QTRY_COMPARE(p.content.kind(), QStringLiteral("pdfLocked"));
        QVERIFY(p.content.wrongPassword());
        QCOMPARE(p.content.pageCount(), 0);

        p.content.unlock(QStringLiteral("4321"));
        QVERIFY(!p.content.wrongPassword());
        QTRY_COMPARE(p.content.pageCount(), 2);
        QTRY_VERIFY(!p.content.pageImage(1).isNull());
        QCOMPARE(p.content.kind(), QStringLiteral("pdf"));
        QVERIFY(!p.content.canUnlock(QStringLiteral("4321"))); // open now
        QList<std::optional<QString>> passwords;
        for (const auto& a : p.pages.asked)
            passwords.append(a.password);
        QCOMPARE(passwords, (QList<std::optional<QString>>{std::nullopt, QStringLiteral("1234"),
                                                           QStringLiteral("4321"), QStringLiteral("4321")}));
        QCOMPARE(p.h.workspace.requests(), QStringList{});

        const QString other = p.write("outra.pdf", "%PDF-1.4\n");
        p.h.model->setQuickLook(other);
        QTRY_COMPARE(p.content.kind(), QStringLiteral("pdfLocked"));
        QVERIFY(!p.content.wrongPassword());
        QCOMPARE(p.pages.asked.back().path, other);
        QCOMPARE(p.pages.asked.back().password, std::nullopt);
    }

    // Hostile page sizes and page counts, rendered by the real PDF program: whatever the file claims,
    // the preview ends in one of its states, a page is drawn at proportions within bounds, and the
    // texture of the tallest page the window could show stays within the page budget.
    void hostilePagesStayWithinBounds_data() {
        QTest::addColumn<QByteArray>("box");
        QTest::addColumn<QByteArray>("count");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("kind");
        QTest::newRow("a sliver, tall") << QByteArray("0 0 0.001 1000000") << QByteArray("1") << 1 << "pdf";
        QTest::newRow("a sliver, wide") << QByteArray("0 0 14400 1") << QByteArray("1") << 1 << "pdf";
        QTest::newRow("enormous") << QByteArray("0 0 1e30 1e30") << QByteArray("1") << 1 << "pdf";
        QTest::newRow("without area") << QByteArray("0 0 0 800") << QByteArray("1") << 1 << "pdfFailed";
        QTest::newRow("upside down") << QByteArray("600 800 0 0") << QByteArray("1") << 1 << "pdf";
        QTest::newRow("a count of two billion")
            << QByteArray("0 0 600 800") << QByteArray("2147483647") << 1 << "pdfFailed";
        QTest::newRow("a count beyond 32 bits")
            << QByteArray("0 0 600 800") << QByteArray("99999999999") << 1 << "pdfFailed";
        QTest::newRow("a negative count")
            << QByteArray("0 0 600 800") << QByteArray("-5") << 1 << "pdfFailed";
        QTest::newRow("thirty slivers claimed, two there")
            << QByteArray("0 0 1 3000") << QByteArray("30") << 2 << "";
    }
    void hostilePagesStayWithinBounds() {
        QFETCH(QByteArray, box);
        QFETCH(QByteArray, count);
        QFETCH(int, pages);
        QFETCH(QString, kind);
        Harness h;
        ProcessBillPDFReader reader(QStringLiteral(CORVELLA_PDF_PROGRAM));
        PreviewContent::setDefaultRenderer(&reader);
        const auto restore = qScopeGuard([] { PreviewContent::setDefaultRenderer(nullptr); });
        PreviewContent content;
        content.setAppModel(h.model.get());
        QTemporaryDir dir;
        const QString path = dir.filePath("fatura.pdf");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(hostilePdf(box, count, pages));
        file.close();
        h.model->setQuickLook(path);
        QTRY_VERIFY_WITH_TIMEOUT(
            content.kind() != "pdf" || (content.pageCount() > 0 && !content.pageImage(0).isNull()), 30'000);
        // Every page the document gives is asked for, then nothing more.
        workPool().waitForDone();
        QTest::qWait(300);
        if (!kind.isEmpty())
            QCOMPARE(content.kind(), kind);
        else
            QVERIFY(content.kind() == "pdf" || content.kind() == "pdfFailed");
        QVERIFY(content.pageCount() <= PreviewContent::maxPages);
        QVERIFY(h.workspace.requests().isEmpty());
        for (int i = 0; i < std::max(1, content.pageCount()); ++i) {
            const double aspect = content.pageAspect(i);
            QVERIFY2(aspect >= 1.0 / PreviewContent::maxAspect && aspect <= PreviewContent::maxAspect,
                     qPrintable(QString::number(aspect)));
            const QImage image = content.pageImage(i);
            QVERIFY(qint64(image.width()) * image.height() <= PreviewContent::maxPagePixels);
            // A window as wide as a large screen, at twice the pixels.
            const QSizeF item(2 * 2500.0, 2 * 2500.0 * aspect);
            const QSize texture = PreviewPage::textureFor(item, image.size());
            QVERIFY(qint64(texture.width()) * texture.height() <= PreviewContent::maxPagePixels);
        }
    }

    // The texture a page is painted into: the item's size while within the picture's pixels and the
    // budget, else shrunk in the item's proportions; never empty.
    void pageTexturesAreBounded_data() {
        QTest::addColumn<QSizeF>("item");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("texture");
        QTest::newRow("smaller than the picture") << QSizeF(600, 800) << QSize(900, 1200) << QSize(600, 800);
        QTest::newRow("larger than the picture")
            << QSizeF(1800, 2400) << QSize(900, 1200) << QSize(900, 1200);
        QTest::newRow("millions of pixels tall")
            << QSizeF(1368, 2'064'000) << QSize(1, 3000) << QSize(1, 2127);
        QTest::newRow("no picture yet: the budget") << QSizeF(1000, 3000) << QSize() << QSize(707, 2121);
        QTest::newRow("no size") << QSizeF(0, 0) << QSize(60, 80) << QSize(1, 1);
        QTest::newRow("not a number") << QSizeF(qQNaN(), 10) << QSize(60, 80) << QSize(1, 1);
        QTest::newRow("infinite") << QSizeF(qInf(), qInf()) << QSize(60, 80) << QSize(1, 1);
    }
    void pageTexturesAreBounded() {
        QFETCH(QSizeF, item);
        QFETCH(QSize, picture);
        QFETCH(QSize, texture);
        QCOMPARE(PreviewPage::textureFor(item, picture), texture);
    }

    // Pages are asked for one after the other; closing the preview, or another file, ends the
    // asking, and an answer for the earlier file changes nothing.
    void pagesStopWithTheirFile() {
        PagesHarness p;
        p.pages.hold = true;
        p.pages.answer = [](int) {
            return FakePageRenderer::picture(5);
        };
        const QString first = p.write("um.pdf", "%PDF-1.4\n");
        p.h.model->setQuickLook(first);
        QCOMPARE(p.pages.askedPages(), QList<int>{0});
        QCOMPARE(p.content.pageCount(), 0);
        QCOMPARE(p.content.pageAspect(0), 297.0 / 210.0); // an A4 sheet until a page arrives
        p.pages.releaseAll();
        QCOMPARE(p.content.pageCount(), 5);
        QCOMPARE(p.pages.askedPages(), (QList<int>{0, 1})); // the next only once this one is in
        p.content.close();
        QVERIFY(!p.h.model->quickLook());
        p.pages.releaseAll();
        QCOMPARE(p.pages.askedPages(), (QList<int>{0, 1}));
        QCOMPARE(p.content.kind(), QString());
        QCOMPARE(p.content.pageCount(), 0);

        const QString second = p.write("dois.pdf", "%PDF-1.4\n");
        const QString text = p.write("notas.txt", "Notas");
        p.h.model->setQuickLook(second);
        p.h.model->setQuickLook(text);
        p.pages.releaseAll(); // the second PDF's first page, after the text took its place
        QCOMPARE(p.content.kind(), QStringLiteral("text"));
        QCOMPARE(p.content.pageCount(), 0);
        QCOMPARE(p.pages.askedPages(), (QList<int>{0, 1, 0}));
        QVERIFY(p.h.workspace.requests().isEmpty());
    }

    // A page of huge pixels is kept within the pixel budget, in its own proportions.
    void hugePagesAreKeptSmaller() {
        PagesHarness p;
        p.pages.answer = [](int index) {
            PDFPage page{PDFPage::Outcome::page, 2,
                         QImage(index ? QSize(1000, 1000) : QSize(3000, 1500), QImage::Format_RGB32)};
            page.image.fill(Qt::white);
            return page;
        };
        p.h.model->setQuickLook(p.write("enorme.pdf", "%PDF-1.4\n"));
        QTRY_VERIFY(!p.content.pageImage(1).isNull());
        const QSize huge = p.content.pageImage(0).size();
        QVERIFY(qint64(huge.width()) * huge.height() <= PreviewContent::maxPagePixels);
        QVERIFY(qint64(huge.width()) * huge.height() > PreviewContent::maxPagePixels * 99 / 100);
        QVERIFY(qAbs(p.content.pageAspect(0) - 0.5) < 0.001);
        QCOMPARE(p.content.pageImage(1).size(), QSize(1000, 1000)); // within the budget: as it came
    }

    // A huge page is shrunk away from the main thread; if its file was closed or replaced in the
    // meantime, the shrunk page is dropped and the preview shows only what came for what it shows.
    void aPageShrunkForAFileGoneIsDropped_data() {
        QTest::addColumn<QString>("then"); // what the user does while the page is being shrunk
        QTest::newRow("closed") << "close";
        QTest::newRow("another PDF") << "another";
        QTest::newRow("the same PDF opened again") << "again";
    }
    void aPageShrunkForAFileGoneIsDropped() {
        QFETCH(QString, then);
        PagesHarness p;
        p.pages.hold = true;
        p.pages.answer = [](int) {
            PDFPage page{PDFPage::Outcome::page, 4, QImage(QSize(3000, 1500), QImage::Format_RGB32)};
            page.image.fill(Qt::white);
            return page;
        };
        const QString first = p.write("enorme.pdf", "%PDF-1.4\n");
        p.h.model->setQuickLook(first);
        p.pages.releaseAll(); // its shrinking starts; the result can only land through the event loop
        if (then == "close") {
            p.content.close();
        } else {
            p.content.close();
            p.h.model->setQuickLook(then == "again" ? first : p.write("outro.pdf", "%PDF-1.4\n"));
        }
        workPool().waitForDone();
        QTest::qWait(20); // what the worker sent back is delivered
        QCOMPARE(p.content.pageCount(), 0);
        QCOMPARE(p.content.kind(), then == "close" ? QString() : QStringLiteral("pdf"));
        QCOMPARE(p.pages.askedPages(), then == "close" ? QList<int>{0} : (QList<int>{0, 0}));
        if (then == "close")
            return;
        // The file now shown gets its own first page, and only that.
        p.pages.answer = [](int) {
            return FakePageRenderer::picture(1);
        };
        p.pages.releaseAll();
        QCOMPARE(p.content.pageCount(), 1);
        QCOMPARE(p.content.pageImage(0).size(), QSize(60, 80));
        workPool().waitForDone();
        QTest::qWait(20);
        QCOMPARE(p.content.pageImage(0).size(), QSize(60, 80));
        QCOMPARE(p.pages.askedPages(), (QList<int>{0, 0}));
    }

    // Which folder a conversation is offered: the hint of its newest incoming message only, and only
    // while it is in the inbox.
    void folderSuggestions_data() {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("offered"); // the hinted message's id, or "" for none
        QTest::newRow("newest incoming hinted") << "hinted"
                                                << "in2";
        QTest::newRow("own newest after a hinted one") << "ownAfterHint"
                                                       << "in2";
        QTest::newRow("an older hint only") << "olderHint"
                                            << "";
        QTest::newRow("in a folder listing") << "folder"
                                             << "";
        QTest::newRow("snoozed") << "snoozed"
                                 << "";
        QTest::newRow("archived") << "archived"
                                  << "";
    }
    void folderSuggestions() {
        QFETCH(QString, shape);
        QFETCH(QString, offered);
        const QDateTime now(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC);
        auto message = [&](const QString& id, bool own, bool hinted) {
            ConversationMessage m;
            m.id = id;
            m.accountId = "acc1";
            m.authorSelf = own;
            m.date = now.addSecs(-3600);
            if (hinted)
                m.aiFolder = FolderHint{"folder:Projetos", "Projetos"};
            return m;
        };
        Conversation c;
        c.id = "acc1:t1";
        c.accountId = "acc1";
        c.threadId = "t1";
        c.messages = {message("in1", false, true), message("in2", false, shape != "olderHint")};
        if (shape == "ownAfterHint")
            c.messages.push_back(message("own3", true, false));
        if (shape == "folder")
            c.folder = ConversationFolder::custom("acc1", "folder:Clientes", "Clientes");
        if (shape == "snoozed")
            c.snoozedUntil = now.addDays(1);
        if (shape == "archived")
            c.hidden = ConversationHidden::archive;
        const auto suggestion = folderSuggestion(c, now);
        QCOMPARE(suggestion ? suggestion->messageId : QString(), offered);
        if (suggestion)
            QCOMPARE(suggestion->hint, (FolderHint{"folder:Projetos", "Projetos"}));
    }

    // "Agora não" while the engine fails: no notice, and the suggestion stays.
    void aFailedDismissalKeepsTheSuggestion() {
        Harness h;
        auto m = message("m1", "t1");
        m["aiFolder"] = {{"target", "folder:Projetos"}, {"title", "Projetos"}};
        startWith(h, snapshotJson({account("acc1")}, {m}));
        QCOMPARE(h.model->folderSuggestions().size(), size_t(1));
        scripted::script("mail_ai_folder_dismiss", scripted::commandFailure("storage_failed"));
        Done done;
        h.model->dismissFolderSuggestion(h.model->conversationValues().front(), done.callback());
        QTRY_VERIFY(done.called);
        QCOMPARE(callsOf("mail_ai_folder_dismiss").size(), size_t(1));
        QCOMPARE(lastArgs("mail_ai_folder_dismiss").value("messageId").toString(), QStringLiteral("m1"));
        QVERIFY(!h.model->notice());
        QCOMPARE(h.model->folderSuggestions().size(), size_t(1));
    }

    // "Mover" on a suggestion: dismissed first, then moved to the hint's folder, also when the
    // dismissal fails.
    void acceptingASuggestionMovesEvenWhenTheDismissalFails() {
        Harness h;
        auto m = message("m1", "t1");
        m["aiFolder"] = {{"target", "folder:Projetos"}, {"title", "Projetos"}};
        const auto snapshot = snapshotJson({account("acc1")}, {m});
        startWith(h, snapshot);
        scripted::script("mail_ai_folder_dismiss", scripted::commandFailure("storage_failed"));
        scripted::script("mail_move",
                         scripted::answer(Json{{"action", "a1"}, {"snapshot", snapshot}}.dump()));
        Done done;
        h.model->acceptFolderSuggestion(h.model->conversationValues().front(), done.callback());
        QTRY_VERIFY(done.called);
        const auto commands = scripted::commands();
        const auto dismiss = std::find(commands.begin(), commands.end(), "mail_ai_folder_dismiss");
        const auto move = std::find(commands.begin(), commands.end(), "mail_move");
        QVERIFY(dismiss != commands.end() && move != commands.end() && dismiss < move);
        QCOMPARE(lastArgs("mail_move").value("target").toString(), QStringLiteral("folder:Projetos"));
        QVERIFY(!h.model->notice()); // the failed dismissal shows nothing
    }
};

int runPreviewTests(int argc, char** argv) {
    PreviewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PreviewTest.moc"
