// The views under a virtual display, over the scripted engine: the root view's phases, the failure
// screen, the recovery alert, a login launch, the composers and the close question, the toast and
// Ctrl+Z, and the tray window. Each state is also grabbed to a PNG under the build folder for a look.

#include "components/Appearance.h"
#include "conversation/ReadingWarmup.h"
#include "model/metrics/UsageMetrics.h"
#include "shell/AppDelegate.h"
#include "shell/CorvellaApp.h"
#include "shell/MailOperations.h"
#include "shell/MainWindow.h"
#include "shell/MenuBar.h"
#include "shell/ModelTypes.h"
#include "shell/ShellBridge.h"
#include "shell/UndoToast.h"
#include "tests/support/AppCoreTestSupport.h"
#include "tests/support/RecordingOperations.h"
#include "tests/support/ViewTestSupport.h"
#include "tests/tasks/TaskSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTranslator>
#include <QtTest>
#include <atomic>
#include <cmath>

using namespace corvella::app;
using namespace corvella::app::test;
namespace scripted = corvella::scripted;

namespace {

// The action with this text in the window's menu of this title (other menus may hold the same
// text: the view "Sua vez" besides the turn "Sua vez").
QObject* menuAction(QQuickWindow* window, const QString& menu, const QString& text) {
    for (QObject* m : window->findChildren<QObject*>()) {
        if (!m->inherits("QQuickMenu") || m->property("title").toString() != menu)
            continue;
        for (QObject* o : m->findChildren<QObject*>(Qt::FindDirectChildrenOnly)) {
            if (o->inherits("QQuickAction") && o->property("text").toString() == text)
                return o;
        }
    }
    return nullptr;
}

template <class T = QObject> T* find(QObject* root, const char* name) {
    const QString n = QString::fromLatin1(name);
    if (auto* o = root->findChild<T*>(n))
        return o;
    if (auto* w = qobject_cast<QQuickWindow*>(root))
        return qobject_cast<T*>(findIn(w->contentItem(), n, true));
    return nullptr;
}

// The texts of a dialog's buttons, in their row: the application speaks Portuguese, so none of Qt's
// own English texts may show there.
void collectButtons(QQuickItem* item, QStringList& texts) {
    if (!item)
        return;
    if (item->inherits("QQuickAbstractButton") && item->isVisible())
        texts << item->property("text").toString();
    for (QQuickItem* child : item->childItems())
        collectButtons(child, texts);
}
QStringList buttonTexts(QObject* dialog) {
    QStringList texts;
    if (dialog)
        collectButtons(dialog->property("footer").value<QQuickItem*>(), texts);
    texts.sort();
    return texts;
}

// Typed as a person types, each character a press and a release to the window's focused item.
void typeInto(QWindow* window, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(window, &press);
        QCoreApplication::sendEvent(window, &release);
    }
}

bool shows(QObject* root, const char* name) {
    QObject* o = find(root, name);
    return o && o->property("visible").toBool();
}

// The window's one focus ring (FocusRing.qml) and what its tracker says.
QObject* focusTracker(QQuickWindow* window) {
    for (QObject* o : window->findChildren<QObject*>())
        if (o->inherits("corvella::app::FocusRingTracker"))
            return o;
    return nullptr;
}

// Whether the screen shows the ring where the tracker puts it: the ring's colour on the middle of
// its top and left edges.
bool ringDrawn(QQuickWindow* window) {
    QObject* tracker = focusTracker(window);
    if (!tracker || !tracker->property("shown").toBool())
        return false;
    const QRect r = tracker->property("rect").toRectF().toRect();
    const QImage shot = window->grabWindow();
    const qreal scale = shot.width() / qreal(window->width());
    const QColor ring = Appearance::instance()->focusRing();
    const auto at = [&](int x, int y) {
        return shot.pixelColor(int(x * scale), int(y * scale)) == ring;
    };
    return at(r.center().x(), r.top()) && at(r.left(), r.center().y());
}

// Contrast of two colours as the web's accessibility guidelines measure it (1 to 21).
double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

class ViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Harness> h;
    std::unique_ptr<QQmlEngine> engine;
    RecordingOperations ops;
    int quits = 0;

    // One started main window for all the rows of a table whose rows only select a conversation and
    // trigger an item: the recording takes each operation and changes nothing the window shows, so
    // the window a row leaves is the one the next row would make, without the ~3 s a main window and
    // its start cost under the sanitizer. Kept until the table's last row, or a failed one.
    struct SharedWindow {
        std::unique_ptr<Harness> h;
        std::unique_ptr<QQmlEngine> engine;
        std::unique_ptr<QQuickWindow> window;
    };
    std::unique_ptr<SharedWindow> shared;
    QByteArray sharedUntilRow;

    void prepare() {
        scripted::reset();
        h = std::make_unique<Harness>();
        engine = viewsOver(*h, &ops);
        ShellBridge::instance()->quit = [this] {
            ++quits;
        };
        h->model->windowOpener = [this] {
            openMain();
        };
    }

    QQuickWindow* openMain() {
        QQuickWindow* window = createMainWindow(engine.get());
        window->show();
        return window;
    }

    MainWindowState* stateOf(QQuickWindow* window) {
        return window->property("windowState").value<MainWindowState*>();
    }

    // The window's first new-mail pane, and an item of it.
    QQuickItem* pane(QQuickWindow* window, MainWindowState* st) {
        if (st->compositions().empty())
            return nullptr;
        const QString id = st->compositions().front().id.toString(QUuid::WithoutBraces);
        return qobject_cast<QQuickItem*>(findIn(window->contentItem(), "newMail:" + id));
    }
    QQuickItem* inPane(QQuickWindow* window, MainWindowState* st, const char* name) {
        QQuickItem* p = pane(window, st);
        return p ? qobject_cast<QQuickItem*>(findIn(p, QString::fromLatin1(name))) : nullptr;
    }

    std::vector<nlohmann::json> fixtureMessages() {
        std::vector<nlohmann::json> messages;
        const char* subjects[] = {"Proposta revisada", "Reunião de quinta", "Fatura de março",
                                  "Viagem a Lisboa"};
        for (int i = 0; i < 4; ++i) {
            auto m = message("m" + std::to_string(i), "t" + std::to_string(i), i % 2 == 0);
            m["subject"] = subjects[i];
            m["date"] = "2025-03-05T11:0" + std::to_string(i) + ":00Z";
            messages.push_back(m);
        }
        return messages;
    }

private slots:
    void cleanup() {
        if (shared && (QTest::currentTestFailed() || sharedUntilRow == QTest::currentDataTag()))
            shared.reset();
        engine.reset();
        h.reset();
    }
    void cleanupTestCase() { shared.reset(); }

    void startingShowsTheIndicator() {
        prepare();
        QQuickWindow* w = openMain();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(w->objectName(), QString("main"));
        QCOMPARE(w->width(), 1240);
        QVERIFY(shows(w, "startingIndicator"));
        saveScreen(w, "root-starting");
        delete w;
    }

    // The waiting view moves, but draws only a few frames a second: under software rendering a
    // spinner drawn every frame takes the core the engine needs to open the mailbox. Once the
    // start-up ends the indicator is gone and nothing keeps stepping it.
    void startingIndicatorRedrawsAtALowRateAndStopsWhenReady() {
        prepare();
        h->scriptStart(snapshotJson({}, {}));
        QQuickWindow* w = openMain();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QObject* indicator = find(w, "startingIndicator");
        QVERIFY(indicator && indicator->property("visible").toBool());
        int frames = 0;
        QObject::connect(
            w, &QQuickWindow::frameSwapped, w, [&frames] { ++frames; }, Qt::DirectConnection);
        QSet<int> leads{indicator->property("lead").toInt()};
        QElapsedTimer watched;
        watched.start();
        while (watched.elapsed() < 1500) {
            QTest::qWait(50);
            leads.insert(indicator->property("lead").toInt());
        }
        const qint64 elapsed = watched.elapsed();
        QVERIFY2(leads.size() >= 2, "the indicator does not move");
        // A step every 200 ms: allow twice as many frames, far below a frame per vertical refresh.
        QVERIFY2(frames <= 2 + elapsed / 100,
                 qPrintable(QStringLiteral("%1 frames in %2 ms").arg(frames).arg(elapsed)));

        h->startAndWait();
        QTRY_VERIFY(!shows(w, "startingIndicator"));
        QObject* step = find(w, "startingIndicatorStep");
        QVERIFY(step);
        QCOMPARE(step->property("running").toBool(), false);
        delete w;
    }

    void failureViewsShowProblemFolderAndQuitOnReturn_data() {
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("line");
        QTest::newRow("busy") << 1 << "O Corvella já está aberto"
                              << "Nada foi alterado.";
        QTest::newRow("futureData") << 2 << "Estes dados são de uma versão mais nova"
                                    << "Nada foi alterado.";
        QTest::newRow("other") << 0 << "Não deu para abrir os dados do Corvella"
                               << "(Command(code: \"unsupported\"))";
    }
    void failureViewsShowProblemFolderAndQuitOnReturn() {
        QFETCH(int, tag);
        QFETCH(QString, title);
        QFETCH(QString, line);
        prepare();
        const QString folder = h->dir.path() + "/dados";
        qputenv("CORVELLA_DATA_DIR", folder.toUtf8());
        h->scriptStart();
        if (tag)
            scripted::setStartFailure(tag);
        else
            scripted::script("gmail_start", scripted::commandFailure("unsupported"));
        QQuickWindow* w = openMain();
        h->startAndWait();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QTRY_VERIFY(find(w, "unavailableTitle"));
        QCOMPARE(find(w, "unavailableTitle")->property("text").toString(), title);
        QVERIFY(find(w, "failureLine")->property("text").toString().endsWith(line));
        QCOMPARE(find(w, "failureFolder")->property("text").toString(), "Os dados continuam em: " + folder);
        saveScreen(w, QStringLiteral("failure-") + QTest::currentDataTag());
        quits = 0;
        w->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::keyClick(w, Qt::Key_Return);
        QCOMPARE(quits, 1);
        delete w;
        qunsetenv("CORVELLA_DATA_DIR");
    }

    void recoveryAlertOncePerRunAcrossWindows() {
        prepare();
        h->scriptStart(snapshotJson({}, {}));
        scripted::setStartupNotice("restored");
        QQuickWindow* first = openMain();
        QQuickWindow* second = openMain();
        h->startAndWait();
        QVERIFY(QTest::qWaitForWindowExposed(first));
        QTRY_VERIFY(shows(first, "recoveryAlert") && shows(second, "recoveryAlert"));
        saveScreen(first, "recovery-alert");
        QCOMPARE(buttonTexts(find(first, "recoveryAlert")), QStringList{"OK"});
        h->model->clearStartupNotice(); // "OK" in one window
        QTRY_VERIFY(!shows(first, "recoveryAlert") && !shows(second, "recoveryAlert"));
        QQuickWindow* third = openMain();
        QTest::qWait(100);
        QVERIFY(!shows(third, "recoveryAlert"));
        delete first;
        delete second;
        delete third;
    }

    void welcomeWithoutAccounts() {
        prepare();
        h->scriptStart(snapshotJson({}, {}));
        QQuickWindow* w = openMain();
        h->startAndWait();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        saveScreen(w, "welcome");
        delete w;
    }

    void loginLaunchClosesTheWindowAndReopenBringsOneBack() {
        prepare();
        h->scriptStart(snapshotJson({account("acc1")}, {}));
        AppDelegate delegate(*h->model, &h->notifications, h->defaults.get());
        h->model->setStartHidden(true);
        QQuickWindow* w = openMain();
        QTRY_VERIFY(!w->isVisible());
        QVERIFY(h->notifications.shown.isEmpty());
        QPointer<QQuickWindow> reopened;
        h->model->windowOpener = [&] {
            reopened = openMain();
        };
        delegate.reopen();
        QVERIFY(reopened && reopened->isVisible());
        delete w;
        delete reopened;
    }

    // A launch by hand while the login launch is still starting (its reopen handled before the
    // login launch hides its first window): that window stays, and closes when asked like any other.
    void aReopenWhileTheLoginLaunchStartsKeepsItsWindow() {
        prepare();
        h->scriptStart(snapshotJson({account("acc1")}, {}));
        AppDelegate delegate(*h->model, &h->notifications, h->defaults.get());
        h->model->setStartHidden(true);
        QQuickWindow* w = openMain();
        delegate.reopen(); // before the event loop runs the login launch's hiding
        QTest::qWait(200);
        QVERIFY(w->isVisible());
        w->close();
        QTRY_VERIFY(!w->isVisible());
        delete w;
    }

    // The program launches the start-up before it builds its first window, so that the engine's
    // opening of the database overlaps the views' making: a window may then appear once the start-up
    // has already ended, and shows where it ended; at login it still closes as it appears.
    void aWindowMadeAfterTheLaunchShowsWhereTheStartEnded_data() {
        QTest::addColumn<QString>("ending");
        QTest::newRow("welcome") << "welcome";
        QTest::newRow("failure") << "failure";
        QTest::newRow("loginItem") << "loginItem";
    }
    void aWindowMadeAfterTheLaunchShowsWhereTheStartEnded() {
        QFETCH(QString, ending);
        prepare();
        h->scriptStart(ending == "loginItem" ? snapshotJson({account("acc1")}, {}) : snapshotJson({}, {}));
        if (ending == "failure")
            scripted::setStartFailure(2);
        AppDelegate delegate(*h->model, &h->notifications, h->defaults.get());
        delegate.launch(ending == "loginItem");
        QTRY_VERIFY_WITH_TIMEOUT(h->model->phase() != AppModel::Phase::Starting, 10000);
        QQuickWindow* w = openMain();
        if (ending == "loginItem") {
            QTRY_VERIFY(!w->isVisible());
            QVERIFY(h->notifications.shown.isEmpty());
        } else {
            QVERIFY(QTest::qWaitForWindowExposed(w));
            QVERIFY(!shows(w, "startingIndicator"));
            if (ending == "welcome") {
                QTRY_VERIFY(shows(w, "welcomeView"));
            } else {
                QTRY_VERIFY(find(w, "unavailableTitle"));
                QCOMPARE(find(w, "unavailableTitle")->property("text").toString(),
                         "Estes dados são de uma versão mais nova");
            }
        }
        delete w;
    }

    void mainWindowLightAndDarkWithComposersAndCloseQuestion() {
        prepare();
        h->scriptStart(snapshotJson({account("acc1")}, fixtureMessages()));
        QQuickWindow* w = openMain();
        h->startAndWait();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        MainWindowState* st = stateOf(w);
        QVERIFY(st);
        st->inbox()->select(h->model->conversationValues().at(0).id);
        saveScreen(w, "main-light");
        delete w;

        h->defaults->setValue("appearance", "dark");
        w = openMain();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(QGuiApplication::palette().color(QPalette::Window),
                 Appearance::palette(true).color(QPalette::Window));
        st = stateOf(w);
        st->inbox()->selectMany(
            {h->model->conversationValues().at(0).id, h->model->conversationValues().at(1).id});
        saveScreen(w, "main-dark");
        h->defaults->setValue("appearance", "light");
        Appearance::instance()->applyAppearance();

        for (int i = 0; i < 3; ++i)
            h->model->compose(ComposeSeed{});
        QTRY_VERIFY(shows(w, "draftsBar"));
        QVERIFY(find(w, "draft3")->property("highlighted").toBool());
        saveScreen(w, "composers");
        w->close(); // the guard asks
        QTRY_VERIFY(shows(w, "closeQuestion"));
        QVERIFY(w->isVisible());
        saveScreen(w, "close-question");
        QCOMPARE(buttonTexts(find(w, "closeQuestion")), (QStringList{"Continuar escrevendo", "Descartar"}));
        QMetaObject::invokeMethod(find(w, "keepWriting"), "clicked");
        QTRY_VERIFY(!shows(w, "closeQuestion"));
        QCOMPARE(st->compositions().size(), size_t(3));
        delete w;
    }

    // The program's own quit paths (the tray's item, Ctrl+Q) ask the window with drafts through its
    // dialog: "Continuar escrevendo" keeps Corvella running, "Descartar" lets the quit go on.
    void quitWithOpenComposersAsksThroughTheWindow() {
        prepare();
        h->scriptStart(snapshotJson({account("acc1")}, fixtureMessages()));
        AppDelegate delegate(*h->model, &h->notifications, h->defaults.get());
        CorvellaApp app(*h->model, delegate, h->defaults.get());
        int quits = 0;
        app.quitApplication = [&] {
            ++quits;
        };
        app.showTray();
        QQuickWindow* w = app.openMainWindow();
        QVERIFY(w);
        h->startAndWait();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        MainWindowState* st = stateOf(w);
        for (int i = 0; i < 3; ++i)
            h->model->compose(ComposeSeed{});
        QTRY_VERIFY(shows(w, "draftsBar"));

        app.tray()->content()->quitApp();
        QTRY_VERIFY(shows(w, "closeQuestion"));
        QMetaObject::invokeMethod(find(w, "keepWriting"), "clicked");
        QTRY_VERIFY(!shows(w, "closeQuestion"));
        QCOMPARE(quits, 0);
        QCOMPARE(st->compositions().size(), size_t(3));
        QVERIFY(w->isVisible());

        w->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::keyClick(w, Qt::Key_Q, Qt::ControlModifier);
        QTRY_VERIFY(shows(w, "closeQuestion"));
        QCOMPARE(quits, 0);
        QMetaObject::invokeMethod(find(w, "discard"), "clicked");
        QTRY_COMPARE(quits, 1);
        QVERIFY(st->compositions().empty());

        // Without drafts nobody is asked.
        app.tray()->content()->quitApp();
        QCOMPARE(quits, 2);
        QVERIFY(!shows(w, "closeQuestion"));
        delete w;
    }

    // Closing the main window and bringing it back (a second launch, the tray) leaves one main
    // window alive: the closed one is destroyed rather than kept hidden with everything it drew.
    // Each road to a closed window, three times over: closed as a window manager closes it, closed
    // by "Descartar" with drafts open, and closed by the login launch itself.
    void aClosedMainWindowGoesAndAReopenLeavesOne_data() {
        QTest::addColumn<QString>("closing");
        QTest::newRow("close") << "close";
        QTest::newRow("discarding drafts") << "discard";
        QTest::newRow("login launch") << "login";
    }
    void aClosedMainWindowGoesAndAReopenLeavesOne() {
        QFETCH(QString, closing);
        prepare();
        h->scriptStart(snapshotJson({account("acc1")}, fixtureMessages()));
        AppDelegate delegate(*h->model, &h->notifications, h->defaults.get());
        CorvellaApp app(*h->model, delegate, h->defaults.get());
        // The main windows this case made (earlier cases may leave theirs).
        QList<QWindow*> earlier;
        const auto mainWindows = [&earlier] {
            QList<QWindow*> found;
            for (QWindow* w : QGuiApplication::allWindows())
                if (w->objectName() == QStringLiteral("main") && !earlier.contains(w))
                    found << w;
            return found;
        };
        earlier = mainWindows();
        h->model->setStartHidden(closing == "login");
        QPointer<QQuickWindow> w = app.openMainWindow();
        QVERIFY(w);
        h->startAndWait();
        for (int cycle = 0; cycle < 3; ++cycle) {
            if (closing == "login" && cycle == 0) {
                QTRY_VERIFY(!w || !w->isVisible());
            } else {
                QVERIFY(QTest::qWaitForWindowExposed(w));
                if (closing == "discard") {
                    h->model->compose(ComposeSeed{});
                    QTRY_VERIFY(shows(w, "draftsBar"));
                    w->close();
                    QTRY_VERIFY(shows(w, "closeQuestion"));
                    QMetaObject::invokeMethod(find(w, "discard"), "clicked");
                } else {
                    w->close();
                }
                QTRY_VERIFY(!w || !w->isVisible());
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY2(!w, "the closed main window is still alive");
            QVERIFY(mainWindows().isEmpty());
            delegate.reopen();
            QCOMPARE(mainWindows().size(), 1);
            w = qobject_cast<QQuickWindow*>(mainWindows().front());
            QVERIFY(w && w->isVisible());
        }
        if (closing == "close")
            saveScreen(w, "reopened-main-window");
        delete w.data();
    }

    // Each item of the "Arquivo" and "Conversa" menus reaches the operation it names, on the
    // conversation selected in its own window.
    void menuItemsReachTheirOperations_data() {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("call");
        const QString turns = "De quem é a vez";
        QTest::newRow("print") << "Arquivo"
                               << "Imprimir conversa…"
                               << "print %1";
        QTest::newRow("archive") << "Conversa"
                                 << "Arquivar ou voltar para a Caixa"
                                 << "archive";
        QTest::newRow("trash") << "Conversa"
                               << "Mover para a Lixeira"
                               << "trash";
        QTest::newRow("mute") << "Conversa"
                              << "Silenciar conversa"
                              << "mute %1";
        QTest::newRow("forward") << "Conversa"
                                 << "Encaminhar"
                                 << "forward %1";
        QTest::newRow("star") << "Conversa"
                              << "Pôr ou tirar a estrela"
                              << "star";
        QTest::newRow("turn automatic") << turns << "Automático"
                                        << "turn %1 -1";
        QTest::newRow("turn mine") << turns << "Sua vez"
                                   << "turn %1 " + QString::number(int(Turn::mine));
        QTest::newRow("turn theirs") << turns << "Vez deles"
                                     << "turn %1 " + QString::number(int(Turn::theirs));
        QTest::newRow("turn none") << turns << "Nada pendente"
                                   << "turn %1 " + QString::number(int(Turn::none));
        sharedUntilRow = "turn none";
    }
    void menuItemsReachTheirOperations() {
        QFETCH(QString, menu);
        QFETCH(QString, item);
        QFETCH(QString, call);
        if (!shared) {
            prepare();
            h->scriptStart(snapshotJson({account("acc1")}, fixtureMessages()));
            std::unique_ptr<QQuickWindow> made(openMain());
            h->startAndWait();
            QVERIFY(QTest::qWaitForWindowExposed(made.get()));
            shared.reset(new SharedWindow{std::move(h), std::move(engine), std::move(made)});
            shared->h->model->windowOpener = [this] {
                createMainWindow(shared->engine.get())->show();
            };
        }
        QQuickWindow* w = shared->window.get();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const QString id = shared->h->model->conversationValues().at(1).id;
        stateOf(w)->inbox()->select(id);
        QObject* action = menuAction(w, menu, item);
        QVERIFY2(action, qPrintable(item));
        QTRY_VERIFY(action->property("enabled").toBool());
        ops.calls.clear();
        QVERIFY(QMetaObject::invokeMethod(action, "trigger"));
        QCOMPARE(ops.calls, QStringList{call.contains("%1") ? call.arg(id) : call});
    }

    void shortcutsSheetToastAndUndoKey() {
        prepare();
        h->scriptStart(snapshotJson({account("acc1")}, fixtureMessages()));
        QQuickWindow* w = openMain();
        h->startAndWait();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        MainWindowState* st = stateOf(w);
        w->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(w));
        st->shortcuts();
        QTRY_VERIFY(find(w, "shortcutsSheet") && find(w, "shortcutsSheet")->property("opened").toBool());
        saveScreen(w, "shortcuts");
        QCOMPARE(buttonTexts(find(w, "shortcutsSheet")), QStringList{"OK"});
        // "OK" is the default button: Return closes the sheet and the window's state follows.
        QTest::keyClick(w, Qt::Key_Return);
        QTRY_VERIFY(!st->shortcutsOpen());
        st->shortcuts();
        QTRY_VERIFY(find(w, "shortcutsSheet")->property("opened").toBool());
        QMetaObject::invokeMethod(find(w, "shortcutsOk"), "clicked");
        QTRY_VERIFY(!st->shortcutsOpen());
        int undone = 0;
        h->model->setUndo(UndoAction{QUuid::createUuid(), "Conversa arquivada.", 7, {}, [&] {
                                         ++undone;
                                     }});
        QTest::qWait(300);
        saveScreen(w, "undo-toast");
        // Ctrl+Z in a focused text field undoes the typing, not the move.
        w->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(w));
        h->model->compose(ComposeSeed{});
        QTRY_VERIFY(find<QQuickItem>(w, "subjectField"));
        auto* text = find<QQuickItem>(w, "subjectField");
        // The pane puts the keys in "Para" once it is laid out; the subject is chosen after that.
        QTRY_VERIFY(w->activeFocusItem() && pane(w, st) && pane(w, st)->isAncestorOf(w->activeFocusItem()));
        text->forceActiveFocus();
        QTest::keyClick(w, Qt::Key_O);
        QTest::keyClick(w, Qt::Key_I);
        QCOMPARE(text->property("text").toString(), QString("oi"));
        QTest::keySequence(w, QKeySequence::Undo);
        QCOMPARE(text->property("text").toString(), QString());
        QCOMPARE(undone, 0);
        QVERIFY(h->model->undo());
        // The field has nothing left to undo: the next Ctrl+Z, still in the field, is the window's.
        QVERIFY(text->hasActiveFocus());
        QTest::keySequence(w, QKeySequence::Undo);
        QCOMPARE(undone, 1);
        QCOMPARE(text->property("text").toString(), QString());
        delete w;
    }

    // New mail opened from the window's own commands: the pane takes its request, so "De" names the
    // account, a forward brings the subject and the quoted text; what is typed goes out on Ctrl+Enter
    // and the pane closes; × and "Conversas" put a pane away. Nothing on the way is a script error.
    void aNewMailInTheWindowStartsFromItsRequest() {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("TypeError|ReferenceError")));
        prepare();
        h->scriptStart(snapshotJson({account("acc1")}, fixtureMessages()));
        scripted::always("mail_attachment_unstage", scripted::answer("null"));
        scripted::always("mail_remote_drafts", scripted::answer(R"({"drafts":[]})"));
        scripted::always("mail_forward_files", scripted::answer(R"({"attachments":[],"skipped":[]})"));
        QQuickWindow* w = openMain();
        h->startAndWait();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        MainWindowState* st = stateOf(w);
        w->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(w));

        // A forward of the selected conversation, as the F key and "Encaminhar" ask the model.
        const Conversation c = h->model->conversationValues().front();
        st->inbox()->select(c.id);
        h->model->forward(c);
        QTRY_COMPARE(st->compositions().size(), size_t(1));
        QTRY_VERIFY(pane(w, st) && inPane(w, st, "subjectField")->isVisible());
        QTRY_VERIFY(!inPane(w, st, "fromPicker")->property("displayText").toString().isEmpty());
        QVERIFY2(inPane(w, st, "subjectField")->property("text").toString().contains(c.subject),
                 qPrintable(inPane(w, st, "subjectField")->property("text").toString()));
        QTRY_VERIFY(inPane(w, st, "forwardedBox")->isVisible());
        saveScreen(w, "window-forward");
        // Bold and a link in the body, as the editor draws them.
        QObject* draft = pane(w, st)->property("st").value<QObject*>();
        QVERIFY(draft);
        QVERIFY(draft->setProperty(
            "body",
            QStringLiteral("Segue **em anexo**, veja [o contrato](https://exemplo.com.br/contrato).")));
        QTRY_VERIFY(inPane(w, st, "richEditor"));
        saveScreen(w, "window-bold-and-link");
        // "Conversas" brings the reading view back; the pane stays in the drafts bar.
        QMetaObject::invokeMethod(find(w, "showConversations"), "clicked");
        QTRY_VERIFY(!st->showsComposers());
        QCOMPARE(st->compositions().size(), size_t(1));
        st->bringComposer(0);
        QTRY_VERIFY(inPane(w, st, "closeDraft") && inPane(w, st, "closeDraft")->isVisible());
        QMetaObject::invokeMethod(inPane(w, st, "closeDraft"), "clicked");
        QTRY_VERIFY(shows(w, "discardDialog"));
        QMetaObject::invokeMethod(find(w, "discardButton"), "clicked");
        QTRY_VERIFY(st->compositions().empty());

        // Ctrl+N: typed recipient, subject and body, sent with Ctrl+Enter.
        scripted::script("gmail_send_new", scripted::answer(R"("t-new")"));
        w->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::keyClick(w, Qt::Key_N, Qt::ControlModifier);
        QTRY_COMPARE(st->compositions().size(), size_t(1));
        QTRY_VERIFY(pane(w, st) && inPane(w, st, "toField")->isVisible());
        auto* to = inPane(w, st, "toField")->property("input").value<QQuickItem*>();
        QVERIFY(to);
        to->forceActiveFocus();
        typeInto(w, QStringLiteral("ana@example.com,"));
        inPane(w, st, "subjectField")->forceActiveFocus();
        typeInto(w, QStringLiteral("Relatório de março"));
        QTest::keyClick(w, Qt::Key_Return);
        typeInto(w, QStringLiteral("Olá, segue a versão revisada à tarde."));
        saveScreen(w, "window-new-mail");
        // The send-later menu of the pane: its presets above the choice of a date.
        QQuickItem* clock = inPane(w, st, "sendLaterButton");
        QMetaObject::invokeMethod(clock, "clicked");
        QObject* later = clock->findChild<QObject*>("sendLaterMenu");
        QVERIFY(later);
        QTRY_VERIFY(later->property("opened").toBool());
        QQuickItem* first = nullptr;
        QMetaObject::invokeMethod(later, "itemAt", Q_RETURN_ARG(QQuickItem*, first), Q_ARG(int, 0));
        QVERIFY(first);
        QVERIFY2(first->property("text").toString().startsWith("Amanhã"),
                 qPrintable(first->property("text").toString()));
        saveScreen(w, "window-send-later-menu");
        QMetaObject::invokeMethod(later, "close");
        QTRY_VERIFY(!later->property("visible").toBool());
        inPane(w, st, "subjectField")->forceActiveFocus();
        QTest::keyClick(w, Qt::Key_Return, Qt::ControlModifier);
        auto sent = [] {
            for (const auto& call : scripted::calls())
                if (call.command == "gmail_send_new")
                    return QString::fromStdString(call.args);
            return QString();
        };
        QTRY_VERIFY(!sent().isEmpty());
        const QJsonObject request =
            QJsonDocument::fromJson(sent().toUtf8()).object().value("request").toObject();
        QCOMPARE(request.value("subject").toString(), QString("Relatório de março"));
        QCOMPARE(request.value("to").toArray().first().toString(), QString("ana@example.com"));
        QVERIFY2(request.value("body").toString().startsWith("Olá, segue a versão revisada à tarde."),
                 qPrintable(request.value("body").toString()));
        QTRY_VERIFY(st->compositions().empty());
        delete w;
    }

    // Letters typed while a dialog is in front (the file dialog of the reply's paperclip) stay in
    // the dialog; once it is closed they are the window's shortcuts again. A click anywhere on the
    // assistant's request box puts the focus in its field, and what is typed there is text.
    void lettersStayInADialogAndInTheAssistantsBox() {
        prepare();
        h->scriptStart(snapshotJson({account("acc1")}, fixtureMessages()));
        scripted::always("mail_remote_drafts", scripted::answer(R"({"drafts":[]})"));
        QQuickWindow* w = openMain();
        h->startAndWait();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        MainWindowState* st = stateOf(w);
        w->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(w));
        st->inbox()->select(h->model->conversationValues().front().id);
        QTRY_VERIFY(findItem(w, "attachButton") && findItem(w, "attachButton")->isVisible());
        // Qt's translations, as the program loads them at its start: the dialog speaks Portuguese.
        std::unique_ptr<QTranslator> qtTexts(installQtTranslations(QLocale::system()));
        QVERIFY(qtTexts);
        ops.calls.clear();
        QMetaObject::invokeMethod(findItem(w, "attachButton"), "clicked");
        // The paperclip's dialog is Qt's widget dialog, a window of its own that takes several files.
        const auto fileDialog = []() -> QFileDialog* {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
                    return dialog;
            return nullptr;
        };
        QTRY_VERIFY(fileDialog());
        QFileDialog* dialog = fileDialog();
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
        QStringList texts;
        for (const QPushButton* button : dialog->findChildren<QPushButton*>())
            texts << button->text().remove(u'&');
        QVERIFY2(texts.contains("Abrir") && texts.contains("Cancelar"), qPrintable(texts.join(", ")));
        QVERIFY(dialog->grab().save(QStringLiteral(CORVELLA_SCREENS "/file-dialog.png")));
        for (const Qt::Key key : {Qt::Key_T, Qt::Key_N, Qt::Key_E, Qt::Key_S})
            QTest::keyClick(dialog, key);
        QVERIFY(!st->editor());
        QVERIFY(st->compositions().empty());
        QCOMPARE(ops.calls, QStringList());
        dialog->reject();
        QTRY_VERIFY(!fileDialog());
        w->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTRY_COMPARE(keyHolder(w, w->activeFocusItem()), KeyHolder::window);
        QTest::keyClick(w, Qt::Key_S);
        QCOMPARE(ops.calls, QStringList{"star"});

        st->show("assistant");
        QTRY_VERIFY(findItem(w, "assistantRequestBox") && findItem(w, "assistantRequestBox")->isVisible());
        QQuickItem* box = findItem(w, "assistantRequestBox");
        QQuickItem* field = findItem(w, "assistantInput");
        QVERIFY(field);
        // On the card's margin beside the text, where a person aims at the box.
        const QPointF at = box->mapToScene(QPointF(6, box->height() / 2));
        QTest::mouseClick(w, Qt::LeftButton, {}, at.toPoint());
        QTRY_VERIFY(field->hasActiveFocus());
        QTest::keyClick(w, Qt::Key_N);
        QTest::keyClick(w, Qt::Key_T);
        QCOMPARE(field->property("text").toString(), QString("nt"));
        QVERIFY(st->compositions().empty());
        QVERIFY(!st->editor());
        // On the text itself, after the focus went elsewhere (a menu title lit by Esc, the list).
        w->property("menuBar").value<QQuickItem*>()->forceActiveFocus();
        QTRY_VERIFY(!field->hasActiveFocus());
        QTest::mouseClick(w, Qt::LeftButton, {},
                          field->mapToScene(QPointF(40, field->height() / 2)).toPoint());
        QTRY_VERIFY(field->hasActiveFocus());
        QTest::keyClick(w, Qt::Key_E);
        QCOMPARE(field->property("text").toString(), QString("nte"));
        QCOMPARE(ops.calls, QStringList{"star"});
        delete w;
    }

    // The main window reopens where and as large as it was last: the next start finds the place in
    // the settings.
    void theMainWindowKeepsItsSizeAndPlace() {
        prepare();
        h->scriptStart(snapshotJson({account("acc1")}, fixtureMessages()));
        QQuickWindow* w = openMain();
        h->startAndWait();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const QRect chosen(120, 90, 1100, 700);
        w->setGeometry(chosen);
        QTRY_COMPARE(w->geometry(), chosen);
        QTRY_COMPARE(h->defaults->value("mainWindowFrame").toRect(), chosen);
        delete w;
        w = openMain();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QTRY_COMPARE(w->geometry(), chosen);
        delete w;
    }

    // Open menus show each entry's keys beside its whole title: the window's menus and the
    // conversation's own menu with a long address, elided in its middle only.
    void menusShowTheirKeysAndWholeTitles() {
        prepare();
        h->scriptStart(snapshotJson({account("acc1")}, fixtureMessages()));
        QQuickWindow* w = openMain();
        h->startAndWait();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        stateOf(w)->inbox()->select(h->model->conversationValues().at(1).id);
        const QList<std::pair<QString, QString>> keysOf = {{"Arquivar ou voltar para a Caixa", "Ctrl+Alt+A"},
                                                           {"Adiar…", "Ctrl+Alt+B"},
                                                           {"Resumir conversa", "Ctrl+Alt+R"},
                                                           {"Imprimir conversa…", "Ctrl+P"},
                                                           {"Ajustes…", "Ctrl+,"},
                                                           {"Buscar ou agir…", "Ctrl+K"},
                                                           {"Lixeira", "Ctrl+9"},
                                                           {"Atalhos de teclado", "Ctrl+/"},
                                                           {"Mover para a Lixeira", ""}};
        QMap<QString, QString> shown;
        for (const QString& title : QStringList{"Arquivo", "Caixa", "Conversa", "Ajuda"}) {
            QObject* menu = nullptr;
            for (QObject* m : w->findChildren<QObject*>())
                if (m->inherits("QQuickMenu") && m->property("title").toString() == title)
                    menu = m;
            QVERIFY2(menu, qPrintable(title));
            QVERIFY(QMetaObject::invokeMethod(menu, "open"));
            QTRY_VERIFY(menu->property("opened").toBool());
            for (int i = 0; i < menu->property("count").toInt(); ++i) {
                QQuickItem* entry = nullptr;
                QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, i));
                auto* text = entry ? entry->findChild<QQuickItem*>("plainMenuItemText") : nullptr;
                if (!text)
                    continue;
                QVERIFY2(!text->property("truncated").toBool(),
                         qPrintable(text->property("text").toString()));
                auto* keys = entry->findChild<QQuickItem*>("menuEntryKeys");
                QVERIFY(keys);
                shown.insert(text->property("text").toString(), keys->property("text").toString());
            }
            if (title == "Conversa")
                saveScreen(w, "main-menu-conversation-keys");
            QMetaObject::invokeMethod(menu, "close");
            QTRY_VERIFY(!menu->property("visible").toBool());
        }
        for (const auto& [title, keys] : keysOf) {
            QVERIFY2(shown.contains(title), qPrintable(title));
            QCOMPARE(shown.value(title), keys);
        }
        delete w;
    }

    // The menu bar takes the window's colours, also when the appearance changes while it is open.
    void theMenuBarFollowsTheAppearance() {
        prepare();
        h->scriptStart(snapshotJson({account("acc1")}, fixtureMessages()));
        QQuickWindow* w = openMain();
        h->startAndWait();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        auto* bar = w->property("menuBar").value<QQuickItem*>();
        QVERIFY(bar);
        const auto barColour = [&] {
            const QImage image = w->grabWindow();
            return image.pixelColor(QPoint(int(bar->width()) - 20, int(bar->height()) / 2));
        };
        for (const bool dark : {true, false, true}) {
            h->defaults->setValue("appearance", dark ? "dark" : "light");
            Appearance::instance()->applyAppearance();
            QTest::qWait(100);
            QVERIFY2((barColour().lightness() < 128) == dark, dark ? "dark" : "light");
        }
        for (QObject* m : w->findChildren<QObject*>())
            if (m->inherits("QQuickMenu") && m->property("title").toString() == "Conversa")
                QMetaObject::invokeMethod(m, "open");
        saveScreen(w, "main-dark-menu-bar");
        h->defaults->setValue("appearance", "light");
        Appearance::instance()->applyAppearance();
        delete w;
    }

    // At 1024 by 700 the reading column keeps a usable width: the list narrows first, and the window
    // gets no narrower than its columns at their narrowest.
    void theReadingColumnKeepsAUsableWidth() {
        prepare();
        h->scriptStart(snapshotJson({account("acc1")}, fixtureMessages()));
        QQuickWindow* w = openMain();
        h->startAndWait();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        stateOf(w)->inbox()->select(h->model->conversationValues().at(0).id);
        w->resize(1024, 700);
        QTRY_COMPARE(w->width(), 1024);
        auto* detail = find<QQuickItem>(w, "detailColumn");
        QVERIFY(detail);
        // Wholly inside the window: nothing of the reading column is cut at the right edge.
        QTRY_COMPARE(detail->mapToScene(QPointF(detail->width(), 0)).x(), qreal(w->width()));
        QVERIFY2(detail->width() >= 400, qPrintable(QString::number(detail->width())));
        saveScreen(w, "main-1024");
        QCOMPARE(w->minimumWidth(), MainWindowState::windowMinimumWidth);
        delete w;
    }

    // At the window's smallest, a new mail with many recipients keeps its send button and footer
    // wholly inside the window: the fields scroll above them.
    void aNewMailKeepsItsSendRowAtTheWindowsMinimum() {
        prepare();
        h->scriptStart(snapshotJson({account("acc1")}, fixtureMessages()));
        QQuickWindow* w = openMain();
        h->startAndWait();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(w->minimumHeight(), MainWindowState::windowMinimumHeight);
        h->model->compose(ComposeSeed{});
        QTRY_VERIFY(pane(w, stateOf(w)));
        auto* st = pane(w, stateOf(w))->property("st").value<QObject*>();
        QTRY_VERIFY((st = pane(w, stateOf(w))->property("st").value<QObject*>()));
        QStringList many;
        for (int n = 0; n < 60; ++n)
            many << QStringLiteral("pessoa%1@cliente.example").arg(n);
        st->setProperty("to", many);
        w->resize(MainWindowState::windowMinimumWidth, MainWindowState::windowMinimumHeight);
        QTRY_COMPARE(w->height(), MainWindowState::windowMinimumHeight);
        for (const char* name : {"sendButton", "footerStatus"}) {
            auto* item = inPane(w, stateOf(w), name);
            QVERIFY(item);
            const auto box = [&] {
                return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            };
            QTRY_VERIFY2(box().bottom() <= w->height() && box().top() >= 0,
                         qPrintable(QStringLiteral("%1 at %2..%3 of %4")
                                        .arg(name)
                                        .arg(box().top())
                                        .arg(box().bottom())
                                        .arg(w->height())));
        }
        saveScreen(w, "new-mail-at-window-minimum");
        delete w;
    }

    // Once the window has drawn and stood still it warms its reading view: a view of a small
    // conversation of its own is made right of the window's edge, drawn once and let go, all in one
    // call. The user sees nothing of it: the frame that draws it places it wholly outside the window,
    // the focus stays where it was, the reading column's picture after it is the one before it (the
    // column lies at the window's right edge, beside where the view is drawn; a text cursor
    // elsewhere may blink meanwhile), the column keeps its empty state until a row is chosen, and
    // the engine hears nothing of it. Nor does anything that looks the window's items up by name:
    // no event is handed out while the view exists, so no test's step, timer or binding runs then.
    void theReadingViewIsWarmedOutOfSightAndLeavesNothing() {
        prepare();
        // A window of an earlier case may have warmed this process already.
        ReadingWarmup::setEnabled(true);
        h->scriptStart(snapshotJson({account("acc1")}, fixtureMessages()));
        QQuickWindow* w = openMain();
        h->startAndWait();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        auto* warmup = w->findChild<ReadingWarmup*>(QStringLiteral("readingWarmup"));
        QVERIFY(warmup);
        QTRY_COMPARE(warmup->stageText(), QStringLiteral("settling"));
        QQuickItem* focused = w->activeFocusItem();
        auto* column = find<QQuickItem>(w, "detailColumn");
        QVERIFY(column);
        const QRect columnRect = QRectF(column->mapToScene(QPointF(0, 0)) * w->devicePixelRatio(),
                                        QSizeF(column->width(), column->height()) * w->devicePixelRatio())
                                     .toAlignedRect();
        const QImage before = w->grabWindow().copy(columnRect);
        // Every frame synchronized while the view exists (the GUI thread waits meanwhile): whether
        // any of it lies inside the window, how many cards it made, whether it holds the focus.
        const QRectF windowRect(0, 0, w->width(), w->height());
        std::atomic<int> framesWithView = 0, inside = 0, focusInside = 0, cards = 0;
        const auto synced = connect(
            w, &QQuickWindow::beforeSynchronizing, w,
            [&] {
                auto* view =
                    qobject_cast<QQuickItem*>(findIn(w->contentItem(), QStringLiteral("warmupDetail")));
                if (!view)
                    return;
                ++framesWithView;
                if (view->mapRectToScene(QRectF(0, 0, view->width(), view->height())).intersects(windowRect))
                    ++inside;
                QQuickItem* f = w->activeFocusItem();
                if (f && (f == view || view->isAncestorOf(f)))
                    ++focusInside;
                int made = 0;
                const auto visit = [&](const auto& self, QQuickItem* item) -> void {
                    if (item->objectName().startsWith(QStringLiteral("message-warmup-")) &&
                        item->height() > 0)
                        ++made;
                    for (QQuickItem* child : item->childItems())
                        self(self, child);
                };
                visit(visit, view);
                cards = std::max(cards.load(), made);
            },
            Qt::DirectConnection);
        // A timer of no interval runs each time the event loop hands out its events, as a test's
        // step or a lookup between two of them does: at none of those moments does the window
        // hold the view or one of its cards.
        int lookups = 0, found = 0;
        QTimer everyTurn;
        everyTurn.setInterval(0);
        connect(&everyTurn, &QTimer::timeout, this, [&] {
            ++lookups;
            if (findIn(w->contentItem(), QStringLiteral("warmupDetail")) ||
                findIn(w->contentItem(), QStringLiteral("message-warmup-1")))
                ++found;
        });
        everyTurn.start();
        QTRY_COMPARE_WITH_TIMEOUT(warmup->stageText(), QStringLiteral("done"), 15000);
        // And for a few turns after: a view let go only later would be met then.
        QTest::qWait(200);
        everyTurn.stop();
        disconnect(synced);
        QVERIFY(framesWithView > 0);
        QVERIFY2(cards >= 1 && cards <= 4, qPrintable(QString::number(cards.load())));
        QCOMPARE(inside.load(), 0);
        QCOMPARE(focusInside.load(), 0);
        QVERIFY(lookups > 0);
        QCOMPARE(found, 0);
        QCOMPARE(w->activeFocusItem(), focused);
        // Let go: nothing of it stays in the window, and the column still shows its empty state.
        QVERIFY(!find(w, "warmupDetail"));
        QVERIFY(!find(w, "message-warmup-1"));
        QVERIFY(!findIn(column, QStringLiteral("conversationDetail")));
        QVERIFY(shows(w, "conversationsEmpty"));
        QCOMPARE(w->grabWindow().copy(columnRect), before);
        for (const scripted::Call& call : scripted::calls())
            QVERIFY2(call.args.find("warmup") == std::string::npos, call.command.c_str());

        // The first row chosen opens in the column as ever; the warm-up stays behind it.
        MainWindowState* st = stateOf(w);
        const QString id = h->model->conversationValues().at(0).id;
        st->inbox()->select(id);
        QTRY_VERIFY(findIn(column, QStringLiteral("conversationDetail")));
        QVERIFY(!find(w, "warmupDetail"));
        QCOMPARE(warmup->stageText(), QStringLiteral("done"));
        saveScreen(w, "main-after-warmup");
        delete w;
    }

    // A process warms once: the types, fonts and pictures the view leaves are the process's. Of two
    // windows that stand still together, the first to settle warms and the other skips; a window
    // made after that skips from the start.
    void aProcessWarmsItsReadingViewOnce() {
        prepare();
        ReadingWarmup::setEnabled(true);
        h->scriptStart(snapshotJson({account("acc1")}, fixtureMessages()));
        QQuickWindow* first = openMain();
        QQuickWindow* second = openMain();
        h->startAndWait();
        QVERIFY(QTest::qWaitForWindowExposed(first));
        QVERIFY(QTest::qWaitForWindowExposed(second));
        auto* one = first->findChild<ReadingWarmup*>(QStringLiteral("readingWarmup"));
        auto* other = second->findChild<ReadingWarmup*>(QStringLiteral("readingWarmup"));
        QVERIFY(one && other);
        const auto finished = [](ReadingWarmup* warmup) {
            return warmup->stage() == warmup::Stage::done || warmup->stage() == warmup::Stage::skipped;
        };
        QTRY_VERIFY_WITH_TIMEOUT(finished(one) && finished(other), 15000);
        QStringList stages{one->stageText(), other->stageText()};
        stages.sort();
        QCOMPARE(stages, QStringList({QStringLiteral("done"), QStringLiteral("skipped")}));
        QQuickWindow* third = openMain();
        auto* later = third->findChild<ReadingWarmup*>(QStringLiteral("readingWarmup"));
        QVERIFY(later);
        QCOMPARE(later->stageText(), QStringLiteral("skipped"));
        delete third;
        delete second;
        delete first;
    }

    // A conversation chosen before the window stood still has paid for its own opening: the warm-up
    // is skipped, and the column left empty again later does not bring it back.
    void aConversationChosenFirstSkipsTheWarmup() {
        prepare();
        ReadingWarmup::setEnabled(true);
        h->scriptStart(snapshotJson({account("acc1")}, fixtureMessages()));
        QQuickWindow* w = openMain();
        h->startAndWait();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        auto* warmup = w->findChild<ReadingWarmup*>(QStringLiteral("readingWarmup"));
        QVERIFY(warmup);
        int warmed = 0;
        const auto counted = connect(warmup, &ReadingWarmup::stageChanged, this, [&] {
            if (warmup->stage() == warmup::Stage::done)
                ++warmed;
        });
        QVERIFY2(warmup->stageText() == QStringLiteral("waiting") ||
                     warmup->stageText() == QStringLiteral("settling"),
                 qPrintable(warmup->stageText()));
        MainWindowState* st = stateOf(w);
        st->inbox()->select(h->model->conversationValues().at(0).id);
        QCOMPARE(warmup->stageText(), QStringLiteral("skipped"));
        st->inbox()->selectMany({});
        QTRY_VERIFY(shows(w, "conversationsEmpty"));
        QTest::qWait(3 * ReadingWarmup::quietMilliseconds);
        QCOMPARE(warmup->stageText(), QStringLiteral("skipped"));
        QCOMPARE(warmed, 0);
        QVERIFY(!find(w, "warmupDetail"));
        disconnect(counted);
        delete w;
    }

    // A click on a row of the task list opens that task in the detail column at once.
    void aClickedTaskOpensInTheDetail() {
        prepare();
        h->scriptStart(snapshotJson({account("acc1")}, fixtureMessages()));
        QQuickWindow* w = openMain();
        h->startAndWait();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        MailTask task = openTask("rent", "2025-03-06");
        task.title = "Pagar o aluguel";
        h->model->tasks().setTasks({task, openTask("other")});
        stateOf(w)->show("tasks");
        QTRY_VERIFY(find<QQuickItem>(w, "taskRow-rent") && find<QQuickItem>(w, "taskRow-rent")->isVisible());
        QVERIFY(!find(w, "taskTitle"));
        auto* row = find<QQuickItem>(w, "taskRow-rent");
        QTest::mouseClick(w, Qt::LeftButton, {},
                          row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
        QTRY_VERIFY(shows(w, "taskTitle"));
        QCOMPARE(find(w, "taskTitle")->property("text").toString(), QString("Pagar o aluguel"));
        saveScreen(w, "task-opened");
        delete w;
    }

    void toastsOfTheMailOperations() {
        prepare();
        const auto snapshot = snapshotJson({account("acc1")}, fixtureMessages());
        h->scriptStart(snapshot);
        QQuickWindow* w = openMain();
        h->startAndWait();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const Conversation c = h->model->conversationValues().front();
        // A move to the trash, with its "Desfazer".
        scripted::always("mail_move",
                         scripted::answer(nlohmann::json{{"action", "a1"}, {"snapshot", snapshot}}.dump()));
        h->model->move(c, {MoveTarget::Kind::trash, {}, {}});
        QTRY_COMPARE(h->model->undo() ? h->model->undo()->text : QString(),
                     QString("Movida para a Lixeira."));
        saveScreen(w, "toast-moved-to-trash");
        // A snooze until tomorrow at 08:00, local time.
        scripted::always("mail_snooze", scripted::answer(snapshot.dump()));
        h->model->snooze(c, QDateTime(QDate(2025, 3, 6), QTime(8, 0)));
        QTRY_VERIFY(h->model->undo() && h->model->undo()->text.startsWith("Adiada"));
        QCOMPARE(h->model->undo()->text, QString("Adiada até amanhã, 08:00."));
        saveScreen(w, "toast-snoozed");
        // A send held for the delay.
        scripted::always("gmail_send", scripted::answer("null"));
        ReplyRequest request;
        request.operationId = "op-1";
        request.accountId = "acc1";
        request.threadId = c.threadId;
        h->model->send(request);
        QTRY_VERIFY(h->model->undo() && h->model->undo()->text == QString("Enviando…"));
        saveScreen(w, "toast-sending");
        // Three changes that failed on the server: one long report, no button.
        auto failed = snapshot;
        failed["failedActions"] = {{{"id", "f1"},
                                    {"accountId", "acc1"},
                                    {"threadId", "t1"},
                                    {"kind", "move"},
                                    {"target", "trash"},
                                    {"subject", "Fatura de março"},
                                    {"error", "trash_missing"}},
                                   {{"id", "f2"},
                                    {"accountId", "acc1"},
                                    {"threadId", "t2"},
                                    {"kind", "star"},
                                    {"target", ""},
                                    {"subject", ""},
                                    {"error", nullptr}},
                                   {{"id", "f3"},
                                    {"accountId", "acc1"},
                                    {"threadId", "t3"},
                                    {"kind", "move"},
                                    {"target", "inbox"},
                                    {"subject", ""},
                                    {"error", nullptr}}};
        scripted::always("mail_action_dismiss", scripted::answer(snapshot.dump()));
        h->model->apply(snapshotOf(failed));
        QTRY_VERIFY(h->model->undo() && !h->model->undo()->run);
        saveScreen(w, "toast-failure-report");
        const QSize wide = w->size();
        w->resize(760, wide.height()); // the long report wraps rather than being cut
        saveScreen(w, "toast-failure-report-narrow");
        w->resize(wide);
        // A read mark whose message the server no longer holds under its UID.
        auto unread = snapshot;
        unread["failedActions"] = {{{"id", "f4"},
                                    {"accountId", "acc1"},
                                    {"threadId", "t1"},
                                    {"kind", "read"},
                                    {"target", ""},
                                    {"subject", "Reunião de quinta"},
                                    {"error", "message_moved"}}};
        h->model->apply(snapshotOf(unread));
        QTRY_VERIFY(h->model->undo() &&
                    h->model->undo()->text ==
                        QString("Não foi possível marcar “Reunião de quinta” como lida no servidor."));
        saveScreen(w, "toast-read-mark-failed");
        // A refused move: an error notice, at the foot of the open conversation.
        h->model->setUndo(std::nullopt);
        scripted::reset();
        scripted::always("mail_move", scripted::commandFailure("action_busy"));
        stateOf(w)->inbox()->select(h->model->conversationValues().at(1).id);
        h->model->move(h->model->conversationValues().front(), {MoveTarget::Kind::archive, {}, {}});
        QTRY_VERIFY(h->model->notice() && h->model->notice()->isError);
        QTRY_VERIFY(findItem(w, "noticeBar") && findItem(w, "noticeBar")->isVisible());
        saveScreen(w, "notice-move-refused");
        delete w;
    }

    void theTurnEntriesReachTheModel() {
        prepare();
        h->scriptStart(snapshotJson({account("acc1")}, fixtureMessages()));
        h->startAndWait();
        scripted::always("mail_set_turn",
                         scripted::answer(snapshotJson({account("acc1")}, fixtureMessages()).dump()));
        ModelMailOperations operations(*h->model, {}, {});
        const Conversation c = h->model->conversationValues().front();
        operations.setTurn(c, Turn::theirs);
        auto sent = [] {
            const auto calls = scripted::calls(); // one copy: begin and end of the same list
            return std::any_of(calls.begin(), calls.end(), [](const scripted::Call& call) {
                return call.command == "mail_set_turn" &&
                       call.args.find("\"turn\":\"theirs\"") != std::string::npos;
            });
        };
        QTRY_VERIFY(sent());
    }

    // Every stop the keyboard reaches in the main window draws the one focus ring, in light and in
    // dark, where the focused control is; a click puts the ring away until the next key.
    void everyStopOfTheMainWindowDrawsTheFocusRing_data() {
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void everyStopOfTheMainWindowDrawsTheFocusRing() {
        QFETCH(QString, appearance);
        prepare();
        h->defaults->setValue("appearance", appearance);
        h->scriptStart(snapshotJson({account("acc1")}, fixtureMessages()));
        QQuickWindow* w = openMain();
        h->startAndWait();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QObject* tracker = focusTracker(w);
        QVERIFY(tracker);
        const QColor ring = Appearance::instance()->focusRing();
        QVERIFY(contrast(ring, Appearance::instance()->background()) >= 3);
        QVERIFY(contrast(ring, Appearance::instance()->panel()) >= 3);
        QVERIFY(ring != Appearance::instance()->accent());
        QSet<QQuickItem*> reached;
        for (int stop = 0; stop < 14; ++stop) {
            QTest::keyClick(w, Qt::Key_Tab);
            QQuickItem* focus = w->activeFocusItem();
            QVERIFY(focus);
            QTRY_VERIFY2(ringDrawn(w),
                         qPrintable(QString("stop %1: %2 %3")
                                        .arg(stop)
                                        .arg(focus->metaObject()->className(), focus->objectName())));
            reached.insert(tracker->property("item").value<QQuickItem*>());
            if (stop < 6)
                saveScreen(w, QString("focus-%1-stop-%2").arg(appearance).arg(stop));
        }
        // The ring moved with the focus: fourteen presses, fourteen controls.
        QCOMPARE(reached.size(), 14);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() - 40, w->height() - 40));
        QTRY_VERIFY(!tracker->property("shown").toBool());
        QTest::keyClick(w, Qt::Key_Tab);
        QTRY_VERIFY(ringDrawn(w));
        h->defaults->setValue("appearance", "light");
        Appearance::instance()->applyAppearance();
        delete w;
    }

    // Every pane of the settings window is reached by keyboard alone: Ctrl+Tab and Ctrl+PgDn forward,
    // Ctrl+Shift+Tab and Ctrl+PgUp back, both around the ends, the arrows on a tab, and Tab to a tab
    // with Space or Return; the chosen tab draws the focus ring.
    void everySettingsPaneIsReachedByKeyboard_data() {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QList<int>>("panes");
        QTest::newRow("Ctrl+Tab") << QStringList{"Ctrl+Tab", "Ctrl+Tab", "Ctrl+Tab"} << QList<int>{1, 2, 3};
        QTest::newRow("Ctrl+PgDown") << QStringList{"Ctrl+PgDown", "Ctrl+PgDown"} << QList<int>{1, 2};
        QTest::newRow("back around the start")
            << QStringList{"Ctrl+Shift+Tab", "Ctrl+PgUp"} << QList<int>{8, 7};
        QTest::newRow("arrows on a tab")
            << QStringList{"Ctrl+Tab", "Right", "Right", "Left"} << QList<int>{1, 2, 3, 2};
        QTest::newRow("Tab and Space")
            << QStringList{"Tab", "Tab", "Tab", "Tab", "Tab", "Space"} << QList<int>{0, 0, 0, 0, 0, 4};
        QTest::newRow("Tab and Return")
            << QStringList{"Tab", "Tab", "Tab", "Return"} << QList<int>{0, 0, 0, 2};
    }
    void everySettingsPaneIsReachedByKeyboard() {
        QFETCH(QStringList, keys);
        QFETCH(QList<int>, panes);
        prepare();
        h->scriptStart(snapshotJson({account("acc1")}, {}));
        h->startAndWait();
        QQmlComponent component(engine.get(), QStringLiteral("qrc:/Corvella/SettingsWindow.qml"));
        std::unique_ptr<QQuickWindow> w(qobject_cast<QQuickWindow*>(component.create()));
        QVERIFY2(w, qPrintable(component.errorString()));
        w->show();
        w->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        auto* panesItem = find<QQuickItem>(w.get(), "settingsPanes");
        QVERIFY(panesItem);
        for (int i = 0; i < keys.size(); ++i) {
            QTest::keySequence(w.get(), QKeySequence(keys[i]));
            QTRY_COMPARE(panesItem->property("currentIndex").toInt(), panes[i]);
            QTRY_VERIFY2(ringDrawn(w.get()), qPrintable(keys[i]));
        }
        auto* tab = find<QQuickItem>(w.get(), qPrintable(QString("settingsTab%1").arg(panes.back())));
        if (keys.back() != "Tab")
            QCOMPARE(focusTracker(w.get())->property("item").value<QQuickItem*>(), tab);
        saveScreen(w.get(), QString("settings-keys-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
    }

    // After a click in a message's text, which then holds the focus, the window's command keys
    // still work as anywhere in the window; the text keeps its copy key.
    void commandKeysWorkAfterAClickInAMessagesText_data() {
        QTest::addColumn<QString>("keys");
        QTest::newRow("Ctrl+K opens the palette") << "Ctrl+K";
        QTest::newRow("Ctrl+Q quits") << "Ctrl+Q";
        QTest::newRow("Ctrl+2 shows Sua vez") << "Ctrl+2";
    }
    void commandKeysWorkAfterAClickInAMessagesText() {
        QFETCH(QString, keys);
        prepare();
        h->scriptStart(snapshotJson({account("acc1")}, fixtureMessages()));
        QQuickWindow* w = openMain();
        h->startAndWait();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(w));
        MainWindowState* st = stateOf(w);
        st->inbox()->select(h->model->conversationValues().at(0).id);
        QTRY_VERIFY(findItem(w, "messageText") && findItem(w, "messageText")->isVisible());
        QQuickItem* text = findItem(w, "messageText");
        QTRY_VERIFY(text->height() > 4);
        const QPoint at = text->mapToScene(QPointF(10, 6)).toPoint();
        // The pointer coming makes the selectable text over the drawn one; the click lands on it.
        const auto editor = [text] {
            for (QQuickItem* item : text->findChildren<QQuickItem*>())
                if (item->inherits("QQuickTextEdit"))
                    return item;
            return static_cast<QQuickItem*>(nullptr);
        };
        QTest::mouseMove(w, at - QPoint(2, 0));
        QTest::mouseMove(w, at);
        QTRY_VERIFY(editor());
        QTest::qWait(50);
        QTest::mouseClick(w, Qt::LeftButton, {}, at);
        QTRY_VERIFY2(w->activeFocusItem() && w->activeFocusItem()->property("readOnly").toBool(),
                     w->activeFocusItem() ? w->activeFocusItem()->metaObject()->className() : "none");
        // Ctrl+C stays the text's.
        QKeyEvent copy(QEvent::ShortcutOverride, Qt::Key_C, Qt::ControlModifier, "c");
        QVERIFY(!commandKeyLeavesText(w->activeFocusItem(), copy));
        const int quitsBefore = quits;
        QTest::keySequence(w, QKeySequence(keys));
        if (keys == "Ctrl+K")
            QTRY_VERIFY(st->paletteOpen());
        else if (keys == "Ctrl+Q")
            QTRY_COMPARE(quits, quitsBefore + 1);
        else
            QTRY_VERIFY(st->inbox()->filter().isView(InboxView::yourTurn));
        delete w;
    }

    // The close question by keyboard: its first Tab draws the ring on one of its buttons, and its
    // prominent "Continuar escrevendo" wears no outline of its own, so the focus is told by the ring
    // alone; no button of the window wears the style's default-button outline.
    void theCloseQuestionDrawsItsFocusByTheRingAlone() {
        prepare();
        h->scriptStart(snapshotJson({account("acc1")}, fixtureMessages()));
        QQuickWindow* w = openMain();
        h->startAndWait();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(w));
        h->model->compose(ComposeSeed{});
        QTRY_VERIFY(shows(w, "draftsBar"));
        // The new mail takes the focus for its first field once it has its state.
        QTRY_VERIFY(w->activeFocusItem() && w->activeFocusItem()->objectName() == "recipientInput");
        w->close();
        QTRY_VERIFY(find(w, "closeQuestion")->property("opened").toBool());
        QTest::keyClick(w, Qt::Key_Tab);
        QTRY_VERIFY(ringDrawn(w));
        auto* focused = focusTracker(w)->property("item").value<QQuickItem*>();
        QVERIFY(focused);
        QVERIFY2(focused->objectName() == "discard" || focused->objectName() == "keepWriting",
                 qPrintable(focused->objectName()));
        saveScreen(w, "close-question-focus");
        auto* keep = find<QQuickItem>(w, "keepWriting");
        auto* background = keep->property("background").value<QQuickItem*>();
        QVERIFY(background);
        QCOMPARE(background->objectName(), QString("prominentBackground"));
        QCOMPARE(background->property("border").value<QObject*>()->property("width").toReal(), 0.0);
        QList<QQuickItem*> all{w->contentItem()};
        for (int i = 0; i < all.size(); ++i) {
            QQuickItem* item = all[i];
            all.append(item->childItems());
            if (item->inherits("QQuickButton") && item->isVisible() &&
                item->property("highlighted").toBool() && !item->objectName().startsWith("draft"))
                QFAIL(qPrintable("a default-looking button: " + item->property("text").toString()));
        }
        QMetaObject::invokeMethod(keep, "clicked");
        QTRY_VERIFY(!shows(w, "closeQuestion"));
        delete w;
    }

    // Ctrl+N in the agenda: the new mail gets the reading column's width, whole inside the window.
    void aNewMailInTheAgendaIsWhole() {
        prepare();
        h->scriptStart(snapshotJson({account("acc1")}, fixtureMessages()));
        QQuickWindow* w = openMain();
        h->startAndWait();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        MainWindowState* st = stateOf(w);
        st->show("agenda");
        QQuickItem* detail = findItem(w, "detailColumn");
        QVERIFY(detail);
        // The agenda laid out and drawn first, as a person sees it before the key.
        QTRY_VERIFY(detail->width() > 0 && detail->width() < 400);
        QTest::qWait(300);
        st->newMail();
        QTRY_VERIFY(st->showsComposers());
        QTRY_VERIFY2(detail->width() >= 400, qPrintable(QString::number(detail->width())));
        QCOMPARE(detail->mapToScene(QPointF(detail->width(), 0)).x(), qreal(w->width()));
        saveScreen(w, "agenda-new-mail");
        delete w;
    }

    void everySettingsTabRenders() {
        prepare();
        h->scriptStart(snapshotJson({}, {}));
        h->startAndWait();
        QQmlComponent component(engine.get(), QStringLiteral("qrc:/Corvella/SettingsWindow.qml"));
        std::unique_ptr<QQuickWindow> w(qobject_cast<QQuickWindow*>(component.create()));
        QVERIFY2(w, qPrintable(component.errorString()));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCOMPARE(w->width(), 640);
        QCOMPARE(w->minimumHeight(), 420);
        QVERIFY(w->maximumHeight() > 420);
        auto* tabs = find<QQuickItem>(w.get(), "settingsTabs");
        auto* panes = find<QQuickItem>(w.get(), "settingsPanes");
        QVERIFY(tabs && panes);
        QCOMPARE(tabs->property("currentIndex").toInt(), 0);
        const QStringList titles{"Contas", "Geral", "E-mails", "Notificações", "Regras",
                                 "Janela", "IA",    "MCP",     "Suporte"};
        const QString choice = Appearance::instance()->property("choice").toString();
        for (int i = 0; i < titles.size(); ++i) {
            auto* tab = find<QQuickItem>(w.get(), qPrintable(QString("settingsTab%1").arg(i)));
            QVERIFY(tab);
            QCOMPARE(tab->property("text").toString(), titles[i]);
            QTest::mouseClick(w.get(), Qt::LeftButton, {},
                              tab->mapToScene(QPointF(tab->width() / 2, 10)).toPoint());
            QTRY_COMPARE(panes->property("currentIndex").toInt(), i);
            saveScreen(w.get(), QString("settings-tab-%1").arg(i));
        }
        // Switching tabs leaves the stored settings alone.
        QCOMPARE(Appearance::instance()->property("choice").toString(), choice);
    }

    // The settings window closes with Esc and with Ctrl+W, wherever its focus is, as this desktop's
    // windows do; an open list inside takes Esc for itself first.
    void theSettingsWindowClosesWithTheKeyboard_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("focus");
        QTest::newRow("Esc") << "Esc"
                             << "";
        QTest::newRow("Ctrl+W") << "Ctrl+W"
                                << "";
        QTest::newRow("Esc from a tab") << "Esc"
                                        << "settingsTab1";
        QTest::newRow("Ctrl+W from a tab") << "Ctrl+W"
                                           << "settingsTab1";
        // The focused control removed under the focus, as a rule's menu button goes with its rule.
        QTest::newRow("Esc once the focused control is gone") << "Esc"
                                                              << "gone";
    }
    void theSettingsWindowClosesWithTheKeyboard() {
        QFETCH(QString, keys);
        QFETCH(QString, focus);
        prepare();
        h->scriptStart(snapshotJson({}, {}));
        h->startAndWait();
        QQmlComponent component(engine.get(), QStringLiteral("qrc:/Corvella/SettingsWindow.qml"));
        std::unique_ptr<QQuickWindow> w(qobject_cast<QQuickWindow*>(component.create()));
        QVERIFY2(w, qPrintable(component.errorString()));
        w->show();
        w->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        if (focus == "gone") {
            auto* view = find<QQuickItem>(w.get(), "settingsView");
            QVERIFY(view);
            auto* control = new QQuickItem(view);
            control->setActiveFocusOnTab(true);
            control->forceActiveFocus();
            QTRY_COMPARE(w->activeFocusItem(), control);
            delete control;
            QCoreApplication::processEvents();
        } else if (!focus.isEmpty()) {
            auto* tab = find<QQuickItem>(w.get(), qPrintable(focus));
            QVERIFY(tab);
            QTest::mouseClick(w.get(), Qt::LeftButton, {},
                              tab->mapToScene(QPointF(tab->width() / 2, 10)).toPoint());
            QTRY_COMPARE(find<QQuickItem>(w.get(), "settingsPanes")->property("currentIndex").toInt(), 1);
        }
        if (keys == "Esc")
            QTest::keyClick(w.get(), Qt::Key_Escape);
        else
            QTest::keySequence(w.get(), QKeySequence(QStringLiteral("Ctrl+W")));
        QTRY_VERIFY(!w->isVisible());
    }

    void metricsChoiceOnlyWithAnHttpsService_data() {
        QTest::addColumn<QByteArray>("base");
        QTest::newRow("none") << QByteArray();
        QTest::newRow("http") << QByteArray("http://metrics.example");
        QTest::newRow("https") << QByteArray("https://metrics.example");
    }
    void metricsChoiceOnlyWithAnHttpsService() {
        QFETCH(QByteArray, base);
        qputenv("CORVELLA_METRICS_BASE_URL", base);
        qputenv("CORVELLA_SITE_URL", "https://site.example");
        prepare();
        qunsetenv("CORVELLA_METRICS_BASE_URL");
        qunsetenv("CORVELLA_SITE_URL");
        h->scriptStart(snapshotJson({}, {}));
        h->startAndWait();
        const bool https = base.startsWith("https:");
        UsageMetrics& metrics = *h->model->metricsObject();
        QCOMPARE(metrics.available(), https);
        QQmlComponent component(engine.get(), QStringLiteral("qrc:/Corvella/SettingsWindow.qml"));
        std::unique_ptr<QQuickWindow> w(qobject_cast<QQuickWindow*>(component.create()));
        QVERIFY2(w, qPrintable(component.errorString()));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // The window opens on "Contas"; the choice is under "Suporte".
        auto* tabs = find<QQuickItem>(w.get(), "settingsTabs");
        QVERIFY(tabs);
        QCOMPARE(tabs->property("currentIndex").toInt(), 0);
        QCOMPARE(w->width(), 640);
        tabs->setProperty("currentIndex", 8);
        auto* toggle = find<QQuickItem>(w.get(), "metricsToggle");
        QVERIFY(toggle);
        QCOMPARE(toggle->isVisible(), https);
        if (!https) {
            metrics.setEnabled(true, false);
            QVERIFY(!metrics.enabled());
            return;
        }
        QCOMPARE(find(w.get(), "metricsPrivacy")->property("visible").toBool(), true);
        QCOMPARE(metrics.privacyAddress(), QString("https://site.example/pt-BR/privacy"));
        QTest::mouseClick(w.get(), Qt::LeftButton, {},
                          toggle->mapToScene(QPointF(20, toggle->height() / 2)).toPoint());
        QTRY_VERIFY(metrics.enabled());
        QCOMPARE(toggle->property("checked").toBool(), true);
        QCOMPARE(metrics.state().queue.at(0).audience, QString("new"));
        saveScreen(w.get(), "settings-metrics");
        metrics.setEnabled(false, false);
        QCOMPARE(toggle->property("checked").toBool(), false);
    }

    void trayWindowPortugueseEnglishAndEmpty_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("accounts");
        QTest::newRow("pt") << "pt_BR" << true;
        QTest::newRow("en") << "en_GB" << true;
        QTest::newRow("empty") << "pt_BR" << false;
    }
    void trayWindowPortugueseEnglishAndEmpty() {
        QFETCH(QString, locale);
        QFETCH(bool, accounts);
        prepare();
        auto messages = fixtureMessages();
        messages[2]["aiFolder"] = {{"target", "Contas"}, {"title", "Contas"}};
        h->scriptStart(accounts ? snapshotJson({account("acc1")}, messages) : snapshotJson({}, {}));
        h->startAndWait();
        MenuBarModel content(*h->model, QLocale(locale));
        QQmlComponent component(engine.get(), QStringLiteral("qrc:/Corvella/MenuBarContent.qml"));
        auto* popup = qobject_cast<QQuickWindow*>(
            component.createWithInitialProperties({{"content", QVariant::fromValue(&content)}}));
        QVERIFY2(popup, qPrintable(component.errorString()));
        popup->show();
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        QCOMPARE(shows(popup, "trayEmpty"), !accounts);
        if (accounts)
            QCOMPARE(find(popup, "trayScroll")->property("height").toInt(), content.scrollHeight());
        saveScreen(popup, "tray-" + QString(QTest::currentDataTag()));
        delete popup;
    }
};

int runViewTests(int argc, char** argv) {
    ViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ViewTest.moc"
