// The command palette under a virtual display, over the scripted engine: focus without a click,
// typing that searches, arrows and hover that select, Return that opens, Escape that closes, the
// account chips and the server search. Each state is grabbed to a PNG under the build folder's
// screens/ to be looked at.
#include "palette/PaletteModel.h"
#include "tests/support/RecordingOperations.h"
#include "tests/support/ViewTestSupport.h"

#include <QApplication>
#include <QStyleHints>
#include <QtQml/qqmlextensionplugin.h>

using namespace corvella::app;
using namespace corvella::app::test;
namespace scripted = corvella::scripted;

namespace palette_view {

namespace {

nlohmann::json namedAccount(const std::string& id, const std::string& name, const std::string& provider) {
    auto a = account(id);
    a["name"] = name;
    a["provider"] = provider;
    a["address"] = id + "@exemplo.com.br";
    return a;
}

// Thread and account together name a conversation's row in the view: thread "t1" of "acc1" is
// looked up as "row:c:acc1:t1" and reported as "acc1:t1" when opened. Changing either id here
// means changing those strings in the cases.
nlohmann::json mailOf(const std::string& id, const std::string& thread, const std::string& account,
                      const std::string& subject, const std::string& sender) {
    auto m = message(id, thread);
    m["accountId"] = account;
    m["subject"] = subject;
    m["sender"] = sender;
    m["body"] = "Segue em anexo a fatura de março. Qualquer dúvida, fale comigo.";
    return m;
}

// The split is uneven on purpose of the counts: two conversations in acc1 and one in acc2, so
// filtering by acc2 must leave exactly one item out of three.
nlohmann::json twoAccounts() {
    return snapshotJson(
        {namedAccount("acc1", "Trabalho", "gmail_password"), namedAccount("acc2", "Casa", "outlook")},
        {mailOf("m1", "t1", "acc1", "Fatura de março", "Loja Boa"),
         mailOf("m2", "t2", "acc2", "Viagem de julho", "Bia Costa"),
         mailOf("m3", "t3", "acc1", "Reunião de segunda", "Caio Reis")});
}

// One element of the array that gmail_search answers. The snippet carries control characters 2 and
// 3 around the matched words, and inInbox false is what later makes the row's item "outside".
nlohmann::json searchHit(const std::string& account, const std::string& thread, const std::string& snippet,
                         bool inInbox) {
    return {{"accountId", account},
            {"threadId", thread},
            {"messageId", thread + "-m"},
            {"at", "2025-03-04T12:30:00Z"},
            {"subject", "Fatura de fevereiro"},
            {"sender", "Loja Boa"},
            {"snippet", snippet},
            {"inInbox", inInbox}};
}

// The host window does nothing with the palette's signals but record them, so it stays open after
// a close request and a case can count several. The arrays are replaced through concat, not
// changed in place, because a QML property notifies on assignment. The order of actions matters
// too: "shortcuts" is last, where Up lands in commandModeAndNoMatch.
const char* paletteWindow = R"(
import QtQuick
import Corvella
Window {
    width: 720; height: 760; visible: true
    color: Appearance.background
    property var closes: 0
    property var chosenIds: []
    property var openedIds: []
    CommandPalette {
        objectName: "palette"
        x: 40; y: 40
        hasConversation: true
        actions: [
            { id: "mail-new", title: "Novo e-mail", symbol: "square.and.pencil", shortcut: "N" },
            { id: "archive", title: "Arquivar", symbol: "archivebox", shortcut: "E", needsConversation: true },
            { id: "spam", title: "Denunciar spam", symbol: "xmark.bin", needsConversation: true },
            { id: "settings", title: "Ajustes", symbol: "gearshape", shortcut: "Ctrl+," },
            { id: "shortcuts", title: "Atalhos de teclado", symbol: "keyboard", shortcut: "Ctrl+/" }
        ]
        onCloseRequested: closes = closes + 1
        onChosen: (id) => chosenIds = chosenIds.concat([id])
        onOpened: (id) => openedIds = openedIds.concat([id])
    }
})";

} // namespace

class PaletteViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Harness> h;
    std::unique_ptr<QQmlEngine> engine;
    RecordingOperations ops;
    std::unique_ptr<QQuickWindow> window;

    // Looked up on each call, since open builds a new window and with it a new model for every
    // case. Null when the window has no palette item.
    PaletteModel* palette() {
        auto* view = findItem(window.get(), "palette");
        return view ? view->property("palette").value<PaletteModel*>() : nullptr;
    }
    QQuickItem* field() { return findItem(window.get(), "paletteField"); }

    // The order counts. The engine's script is cleared first and the snapshot is scripted before
    // the start that reads it; the window comes after the start, so the palette is built over
    // accounts and mail that are already there.
    void open(const nlohmann::json& snapshot) {
        scripted::reset();
        h = std::make_unique<Harness>();
        engine = viewsOver(*h, &ops);
        h->scriptStart(snapshot);
        h->startAndWait();
        QQmlComponent component(engine.get());
        component.setData(paletteWindow, QUrl());
        // If the QML fails to load, create gives null, the cast keeps it null and the next line
        // reports the component's own error text.
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        QVERIFY2(window, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // An item has active focus only in an active window, and the cases begin by waiting for
        // the field to have it.
        window->requestActivate();
        // The pointer out of the way: a row that appears under it is selected.
        QTest::mouseMove(window.get(), QPoint(5, 5));
    }

    // Each character is sent as an event that carries text and no key code, so ">" needs no
    // keyboard layout. The events go to the window, which hands them to the focused item: wait for
    // the field's focus before calling this. sendEvent returns after delivery, so the query can be
    // compared right after the last letter.
    void type(const QString& text) {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(window.get(), &press);
            QCoreApplication::sendEvent(window.get(), &release);
        }
    }

private slots:
    // Runs after every case, failed ones included. Teardown goes against the order of open: the
    // window's items belong to the QML engine, and the engine was made over the harness.
    void cleanup() {
        window.reset();
        engine.reset();
        h.reset();
        scripted::reset();
    }

    void recentConversationsWithFocusAndAccountChips() {
        open(twoAccounts());
        // Focus in the field without a click.
        QTRY_VERIFY(field()->hasActiveFocus());
        // Waited for, because the sections may still be filling when the field already has focus.
        QTRY_COMPARE(palette()->currentSections().size(), 2u);
        QVERIFY(findItem(window.get(), "accountRow")->isVisible());
        QVERIFY(findItem(window.get(), "chip:acc2"));
        saveScreen(window.get(), "palette-recent");
        // A chip clicked filters; the selected chip clicked again returns to all accounts, and so
        // does "Todas as contas".
        auto click = [&](const char* name) {
            // A choice makes the chips anew: wait until the row has placed the new ones.
            QTRY_VERIFY(findItem(window.get(), "chip:")->x() < findItem(window.get(), "chip:acc1")->x() &&
                        findItem(window.get(), "chip:acc1")->x() < findItem(window.get(), "chip:acc2")->x());
            // Looked up after the wait above and not kept between clicks, since the chip of an
            // earlier click may be gone by now.
            QQuickItem* chip = findItem(window.get(), name);
            QVERIFY2(chip && chip->isVisible(), name);
            // Apart by more than a double click's interval, so that each is a click of its own.
            QTest::mouseClick(window.get(), Qt::LeftButton, {},
                              chip->mapToScene(QPointF(chip->width() / 2, chip->height() / 2)).toPoint(),
                              QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
        };
        click("chip:acc2");
        QTRY_COMPARE(palette()->accountId(), std::optional<QString>("acc2"));
        // Of the three scripted conversations only "Viagem de julho" belongs to acc2.
        QCOMPARE(palette()->currentSections().front().items.size(), 1u);
        // Compares two chips with each other instead of with a fixed colour, so a change of theme
        // does not break it.
        QTRY_VERIFY(findItem(window.get(), "chip:acc2")->property("color") !=
                    findItem(window.get(), "chip:acc1")->property("color"));
        saveScreen(window.get(), "palette-chip-selected");
        click("chip:acc2");
        QTRY_COMPARE(palette()->accountId(), std::nullopt);
        click("chip:acc1");
        QTRY_COMPARE(palette()->accountId(), std::optional<QString>("acc1"));
        // The chip with an empty id is the one for all accounts.
        click("chip:");
        QTRY_COMPARE(palette()->accountId(), std::nullopt);
        // Five clicks on chips later the field must still have the keyboard, or the user could not
        // go on typing.
        QVERIFY(field()->hasActiveFocus());
    }

    void typingSearchesAndShowsHighlightedHits() {
        open(twoAccounts());
        QTRY_VERIFY(field()->hasActiveFocus());
        // Scripted before the first letter, and for every call, because six letters may cause more
        // than one search. The first hit is a conversation the snapshot holds, the second one is
        // known from the search alone. The second snippet also contains markup of its own, to be
        // seen as plain text in the screenshot.
        scripted::always(
            "gmail_search",
            scripted::answer(nlohmann::json::array(
                                 {searchHit("acc1", "t1", "sua \u0002fatura\u0003 de março", true),
                                  searchHit("acc1", "old9", "a \u0002fatura\u0003 antiga <b>x</b>", false)})
                                 .dump()));
        type("fatura");
        QCOMPARE(palette()->query(), "fatura");
        QTRY_VERIFY(!palette()->searching());
        // Several searches may have been sent on the way; the last must hold the whole word. With
        // no chip chosen the account is sent as an explicit null.
        QCOMPARE(lastArgsOf("gmail_search"),
                 (QJsonObject{{"query", "fatura"}, {"accountId", QJsonValue::Null}}));
        QTRY_VERIFY(findItem(window.get(), "row:c:acc1:old9"));
        QVERIFY(findItem(window.get(), "row:c:acc1:old9")->property("item").toMap()["outside"].toBool());
        saveScreen(window.get(), "palette-hits");
        // Down selects the next row; hover selects a row; Return opens it and the palette asks to close.
        QCOMPARE(palette()->active(), std::optional(0));
        QTest::keyClick(window.get(), Qt::Key_Down);
        QCOMPARE(palette()->active(), std::optional(1));
        QCOMPARE(field()->property("text").toString(), "fatura"); // the arrow never reached the field
        auto* row = findItem(window.get(), "row:c:acc1:t1");
        const QPoint onRow = row->mapToScene(QPointF(200, row->height() / 2)).toPoint();
        // Two moves, so that the pointer first enters the row and then moves within it. The
        // selection stood at 1, so its return to 0 comes from the hover.
        QTest::mouseMove(window.get(), onRow - QPoint(0, 3));
        QTest::mouseMove(window.get(), onRow);
        QTRY_COMPARE(palette()->active(), std::optional(0));
        QTest::keyClick(window.get(), Qt::Key_Return);
        QCOMPARE(window->property("closes").toInt(), 1);
        QCOMPARE(window->property("openedIds").toStringList(), QStringList{"acc1:t1"});
        // The host window ignored the first close request, so the palette is still there to take
        // Escape and the count goes from 1 to 2.
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QCOMPARE(window->property("closes").toInt(), 2);
    }

    void commandModeAndNoMatch() {
        open(twoAccounts());
        QTRY_VERIFY(field()->hasActiveFocus());
        type(">");
        QTRY_VERIFY(findItem(window.get(), "actionsBadge")->isVisible());
        QVERIFY(!findItem(window.get(), "accountRow")->isVisible());
        QVERIFY(!findItem(window.get(), "searchScope")->isVisible());
        saveScreen(window.get(), "palette-command");
        type("zzz");
        QTRY_COMPARE(palette()->itemCount(), 0);
        QVERIFY(!findItem(window.get(), "emptyText")->isVisible()); // the empty "Ações" section stays
        saveScreen(window.get(), "palette-command-nomatch");
        // Return with nothing selected does nothing.
        QTest::keyClick(window.get(), Qt::Key_Return);
        QCOMPARE(window->property("closes").toInt(), 0);
        // Choosing an action hides the palette and then runs it.
        QTest::keyClick(window.get(), Qt::Key_Backspace);
        QTest::keyClick(window.get(), Qt::Key_Backspace);
        QTest::keyClick(window.get(), Qt::Key_Backspace);
        // Three Backspaces took back "zzz" and left command mode on. All five actions return,
        // "archive" and "spam" among them, because the window sets hasConversation.
        QTRY_COMPARE(palette()->itemCount(), 5);
        QTest::keyClick(window.get(), Qt::Key_Up);
        QTest::keyClick(window.get(), Qt::Key_Return);
        QCOMPARE(window->property("chosenIds").toStringList(), QStringList{"shortcuts"});
        QCOMPARE(window->property("closes").toInt(), 1);
    }

    void serverSearchRunningFailingAndNothingFound() {
        open(twoAccounts());
        QTRY_VERIFY(field()->hasActiveFocus());
        // With no local hits the server-search row comes first, which is what Return relies on
        // below.
        scripted::always("gmail_search", scripted::answer("[]"));
        auto found = mailOf("s1", "far1", "acc1", "Contrato antigo", "Cartório");
        found["at"] = "2024-06-01T10:00:00Z";
        // Held until release is called, so the running state can be checked and grabbed without
        // racing the answer. The answer mixes a found message with a failed account, and both must
        // show.
        scripted::script(
            "mail_server_search",
            scripted::held(scripted::answer(
                nlohmann::json{{"messages", nlohmann::json::array({found})}, {"failed", {"acc2"}}}.dump())));
        type("contrato");
        QTRY_VERIFY(!palette()->searching());
        QTRY_VERIFY(findItem(window.get(), "row:s:contrato"));
        QTest::keyClick(window.get(), Qt::Key_Return); // the server-search row is the first
        QVERIFY(palette()->serverSearching());
        QCOMPARE(window->property("closes").toInt(), 0); // stays open
        QTRY_VERIFY(findItem(window.get(), "serverProgress") &&
                    findItem(window.get(), "serverProgress")->isVisible());
        saveScreen(window.get(), "palette-server-running");
        QVERIFY(scripted::release("mail_server_search"));
        QTRY_VERIFY(!palette()->serverSearching());
        // This thread is in neither the snapshot nor the local search, so its row proves that the
        // server's answer arrived.
        QTRY_VERIFY(findItem(window.get(), "row:c:acc1:far1"));
        QTRY_VERIFY(findItem(window.get(), "serverFailedLine")->isVisible());
        QCOMPARE(findItem(window.get(), "serverFailedLine")->property("text").toString(),
                 "Sem resposta de Casa");
        saveScreen(window.get(), "palette-server-failed-account");

        // A term that matches nothing anywhere: no sections, the line says so.
        scripted::always("mail_server_search", scripted::answer(R"({"messages":[],"failed":[]})"));
        // Field and model are both emptied, so the next letters start from an empty query on
        // either side.
        field()->setProperty("text", "");
        palette()->setQuery("");
        type("qwzx");
        QTRY_VERIFY(!palette()->searching());
        // Started on the model directly; the row and its Return were covered above. The line for
        // no results is expected after both searches have come back empty.
        palette()->searchServer();
        QTRY_VERIFY(!palette()->serverSearching());
        QTRY_VERIFY(findItem(window.get(), "emptyText")->isVisible());
        QCOMPARE(findItem(window.get(), "emptyText")->property("text").toString(),
                 "Nada encontrado para “qwzx”.");
        saveScreen(window.get(), "palette-nothing-found");
    }

private:
    // Walks all recorded calls and keeps the last match. A command that was not called gives an
    // empty object, so the comparison fails with a readable difference.
    static QJsonObject lastArgsOf(const std::string& command) {
        QJsonObject last;
        for (const auto& call : scripted::calls())
            if (call.command == command)
                last = QJsonDocument::fromJson(QByteArray::fromStdString(call.args)).object();
        return last;
    }
};

} // namespace palette_view

// The zone is set before the application exists, so no time is read in the machine's own. Together
// with the Brazilian locale it keeps the screenshots alike everywhere: 12:30 UTC in the scripted
// hits is 09:30 in São Paulo. The result is QtTest's count of failures.
int runPaletteViewTests(int argc, char** argv) {
    qputenv("TZ", "America/Sao_Paulo");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    palette_view::PaletteViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PaletteViewTest.moc"
