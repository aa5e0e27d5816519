// The tray: its count, rows, heights, texts and hand-overs; and the icon under a real tray.

#include "AppCoreTestSupport.h"
#include "MenuBar.h"

#include <QProcess>
#include <QQmlEngine>
#include <QSystemTrayIcon>
#include <QtTest>

using namespace corvella::app;
using namespace corvella::app::test;

class TrayTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Harness> start(std::vector<nlohmann::json> messages) {
        auto h = std::make_unique<Harness>();
        // Messages dated now: the user's turn, inbox.
        for (auto& m : messages)
            m["date"] = "2025-03-05T11:00:00Z";
        // The start-up answers have to be scripted before the model starts and asks for them.
        h->scriptStart(snapshotJson({account("acc1")}, messages));
        h->startAndWait();
        return h;
    }

private slots:
    // The third argument of message() marks it unread: all three conversations are the user's
    // turn, but two are unread, so the icon counts 2 while the list counts 3.
    void threeTurnsTwoUnreadDrawTwo() {
        auto h = start({message("m1", "t1", true), message("m2", "t2", true), message("m3", "t3", false)});
        QCOMPARE(MenuBarModel::unreadTurns(*h->model), 2);
        // The locale is passed in, so the expected Portuguese texts don't depend on the machine's
        // language.
        MenuBarModel content(*h->model, QLocale(QLocale::Portuguese, QLocale::Brazil));
        QCOMPARE(content.mineCount(), 3);
        QCOMPARE(content.texts()["mine"].toString() + QString::number(content.mineCount()),
                 QString("Sua vez · 3"));
        QCOMPARE(content.rows().size(), 3);
        // Three rows of 94 each, still under the cap of 310.
        QCOMPARE(content.scrollHeight(), 282);
        QVERIFY(content.viewAllText().isEmpty());
        QCOMPARE(content.rows()[0].toMap()["detail"].toString(), QString("Pela última mensagem"));
    }

    // An empty list takes 90, each row 94, and a true second argument adds 100: one row then gives
    // 194. Three rows with it would be 382 and six without it 564, so both stop at the cap of 310.
    void scrollHeights() {
        QCOMPARE(MenuBarModel::scrollHeightFor(0, false), 90);
        QCOMPARE(MenuBarModel::scrollHeightFor(1, false), 94);
        QCOMPARE(MenuBarModel::scrollHeightFor(2, false), 188);
        QCOMPARE(MenuBarModel::scrollHeightFor(1, true), 194);
        QCOMPARE(MenuBarModel::scrollHeightFor(3, true), 310);
        QCOMPARE(MenuBarModel::scrollHeightFor(6, false), 310);
    }

    // Seven conversations are one more than the rows shown, which brings up the "view all" text;
    // its number is the full seven, not the hidden one.
    void sixRowsAndAViewAllFromSeven() {
        std::vector<nlohmann::json> messages;
        for (int i = 1; i <= 7; ++i)
            messages.push_back(message("m" + std::to_string(i), "t" + std::to_string(i)));
        auto h = start(messages);
        MenuBarModel content(*h->model, QLocale(QLocale::Portuguese, QLocale::Brazil));
        QCOMPARE(content.rows().size(), 6);
        QCOMPARE(content.viewAllText(), QString("Ver todas as 7 conversas"));
        int dismissed = 0;
        content.dismiss = [&] {
            ++dismissed;
        };
        // viewAll() navigates to the view of the selected side: 1 is their turn, 0 the user's.
        content.setSelected(1);
        content.viewAll();
        QCOMPARE(h->model->navigationRequest(), std::optional<InboxView>(InboxView::theirTurn));
        content.setSelected(0);
        content.viewAll();
        QCOMPARE(h->model->navigationRequest(), std::optional<InboxView>(InboxView::yourTurn));
        // A row clears a pending navigation before it asks to open.
        content.openRow("acc1:t3");
        QVERIFY(!h->model->navigationRequest());
        QCOMPARE(h->model->openRequestValue().toString(), QString("acc1:t3"));
        // Two viewAll() calls and one openRow(), each dismissing the tray's content and raising
        // the window once.
        QCOMPARE(dismissed, 3);
        QCOMPARE(h->windows.raised, 3);
        // The suggestion's open item leaves a navigation request alone.
        h->model->setNavigationRequest(InboxView::starred);
        content.suggestionOpen("acc1:t4");
        QCOMPARE(h->model->navigationRequest(), std::optional<InboxView>(InboxView::starred));
    }

    // The region plays no part, and any language other than English, French included, gets the
    // Portuguese texts.
    void englishByLanguageOnly() {
        auto h = start({});
        for (const char* name : {"en_GB", "en_US"}) {
            MenuBarModel content(*h->model, QLocale(QString::fromLatin1(name)));
            QVERIFY(content.english());
            QCOMPARE(content.text("empty"), QString("Open Corvella to connect your accounts."));
            QCOMPARE(content.text("header"), QString("Corvella"));
        }
        for (const char* name : {"pt_PT", "fr_FR"}) {
            MenuBarModel content(*h->model, QLocale(QString::fromLatin1(name)));
            QCOMPARE(content.text("quit"), QString("Sair do Corvella"));
        }
    }

    // Eight conversations each carry a folder suggestion and five are offered. The cap holds on
    // either side of the switch, as suggestions don't follow the selected turn here.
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
        content.setSelected(1);
        QCOMPARE(content.suggestions().size(), 5);
    }

    void iconUnderARealTrayAndNoneWithout() {
        auto h = start({message("m1", "t1")});
        QQmlEngine engine;
        {
            // Has to run before trayer starts, since afterwards the display has a tray and the
            // icon would be shown.
            TrayIcon none(*h->model, engine, h->defaults.get());
            QVERIFY(!none.isShown()); // no tray on this display yet: no icon, no error
        }
        QProcess trayer;
        trayer.start("trayer",
                     {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120"});
        if (!trayer.waitForStarted(3000))
            QSKIP("trayer is not installed");
        // A started process has not yet claimed the tray, so the icon waits until Qt reports one.
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 5000);
        TrayIcon tray(*h->model, engine, h->defaults.get());
        QVERIFY(tray.isShown());
        // The icon follows the setting at once: the checks run right after each write, with no
        // event loop in between.
        h->defaults->setValue("menuBar", false);
        QVERIFY(!tray.isShown());
        h->defaults->setValue("menuBar", true);
        QVERIFY(tray.isShown());
        // Ended and waited for here, so that QProcess isn't destroyed with its child still
        // running.
        trayer.kill();
        trayer.waitForFinished();
    }
};

// Makes no application object, so one must exist before this is called.
int runTrayTests(int argc, char** argv) {
    TrayTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TrayTest.moc"
