// The bills' rules without a model: the amount and due day the editor sends, the PDF key, the
// password store on a keychain kept in memory, the alert card and the PDF reader's answers.

#include "model/bills/BillPDF.h"
#include "model/bills/BillRecords.h"
#include "model/bills/PDFPasswords.h"
#include "model/mail/AlertCard.h"
#include "platform/BillPDFReader.h"
#include "platform/Fakes.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTimeZone>
#include <QtTest>

using namespace corvella::app;

// Runs Qt Test over plain functions and value types, comparing each result with a literal or with
// a value the alert itself computes. Most checks are tables: a slot ending in _data fills named
// columns, and the slot with the same base name runs once per row and fetches them. The metatype
// declarations let these types travel through QVariant as column values. Wherever a result depends
// on today, the time is passed in as a fixed São Paulo moment, so the outcome does not change with
// the day or zone of the machine.
Q_DECLARE_METATYPE(MailAlert)
Q_DECLARE_METATYPE(AlertCard)
Q_DECLARE_METATYPE(PDFReading)
Q_DECLARE_METATYPE(std::optional<QDateTime>)

namespace {

// The zone is explicit because the rules work with calendar days. The default of noon is 15:00 in
// UTC, so a test that gives no hour stays clear of a change of date between the two.
QDateTime saoPaulo(int y, int m, int d, int h = 12, int min = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone("America/Sao_Paulo"));
}

// An omitted date or amount stays nullopt, which is how a row says the mail did not state it. The
// level defaults to attention, so a card built this way can only become urgent through its due
// day.
MailAlert alertOf(MailAlert::Kind kind, std::optional<QString> date = {}, std::optional<QString> amount = {},
                  MailAlert::Level level = MailAlert::Level::attention) {
    MailAlert a;
    a.kind = kind;
    a.level = level;
    a.date = std::move(date);
    a.amount = std::move(amount);
    return a;
}

// Leaves the rest of the card at its defaults, so a test turns on just the flags it is about.
AlertCard cardOf(MailAlert alert) {
    AlertCard card;
    card.alert = std::move(alert);
    return card;
}

} // namespace

// Qt Test finds the tests through the meta-object, so they must stay private slots under Q_OBJECT.
// Table and test are paired by name alone: renaming one without the other leaves QFETCH without
// its columns.
class BillRulesTest : public QObject {
    Q_OBJECT
private slots:
    // The rule traced on one row: "  89,90\t" loses its blanks, "89,90" starts with a digit, so
    // "R$ " goes in front. Text that starts with anything else, such as "US$ 12", is sent trimmed
    // but otherwise as typed.
    void amountIsSentAsTyped_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QJsonValue>("sent");
        // A field left blank is sent as JSON null, which QJsonValue keeps distinct from an empty
        // string.
        const QJsonValue null(QJsonValue::Null);
        QTest::newRow("a bare number") << "7" << QJsonValue("R$ 7");
        QTest::newRow("Brazilian thousands") << "1.234,56" << QJsonValue("R$ 1.234,56");
        QTest::newRow("blanks around") << "  89,90\t" << QJsonValue("R$ 89,90");
        QTest::newRow("already in reais") << " R$ 5,00 " << QJsonValue("R$ 5,00");
        QTest::newRow("dollars") << "US$ 12" << QJsonValue("US$ 12");
        // The first character counts as a digit in the Unicode sense; a test for 0 to 9 alone
        // would send this without "R$ ".
        QTest::newRow("a digit of another script") << "٣٠" << QJsonValue("R$ ٣٠");
        // Only blanks and tabs are trimmed here. The line break stays, becomes the first
        // character, and so also keeps the currency from being added.
        QTest::newRow("a line break is not trimmed") << "\n5" << QJsonValue("\n5");
        QTest::newRow("empty") << "" << null;
        QTest::newRow("two blanks") << "  " << null;
    }
    void amountIsSentAsTyped() {
        QFETCH(QString, typed);
        QFETCH(QJsonValue, sent);
        QCOMPARE(billAmountArgument(typed), sent);
    }

    void dueDayIsTheLocalDay_data() {
        QTest::addColumn<std::optional<QDateTime>>("due");
        QTest::addColumn<QJsonValue>("sent");
        // 31 December at 23:30 in São Paulo is already 1 January in UTC.
        QTest::newRow("late on 31 December")
            << std::optional(saoPaulo(2025, 12, 31, 23, 30)) << QJsonValue("2025-12-31");
        // Midnight is the first moment of the day, so a shift to any zone further west would give
        // 28 February.
        QTest::newRow("a leap day") << std::optional(saoPaulo(2028, 2, 29, 0, 0)) << QJsonValue("2028-02-29");
        // The year is padded to four digits, as the ISO form requires: 999 becomes "0999".
        QTest::newRow("a year of three digits")
            << std::optional(saoPaulo(999, 1, 2)) << QJsonValue("0999-01-02");
        QTest::newRow("none") << std::optional<QDateTime>() << QJsonValue(QJsonValue::Null);
    }
    void dueDayIsTheLocalDay() {
        QFETCH(std::optional<QDateTime>, due);
        QFETCH(QJsonValue, sent);
        QCOMPARE(billDueArgument(due), sent);
    }

    // The key is account, message, then id:size for each PDF that counts, joined by bars.
    // Attachment 2 counts by its file name despite a generic type, and 4 by its type, whatever the
    // case, despite having no extension. Attachment 5 is a PDF by both signs, yet stays out
    // because its fifth value is true.
    void pdfKeyNamesEachPDFWithItsSize() {
        ConversationMessage m;
        m.accountId = "a1";
        m.id = "m7";
        m.attachments = {{"2", "fatura.pdf", "application/octet-stream", 512, false, true},
                         {"3", "logo.png", "image/png", 10, true, true},
                         {"4", "extrato", "Application/PDF", 96, false, true},
                         {"5", "inline.pdf", "application/pdf", 7, true, true}};
        QCOMPARE(billPDFKey(m), QString("a1|m7|2:512|4:96"));
        // Without attachments the key ends after the message id, with no trailing bar.
        m.attachments.clear();
        QCOMPARE(billPDFKey(m), QString("a1|m7"));
    }

    // The key is the lower-cased part after the at sign, so two senders of one domain share a
    // password. An address without an at sign is used whole, and an at sign at the very end does
    // not produce an empty key: "faturas@banco@" gives "banco".
    void passwordKeyIsTheSendersDomain_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("key");
        QTest::newRow("ordinary") << "faturas@Banco.Example"
                                  << "banco.example";
        QTest::newRow("another sender, same domain") << "Cobranca@BANCO.example"
                                                     << "banco.example";
        QTest::newRow("no at sign") << "Banco"
                                    << "banco";
        QTest::newRow("ends in an at sign") << "faturas@banco@"
                                            << "banco";
        QTest::newRow("empty") << ""
                               << "";
    }
    void passwordKeyIsTheSendersDomain() {
        QFETCH(QString, address);
        QFETCH(QString, key);
        QCOMPARE(pdfPasswordKey(address), key);
    }

    void passwordsAreOnePerKeyAndListedInOrder() {
        FakeKeychain keychain;
        QCOMPARE(savedPDFPasswordKeys(&keychain), QStringList());
        // An item of another service in the same keychain. It must never show up in the list of
        // PDF keys, though it does count in the total below.
        keychain.write("com.corvella.gmail", "acc1", "not a PDF password");
        savePDFPassword(&keychain, "123", "zeta.example");
        savePDFPassword(&keychain, "456", "banco.example");
        // The letters outside ASCII also check that the password comes back from its stored form
        // unchanged.
        savePDFPassword(&keychain, "çãõ-789", "banco.example"); // replaces
        // The list is sorted by key, not by time of saving: "zeta.example" was saved first and
        // comes last.
        QCOMPARE(savedPDFPasswordKeys(&keychain), QStringList({"banco.example", "zeta.example"}));
        QCOMPARE(readPDFPassword(&keychain, "banco.example"), std::optional<QString>("çãõ-789"));
        // Three items are the foreign one plus one for each domain; a fourth would mean the second
        // save had added instead of replaced.
        QCOMPARE(keychain.items.size(), 3);
        deletePDFPassword(&keychain, "zeta.example");
        deletePDFPassword(&keychain, "missing.example"); // no error
        QCOMPARE(savedPDFPasswordKeys(&keychain), QStringList({"banco.example"}));
        QCOMPARE(readPDFPassword(&keychain, "zeta.example"), std::nullopt);
        // Without a keychain nothing is remembered and nothing fails.
        savePDFPassword(nullptr, "1", "x");
        QCOMPARE(readPDFPassword(nullptr, "x"), std::nullopt);
        QCOMPARE(savedPDFPasswordKeys(nullptr), QStringList());
    }

    // Expected labels for a clock at 23:59 on 5 March 2025. A reminder is offered from the current
    // day onwards, so 5 March still counts and 4 March does not. A date that does not exist, such
    // as 30 February, is treated as no date, and a usage alert gets no reminder even with a future
    // day.
    void taskDateAndLabel_data() {
        QTest::addColumn<MailAlert>("alert");
        QTest::addColumn<QString>("label");
        using K = MailAlert::Kind;
        QTest::newRow("due today") << alertOf(K::invoiceDue, "2025-03-05") << "Lembrar antes de 5 mar";
        QTest::newRow("due in a week") << alertOf(K::expiring, "2025-03-12") << "Lembrar antes de 12 mar";
        QTest::newRow("due yesterday") << alertOf(K::invoiceDue, "2025-03-04") << "Criar tarefa";
        QTest::newRow("no date") << alertOf(K::suspension) << "Criar tarefa";
        QTest::newRow("not a day") << alertOf(K::invoiceDue, "2025-02-30") << "Criar tarefa";
        QTest::newRow("usage") << alertOf(K::usage, "2025-03-10") << "Criar tarefa";
    }
    void taskDateAndLabel() {
        QFETCH(MailAlert, alert);
        QFETCH(QString, label);
        const QDateTime now = saoPaulo(2025, 3, 5, 23, 59);
        QCOMPARE(alertTaskLabel(alert, now), label);
        // The label and the task's date must agree: the generic label appears exactly when there
        // is no date to remind about.
        QCOMPARE(alert.taskDate(now).has_value(), label != "Criar tarefa");
        if (auto date = alert.taskDate(now))
            QCOMPARE(*date, *alert.dueDate());
    }

    // The rows are read on 5 March 2025. Titles are mostly taken from the alert itself, so they
    // check that the card passes them through, not their wording.
    void cardStates_data() {
        QTest::addColumn<AlertCard>("card");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("tint");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("note");
        using K = MailAlert::Kind;
        using L = MailAlert::Level;
        // Due in fifteen days, so the urgent tag here comes from the level and not from the date.
        AlertCard urgent = cardOf(alertOf(K::invoiceDue, "2025-03-20", "R$ 89,90", L::urgent));
        urgent.showsAmounts = true;
        QTest::newRow("urgent with amount") << urgent << "Urgente"
                                            << "orange"
                                            << "doc.text" << urgent.alert.title() << "R$ 89,90"
                                            << "";
        // The alert still holds "R$ 89,90", but the card may not show it. The note therefore
        // mentions only the due day: it depends on what the alert knows, not on what is displayed.
        AlertCard outside = urgent;
        outside.showsAmounts = false;
        outside.alert.date.reset();
        QTest::newRow("outside the bills area") << outside << "Urgente"
                                                << "orange"
                                                << "doc.text" << urgent.alert.title() << ""
                                                << "Vencimento ainda não confirmado.";
        // The level is only attention; a due day one day after the clock raises both tag and tint.
        // The missing amount brings no note for this kind.
        AlertCard soon = cardOf(alertOf(K::expiring, "2025-03-06"));
        QTest::newRow("attention due tomorrow turns urgent")
            << soon << "Urgente"
            << "orange"
            << "calendar.badge.exclamationmark" << soon.alert.title() << ""
            << "";
        AlertCard later = cardOf(alertOf(K::invoiceDue));
        later.showsAmounts = true;
        QTest::newRow("neither amount nor day") << later << "Atenção"
                                                << "amber"
                                                << "doc.text" << later.alert.title() << ""
                                                << "Valor e vencimento ainda não confirmados.";
        AlertCard noAmount = cardOf(alertOf(K::invoiceDue, "2025-04-01"));
        QTest::newRow("no amount") << noAmount << "Atenção"
                                   << "amber"
                                   << "doc.text" << noAmount.alert.title() << ""
                                   << "Valor ainda não confirmado.";
        // While a PDF is being read the note stays empty, even though amount and day are both
        // missing and an earlier reading is flagged as done.
        AlertCard reading = later;
        reading.readingPDF = true;
        reading.hasReadPDF = true;
        QTest::newRow("reading hides the note") << reading << "Atenção"
                                                << "amber"
                                                << "doc.text" << later.alert.title() << ""
                                                << "";
        // Payment wins over everything else: the urgent level, the kind's symbol and title, and
        // the note that the removed amount would otherwise bring.
        AlertCard paid = urgent;
        paid.paidAt = saoPaulo(2025, 3, 2);
        paid.alert.amount.reset();
        QTest::newRow("paid") << paid << "Paga"
                              << "green"
                              << "checkmark.circle"
                              << "Conta paga"
                              << ""
                              << "";
        // No due day is known, yet there is no note: for this kind a missing day is not reported.
        AlertCard refused = cardOf(alertOf(K::paymentFailed, {}, "R$ 10,00", L::urgent));
        QTest::newRow("refused payment")
            << refused << "Urgente"
            << "orange"
            << "creditcard.trianglebadge.exclamationmark" << refused.alert.title() << ""
            << "";
        // Amounts are allowed and one is present, so only the kind can be what keeps the line
        // empty.
        AlertCard usage = cardOf(alertOf(K::usage));
        usage.showsAmounts = true;
        usage.alert.amount = "R$ 1,00";
        QTest::newRow("usage shows no amount line")
            << usage << "Atenção"
            << "amber"
            << "gauge.with.dots.needle.67percent" << usage.alert.title() << ""
            << "";
    }
    void cardStates() {
        QFETCH(AlertCard, card);
        const QDateTime now = saoPaulo(2025, 3, 5);
        QTEST(card.tagText(now), "tag");
        QTEST(card.tint(now), "tint");
        QTEST(card.symbol(), "symbol");
        QTEST(card.title(), "title");
        QTEST(card.amountLine(), "amount");
        QTEST(card.missingNote(), "note");
        // The expected label below is tied to the one paid row, dated 2 March; another paid row
        // would need the same day or a column of its own.
        if (card.paidAt) {
            QCOMPARE(card.countdown(now), QString());
            QCOMPARE(card.paidLabel(), QString("Paga em 2 mar"));
        }
    }

    void cardRowsAndLines() {
        using K = MailAlert::Kind;
        const QDateTime now = saoPaulo(2025, 3, 5);
        AlertCard bare = cardOf(alertOf(K::invoiceDue, "2025-03-20", "R$ 1"));
        QVERIFY(!bare.showsBillRow());
        QVERIFY(!bare.showsActionRow());
        AlertCard actions = bare;
        actions.hasEdit = true;
        actions.hasTask = true;
        QVERIFY(actions.showsBillRow());
        QVERIFY(actions.showsActionRow());
        // The edit and task flags stay set; the payment alone must hide both rows.
        actions.paidAt = now;
        QVERIFY(!actions.showsBillRow());
        QVERIFY(!actions.showsActionRow());
        QCOMPARE(actions.paidLabel(), QString("Paga em 5 mar"));

        AlertCard usage = cardOf(alertOf(K::usage));
        QCOMPARE(usage.usageProgress(), std::nullopt);
        // The progress is capped for the bar: 130 percent gives 100, while an unset percent gives
        // no progress at all.
        usage.alert.percent = 130;
        QCOMPARE(usage.usageProgress(), std::optional(100));
        QCOMPARE(usage.usageHeadline(), usage.alert.headline(false));
        // An alert of another kind has no usage headline.
        QCOMPARE(bare.usageHeadline(), QString());

        // Earlier alerts, newest first, stay on a paid card.
        MailAlert earlierUsage = alertOf(K::usage);
        earlierUsage.percent = 80;
        MailAlert earlierInvoice = alertOf(K::invoiceDue, "2025-02-10", "R$ 5");
        // The day shown is the one paired with each alert, not the alert's own date: the invoice
        // is due on 10 February but reads "em 3 fev". A usage entry is shortened to its
        // percentage, other kinds use their headline.
        actions.earlier = {{saoPaulo(2025, 2, 20), earlierUsage}, {saoPaulo(2025, 2, 3), earlierInvoice}};
        QCOMPARE(actions.earlierLine(),
                 QString("Antes: 80% em 20 fev · ") + earlierInvoice.headline(false) + " em 3 fev");
    }

    // A default PDFReading is the unreadable outcome, and every malformed answer must collapse
    // into it. Text that is present but empty is still a valid reading, unlike an answer that
    // lacks the text field.
    void readerAnswersAreDecodedStrictly_data() {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<PDFReading>("reading");
        using O = PDFReading::Outcome;
        QTest::newRow("text") << QByteArray(R"({"outcome":"text","text":"Total R$ 1"})")
                              << PDFReading{O::text, "Total R$ 1"};
        QTest::newRow("empty text") << QByteArray(R"({"outcome":"text","text":""})")
                                    << PDFReading{O::text, ""};
        QTest::newRow("locked") << QByteArray(R"({"outcome":"locked"})") << PDFReading{O::locked, {}};
        QTest::newRow("unreadable") << QByteArray(R"({"outcome":"unreadable"})") << PDFReading{};
        QTest::newRow("text without text") << QByteArray(R"({"outcome":"text"})") << PDFReading{};
        QTest::newRow("not JSON") << QByteArray("Segmentation fault") << PDFReading{};
        QTest::newRow("nothing") << QByteArray() << PDFReading{};
        // This is well-formed JSON, so only the length can reject it: 26 bytes before the letters
        // and 2 after put it 28 over the limit.
        QTest::newRow("too long") << QByteArray(R"({"outcome":"text","text":")") +
                                         QByteArray(ProcessBillPDFReader::maxAnswerBytes, 'a') + "\"}"
                                  << PDFReading{};
    }
    void readerAnswersAreDecodedStrictly() {
        QFETCH(QByteArray, output);
        QTEST(ProcessBillPDFReader::decodeAnswer(output), "reading");
    }

    // A page's answer: only a PNG of the very size the answer gives, within the renderer's bounds.
    void pageAnswersAreDecodedStrictly_data() {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<PDFPage::Outcome>("outcome");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QSize>("size");
        using O = PDFPage::Outcome;
        // Builds a real picture in memory, so the rows exercise actual decoding. The base64 form
        // is what the JSON answer carries.
        const auto encoded = [](const char* format, QSize size) {
            QImage picture(size, QImage::Format_RGB32);
            picture.fill(Qt::white);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, format);
            return bytes.toBase64();
        };
        const QByteArray png = encoded("PNG", QSize(4, 3));
        // The page count is a QJsonValue so that rows can pass counts an int could not hold, such
        // as 1.5.
        const auto page = [](const QByteArray& picture, int width, int height, QJsonValue pages = 2) {
            return QJsonDocument(QJsonObject{{"outcome", "page"},
                                             {"pages", pages},
                                             {"width", width},
                                             {"height", height},
                                             {"png", QString::fromLatin1(picture)}})
                .toJson(QJsonDocument::Compact);
        };
        QTest::newRow("a page") << page(png, 4, 3) << O::page << 2 << QSize(4, 3);
        QTest::newRow("beyond the pages")
            << QByteArray(R"({"outcome":"noPage","pages":20})") << O::noPage << 20 << QSize();
        QTest::newRow("locked") << QByteArray(R"({"outcome":"locked"})") << O::locked << 0 << QSize();
        QTest::newRow("unreadable") << QByteArray(R"({"outcome":"unreadable"})") << O::unreadable << 0
                                    << QSize();
        QTest::newRow("another size than said") << page(png, 5, 3) << O::unreadable << 0 << QSize();
        // The size matches and Qt can decode BMP, so this row fails only if the format itself is
        // checked.
        QTest::newRow("not a PNG") << page(encoded("BMP", QSize(4, 3)), 4, 3) << O::unreadable << 0
                                   << QSize();
        QTest::newRow("not base64") << page("@@@@", 4, 3) << O::unreadable << 0 << QSize();
        // Picture and stated width agree at 4000, which leaves the bounds as the only reason to
        // refuse it.
        QTest::newRow("beyond the bounds")
            << page(encoded("PNG", QSize(4000, 3)), 4000, 3) << O::unreadable << 0 << QSize();
        QTest::newRow("no pages") << page(png, 4, 3, 0) << O::unreadable << 0 << QSize();
        QTest::newRow("a fraction of pages") << page(png, 4, 3, 1.5) << O::unreadable << 0 << QSize();
        QTest::newRow("negative count")
            << QByteArray(R"({"outcome":"noPage","pages":-1})") << O::unreadable << 0 << QSize();
        QTest::newRow("picture missing") << QByteArray(R"({"outcome":"page","pages":1,"width":4,"height":3})")
                                         << O::unreadable << 0 << QSize();
        QTest::newRow("not JSON") << QByteArray("Segmentation fault") << O::unreadable << 0 << QSize();
        // A good answer, but longer than any page's may be.
        QTest::newRow("too long") << page(png, 4, 3) +
                                         QByteArray(ProcessBillPDFReader::maxPageAnswerBytes, ' ')
                                  << O::unreadable << 0 << QSize();
    }
    void pageAnswersAreDecodedStrictly() {
        QFETCH(QByteArray, output);
        QFETCH(PDFPage::Outcome, outcome);
        QFETCH(int, pages);
        QFETCH(QSize, size);
        const PDFPage page = ProcessBillPDFReader::decodePageAnswer(output);
        QCOMPARE(page.outcome, outcome);
        QCOMPARE(page.pages, pages);
        // A null QImage reports 0 by 0, while a default QSize is -1 by -1. Mapping one to the
        // other lets the rows without a picture write QSize().
        QCOMPARE(page.image.isNull() ? QSize() : page.image.size(), size);
    }

    // A program that cannot start must still answer every request, with the unreadable result, and
    // only once the event loop runs. Callers can then rely on their callback never firing inside
    // the call itself.
    void aMissingProgramReadsNothing() {
        ProcessBillPDFReader reader("/nonexistent/corvella-pdf");
        QList<PDFReading> answers;
        for (bool recognize : {false, true})
            reader.text("/tmp/x.pdf", std::nullopt, recognize,
                        [&answers](PDFReading r) { answers.append(r); });
        QVERIFY(answers.isEmpty()); // never inline
        // The wait spins the event loop, which is what lets the answers arrive.
        QTRY_COMPARE(answers.size(), 2);
        QCOMPARE(answers.at(0), PDFReading{});
        QCOMPARE(answers.at(1), PDFReading{});
        std::optional<PDFPage> page;
        reader.page("/tmp/x.pdf", 0, 1, std::nullopt, [&page](PDFPage p) { page = p; });
        QVERIFY(!page);
        QTRY_VERIFY(page);
        QCOMPARE(page->outcome, PDFPage::Outcome::unreadable);
    }
};

// Returns Qt Test's count of failures, so zero means success. The arguments are passed on, so its
// usual options, such as naming a single test, work here too.
int runBillRulesTests(int argc, char** argv) {
    BillRulesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "BillRulesTest.moc"
