// The model's bill operations and the reading of bill PDFs against the scripted engine, a PDF reader
// answered from a table and a keychain kept in memory.

#include "FakePDFReader.h"
#include "model/bills/BillPDF.h"
#include "model/bills/PDFPasswords.h"
#include "platform/BillPDFReader.h"
#include "tests/model/OperationsTestSupport.h"

#include <QDirIterator>
#include <QTemporaryDir>

using namespace corvella::app;
using namespace corvella::app::test;

namespace {

// A started model with a PDF reader and a keychain of the test's own.
struct BillHarness {
    Harness h;
    FakePDFReader reader;
    FakeKeychain keychain;
    BillHarness() {
        h.model = std::make_unique<AppModel>(Platform{
            &h.clock, h.defaults.get(), &h.notifications, &h.badge, &h.workspace, &h.textModel, &h.windows,
            &keychain, nullptr, &h.clipboard, &h.activity, nullptr, nullptr, nullptr, &reader});
    }
    AppModel& model() { return *h.model; }
    Conversation conversation(const QString& id) { return *conversationById(*h.model, id); }
};

nlohmann::json pdf(const std::string& section, int size, const std::string& name = "fatura.pdf") {
    return {{"section", section}, {"name", name},    {"mime", "application/pdf"},
            {"size", size},       {"inline", false}, {"openable", true}};
}

// A bill mail from the bank with the given PDFs and alert.
nlohmann::json billMail(const std::string& id, const std::string& thread, std::vector<nlohmann::json> pdfs,
                        nlohmann::json alert = nullptr, bool candidate = true) {
    auto m = message(id, thread);
    m["sender"] = "Banco Exemplo";
    m["senderAddress"] = "faturas@Banco.Example";
    m["subject"] = "Sua fatura de abril";
    m["attachments"] = pdfs;
    if (!alert.is_null())
        m["alert"] = alert;
    m["billPdfCandidate"] = candidate;
    return m;
}

nlohmann::json invoice(std::optional<std::string> date, std::optional<std::string> amount) {
    nlohmann::json a{{"level", "attention"}, {"kind", "invoiceDue"}};
    if (date)
        a["date"] = *date;
    if (amount)
        a["amount"] = *amount;
    return a;
}

std::string snapshotWith(std::vector<nlohmann::json> messages) {
    return snapshotJson({account("acc1")}, std::move(messages)).dump();
}

QStringList sentTexts() {
    QStringList out;
    for (const auto& call : callsOf("mail_bill_from_text"))
        out.append(argsOf(call).value("text").toString());
    return out;
}

} // namespace

class BillOperationsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { scripted::reset(); }

    void addingAndEditingNeedAnIncomingMessage() {
        auto own = message("m1", "t1");
        own["authorSelf"] = true;
        auto bare = billMail("m2", "t2", {}, invoice(std::nullopt, std::nullopt));
        auto plain = message("m3", "t3");
        BillHarness b;
        b.h.scriptStart(snapshotJson({account("acc1")}, {own, bare, plain}));
        b.h.startAndWait();
        scripted::always("mail_bill_set", scripted::answer(snapshotWith({own, bare, plain})));

        Done added;
        b.model().addToBills(b.conversation("acc1:t1"), added.callback());
        QVERIFY(added.called);
        b.model().editBill(b.conversation("acc1:t1"));
        QVERIFY(!b.model().billDraft());
        QVERIFY(callsOf("mail_bill_set").empty());

        // An alert without amount or date: editing, with an empty amount and no due day.
        b.model().editBill(b.conversation("acc1:t2"));
        QVERIFY(b.model().billDraft());
        const BillDraft draft = *b.model().billDraft();
        QCOMPARE(draft.messageId, QString("m2"));
        QCOMPARE(draft.amount, QString());
        QCOMPARE(draft.due, std::nullopt);
        QVERIFY(!draft.adding);
        QCOMPARE(draft.title, b.conversation("acc1:t2").title);
        b.model().editBill(b.conversation("acc1:t2"));
        QVERIFY(b.model().billDraft()->id != draft.id); // a new draft each opening

        // No alert: adding, on the newest incoming message.
        b.model().editBill(b.conversation("acc1:t3"));
        QVERIFY(b.model().billDraft()->adding);
        QCOMPARE(b.model().billDraft()->messageId, QString("m3"));

        Done marked;
        b.model().addToBills(b.conversation("acc1:t3"), marked.callback());
        QTRY_VERIFY(marked.called);
        QCOMPARE(lastArgs("mail_bill_set"), QJsonObject({{"accountId", "acc1"},
                                                         {"messageId", "m3"},
                                                         {"amount", QJsonValue::Null},
                                                         {"due", QJsonValue::Null}}));
    }

    void savingSendsThePreparedValuesAndKeepsTheDraft() {
        BillHarness b;
        startWith(b.h, twoConversations());
        scripted::always("mail_bill_set", scripted::answer(twoConversations().dump()));
        b.model().editBill(b.conversation("acc1:t1"));
        BillDraft draft = *b.model().billDraft();
        draft.amount = " 7 ";
        draft.due = QDateTime(QDate(2025, 12, 31), QTime(23, 30), QTimeZone("America/Sao_Paulo"));
        std::optional<bool> answer;
        b.model().saveBill(draft, [&answer](bool ok) { answer = ok; });
        QTRY_VERIFY(answer);
        QVERIFY(*answer);
        QCOMPARE(lastArgs("mail_bill_set"), QJsonObject({{"accountId", "acc1"},
                                                         {"messageId", draft.messageId},
                                                         {"amount", "R$ 7"},
                                                         {"due", "2025-12-31"}}));
        QVERIFY(b.model().billDraft()); // the sheet clears it
    }

    void dismissingOffersAnUndoThatRestores() {
        auto billed = wireExample("snapshot.json")["messages"][0];
        for (const bool refused : {false, true}) {
            scripted::reset();
            BillHarness b;
            startWith(b.h, snapshotJson({account("acc1")}, {billed}));
            scripted::script("mail_bill_dismiss", refused ? scripted::commandFailure("storage_failed")
                                                          : scripted::answer(snapshotWith({billed})));
            scripted::always("mail_bill_dismiss", scripted::answer(snapshotWith({billed})));
            Done done;
            b.model().dismissBill(b.conversation("acc1:t1"), done.callback());
            QTRY_VERIFY(done.called);
            if (refused) {
                QVERIFY(!b.model().undo());
                QCOMPARE(b.model().notice()->text,
                         QString("Não foi possível guardar a mudança neste computador. Tente de novo."));
                continue;
            }
            QVERIFY(b.model().undo());
            QCOMPARE(b.model().undo()->text, QString("Tirada de Contas a pagar."));
            QCOMPARE(b.model().undo()->seconds, 7);
            QVERIFY(!b.model().undo()->sendId);
            b.model().undo()->run();
            QTRY_COMPARE(callsOf("mail_bill_dismiss").size(), size_t(2));
            const auto calls = callsOf("mail_bill_dismiss");
            for (int i : {0, 1})
                QCOMPARE(argsOf(calls[i]),
                         QJsonObject({{"accountId", "acc1"}, {"messageId", "m1"}, {"dismissed", i == 0}}));
        }
        // Without an alert message nothing is sent.
        scripted::reset();
        BillHarness b;
        startWith(b.h, twoConversations());
        Done none;
        b.model().dismissBill(b.conversation("acc1:t2"), none.callback());
        QVERIFY(none.called);
        QVERIFY(callsOf("mail_bill_dismiss").empty());
    }

    // Each row: the PDFs of one bill mail, the call's arguments, what the engine makes of the text,
    // and what the user then sees and what is sent and kept.
    void readingABillPDF_data() {
        QTest::addColumn<QStringList>("previews"); // the path answered per PDF; "" fails, "null" null
        QTest::addColumn<bool>("interactive");
        QTest::addColumn<QString>("password"); // typed; "" none
        QTest::addColumn<bool>("remember");
        QTest::addColumn<bool>("completes");    // the first pass's snapshot holds a complete bill
        QTest::addColumn<QStringList>("texts"); // mail_bill_from_text texts, in order
        QTest::addColumn<int>("request");       // -1 none, 0 raised, 1 raised with wrong
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("saved"); // the typed password is kept

        const QString both =
            "Não foi possível confirmar valor e vencimento no PDF. Use “Editar conta” para completar.";
        const QString unreadable = "Não foi possível abrir o PDF da fatura.";
        QTest::newRow("locked beside readable")
            << QStringList{"/p/locked.pdf", "/p/text.pdf"} << true << "" << true << false
            << QStringList{"Total R$ 89,90", "Total R$ 89,90\nTOTAL R$ 89,90"} << 0 << both << false;
        QTest::newRow("a scanned bill")
            << QStringList{"/p/scan.pdf"} << true << "" << true << false
            << QStringList{"", "\nTotal a pagar: R$ 189,90"} << -1 << both << false;
        QTest::newRow("complete after the page text")
            << QStringList{"/p/text.pdf"} << true << "" << true << true << QStringList{"Total R$ 89,90"} << -1
            << "" << false;
        QTest::newRow("two PDFs always recognise")
            << QStringList{"/p/text.pdf", "/p/scan.pdf"} << false << "" << true << true
            << QStringList{"Total R$ 89,90\n\nTOTAL R$ 89,90\nTotal a pagar: R$ 189,90"} << -1 << "" << false;
        QTest::newRow("wrong password is never kept") << QStringList{"/p/locked.pdf"} << true << "errada"
                                                      << true << false << QStringList{} << 1 << "" << false;
        QTest::newRow("right password, switch off")
            << QStringList{"/p/locked.pdf"} << true << "1234" << false << true << QStringList{"Boleto R$ 50"}
            << -1 << "" << false;
        QTest::newRow("right password remembered") << QStringList{"/p/locked.pdf"} << true << "1234" << true
                                                   << true << QStringList{"Boleto R$ 50"} << -1 << "" << true;
        QTest::newRow("nothing opens, asked") << QStringList{"/p/broken.pdf", "", "null"} << true << ""
                                              << true << false << QStringList{} << -1 << unreadable << false;
        QTest::newRow("nothing opens, automatic") << QStringList{"/p/broken.pdf"} << false << "" << true
                                                  << false << QStringList{} << -1 << "" << false;
        QTest::newRow("locked, automatic") << QStringList{"/p/locked.pdf"} << false << "" << true << false
                                           << QStringList{} << -1 << "" << false;
        QTest::newRow("a failed download is passed over")
            << QStringList{"", "/p/text.pdf"} << true << "" << true << true << QStringList{"Total R$ 89,90"}
            << -1 << "" << false;
    }
    void readingABillPDF() {
        QFETCH(QStringList, previews);
        QFETCH(bool, interactive);
        QFETCH(QString, password);
        QFETCH(bool, remember);
        QFETCH(bool, completes);
        QFETCH(QStringList, texts);
        QFETCH(int, request);
        QFETCH(QString, notice);
        QFETCH(bool, saved);

        std::vector<nlohmann::json> pdfs;
        for (int i = 0; i < previews.size(); ++i)
            pdfs.push_back(pdf(std::to_string(i + 2), 100 + i));
        // Over 50 MiB: never downloaded, whatever the row.
        pdfs.push_back(pdf("9", 50 * 1024 * 1024 + 1, "extrato-anual.pdf"));
        // Neither alert nor hint: the automatic reading leaves it to the call below.
        const auto mail = billMail("m1", "t1", pdfs, nullptr, false);
        auto done = mail;
        done["alert"] = invoice("2025-04-10", "R$ 89,90");
        done["billSource"] = "pdf";

        BillHarness b;
        b.reader.pdfs["/p/text.pdf"] = {std::nullopt, "Total R$ 89,90", "TOTAL R$ 89,90"};
        b.reader.pdfs["/p/scan.pdf"] = {std::nullopt, "", "Total a pagar: R$ 189,90"};
        b.reader.pdfs["/p/locked.pdf"] = {QString("1234"), "Boleto R$ 50", "BOLETO R$ 50"};
        startWith(b.h, snapshotJson({account("acc1")}, {mail}));
        QTRY_VERIFY(!b.model().billPDFQueueRunning());
        scripted::reset();
        for (const QString& p : previews)
            scripted::script("gmail_attachment", p.isEmpty() ? scripted::commandFailure("download_failed")
                                                 : p == "null"
                                                     ? scripted::answer("null")
                                                     : scripted::answer("\"" + p.toStdString() + "\""));
        scripted::always("mail_bill_from_text", scripted::answer(snapshotWith({completes ? done : mail})));
        b.model().setNotice(std::nullopt);
        const QSet<QString> triedBefore = b.model().billPDFTried();

        Done finished;
        QSignalSpy reading(&b.model(), &AppModel::billReadingChanged);
        b.model().readBillFromPDF(b.conversation("acc1:t1"), interactive, QString("m1"),
                                  password.isEmpty() ? std::nullopt : std::optional(password), remember,
                                  finished.callback());
        QCOMPARE(b.model().billReading(), QStringList{"acc1:t1"});
        QTRY_VERIFY(finished.called);
        QCOMPARE(b.model().billReading(), QStringList());
        QCOMPARE(reading.count(), 2);

        QCOMPARE(sentTexts(), texts);
        for (const auto& call : callsOf("mail_bill_from_text")) {
            QCOMPARE(argsOf(call).value("sentAt").toString(), QString("2025-03-04T12:30:00Z"));
            QCOMPARE(argsOf(call).value("messageId").toString(), QString("m1"));
        }
        for (const auto& call : callsOf("gmail_attachment"))
            QCOMPARE(argsOf(call).value("action").toString(), QString("preview"));
        QCOMPARE(callsOf("gmail_attachment").size(), size_t(previews.size()));
        if (request < 0) {
            QVERIFY(!b.model().pdfPasswordRequest());
        } else {
            QVERIFY(b.model().pdfPasswordRequest());
            const PDFPasswordRequest r = *b.model().pdfPasswordRequest();
            QCOMPARE(r.conversationId, QString("acc1:t1"));
            QCOMPARE(r.messageId, QString("m1"));
            QCOMPARE(r.sender, QString("Banco Exemplo"));
            QCOMPARE(r.key, QString("banco.example"));
            QCOMPARE(r.wrong, request == 1);
        }
        QCOMPARE(b.model().notice() ? b.model().notice()->text : QString(), notice);
        QCOMPARE(readPDFPassword(&b.keychain, "banco.example"),
                 saved ? std::optional<QString>(password) : std::nullopt);
        if (saved)
            QCOMPARE(b.model().billPDFTried(),
                     QSet<QString>{billPDFKey(b.conversation("acc1:t1").messages.back())});
        else
            QCOMPARE(b.model().billPDFTried(), triedBefore);
    }

    void aRememberedPasswordOpensWithoutAsking() {
        const auto mail = billMail("m1", "t1", {pdf("2", 10)}, invoice(std::nullopt, std::nullopt));
        BillHarness b;
        savePDFPassword(&b.keychain, "1234", "banco.example");
        b.reader.pdfs["/p/locked.pdf"] = {QString("1234"), "Boleto R$ 50", ""};
        scripted::always("gmail_attachment", scripted::answer("\"/p/locked.pdf\""));
        scripted::always("mail_bill_from_text", scripted::answer(snapshotWith({mail})));
        startWith(b.h, snapshotJson({account("acc1")}, {mail}));
        QTRY_VERIFY(!b.model().billPDFQueueRunning());
        QTRY_COMPARE(sentTexts().size(), 2);
        QCOMPARE(sentTexts().first(), QString("Boleto R$ 50"));
        QVERIFY(!b.model().pdfPasswordRequest());
        QCOMPARE(b.reader.asked.first().password, std::optional<QString>("1234"));
    }

    void theAutomaticReadingTakesEachSetOnce() {
        // The newest PDF mail is no candidate; the older one is.
        auto older = billMail("m1", "t1", {pdf("2", 10)}, nullptr, true);
        older["at"] = "2025-03-01T10:00:00Z";
        auto newer = billMail("m2", "t1", {pdf("2", 20)}, nullptr, false);
        auto own = billMail("m3", "t2", {pdf("2", 30)}, invoice(std::nullopt, std::nullopt));
        own["authorSelf"] = true;
        auto complete = billMail("m4", "t3", {pdf("2", 40)}, invoice("2025-04-01", "R$ 1"));
        complete["billSource"] = "pdf";
        auto second = billMail("m5", "t4", {pdf("3", 50)}, invoice("2025-04-01", std::nullopt));
        const auto snapshot = snapshotWith({older, newer, own, complete, second});
        BillHarness b;
        b.reader.pdfs["/p/a.pdf"] = {std::nullopt, "Total R$ 1", "TOTAL"};
        scripted::always("gmail_attachment", scripted::answer("\"/p/a.pdf\""));
        scripted::always("mail_bill_from_text", scripted::answer(snapshot));
        startWith(b.h, nlohmann::json::parse(snapshot));
        QTRY_VERIFY(!b.model().billPDFQueueRunning());
        // Each reading's snapshot rebuilds and starts the queue again: the tried keys hold.
        QTest::qWait(50);
        QTRY_VERIFY(!b.model().billPDFQueueRunning());
        QSet<QString> messages;
        for (const auto& call : callsOf("gmail_attachment"))
            messages.insert(argsOf(call).value("messageId").toString());
        QCOMPARE(messages, QSet<QString>({"m1", "m5"}));
        QCOMPARE(callsOf("gmail_attachment").size(), size_t(2));
        QCOMPARE(b.model().billPDFTried().size(), 2);
        QVERIFY(!b.model().notice()); // the automatic reading tells nothing
    }

    // A typed password reaches corvella-pdf on its standard input only. The program runs in the
    // children's sandbox, where it can write nothing that outlasts it, so a stand-in checks its own
    // command line and environment for the password and answers "LEAK" where it finds it, and
    // opens the PDF only with that password on its input; the reader's calls are counted at its
    // interface. Once the password is remembered, the keychain holds it and no file under the data,
    // cache or settings folders does.
    void aTypedPasswordReachesOnlyTheProgramsInput() {
        const QString password = "s3nha-do-PDF-7781";
        QTemporaryDir tools;
        const QString program = tools.filePath("corvella-pdf");
        {
            QFile f(program);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(
                // Python, not a shell: the reader's program may start no process of its own.
                QStringLiteral(
                    "#!/usr/bin/python3 -S\n"
                    "import sys\n"
                    "request = sys.stdin.read()\n"
                    "environ = open('/proc/self/environ', 'rb').read().decode('utf-8', 'replace')\n"
                    "if '%1' in ' '.join(sys.argv):\n"
                    "    print('{\"outcome\":\"text\",\"text\":\"LEAK argv\"}', end='')\n"
                    "elif '%1' in environ:\n"
                    "    print('{\"outcome\":\"text\",\"text\":\"LEAK env\"}', end='')\n"
                    "elif '\"password\":\"%1\"' in request:\n"
                    "    print('{\"outcome\":\"text\",\"text\":\"Boleto R$ 50\"}', end='')\n"
                    "else:\n"
                    "    print('{\"outcome\":\"locked\"}', end='')\n")
                    .arg(password)
                    .toUtf8());
            f.close();
            QVERIFY(f.setPermissions(f.permissions() | QFileDevice::ExeOwner));
        }
        ProcessBillPDFReader process(program);
        // Every reading the model asks for, with whether it carried the password.
        struct CountingReader : BillPDFReader {
            BillPDFReader* inner;
            QString password;
            int calls = 0, withPassword = 0;
            void text(const QString& path, const std::optional<QString>& typed, bool recognize,
                      std::function<void(PDFReading)> done) override {
                ++calls;
                withPassword += typed == password;
                inner->text(path, typed, recognize, std::move(done));
            }
        } reader;
        reader.inner = &process;
        reader.password = password;
        FakeKeychain keychain;
        Harness h;
        h.model = std::make_unique<AppModel>(Platform{
            &h.clock, h.defaults.get(), &h.notifications, &h.badge, &h.workspace, &h.textModel, &h.windows,
            &keychain, nullptr, &h.clipboard, &h.activity, nullptr, nullptr, nullptr, &reader});
        const auto mail = billMail("m1", "t1", {pdf("2", 10)}, nullptr, false); // not read by itself
        startWith(h, snapshotJson({account("acc1")}, {mail}));
        QTRY_VERIFY(!h.model->billPDFQueueRunning());
        scripted::always("gmail_attachment", scripted::answer("\"/p/locked.pdf\""));
        scripted::always("mail_bill_from_text", scripted::answer(snapshotWith({mail})));

        // Asked without a password: locked, so the sheet asks; then the typed one, remembered.
        Done asked, typed;
        h.model->readBillFromPDF(*conversationById(*h.model, "acc1:t1"), true, QString("m1"), std::nullopt,
                                 true, asked.callback());
        QTRY_VERIFY_WITH_TIMEOUT(asked.called, 30000);
        QVERIFY(h.model->pdfPasswordRequest());
        h.model->setPDFPasswordRequest(std::nullopt);
        h.model->readBillFromPDF(*conversationById(*h.model, "acc1:t1"), true, QString("m1"), password, true,
                                 typed.callback());
        QTRY_VERIFY_WITH_TIMEOUT(typed.called, 30000);
        QVERIFY(!h.model->pdfPasswordRequest());
        QCOMPARE(sentTexts().first(), QString("Boleto R$ 50"));
        QCOMPARE(readPDFPassword(&keychain, "banco.example"), std::optional<QString>(password));

        // Three runs (locked, page text, recognition): the password on the input of the last two only.
        QCOMPARE(reader.calls, 3);
        QCOMPARE(reader.withPassword, 2);
        QVERIFY(!sentTexts().join(' ').contains("LEAK"));

        // Nothing on disk but the program's own record: the model and its settings written out and
        // gone, every file under the harness's folder (data, cache, settings.ini) is searched.
        const auto filesHolding = [](const QString& folder, const QByteArray& needle) {
            QStringList found;
            QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile file(it.next());
                if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
                    found << file.fileName();
            }
            return found;
        };
        // The search finds it where it is: the stand-in's own script.
        QVERIFY(filesHolding(tools.path(), password.toUtf8()).contains(program));
        h.model.reset();
        h.defaults.reset();
        for (const QByteArray& needle :
             {password.toUtf8(),
              QByteArray(reinterpret_cast<const char*>(password.utf16()), password.size() * 2)})
            QCOMPARE(filesHolding(h.dir.path(), needle), QStringList());
    }

    void aReadingOfTheSameConversationEndsAtOnce() {
        const auto mail = billMail("m1", "t1", {pdf("2", 10)}, nullptr, false); // not read by itself
        BillHarness b;
        startWith(b.h, snapshotJson({account("acc1")}, {mail}));
        QTRY_VERIFY(!b.model().billPDFQueueRunning());
        scripted::reset();
        scripted::script("gmail_attachment", scripted::held(scripted::answer("null")));
        Done first, second;
        b.model().readBillFromPDF(b.conversation("acc1:t1"), true, "m1", std::nullopt, true,
                                  first.callback());
        b.model().readBillFromPDF(b.conversation("acc1:t1"), true, "m1", std::nullopt, true,
                                  second.callback());
        QVERIFY(second.called);
        QVERIFY(!first.called);
        QTRY_COMPARE(scripted::heldCount("gmail_attachment"), 1);
        QVERIFY(scripted::release("gmail_attachment"));
        QTRY_VERIFY(first.called);
        QCOMPARE(callsOf("gmail_attachment").size(), size_t(1));
    }
};

int runBillOperationsTests(int argc, char** argv) {
    BillOperationsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "BillOperationsTest.moc"
