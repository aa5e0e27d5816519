// The tray: its count, rows, heights, texts and hand-overs; and the icon under a real tray.

#include "shell/MenuBar.h"
#include "tests/support/AppCoreTestSupport.h"

#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSystemTrayIcon>
#include <QtTest>

using namespace corvella::app;
using namespace corvella::app::test;

namespace {

// Counts the item itself and its descendants. Visibility in Qt Quick is effective visibility, so a
// hidden item ends the walk there: nothing below it can show. A null item counts as 0.
int countShown(QQuickItem* item, const QString& name) {
    if (!item || !item->isVisible())
        return 0;
    int n = item->objectName() == name ? 1 : 0;
    for (QQuickItem* child : item->childItems())
        n += countShown(child, name);
    return n;
}

// Depth first, a parent before its children, in childItems order. Null means no visible item has
// the name, so callers check the result before using it.
QQuickItem* firstShown(QQuickItem* item, const QString& name) {
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = firstShown(child, name))
            return found;
    return nullptr;
}

// trayer on the virtual display: the desktop then has a tray.
struct Trayer {
    QProcess process;
    // False covers two cases: the program did not start within 3 s, or it started and no tray
    // appeared in about 5 s (100 waits of 50 ms). The loop ends as soon as the tray is there.
    bool start() {
        process.start("trayer",
                      {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120"});
        if (!process.waitForStarted(3000))
            return false;
        for (int i = 0; i < 100 && !QSystemTrayIcon::isSystemTrayAvailable(); ++i)
            QTest::qWait(50);
        return QSystemTrayIcon::isSystemTrayAvailable();
    }
    // Runs on every way out of the test, also when a failed check returns early. Waiting for the
    // process to end matters because a later test begins by expecting no tray on this display.
    ~Trayer() {
        process.kill();
        process.waitForFinished();
    }
};

} // namespace

// Each test builds its own Harness and declares it before the objects that refer to its model, so
// that the model is destroyed after them.
class TrayTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Harness> start(std::vector<nlohmann::json> messages) {
        auto h = std::make_unique<Harness>();
        // Messages dated now: the user's turn, inbox.
        for (auto& m : messages)
            m["date"] = "2025-03-05T11:00:00Z";
        // The snapshot is scripted before the start that is to receive it. The list was taken by
        // value, so the dates set above change only this copy.
        h->scriptStart(snapshotJson({account("acc1")}, messages));
        h->startAndWait();
        return h;
    }

private slots:
    void threeTurnsTwoUnreadDrawTwo() {
        auto h = start({message("m1", "t1", true), message("m2", "t2", true), message("m3", "t3", false)});
        // The third argument of message marks it unread: two of the three are, so the unread count
        // is 2 while the count of turns below is 3.
        QCOMPARE(MenuBarModel::unreadTurns(*h->model), 2);
        MenuBarModel content(*h->model, QLocale(QLocale::Portuguese, QLocale::Brazil));
        QCOMPARE(content.mineCount(), 3);
        QCOMPARE(content.texts()["mine"].toString() + QString::number(content.mineCount()),
                 QString("Sua vez · 3"));
        QCOMPARE(content.rows().size(), 3);
        // Three rows at 94 each make 282, still under the limit of 310.
        QCOMPARE(content.scrollHeight(), 282);
        QVERIFY(content.viewAllText().isEmpty());
        QCOMPARE(content.rows()[0].toMap()["detail"].toString(), QString("Pela última mensagem"));
    }

    void scrollHeights() {
        // An empty list has a height of its own, 90, rather than zero rows' worth.
        QCOMPARE(MenuBarModel::scrollHeightFor(0, false), 90);
        QCOMPARE(MenuBarModel::scrollHeightFor(1, false), 94);
        QCOMPARE(MenuBarModel::scrollHeightFor(2, false), 188);
        // Suggestions add 100 to the rows: 94 + 100 = 194. With three rows that would be 282 + 100
        // = 382, and six rows alone would be 564, so both of the next results are cut to 310.
        QCOMPARE(MenuBarModel::scrollHeightFor(1, true), 194);
        QCOMPARE(MenuBarModel::scrollHeightFor(3, true), 310);
        QCOMPARE(MenuBarModel::scrollHeightFor(6, false), 310);
    }

    void sixRowsAndAViewAllFromSeven() {
        std::vector<nlohmann::json> messages;
        for (int i = 1; i <= 7; ++i)
            messages.push_back(message("m" + std::to_string(i), "t" + std::to_string(i)));
        auto h = start(messages);
        MenuBarModel content(*h->model, QLocale(QLocale::Portuguese, QLocale::Brazil));
        QCOMPARE(content.rows().size(), 6);
        // The text gives the full count, 7, not the six rows drawn nor the one left out.
        QCOMPARE(content.viewAllText(), QString("Ver todas as 7 conversas"));
        int dismissed = 0;
        content.dismiss = [&] {
            ++dismissed;
        };
        // Selection 1 is their turn and 0 is the user's; viewAll asks the main window for the view
        // that matches the selection at that moment.
        content.setSelected(1);
        content.viewAll();
        QCOMPARE(h->model->navigationRequest(), std::optional<InboxView>(InboxView::theirTurn));
        content.setSelected(0);
        content.viewAll();
        QCOMPARE(h->model->navigationRequest(), std::optional<InboxView>(InboxView::yourTurn));
        // A row clears a pending navigation before it asks to open.
        content.openRow("acc1:t3");
        // The request cleared here is the yourTurn one left by the second viewAll, so the check
        // would fail if openRow left it in place.
        QVERIFY(!h->model->navigationRequest());
        QCOMPARE(h->model->openRequestValue().toString(), QString("acc1:t3"));
        // Two viewAll calls and one openRow: each dismisses the popup once and raises the window
        // once.
        QCOMPARE(dismissed, 3);
        QCOMPARE(h->windows.raised, 3);
        // The suggestion's open item leaves a navigation request alone.
        h->model->setNavigationRequest(InboxView::starred);
        content.suggestionOpen("acc1:t4");
        QCOMPARE(h->model->navigationRequest(), std::optional<InboxView>(InboxView::starred));
    }

    void englishByLanguageOnly() {
        auto h = start({});
        for (const char* name : {"en_GB", "en_US"}) {
            MenuBarModel content(*h->model, QLocale(QString::fromLatin1(name)));
            QVERIFY(content.english());
            QCOMPARE(content.text("empty"), QString("Open Corvella to connect your accounts."));
            QCOMPARE(content.text("header"), QString("Corvella"));
        }
        // Neither locale is English, and both get the Portuguese texts: French too, not only the
        // other Portuguese region.
        for (const char* name : {"pt_PT", "fr_FR"}) {
            MenuBarModel content(*h->model, QLocale(QString::fromLatin1(name)));
            QCOMPARE(content.text("quit"), QString("Sair do Corvella"));
        }
    }

    void atMostFiveSuggestions() {
        std::vector<nlohmann::json> messages;
        for (int i = 1; i <= 8; ++i) {
            auto m = message("m" + std::to_string(i), "t" + std::to_string(i));
            m["aiFolder"] = {{"target", "Contas"}, {"title", "Contas"}};
            messages.push_back(m);
        }
        auto h = start(messages);
        MenuBarModel content(*h->model, QLocale(QLocale::Portuguese, QLocale::Brazil));
        QCOMPARE(content.suggestions().size(), 5);
        QVERIFY(content.suggestions()[0].toMap()["title"].toString().endsWith(" → Contas"));
        QCOMPARE(content.suggestions()[0].toMap()["move"].toString(), QString("Mover para “Contas”"));
        // Changing the selection filters the rows, not the suggestions: the same limit of five out
        // of eight holds on the other side.
        content.setSelected(1);
        QCOMPARE(content.suggestions().size(), 5);
    }

    // The popup as the tray opens it: its rows, suggestions and scroll height for the known counts,
    // the icon's count, and a row handing over to the main window.
    void popupUnderARealTray() {
        // One trayer serves all the cases. Declared outside the loop, it also outlives each case's
        // TrayIcon.
        Trayer trayer;
        if (!trayer.start())
            QSKIP("trayer is not installed");
        struct Case {
            int rows;
            int unread;
            int suggestions;
            int height;
        };
        // The last case passes every limit: 8 conversations draw 6 rows and 5 suggestions at
        // height 310, while the icon still counts all 8 unread.
        const Case cases[] = {{0, 0, 0, 90},  {1, 1, 0, 94},  {2, 0, 0, 188}, {1, 0, 1, 194},
                              {3, 2, 0, 282}, {3, 0, 3, 310}, {8, 8, 8, 310}};
        for (const Case& c : cases) {
            const QByteArray tag =
                QByteArray::number(c.rows) + " rows, " + QByteArray::number(c.suggestions) + " suggestions";
            std::vector<nlohmann::json> messages;
            for (int i = 1; i <= c.rows; ++i) {
                auto m = message("m" + std::to_string(i), "t" + std::to_string(i), i <= c.unread);
                if (i <= c.suggestions)
                    m["aiFolder"] = {{"target", "Contas"}, {"title", "Contas"}};
                messages.push_back(m);
            }
            auto h = start(messages);
            // Declared after the harness and before the tray, so destruction runs tray, engine,
            // model, and nothing is left pointing at an object already gone.
            QQmlEngine engine;
            // The Corvella module is linked into the program and its QML lives under
            // qrc:/Corvella, so the engine needs the resource root as an import path to find it.
            engine.addImportPath(QStringLiteral("qrc:/"));
            TrayIcon tray(*h->model, engine, h->defaults.get());
            QVERIFY2(tray.isShown(), tag);
            // QIcon has no equality operator, so the two icons are compared by the pixels they
            // draw at the same size.
            QCOMPARE(tray.icon().pixmap(64, 64).toImage(),
                     TrayIcon::iconFor(c.unread).pixmap(64, 64).toImage());
            tray.togglePopup();
            QQuickWindow* popup = tray.popup();
            // The wait must come before the counting: items of a window not yet shown would not be
            // counted as visible.
            QVERIFY2(popup && QTest::qWaitForWindowExposed(popup), tag);
            QQuickItem* root = popup->contentItem();
            QCOMPARE(countShown(root, "trayRow"), std::min(c.rows, 6));
            QCOMPARE(countShown(root, "traySuggestion"), std::min(c.suggestions, 5));
            QQuickItem* scroll = firstShown(root, "trayScroll");
            QVERIFY2(scroll, tag);
            QCOMPARE(int(scroll->height()), c.height);
            // Only the case of three rows with three suggestions goes on to the click; the others
            // end here.
            if (c.rows != 3 || c.suggestions != 3)
                continue;
            // A click on the second row: the popup goes, the window comes with that conversation.
            h->model->setNavigationRequest(InboxView::starred);
            QTest::qWait(100);
            QList<QQuickItem*> rows;
            std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
                if (item->objectName() == "trayRow" && item->isVisible())
                    rows.append(item);
                for (QQuickItem* child : item->childItems())
                    collect(child);
            };
            collect(root);
            QCOMPARE(rows.size(), 3);
            // The id is read from the row itself, because the messages all have the same date and
            // the test should not depend on the order they are listed in.
            const QString id = rows[1]->property("modelData").toMap()["id"].toString();
            QVERIFY(!id.isEmpty());
            QTest::mouseClick(
                popup, Qt::LeftButton, {},
                rows[1]->mapToScene(QPointF(rows[1]->width() / 2, rows[1]->height() / 2)).toPoint());
            QTRY_VERIFY(!popup->isVisible());
            QCOMPARE(h->model->openRequestValue().toString(), id);
            QVERIFY(!h->model->navigationRequest());
            // The harness is new for each case, so exactly this one click has raised the window.
            QCOMPARE(h->windows.raised, 1);
        }
    }

    void iconUnderARealTrayAndNoneWithout() {
        auto h = start({message("m1", "t1")});
        QQmlEngine engine;
        {
            // The inner scope destroys this icon before a tray exists, so the checks further down
            // are about the second one alone.
            TrayIcon none(*h->model, engine, h->defaults.get());
            QVERIFY(!none.isShown()); // no tray on this display yet: no icon, no error
        }
        QProcess trayer;
        trayer.start("trayer",
                     {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120"});
        if (!trayer.waitForStarted(3000))
            QSKIP("trayer is not installed");
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 5000);
        TrayIcon tray(*h->model, engine, h->defaults.get());
        QVERIFY(tray.isShown());
        // The setting is checked without a wait, so the icon must follow a change of "menuBar"
        // before setValue returns, in both directions.
        h->defaults->setValue("menuBar", false);
        QVERIFY(!tray.isShown());
        h->defaults->setValue("menuBar", true);
        QVERIFY(tray.isShown());
        trayer.kill();
        trayer.waitForFinished();
    }
};

// qExec returns the number of failed tests, which main adds to the other suites' for the exit
// code. A skipped test adds nothing.
int runTrayTests(int argc, char** argv) {
    TrayTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TrayTest.moc"
