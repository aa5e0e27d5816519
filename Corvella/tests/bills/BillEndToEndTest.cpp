// Bills through the real engine (its test variant) with an account on Dovecot on loopback, the real
// corvella-pdf and a private gnome-keyring: "Sua fatura de abril" mails from the bank carry a PDF
// with a text layer, a scanned one and two locked ones. The first two are read by themselves after
// the sync; the third asks for its password once when the user asks to read it, a wrong password
// shows the red note and keeps nothing, the right one reads it and is kept under the bank's domain,
// and the fourth is then read with it without asking. No file of the session holds the password.

#include "components/Appearance.h"
#include "model/bills/PDFPasswords.h"
#include "platform/BillPDFReader.h"
#include "platform/Keychain.h"
#include "shell/ModelTypes.h"
#include "tests/bills/pdf/HandMadePdf.h"
#include "tests/support/EngineSession.h"

#include <QDirIterator>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>

using namespace corvella::app;
using namespace corvella::app::test;

namespace bill_end_to_end {

namespace {

const QString rightPassword = QStringLiteral("123.456-78");

// A bill drawn as a picture, as a scanner makes it: no text layer at all.
bool writeScannedBill(const QString& path, const QStringList& lines) {
    QImage scan(1240, 1754, QImage::Format_RGB32);
    scan.fill(Qt::white);
    QPainter paint(&scan);
    QFont font("DejaVu Sans");
    font.setPixelSize(44);
    paint.setFont(font);
    paint.setPen(Qt::black);
    for (int i = 0; i < lines.size(); ++i)
        paint.drawText(100, 300 + 110 * i, lines[i]);
    paint.end();
    QPdfWriter writer(path);
    writer.setResolution(150);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter page(&writer);
    if (!page.isActive())
        return false;
    page.drawImage(QRect(0, 0, writer.width(), writer.height()), scan);
    return page.end();
}

// A bill with a text layer, written by hand.
bool writeTextBill(const QString& path, const QString& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(QByteArray::fromStdString(corvella::pdf::test::handMadePdf({{text.toStdString()}}))) >
               0;
}

// An AES-256 copy of `plain` that only `password` opens, made by qpdf; what went wrong, or nothing.
QString writeLockedCopy(const QString& plain, const QString& path, const QString& password) {
    QProcess qpdf;
    qpdf.setProcessChannelMode(QProcess::MergedChannels);
    qpdf.start(QStringLiteral("qpdf"),
               {"--encrypt", password, "owner-" + password, "256", "--", plain, path});
    if (!qpdf.waitForFinished(30000) || qpdf.exitStatus() != QProcess::NormalExit || qpdf.exitCode() != 0)
        return QStringLiteral("qpdf: ") + QString::fromUtf8(qpdf.readAll()) + qpdf.errorString();
    return {};
}

// A mail from the bank carrying one PDF, its base64 in lines of 76.
QByteArray billMail(int n, const QString& pdfName, const QByteArray& pdf) {
    QByteArray encoded;
    const QByteArray base64 = pdf.toBase64();
    for (qsizetype at = 0; at < base64.size(); at += 76)
        encoded += base64.mid(at, 76) + "\r\n";
    return QStringLiteral(
               "From: Banco Exemplo <faturas@banco.example>\r\nTo: Alice <alice@example.org>\r\n"
               "Subject: Sua fatura de abril\r\nDate: %1\r\nMessage-ID: <fatura-%2@banco.example>\r\n"
               "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
               "Content-Type: text/plain; charset=utf-8\r\n\r\n"
               "Olá, segue a sua fatura de abril em anexo.\r\n--b\r\n"
               "Content-Type: application/pdf; name=%3\r\n"
               "Content-Disposition: attachment; filename=%3\r\n"
               "Content-Transfer-Encoding: base64\r\n\r\n")
               .arg(QLocale::c().toString(QDateTime::currentDateTimeUtc(),
                                          QStringLiteral("ddd, dd MMM yyyy HH:mm:ss +0000")))
               .arg(n)
               .arg(pdfName)
               .toUtf8() +
           encoded + "--b--\r\n";
}

// The bill mail whose PDF has this name, with the id of its conversation.
struct Found {
    QString conversationId;
    ConversationMessage message;
};
std::optional<Found> billWithPdf(AppModel& model, const QString& pdfName) {
    for (const Conversation& c : model.conversationValues())
        for (const ConversationMessage& m : c.messages)
            for (const MailAttachment& a : m.attachments)
                if (a.name == pdfName)
                    return Found{c.id, m};
    return std::nullopt;
}

// Read from its PDF with both amount and due day.
bool complete(const std::optional<Found>& bill) {
    return bill && bill->message.billSource && bill->message.alert && bill->message.alert->amount &&
           bill->message.alert->date;
}

// The visible item of this objectName, popups included (they live on the window's overlay).
QQuickItem* shown(QQuickWindow* w, const QString& name) {
    QList<QQuickItem*> queue{w->contentItem()->parentItem() ? w->contentItem()->parentItem()
                                                            : w->contentItem()};
    while (!queue.isEmpty()) {
        QQuickItem* item = queue.takeFirst();
        if (!item->isVisible())
            continue;
        if (item->objectName() == name)
            return item;
        queue << item->childItems();
    }
    return nullptr;
}

// The files under `folder` whose bytes hold `needle`.
QStringList filesHolding(const QString& folder, const QByteArray& needle) {
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
            found << file.fileName();
    }
    return found;
}

} // namespace

class BillEndToEndTest : public QObject {
    Q_OBJECT

    // The password sheet as the main window shows it while the model holds a request: tells whether
    // it shows the red note, then the password is typed into its field and Return pressed.
    void answerTheSheet(QQmlEngine& engine, const QString& password, bool* wrongShown) {
        QQmlComponent component(&engine);
        component.setData(
            "import QtQuick\nimport QtQuick.Controls\nimport Corvella\n"
            "ApplicationWindow { width: 520; height: 420; visible: true\n"
            "  color: Appearance.background\n  PDFPasswordSheet { Component.onCompleted: open() } }",
            QUrl());
        std::unique_ptr<QQuickWindow> w(qobject_cast<QQuickWindow*>(component.create()));
        QVERIFY2(w, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTRY_VERIFY(shown(w.get(), QStringLiteral("pdfPassword")));
        QTRY_VERIFY(shown(w.get(), QStringLiteral("pdfPassword"))->hasActiveFocus());
        QQuickItem* wrong = shown(w.get(), QStringLiteral("pdfPasswordWrong"));
        *wrongShown =
            wrong && wrong->property("text").toString() == u"Essa senha não abriu o PDF. Tente de novo.";
        for (const QChar c : password)
            QTest::keyClick(w.get(), c.toLatin1());
        QTest::keyClick(w.get(), Qt::Key_Return);
        QTRY_VERIFY(!shown(w.get(), QStringLiteral("pdfPassword")));
    }

private slots:
    void billsAreReadFromTheirPdfs() {
        MailPeers peers;
        QVERIFY2(peers.start(), qPrintable(peers.error()));

        // The PDFs: a text layer, a scan, and two locked copies of text bills.
        QTemporaryDir files;
        const QString due = QDate::currentDate().addDays(10).toString("dd/MM/yyyy");
        const QString dueDay = QDate::currentDate().addDays(10).toString(Qt::ISODate);
        const QString text = files.filePath("fatura-texto.pdf"),
                      scan = files.filePath("fatura-digitalizada.pdf"),
                      locked = files.filePath("fatura-protegida.pdf"),
                      second = files.filePath("fatura-protegida-maio.pdf");
        QVERIFY(writeTextBill(text, "Total a pagar: R$ 75,30 Vencimento: " + due));
        QVERIFY(
            writeScannedBill(scan, {"BANCO EXEMPLO S.A.", "Total a pagar: R$ 189,90", "Vencimento: " + due}));
        QVERIFY(writeTextBill(files.filePath("plain-1.pdf"), "Total a pagar: R$ 312,45 Vencimento: " + due));
        QVERIFY(writeTextBill(files.filePath("plain-2.pdf"), "Total a pagar: R$ 98,10 Vencimento: " + due));
        for (const auto& [plain, copy] : {std::pair{files.filePath("plain-1.pdf"), locked},
                                          std::pair{files.filePath("plain-2.pdf"), second}}) {
            const QString wrong = writeLockedCopy(plain, copy, rightPassword);
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        }
        int n = 0;
        for (const QString& path : {text, scan, locked, second}) {
            QFile pdf(path);
            QVERIFY(pdf.open(QIODevice::ReadOnly));
            QVERIFY2(peers.append(QStringLiteral("INBOX"),
                                  billMail(++n, QFileInfo(path).fileName(), pdf.readAll())),
                     qPrintable(path));
        }

        // The model with the real PDF program and the private keyring.
        SecretServiceKeychain keychain;
        ProcessBillPDFReader reader(QStringLiteral(CORVELLA_PDF_PROGRAM));
        EngineSession session;
        auto& host = EngineHostLayers::get();
        Platform platform{&session.clock,  session.defaults.get(), &host.notifications, &session.badge,
                          &host.workspace, &host.textModel,        &session.windows,    &keychain};
        platform.pdfReader = &reader;
        session.model = std::make_unique<AppModel>(platform);
        AppModel& model = *session.model;
        int asked = 0;
        connect(&model, &AppModel::pdfPasswordRequestChanged, this,
                [&] { asked += model.pdfPasswordRequest().has_value(); });
        const QString failed = session.connect(peers);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));

        // The sync brings the four; the text and the scanned bill are read by themselves.
        const auto bill = [&](const QString& path) {
            return billWithPdf(model, QFileInfo(path).fileName());
        };
        QVERIFY(
            QTest::qWaitFor([&] { return bill(text) && bill(scan) && bill(locked) && bill(second); }, 60000));
        QVERIFY(QTest::qWaitFor([&] { return complete(bill(text)) && complete(bill(scan)); }, 120000));
        QCOMPARE(bill(text)->message.alert->amount, std::optional<QString>("R$ 75,30"));
        QCOMPARE(bill(text)->message.alert->date, std::optional<QString>(dueDay));
        QCOMPARE(bill(scan)->message.alert->amount, std::optional<QString>("R$ 189,90"));
        QCOMPARE(bill(scan)->message.alert->date, std::optional<QString>(dueDay));
        QVERIFY(QTest::qWaitFor([&] { return !model.billPDFQueueRunning(); }, 60000));
        QVERIFY(!complete(bill(locked)) && !complete(bill(second)));
        QCOMPARE(asked, 0); // the automatic reading never asks

        // "Ler valor do PDF" on the locked one asks once for its password.
        Conversation conversation;
        for (const Conversation& c : model.conversationValues())
            if (c.id == bill(locked)->conversationId)
                conversation = c;
        model.readBillFromPDF(conversation, true, bill(locked)->message.id, std::nullopt, true);
        QVERIFY(QTest::qWaitFor([&] { return model.pdfPasswordRequest() && model.billReading().isEmpty(); },
                                60000));
        QCOMPARE(asked, 1);
        QCOMPARE(model.pdfPasswordRequest()->key, QString("banco.example"));
        QVERIFY(!model.pdfPasswordRequest()->wrong);

        // A wrong password: asked again with the red note, nothing kept.
        AppModelType::setInstance(&model);
        Appearance::setDefaults(session.defaults.get());
        Appearance::setSystemDark(false);
        auto engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
        bool wrongShown = true;
        answerTheSheet(*engine, QStringLiteral("errada"), &wrongShown);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!wrongShown);
        QVERIFY(QTest::qWaitFor([&] { return model.pdfPasswordRequest() && model.billReading().isEmpty(); },
                                60000));
        QCOMPARE(asked, 2);
        QVERIFY(model.pdfPasswordRequest()->wrong);
        QCOMPARE(savedPDFPasswordKeys(&keychain), QStringList());

        // The right one reads the bill and is kept under the bank's domain.
        answerTheSheet(*engine, rightPassword, &wrongShown);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(wrongShown);
        QVERIFY(QTest::qWaitFor([&] { return complete(bill(locked)); }, 60000));
        QCOMPARE(bill(locked)->message.alert->amount, std::optional<QString>("R$ 312,45"));
        QCOMPARE(savedPDFPasswordKeys(&keychain), QStringList{"banco.example"});
        QCOMPARE(readPDFPassword(&keychain, "banco.example"), std::optional<QString>(rightPassword));

        // The other locked bill of that domain is read with it, without asking.
        QVERIFY(QTest::qWaitFor([&] { return complete(bill(second)); }, 60000));
        QCOMPARE(bill(second)->message.alert->amount, std::optional<QString>("R$ 98,10"));
        QVERIFY(!model.pdfPasswordRequest());
        QCOMPARE(asked, 2);

        // Neither the data folder, the cache, the downloads nor the settings file holds it.
        engine.reset();
        session.model.reset();
        session.defaults.reset();
        QCOMPARE(filesHolding(session.dir.path(), rightPassword.toUtf8()), QStringList());
    }
};

} // namespace bill_end_to_end

int runBillEndToEndTests(int argc, char** argv) {
    qputenv("LANG", "pt_BR.UTF-8");
    qputenv("TZ", "America/Sao_Paulo");
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    QGuiApplication app(argc, argv);
    bill_end_to_end::BillEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "BillEndToEndTest.moc"
