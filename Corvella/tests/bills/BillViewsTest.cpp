// The bills' views under a virtual display over the scripted engine: the alert card in each state,
// the bill editor in its two modes, the password sheet, and the remembered passwords in the
// settings. Each state is grabbed to a PNG under the build folder's screens/bills-*.

#include "bills/BillSheets.h"
#include "model/bills/PDFPasswords.h"
#include "model/mail/AlertCard.h"
#include "model/mail/InboxState.h"
#include "tests/support/RecordingOperations.h"
#include "tests/support/ViewTestSupport.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlExtensionPlugin>
#include <QSignalSpy>

using namespace corvella::app;
using namespace corvella::app::test;
namespace scripted = corvella::scripted;

namespace bill_views {

namespace {

// An absent date or amount stays empty in the alert, which is how the cases ask for a card with
// something still unknown. The level is only the alert's own: the first case leaves it at
// attention, yet its card must be tagged "Urgente" because of the due date.
MailAlert invoice(std::optional<QString> date, std::optional<QString> amount,
                  MailAlert::Level level = MailAlert::Level::attention) {
    MailAlert a;
    a.kind = MailAlert::Kind::invoiceDue;
    a.level = level;
    a.date = std::move(date);
    a.amount = std::move(amount);
    return a;
}

// Noon keeps the calendar day clear of both midnights, so a shift of an hour or two cannot turn 2
// March into another day.
QDateTime local(int y, int m, int d) {
    return QDateTime(QDate(y, m, d), QTime(12, 0));
}

} // namespace

// One harness, keychain and engine serve the whole class, and Qt Test runs the slots in the order
// they are declared. State therefore carries over: the editor test needs the billed conversation
// loaded by initTestCase, and the password tests rely on the list applied in
// editorSwitchAndPasswordSubmit. Moving a slot can break the ones after it.
class BillViewsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Harness> h;
    // The model gets this object's address in initTestCase. The settings test also writes to it
    // directly and counts what is left in it.
    FakeKeychain keychain;
    RecordingOperations ops;
    // Declared last and so destroyed first, while the operations and the harness it was built over
    // still exist.
    std::unique_ptr<QQmlEngine> engine;

    // Wraps the body in a QML Window and hands its ownership to the caller. The engine must exist
    // already, so this works only after initTestCase. The result is null when the QML does not
    // load, so callers check it before looking for items.
    std::unique_ptr<QQuickWindow> window(const QByteArray& body, int width = 480, int height = 300) {
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Corvella\nWindow { width: " +
                              QByteArray::number(width) + "; height: " + QByteArray::number(height) +
                              "; visible: true\n  color: Appearance.background\n" + body + "\n}",
                          QUrl());
        // A failed create() gives null and the cast passes it on. The component's error text is
        // the only trace of a mistake in the body, so it is logged here.
        std::unique_ptr<QQuickWindow> w(qobject_cast<QQuickWindow*>(component.create()));
        if (!w) {
            qWarning() << component.errorString();
            return w;
        }
        // Keys go to the active window only.
        w->requestActivate();
        // An inactive window is only logged and still returned: the card tests send no keys and
        // can go on without focus, while a test that types fails at its own checks.
        if (!QTest::qWaitForWindowActive(w.get()))
            qWarning() << "the test window did not become active";
        return w;
    }

private slots:
    void initTestCase() {
        h = std::make_unique<Harness>();
        // The model is built here so that it gets this class's keychain; the clock, clipboard and
        // the other fakes are the harness's own, so a test can read the same clock as the model.
        h->model = std::make_unique<AppModel>(Platform{&h->clock, h->defaults.get(), &h->notifications,
                                                       &h->badge, &h->workspace, &h->textModel, &h->windows,
                                                       &keychain, nullptr, &h->clipboard, &h->activity});
        // This message becomes conversation acc1:t1, whose bill the editor test expects to be due
        // on 10 March 2025. The second one, acc1:t2, has no bill and serves the adding mode.
        auto billed = wireExample("snapshot.json")["messages"][0];
        // The answer has to be scripted before startAndWait, which starts the model that asks for
        // it.
        h->scriptStart(snapshotJson({account("acc1")}, {billed, message("m2", "t2")}));
        h->startAndWait();
        engine = viewsOver(*h, &ops);
    }

    // Runs a table of cards through the same checks: the tag's text, the items that must be seen
    // and those that must not. The case's name also names its picture, as in bills-card-note.
    void alertCardStates() {
        const QDateTime now = h->clock.now();
        struct Case {
            QString name;
            AlertCard card;
            QString tag;
            QStringList shown, hidden;
        };
        std::vector<Case> cases;
        {
            // Due on 6 March, one day after the clock's 5 March, which is close enough for the
            // urgent tag although the alert's level is attention.
            AlertCard c;
            c.alert = invoice("2025-03-06", "R$ 189,90");
            c.showsAmounts = c.hasPaid = c.hasTask = c.hasEdit = true;
            cases.push_back({"urgent-amount",
                             c,
                             "Urgente",
                             {"alertAmount", "alertMarkPaid", "alertTask", "alertEdit"},
                             {"alertNote", "alertPaid", "alertReadPDF"}});
        }
        {
            // Without a due date the card shows its note and offers to read the PDF. The amount is
            // known here, but it must not appear as alertAmount.
            AlertCard c;
            c.alert = invoice(std::nullopt, "R$ 89,90");
            c.hasReadPDF = c.hasEdit = c.hasPaid = true;
            cases.push_back(
                {"note", c, "Atenção", {"alertNote", "alertReadPDF", "alertEdit"}, {"alertAmount"}});
        }
        {
            // A reading under way hides both the note and the read button, even though hasReadPDF
            // is still set. Editing stays possible.
            AlertCard c;
            c.alert = invoice(std::nullopt, std::nullopt);
            c.hasReadPDF = c.hasEdit = true;
            c.readingPDF = true;
            cases.push_back({"reading", c, "Atenção", {"alertEdit"}, {"alertNote", "alertReadPDF"}});
        }
        {
            // Payment outranks the rest: the level is urgent and hasEdit is set, yet the tag is
            // "Paga", the edit button is gone and undo takes the place of marking as paid.
            AlertCard c;
            c.alert = invoice("2025-03-01", "R$ 189,90", MailAlert::Level::urgent);
            c.paidAt = local(2025, 3, 2);
            c.hasPaid = c.hasEdit = c.hasTask = true;
            c.earlier = {{local(2025, 2, 20), invoice("2025-02-25", "R$ 189,90")},
                         {local(2025, 2, 10), invoice("2025-02-25", "R$ 189,90")}};
            cases.push_back({"paid-earlier",
                             c,
                             "Paga",
                             {"alertPaid", "alertUndoPaid", "alertEarlier"},
                             {"alertMarkPaid", "alertEdit", "alertNote"}});
        }
        {
            // Usage past its limit, 13 GB of 10 GB being 130 percent, still gets the attention
            // tag. It has neither an amount nor a payment to mark.
            AlertCard c;
            c.alert.kind = MailAlert::Kind::usage;
            c.alert.percent = 130;
            c.alert.used = "13 GB";
            c.alert.limit = "10 GB";
            c.hasTask = true;
            cases.push_back({"usage", c, "Atenção", {"alertTask"}, {"alertAmount", "alertMarkPaid"}});
        }
        // A new window for each case keeps one card's state from leaking into the next.
        for (const Case& c : cases) {
            auto w = window("  AlertCard { objectName: \"card\"; x: 16; y: 16; width: 420 }", 460, 260);
            QVERIFY(w);
            QQuickItem* card = findItem(w.get(), "card");
            card->setProperty("content", c.card.content(now));
            // Gives the bindings and the layout time to follow the new content before visibility
            // is read and the picture taken.
            QTest::qWait(50);
            QCOMPARE(findItem(w.get(), "alertTag")->property("text").toString(), c.tag);
            for (const QString& name : c.shown)
                QVERIFY2(findItem(w.get(), name.toLatin1())->isVisible(), qPrintable(c.name + " " + name));
            // A control that is not shown may not exist at all.
            for (const QString& name : c.hidden) {
                const QQuickItem* hidden = findItem(w.get(), name.toLatin1());
                QVERIFY2(!hidden || !hidden->isVisible(), qPrintable(c.name + " " + name));
            }
            saveScreen(w.get(), "bills-card-" + c.name);
        }
    }

    void theCardsButtonsCallTheirActions() {
        AlertCard c;
        c.alert = invoice(std::nullopt, std::nullopt);
        c.hasReadPDF = c.hasEdit = c.hasPaid = c.hasTask = true;
        auto w = window("  AlertCard { objectName: \"card\"; x: 16; y: 16; width: 420 }", 460, 260);
        QVERIFY(w);
        QQuickItem* card = findItem(w.get(), "card");
        card->setProperty("content", c.content(h->clock.now()));
        // The card is a QML type, so its signals are named by string. The spies must be connected
        // before the clicks or they would miss them.
        QSignalSpy read(card, SIGNAL(readPDF())), edit(card, SIGNAL(edit())), paid(card, SIGNAL(paid(bool))),
            task(card, SIGNAL(task()));
        // Emits the buttons' clicked signal directly, which tests the wiring without depending on
        // position or focus.
        for (const char* name : {"alertReadPDF", "alertEdit", "alertMarkPaid", "alertTask"})
            QMetaObject::invokeMethod(findItem(w.get(), name), "clicked");
        QCOMPARE(read.count(), 1);
        QCOMPARE(edit.count(), 1);
        QCOMPARE(paid.count(), 1);
        QCOMPARE(paid.first().first().toBool(), true);
        QCOMPARE(task.count(), 1);
    }

    void billEditorInBothModes() {
        // The answer to a save lists only acc1:t2. The editing round needs acc1:t1, so it comes
        // first; the adding round finds its conversation either way.
        scripted::always("mail_bill_set",
                         scripted::answer(snapshotJson({account("acc1")}, {message("m2", "t2")}).dump()));
        for (const bool adding : {false, true}) {
            const Conversation c = *std::find_if(
                h->model->conversationValues().begin(), h->model->conversationValues().end(),
                [adding](const Conversation& x) { return x.id == (adding ? "acc1:t2" : "acc1:t1"); });
            // The draft must be there before the window, because the sheet opens as soon as it is
            // loaded.
            h->model->editBill(c);
            QVERIFY(h->model->billDraft());
            auto w = window("  BillEditSheet { Component.onCompleted: open() }", 520, 640);
            QVERIFY(w);
            QTRY_VERIFY(findItem(w.get(), "billEditHeading"));
            QCOMPARE(findItem(w.get(), "billEditHeading")->property("text").toString(),
                     adding ? QString("Adicionar a Contas a pagar") : QString("Editar conta"));
            QCOMPARE(findItem(w.get(), "billConfirm")->property("text").toString(),
                     adding ? QString("Adicionar") : QString("Salvar"));
            // The field exists even while hidden, so the pointer taken here stays good once the
            // switch reveals it. A bill being added starts without a due day.
            QQuickItem* due = findItem(w.get(), "billDue");
            QCOMPARE(due->isVisible(), !adding);
            saveScreen(w.get(), adding ? "bills-sheet-adding" : "bills-sheet-editing");
            // Clicks the item's centre in window coordinates: for an item of 80 by 30, the point
            // (40, 15) moved to where the item stands. A failed QVERIFY in here leaves only the
            // lambda, not the test.
            const auto clickOn = [&](QQuickItem* item) {
                QVERIFY(item);
                QTest::mouseClick(w.get(), Qt::LeftButton, {},
                                  item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
            };
            // The call log keeps growing over the whole class, so only entries from this index on
            // belong to this round.
            const auto before = scripted::calls().size();
            if (adding) {
                // The switch turned on shows today's date, the day only.
                clickOn(findItem(w.get(), "billHasDue"));
                QTRY_VERIFY(due->isVisible());
                QCOMPARE(due->property("text").toString(), QString("5 de mar. de 2025"));
                saveScreen(w.get(), "bills-sheet-adding-due");
                // Escape closes without saving and clears the draft.
                QTest::keyClick(w.get(), Qt::Key_Escape);
                QTRY_VERIFY(!h->model->billDraft());
                QCOMPARE(scripted::calls().size(), before);
            } else {
                // The bill's due day in the date field: a day picked in its calendar replaces it, and
                // Return there closes the calendar without saving.
                QCOMPARE(due->property("text").toString(), QString("10 de mar. de 2025"));
                clickOn(due);
                QObject* calendar = findIn(due, "dateTimePopup", true);
                QVERIFY(calendar);
                QTRY_VERIFY(calendar->property("opened").toBool());
                // A bill is due on a day, not at an hour, so the calendar must not offer the hour.
                QVERIFY(!findIn(due, "hourWheel", true)->property("visible").toBool());
                saveScreen(w.get(), "bills-sheet-due-calendar");
                // Day cells are named without leading zeros: 20 March is day-2025-3-20, while the
                // saved value is 2025-03-20.
                clickOn(findItem(w.get(), "day-2025-3-20"));
                QTRY_COMPARE(due->property("text").toString(), QString("20 de mar. de 2025"));
                QTest::keyClick(w.get(), Qt::Key_Return);
                QTRY_VERIFY(!calendar->property("visible").toBool());
                QVERIFY(h->model->billDraft());
                QCOMPARE(scripted::calls().size(), before);
                // Return saves once, then the sheet closes and clears the draft.
                QTest::keyClick(w.get(), Qt::Key_Return);
                // A second Return right behind the first must not save again, which is why the
                // saves are counted below instead of just looked for.
                QTest::keyClick(w.get(), Qt::Key_Return);
                QTRY_VERIFY(!h->model->billDraft());
                size_t saves = 0;
                const auto calls = scripted::calls();
                for (size_t i = before; i < calls.size(); ++i)
                    saves += calls[i].command == "mail_bill_set";
                QCOMPARE(saves, size_t(1));
                // Each match overwrites the one before, so this ends as the arguments of the
                // latest save.
                QJsonObject saved;
                for (const auto& call : calls)
                    if (call.command == "mail_bill_set")
                        saved = QJsonDocument::fromJson(QByteArray::fromStdString(call.args)).object();
                QCOMPARE(saved.value("due").toString(), QString("2025-03-20"));
            }
        }
    }

    void editorSwitchAndPasswordSubmit() {
        BillEditor editor;
        BillDraft draft;
        draft.due = QDateTime(QDate(2025, 4, 10), QTime(12, 0));
        editor.load(draft);
        QCOMPARE(editor.dueDay(), QString("2025-04-10"));
        // Off and on again: today, the earlier date is not kept.
        editor.setHasDue(false);
        QCOMPARE(editor.dueDay(), QString());
        // "Today" comes from the model's clock, so the model is set before the switch is turned on
        // again. Loading the draft anew puts 10 April back, so the check can tell a kept date from
        // today's.
        editor.setModelObject(h->model.get());
        editor.load(draft);
        editor.setHasDue(false);
        editor.setHasDue(true);
        QCOMPARE(editor.dueDay(), h->clock.now().toLocalTime().toString("yyyy-MM-dd"));
        editor.setDueDay("2025-13-40"); // not a day: unchanged
        QCOMPARE(editor.dueDay(), h->clock.now().toLocalTime().toString("yyyy-MM-dd"));
        editor.setDueDay("2025-12-31");
        QCOMPARE(editor.draft().due->date(), QDate(2025, 12, 31));

        // Submitting for a conversation in the list starts the user's reading with the password and
        // the switch's choice, and clears the request.
        // A PDF mail that the automatic reading leaves alone (no alert, no hint).
        auto pdfMail = message("m1", "t1");
        pdfMail["attachments"] = nlohmann::json::array({{{"section", "2"},
                                                         {"name", "fatura.pdf"},
                                                         {"mime", "application/pdf"},
                                                         {"size", 10},
                                                         {"inline", false},
                                                         {"openable", true}}});
        h->model->apply(snapshotOf(snapshotJson({account("acc1")}, {pdfMail, message("m2", "t2")})));
        // The automatic reading has to be finished first, so that what is seen below comes from
        // the submit alone.
        QTRY_VERIFY(!h->model->billPDFQueueRunning());
        // Holding the answer keeps the reading in progress until release, long enough to see it
        // listed in billReading.
        scripted::script("gmail_attachment", scripted::held(scripted::answer("null")));
        PDFPasswordRequest request;
        request.conversationId = "acc1:t1";
        request.messageId = "m1";
        h->model->setPDFPasswordRequest(request);
        PDFPasswordPrompt prompt;
        prompt.setModelObject(h->model.get());
        QSignalSpy closing(&prompt, &PDFPasswordPrompt::closeRequested);
        prompt.submit(); // empty: nothing
        QCOMPARE(closing.count(), 0);
        prompt.setPassword("1234");
        prompt.setRemember(false);
        prompt.submit();
        QCOMPARE(closing.count(), 1);
        QVERIFY(!h->model->pdfPasswordRequest());
        QCOMPARE(h->model->billReading(), QStringList{"acc1:t1"});
        QTRY_COMPARE(scripted::heldCount("gmail_attachment"), 1);
        QVERIFY(scripted::release("gmail_attachment"));
        QTRY_VERIFY(h->model->billReading().isEmpty());
    }

    void passwordSheet() {
        PDFPasswordRequest request;
        request.conversationId = "acc1:t1";
        request.messageId = "m1";
        request.sender = "Banco Exemplo";
        request.key = "banco.example";
        request.wrong = true;
        // Set before the window is made, since the sheet shows this request when it opens.
        h->model->setPDFPasswordRequest(request);
        auto w = window("  PDFPasswordSheet { Component.onCompleted: open() }", 520, 420);
        QVERIFY(w);
        QTRY_VERIFY(findItem(w.get(), "pdfOpen"));
        QQuickItem* open = findItem(w.get(), "pdfOpen");
        QQuickItem* field = findItem(w.get(), "pdfPassword");
        QVERIFY(findItem(w.get(), "pdfPasswordWrong")->isVisible());
        QVERIFY(findItem(w.get(), "pdfRemember")->property("checked").toBool());
        QTRY_VERIFY(field->hasActiveFocus());
        QVERIFY(!open->isEnabled());
        // Return in the empty field does nothing.
        QTest::keyClick(w.get(), Qt::Key_Return);
        QVERIFY(h->model->pdfPasswordRequest());
        QTest::keyClick(w.get(), Qt::Key_X);
        QTRY_VERIFY(open->isEnabled());
        QCOMPARE(field->property("echoMode").toInt(), 2); // TextInput.Password
        saveScreen(w.get(), "bills-password-wrong");
        // Escape: the request goes and no reading starts.
        QTest::keyClick(w.get(), Qt::Key_Escape);
        QTRY_VERIFY(!h->model->pdfPasswordRequest());
        QVERIFY(h->model->billReading().isEmpty());

        // A conversation no longer in the list: confirming leaves the sheet open.
        request.conversationId = "acc1:gone";
        request.wrong = false;
        h->model->setPDFPasswordRequest(request);
        auto again =
            window("  PDFPasswordSheet { objectName: \"sheet\"; Component.onCompleted: open() }", 520, 420);
        QTRY_VERIFY(findItem(again.get(), "pdfPassword"));
        QVERIFY(!findItem(again.get(), "pdfPasswordWrong")->isVisible());
        QTRY_VERIFY(findItem(again.get(), "pdfPassword")->hasActiveFocus());
        // Typing a password first makes sure that it is the missing conversation, not the empty
        // field, that keeps the sheet open.
        for (Qt::Key key : {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4})
            QTest::keyClick(again.get(), key);
        QTest::keyClick(again.get(), Qt::Key_Return);
        // Nothing is expected to happen, so there is no change to wait for; a fixed pause gives a
        // wrong close the time to show.
        QTest::qWait(100);
        QVERIFY(h->model->pdfPasswordRequest());
        QVERIFY(findItem(again.get(), "pdfOpen")->isVisible());
        // Clears the request that the sheet left standing, so that it does not reach the next
        // test.
        h->model->setPDFPasswordRequest(std::nullopt);
    }

    void rememberedPasswordsInTheSettings() {
        // Saved out of order on purpose of the check below, which expects the keys sorted.
        for (const char* key : {"zeta.example", "banco.example", "loja.example"})
            savePDFPassword(&keychain, "senha", key);
        auto w =
            window("  Column { x: 16; y: 16; width: 448\n    PDFPasswordsSection { width: 448 } }", 480, 300);
        QVERIFY(w);
        QQuickItem* section = findItem(w.get(), "pdfPasswordsSection");
        QTRY_VERIFY(section->isVisible());
        QCOMPARE(section->property("keys").toStringList(),
                 QStringList({"banco.example", "loja.example", "zeta.example"}));
        saveScreen(w.get(), "bills-settings-passwords");
        // remove is a function of the QML item, so its argument travels as a QVariant.
        QMetaObject::invokeMethod(section, "remove", Q_ARG(QVariant, QVariant("loja.example")));
        QCOMPARE(section->property("keys").toStringList(), QStringList({"banco.example", "zeta.example"}));
        QMetaObject::invokeMethod(section, "remove", Q_ARG(QVariant, QVariant("banco.example")));
        QMetaObject::invokeMethod(section, "remove", Q_ARG(QVariant, QVariant("zeta.example")));
        QTRY_VERIFY(!section->isVisible());
        // Removing must reach the keychain and not just the list. The keychain is shared by the
        // class, so zero also requires that no earlier test left a password in it.
        QCOMPARE(keychain.items.size(), 0);
    }
};

} // namespace bill_views

// The zone is set before any date is made, and the locale before any view is built: texts such as
// "5 de mar. de 2025" depend on it. The application is declared before the test object and so
// outlives it. The result is the number of failures, zero when all passed.
int runBillViewsTests(int argc, char** argv) {
    qputenv("TZ", "America/Sao_Paulo");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    bill_views::BillViewsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "BillViewsTest.moc"
