// The turn views under a virtual display: the floating panel's window at the controller's frames,
// unfocused until the composer needs it, its three forms and copy states; the reading view's turn
// controls over the scripted engine's model. Each state is grabbed to a PNG under screens/.

#include "components/TurnControlModels.h"
#include "platform/DesktopEvents.h"
#include "tests/support/TestClasses.h"
#include "tests/support/ViewTestSupport.h"
#include "turns/TurnPanelWindow.h"

#include <QGuiApplication>
#include <QQmlExtensionPlugin>

using namespace corvella::app;
using namespace corvella::app::test;
namespace scripted = corvella::scripted;

namespace turn_views {

namespace {

// Builds a turn card whose id is "mail." plus the conversation, so turn("acc1:t1", ...) gives the
// card "mail.acc1:t1" and the view's item names follow from it, such as "reply-mail.acc1:t1". The
// empty last field leaves the card without sign-in data.
TurnAlert turn(const QString& conversation, const QString& sender, const QString& body) {
    return {"mail." + conversation, conversation, "m-" + conversation, sender, body, {}};
}

// Builds a sign-in card. Unlike turn(), the id is used as given, so "signin.1" gives the item
// names "code-signin.1" and "copy-signin.1", while the conversation becomes "acc1:signin.1". An
// empty account is a valid input and has its own case below.
TurnAlert code(const QString& id, const QString& code, const QString& sender, const QString& account) {
    return {id, "acc1:" + id, "m-" + id, sender, "Código de acesso", SignInAlert{"{}", code, account}};
}

// The panel's controller over the virtual screen, with waits that never end by themselves.
struct Panel {
    TurnAlertController controller;
    // Completions of the copy requests received so far, oldest first. A test decides how a copy
    // ends by calling one with true or false; until then the copy stays running.
    std::vector<std::function<void(bool)>> copies;
    std::unique_ptr<QQmlEngine> engine = std::make_unique<QQmlEngine>();
    // Not owned: makePanel hands the window to its caller and keeps this pointer for the tests. It
    // is null until a first show() has made the panel.
    TurnPanelWindow* window = nullptr;
    // Read inside makePanel at the moment the window is built, so a test has to set it before its
    // first show(); a later change has no effect on a window that already exists.
    bool reduceMotion = false;

    // The lambdas set here capture this, so a Panel must stay at the address where it was built.
    Panel() {
        engine->addImportPath(QStringLiteral("qrc:/"));
        // Drops the completion without calling it. Whatever the controller puts behind a wait
        // stays pending, so text checks and screenshots do not race a timer.
        controller.sleep = [](double, CancelHandle, std::function<void(bool)>) {
        };
        // A fixed pointer position keeps the results independent of where the real pointer is.
        controller.mouseLocation = [] {
            return QPoint(5, 5);
        };
        // Reads the screens afresh on each call. Both the full and the available geometry are
        // passed; the tests compute their expected positions from the available one.
        controller.screens = [] {
            std::vector<PanelScreen> list;
            for (QScreen* s : QGuiApplication::screens())
                list.push_back({s->name(), s->geometry(), s->availableGeometry(),
                                s == QGuiApplication::primaryScreen()});
            return list;
        };
        controller.copy = [this](const TurnAlert&, std::function<void(bool)> done) {
            copies.push_back(std::move(done));
        };
        controller.makePanel = [this](TurnAlertController& c) {
            auto made = std::make_unique<TurnPanelWindow>(*engine, c, reduceMotion);
            // The raw pointer is taken before the return moves ownership out. If the controller
            // asked for a second panel, this would be overwritten, which the reuse check in the
            // first test relies on.
            window = made.get();
            return made;
        };
    }
    QQuickWindow* quick() const { return window ? window->window() : nullptr; }
    // Ends any running animation through the window's finishMotion, called by name, then gives the
    // event loop 50 ms to apply the resulting geometry and layout. It needs a window, so it
    // belongs after the first show().
    void settle() {
        QMetaObject::invokeMethod(quick(), "finishMotion");
        QTest::qWait(50);
    }
    void save(const QString& name) {
        // Settling first makes the image show the final frame rather than a step of the animation.
        settle();
        saveScreen(quick(), name);
    }
    QQuickItem* item(const char* name) { return findItem(quick(), name); }
};

// Wraps a QML fragment in a visible 720 by 200 window so that a single control can be tested
// alone. The caller owns the result. A fragment that fails to load gives null after its errors are
// logged, so the cause shows in the test output.
QQuickWindow* hostWindow(QQmlEngine* engine, const QByteArray& body) {
    QQmlComponent component(engine);
    // The URL names no file to load, as the text is given here: it is the base for relative
    // lookups and the name shown in error messages.
    component.setData(
        "import QtQuick\nimport QtQuick.Controls\nimport Corvella\n"
        "ApplicationWindow { width: 720; height: 200; visible: true; color: Appearance.background\n" +
            body + "\n}",
        QUrl("qrc:/Corvella/TurnHost.qml"));
    auto* window = qobject_cast<QQuickWindow*>(component.create());
    if (!window)
        qWarning() << component.errorString();
    return window;
}

// What the item's Accessible attached object says, or an empty text.
QString accessible(QObject* item, const char* what) {
    // The attached object is found among the item's QObject children by class name, because its
    // class is private to Qt Quick. The argument what is the property to read, such as "name".
    for (QObject* child : item->children())
        if (child->inherits("QQuickAccessibleAttached"))
            return child->property(what).toString();
    return {};
}

// The texts of the visible labels under the item, in tree order.
QStringList labelsIn(QQuickItem* item) {
    QStringList out;
    // The walk covers the children, not the item itself, so passing a text item does not return
    // its own text.
    for (QQuickItem* child : item->childItems()) {
        // Skipping a hidden child also skips everything beneath it.
        if (!child->isVisible())
            continue;
        if (child->inherits("QQuickText"))
            out.append(child->property("text").toString());
        out.append(labelsIn(child));
    }
    return out;
}

// Starts from the support code's default message and overwrites the fields the views show. The
// time is ISO 8601 in UTC.
nlohmann::json received(const std::string& id, const std::string& thread, const std::string& at) {
    auto m = message(id, thread);
    m["sender"] = "Bia Souza";
    m["subject"] = "Proposta";
    m["at"] = at;
    return m;
}

} // namespace

// Qt Test runs each private slot as a separate test. Every test builds its own Panel, Harness or
// event source, so none depends on what an earlier one left behind. Several need a display on
// which a window can really become active.
class TurnViewsTest : public QObject {
    Q_OBJECT

private slots:
    void thePanelSitsAtItsFrameWithoutTakingFocus() {
        // Another window holds the focus, as the user's work would.
        QQuickWindow other;
        other.resize(300, 200);
        other.show();
        other.requestActivate();
        // Activation is asynchronous. Without this wait there might be no focus window yet, and
        // the later comparisons with the other window would fail for the wrong reason.
        QVERIFY(QTest::qWaitForWindowActive(&other));

        Panel p;
        p.controller.show(turn("acc1:t1", "Bia Souza", "Proposta"));
        QVERIFY(p.quick());
        QTRY_VERIFY(p.quick()->isVisible());
        p.settle();
        QCOMPARE(p.quick()->geometry(), *p.controller.targetFrame());
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The collapsed turn card is 380 by 80, centred at the top of the available area. On an
        // area 1280 wide starting at x 0, the left edge is (1280 - 380) / 2 = 450.
        QCOMPARE(p.quick()->geometry(), QRect(screen.x() + (screen.width() - 380) / 2, screen.y(), 380, 80));
        // This flag is what keeps the panel from taking focus when shown; the composing test
        // checks that it is gone once a composer opens.
        QVERIFY(p.quick()->flags() & Qt::WindowDoesNotAcceptFocus);
        QVERIFY(p.quick()->flags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(QGuiApplication::focusWindow(), &other);
        QCOMPARE(p.quick()->opacity(), 1.0);
        p.save("turn-panel-turn-card");
        QCOMPARE(findItem(p.quick(), "collapsedForm")->isVisible(), true);
        QCOMPARE(findItem(p.quick(), "countBadge")->property("count").toInt(), 1);

        // Expanded with two cards, then the same window comes back after clear().
        p.controller.show(turn("acc1:t2", "Carlos Lima", "Reunião de quinta"));
        p.controller.setExpanded(true);
        p.settle();
        // Two turn cards and no code card give the list a width of 480; a code card among them
        // widens it to 600, as the mixed list below shows.
        QCOMPARE(p.quick()->geometry().size(), QSize(480, 256));
        QCOMPARE(findItem(p.quick(), "panelTitle")->property("text").toString(), QStringLiteral("Sua vez"));
        p.save("turn-panel-expanded-turns");
        // Kept to prove that clear() hides the window without replacing it: the next show() must
        // bring back this same pointer.
        QQuickWindow* first = p.quick();
        p.controller.clear();
        QVERIFY(!first->isVisible());
        p.controller.show(turn("acc1:t3", "Ana", "Orçamento"));
        QCOMPARE(p.quick(), first);
        QTRY_VERIFY(first->isVisible());
        // The second showing must leave the focus alone just as the first did.
        QCOMPARE(QGuiApplication::focusWindow(), &other);
    }

    void codeCardsAndCopyStates() {
        Panel p;
        p.controller.show(code("signin.1", "482913", "Banco Exemplo", "Trabalho"));
        QTRY_VERIFY(p.quick() && p.quick()->isVisible());
        p.settle();
        QCOMPARE(p.quick()->geometry().size(), QSize(600, 80));
        // A code of six digits is split in the middle for reading, 482913 to "482 913". The code
        // AB1234 further down also has six characters but contains letters, and stays in one
        // piece.
        QCOMPARE(findItem(p.quick(), "code-signin.1")->property("text").toString(),
                 QStringLiteral("482 913"));
        QVERIFY(!findItem(p.quick(), "expand")->isVisible()); // one card: no count button
        p.save("turn-panel-code-card");

        // Copying: disabled while running, then "Copiado"; a failure reads "Tentar de novo".
        QQuickItem* copy = findItem(p.quick(), "copy-signin.1");
        // The click reaches controller.copy, which stores the completion and returns. The button
        // therefore stays disabled until the test calls that completion, leaving time to check and
        // save the running state.
        QMetaObject::invokeMethod(copy, "clicked");
        QTRY_VERIFY(!copy->isEnabled());
        p.save("turn-panel-code-copying");
        // back() is the latest request. Here it is the sole one, for signin.1; after the copy of
        // signin.2 below it is that one instead.
        p.copies.back()(true);
        QTRY_VERIFY(copy->isEnabled());
        QCOMPARE(copy->property("text").toString(), QStringLiteral("Copiado"));
        p.save("turn-panel-code-copied");
        p.controller.show(code("signin.2", "AB1234", "Loja", ""));
        // Asks the controller directly instead of clicking, so the failure path does not depend on
        // the new card's button.
        p.controller.copyCode(QStringLiteral("signin.2"));
        p.copies.back()(false);
        QCOMPARE(findItem(p.quick(), "code-signin.2")->property("text").toString(), QStringLiteral("AB1234"));
        QCOMPARE(findItem(p.quick(), "copy-signin.2")->property("text").toString(),
                 QStringLiteral("Tentar de novo"));
        QVERIFY(findItem(p.quick(), "expand")->isVisible()); // two cards: the count button
        p.save("turn-panel-code-failed-with-count");

        // The count button expands the list; a turn card joins: the mixed list.
        QMetaObject::invokeMethod(findItem(p.quick(), "expand"), "clicked");
        p.controller.show(turn("acc1:t1", "Bia Souza", "Proposta"));
        p.settle();
        QVERIFY(p.controller.expanded());
        // Two code cards and one turn card. The mixed kinds also change the title from "Sua vez",
        // used when the list holds just turns, to the general "Notificações".
        QCOMPARE(p.quick()->geometry().size(), QSize(600, 356));
        QCOMPARE(findItem(p.quick(), "panelTitle")->property("text").toString(),
                 QStringLiteral("Notificações"));
        p.save("turn-panel-mixed-list");

        // Escape without a composer clears the panel, once the panel has keyboard focus.
        p.window->activate();
        // The panel is shown without focus, so a key press sent before it is active would not test
        // real keyboard use.
        QTRY_VERIFY(p.quick()->isActive());
        QTest::keyClick(p.quick(), Qt::Key_Escape);
        QTRY_COMPARE(p.controller.count(), 0);
        QVERIFY(!p.quick()->isVisible());
    }

    void composingTakesFocusAndEscapeIsLeftToIt() {
        QQuickWindow other;
        other.resize(300, 200);
        other.show();
        other.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        Panel p;
        // A bare QObject is enough to stand for the composer, since this test looks at focus, size
        // and Escape and not at its content. Having a compose function is also what makes the
        // cards offer the reply button.
        p.controller.compose = [](const TurnAlert&, TurnAlertComposeAction) {
            return new QObject;
        };
        p.controller.show(turn("acc1:t1", "Bia Souza", "Proposta"));
        p.controller.setExpanded(true);
        QTRY_VERIFY(p.quick() && p.quick()->isVisible());
        p.settle();
        QVERIFY(findItem(p.quick(), "reply-mail.acc1:t1")->isVisible());
        p.save("turn-panel-expanded-compose-buttons");
        p.controller.startCompose(QStringLiteral("mail.acc1:t1"), QStringLiteral("reply"));
        QTRY_COMPARE(QGuiApplication::focusWindow(), p.quick());
        QVERIFY(!(p.quick()->flags() & Qt::WindowDoesNotAcceptFocus));
        p.settle();
        // The composer wants 680 by 640 but has to leave 24 by 12 of the available area free. With
        // 1280 by 800 available the limit is 1256 by 788 and the full size fits; with 800 by 600
        // it is 776 by 588, giving 680 by 588.
        QCOMPARE(p.quick()->geometry().size(),
                 QSize(680, 640).boundedTo(QGuiApplication::primaryScreen()->availableGeometry().size() -
                                           QSize(24, 12)));
        QTest::keyClick(p.quick(), Qt::Key_Escape);
        // Nothing is expected to change, so there is no condition to poll for. The fixed wait
        // gives a wrong reaction to Escape time to appear before the checks.
        QTest::qWait(50);
        QVERIFY(p.controller.hasComposer());
        QCOMPARE(p.controller.count(), 1);

        // Focus on a control of the panel holds it expanded.
        p.controller.closeComposer();
        QQuickItem* clear = findItem(p.quick(), "clear");
        clear->forceActiveFocus();
        QTRY_VERIFY(p.controller.focused());
        // The sample card never offers the compose buttons.
        p.controller.show({"preview", "preview", "preview", "Exemplo", "Pergunta", {}});
        p.settle();
        // Passes whether the button was not built at all or was built and is hidden; the view is
        // free to do either.
        QVERIFY(!findItem(p.quick(), "reply-preview") || !findItem(p.quick(), "reply-preview")->isVisible() ||
                !findItem(p.quick(), "reply-preview")->parentItem()->isVisible());
    }

    // The count badge reads two with two turn cards; without a compose function no card offers the
    // compose buttons; each control's focus identifier feeds the controller's `focused`.
    void theBadgeTheComposeButtonsAndTheFocusIdentifiers() {
        Panel p;
        p.controller.show(turn("acc1:t1", "Bia Souza", "Proposta"));
        p.controller.show(turn("acc1:t2", "Carlos Lima", "Reunião de quinta"));
        QTRY_VERIFY(p.quick() && p.quick()->isVisible());
        p.settle();
        QVERIFY(!p.controller.expanded());
        QVERIFY(p.item("collapsedForm")->isVisible());
        QQuickItem* badge = p.item("countBadge");
        QVERIFY(badge && badge->isVisible());
        // The badge draws the bare number, while its accessible name carries the whole phrase,
        // because a lone "2" would mean little when read aloud.
        QCOMPARE(labelsIn(badge), QStringList{"2"});
        QCOMPARE(accessible(badge, "name"), QStringLiteral("2 notificações"));
        p.save("turn-panel-two-turns-collapsed");

        p.controller.setExpanded(true);
        p.settle();
        // This Panel has no compose function set, in contrast to the composing test.
        QVERIFY(!p.controller.canCompose());
        for (const QString& id : {QStringLiteral("mail.acc1:t1"), QStringLiteral("mail.acc1:t2")}) {
            QVERIFY(p.item(qPrintable("open-" + id))->isVisible());
            for (const char* action : {"reply-", "forward-", "newMail-"}) {
                QQuickItem* button = p.item(qPrintable(action + id));
                // A button may be missing or hidden. The name is built again for the message
                // because the pointer from qPrintable lasts just until the end of its statement.
                QVERIFY2(!button || !button->isVisible(), qPrintable(action + id));
            }
        }
        p.save("turn-panel-expanded-without-compose");

        // Focus: each control's identifier is the view's, and the controller is told.
        p.window->activate();
        // An item gets active focus once its window has it, so the forceActiveFocus calls below
        // depend on this wait.
        QTRY_VERIFY(p.quick()->isActive());
        QQuickItem* view = p.item("turnAlertView");
        // Mixes controls of the panel itself with controls of two different cards, since a card's
        // identifier has to include the card's id to tell the two apart.
        for (const QString& id :
             {QStringLiteral("clear"), QStringLiteral("collapse"), QStringLiteral("open-mail.acc1:t1"),
              QStringLiteral("remind-mail.acc1:t2"), QStringLiteral("dismiss-mail.acc1:t1")}) {
            QQuickItem* control = p.item(qPrintable(id));
            QVERIFY2(control, qPrintable(id));
            control->forceActiveFocus();
            // The view holds which control has focus, while the controller is asked just whether
            // one has. The identifier is polled first; by the time it has changed, the controller
            // must already know.
            QTRY_COMPARE(view->property("focusId").toString(), id);
            QVERIFY2(p.controller.focused(), qPrintable(id));
        }
        // Focus back on the view itself: no control holds it.
        view->forceActiveFocus();
        // An empty identifier means that no control has focus, and the controller's flag must drop
        // with it.
        QTRY_COMPARE(view->property("focusId").toString(), QString());
        QVERIFY(!p.controller.focused());
    }

    // A six-digit code shows in two groups but is announced as stored; an empty account has no chip.
    void theCodeIsAnnouncedPlainAndAnEmptyAccountHasNoChip() {
        Panel p;
        p.controller.show(code("signin.1", "482913", "Banco Exemplo", ""));
        QTRY_VERIFY(p.quick() && p.quick()->isVisible());
        p.settle();
        QQuickItem* shown = p.item("code-signin.1");
        QCOMPARE(shown->property("text").toString(), QStringLiteral("482 913"));
        QCOMPARE(accessible(shown, "name"), QStringLiteral("Código 482913"));
        QQuickItem* chip = p.item("accountChip-signin.1");
        // With an empty account the chip item still exists and is merely hidden, so its existence
        // is checked before its visibility is read.
        QVERIFY(chip);
        QVERIFY(!chip->isVisible());
        p.save("turn-panel-code-no-account");

        p.controller.show(code("signin.2", "771204", "Loja", "Trabalho"));
        p.controller.setExpanded(true);
        p.settle();
        QQuickItem* other = p.item("accountChip-signin.2");
        QVERIFY(other && other->isVisible());
        QCOMPARE(labelsIn(other), QStringList{"Trabalho"});
        QVERIFY(!p.item("accountChip-signin.1")->isVisible());
        // The accessible name adds the sender and the account, which tells apart the copy buttons
        // of several cards.
        QCOMPARE(accessible(p.item("copy-signin.2"), "name"), QStringLiteral("Copiar código de Loja, Trabalho"));
    }

    // Without logind or a system bus there are no events and no error; the screens are Qt's.
    void theDesktopsEventsOnThisDisplay() {
        LinuxDesktopEvents events;
        // The spy has to be connected before the wait below, or a signal sent in between would be
        // missed.
        QSignalSpy sleeping(&events, &DesktopEvents::sleeping);
        const auto screens = events.screens();
        QCOMPARE(int(screens.size()), int(QGuiApplication::screens().size()));
        // The primary screen is expected first in the list, and its full geometry, not the
        // available one, is compared.
        QVERIFY(screens.front().primary);
        QCOMPARE(screens.front().full, QGuiApplication::primaryScreen()->geometry());
        QVERIFY(!events.screenReaderActive());
        QTest::qWait(50);
        QCOMPARE(sleeping.count(), 0);
    }

    void reduceMotionPlacesAtOnce() {
        Panel p;
        // Set before show(), because the window reads it when it is built.
        p.reduceMotion = true;
        p.controller.show(turn("acc1:t1", "Bia Souza", "Proposta"));
        QTRY_VERIFY(p.quick() && p.quick()->isVisible());
        // No animation: the frame and opacity are there without finishing any motion.
        QCOMPARE(p.quick()->geometry(), *p.controller.targetFrame());
        QCOMPARE(p.quick()->opacity(), 1.0);
    }

    void theReadingViewsControls() {
        Harness h;
        // Each conversation stands for one case: t2 has analysis evidence, t3 the user's own
        // message, t4 a follow-up come due, t5 a fresh code, t6 a code already copied, t7 a
        // newsletter and t8 a turn set by hand. The views address them as account and thread, such
        // as "acc1:t2".
        auto second = received("m2", "t2", "2025-03-05T10:00:00Z");
        second["body"] = "Oi! Você consegue me mandar a proposta revisada até sexta? Obrigada.";
        auto own = message("m3", "t3", false);
        own["authorSelf"] = true;
        own["at"] = "2025-03-03T12:00:00Z";
        auto reminded = message("m4", "t4", false);
        reminded["authorSelf"] = true;
        reminded["at"] = "2025-03-01T12:00:00Z";
        auto coded = received("m5", "t5", "2025-03-05T11:00:00Z");
        coded["signIn"] = {{"code", "482913"}, {"copied", false}};
        auto copied = received("m6", "t6", "2025-03-05T11:00:00Z");
        copied["signIn"] = {{"code", "771204"}, {"copied", true}};
        auto newsletter = received("m7", "t7", "2025-03-05T09:00:00Z");
        newsletter["listKey"] = "novidades@loja.example";
        auto marked = received("m8", "t8", "2025-03-05T08:00:00Z");
        auto snapshot = snapshotJson({account("acc1")}, {received("m1", "t1", "2025-03-05T11:00:00Z"), second,
                                                         own, reminded, coded, copied, newsletter, marked});
        // The manual turn is anchored to m8, the one message of t8. It reads "theirs" although
        // that message was received, so the label checked later can come from this entry alone.
        snapshot["turns"] = nlohmann::json::array(
            {{{"accountId", "acc1"}, {"threadId", "t8"}, {"turn", "theirs"}, {"anchor", "m8"}}});
        // The evidence is a sentence taken word for word from the body of m2; the bar later shows
        // it between curly quotes.
        snapshot["ai"] =
            nlohmann::json::array({{{"accountId", "acc1"},
                                    {"messageId", "m2"},
                                    {"needsReply", 0.9},
                                    {"urgent", 0.2},
                                    {"evidence", "Você consegue me mandar a proposta revisada até sexta?"}}});
        snapshot["followups"] = nlohmann::json::array({{{"accountId", "acc1"},
                                                        {"messageId", "m4"},
                                                        {"threadId", "t4"},
                                                        {"sentAt", "2025-03-01T12:00:00Z"},
                                                        {"dueAt", "2025-03-04T12:00:00Z"},
                                                        {"subject", "Fatura"}}});
        // The script has to be in place before the start, because the model's first state comes
        // from it.
        h.scriptStart(snapshot);
        h.startAndWait();
        MailOperations* ops = nullptr;
        // One engine serves all the windows below. It is declared before them, so they are
        // destroyed first, and it goes before the harness.
        auto engine = viewsOver(h, ops);

        // The analysis bar, closed and open, in both languages; the retry under "ai_quota".
        std::unique_ptr<QQuickWindow> bar(hostWindow(engine.get(), R"(
            Column { width: parent.width; spacing: 8
                TurnAnalysisBar { objectName: "pt"; width: parent.width; conversationId: "acc1:t2"; localeName: "pt_BR" }
                TurnAnalysisBar { objectName: "en"; width: parent.width; conversationId: "acc1:t2"; localeName: "en_US" }
                TurnAnalysisBar { objectName: "latest"; width: parent.width; conversationId: "acc1:t1"; localeName: "pt_BR" }
            })"));
        QVERIFY(bar);
        QVERIFY(QTest::qWaitForWindowExposed(bar.get()));
        saveScreen(bar.get(), "turn-analysis-bar-closed");
        // The argument travels as a QVariant because that is the type of an untyped parameter in a
        // QML function.
        for (const char* name : {"pt", "en", "latest"})
            QMetaObject::invokeMethod(findItem(bar.get(), name), "open", Q_ARG(QVariant, true));
        bar->resize(720, 520);
        saveScreen(bar.get(), "turn-analysis-bar-open");
        QCOMPARE(findIn(findItem(bar.get(), "pt"), "turnAnalysisExcerpt")->property("text").toString(),
                 QStringLiteral("“Você consegue me mandar a proposta revisada até sexta?”"));
        auto& analysis = h.model->turnAnalysis();
        // Waits shorter than 10 end at once and longer ones stay pending. Short delays thus cost
        // the test no time, while anything scheduled further off cannot disturb the state being
        // checked.
        analysis.sleep = [](double s, CancelHandle, std::function<void(bool)> done) {
            if (s < 10)
                done(true);
        };
        analysis.reset();
        // The work answers at once with an error code, so the state can be read on the next line
        // without waiting. The retry button needs polling, as it is looked up in the QML tree.
        analysis.request("k", true, [](CancelHandle, std::function<void(TurnAnalysis::Result)> done) {
            done({0, false, QStringLiteral("ai_quota")});
        });
        QCOMPARE(analysis.stateCode(), QStringLiteral("ai_quota"));
        QTRY_VERIFY(findItem(bar.get(), "turnAnalysisRetry") != nullptr);
        saveScreen(bar.get(), "turn-analysis-bar-quota");

        // The other grounds, open, in both languages: set by the user, a follow-up come due, a
        // newsletter.
        std::unique_ptr<QQuickWindow> grounds(hostWindow(engine.get(), R"(
            Column { width: parent.width; spacing: 8
                TurnAnalysisBar { objectName: "manual-pt"; width: parent.width; conversationId: "acc1:t8"; localeName: "pt_BR" }
                TurnAnalysisBar { objectName: "manual-en"; width: parent.width; conversationId: "acc1:t8"; localeName: "en_US" }
                TurnAnalysisBar { objectName: "due-pt"; width: parent.width; conversationId: "acc1:t4"; localeName: "pt_BR" }
                TurnAnalysisBar { objectName: "due-en"; width: parent.width; conversationId: "acc1:t4"; localeName: "en_US" }
                TurnAnalysisBar { objectName: "list-pt"; width: parent.width; conversationId: "acc1:t7"; localeName: "pt_BR" }
                TurnAnalysisBar { objectName: "list-en"; width: parent.width; conversationId: "acc1:t7"; localeName: "en_US" }
            })"));
        QVERIFY(grounds);
        QVERIFY(QTest::qWaitForWindowExposed(grounds.get()));
        const std::vector<std::pair<const char*, const char*>> statuses{
            {"manual-pt", "Indicação ajustada por você"},     {"manual-en", "Set by you"},
            {"due-pt", "Lembrete de retorno vencido"},        {"due-en", "Follow-up reminder due"},
            {"list-pt", "Newsletter · sem resposta pendente"}, {"list-en", "Newsletter · no reply needed"}};
        for (const auto& [name, status] : statuses) {
            QQuickItem* b = findItem(grounds.get(), name);
            QVERIFY2(b && b->isVisible(), name);
            QMetaObject::invokeMethod(b, "open", Q_ARG(QVariant, true));
            // The expected texts are UTF-8 literals with accents and a middle dot, so they are
            // converted explicitly.
            QCOMPARE(findIn(b, "turnAnalysisStatus")->property("text").toString(), QString::fromUtf8(status));
        }
        grounds->resize(720, 640);
        saveScreen(grounds.get(), "turn-analysis-bar-grounds");

        // The turn menu, open.
        std::unique_ptr<QQuickWindow> menu(hostWindow(engine.get(), R"(
            TurnMenu { objectName: "menu"; x: 20; y: 10; conversationId: "acc1:t3" })"));
        QVERIFY(QTest::qWaitForWindowExposed(menu.get()));
        menu->resize(720, 300);
        QQuickItem* menuButton = findItem(menu.get(), "menu");
        // The newest message of t3 is the user's own and no turn was set by hand, so the label has
        // no trailing dot. Compare t8 below, where the manual setting gives "Vez deles ·".
        QCOMPARE(menuButton->property("text").toString(), QStringLiteral("Vez deles"));
        QMetaObject::invokeMethod(menuButton, "clicked");
        saveScreen(menu.get(), "turn-menu-open");

        // In the reading view's actions, first of them, and by keyboard: Tab reaches it, Space opens
        // its choices, and a choice sets the turn through the engine, anchored to the newest message.
        scripted::always("mail_set_turn", scripted::answer(snapshot.dump()));
        // The toolbar gets a plain object with just a conversationId as its detail. The
        // parentheses around the items value make QML read the braces as an object and not as a
        // block of code.
        std::unique_ptr<QQuickWindow> actions(hostWindow(engine.get(), R"(
            ConversationToolbar { objectName: "toolbar"; width: parent.width; items: ({ star: true })
                detail: QtObject { property string conversationId: "acc1:t8" } })"));
        QVERIFY(QTest::qWaitForWindowExposed(actions.get()));
        actions->resize(720, 360);
        actions->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(actions.get()));
        auto* placed = qobject_cast<QQuickItem*>(findIn(findItem(actions.get(), "toolbar"), "turnMenu"));
        QVERIFY(placed && placed->isVisible());
        QCOMPARE(placed->property("text").toString(), QStringLiteral("Vez deles ·"));
        // Nothing in the new window has been given focus, so the first Tab lands on the first
        // control in the chain. Reaching the turn menu proves that it comes first.
        QTest::keyClick(actions.get(), Qt::Key_Tab);
        QTRY_VERIFY(placed->hasActiveFocus());
        QTest::keyClick(actions.get(), Qt::Key_Space);
        QObject* choices = placed->property("menu").value<QObject*>();
        QTRY_VERIFY(choices && choices->property("opened").toBool());
        saveScreen(actions.get(), "turn-menu-in-the-actions");
        // Searched from the window and not from the toolbar, because an open popup's content is
        // placed in the window's overlay.
        QQuickItem* mine = findItem(actions.get(), "turnChoice1");
        QVERIFY(mine);
        QMetaObject::invokeMethod(mine, "triggered");
        // Looks for a call that carries both the chosen turn and the anchor message. The arguments
        // are searched as text, so their order does not matter. The calls are kept in a local so
        // that both iterators belong to the same list.
        const auto turnSet = [] {
            const auto calls = scripted::calls();
            return std::any_of(calls.begin(), calls.end(), [](const scripted::Call& c) {
                return c.command == "mail_set_turn" && c.args.find("mine") != std::string::npos &&
                       c.args.find("m8") != std::string::npos;
            });
        };
        QTRY_VERIFY(turnSet());

        // The follow-up bar, full and compact, waiting and due.
        std::unique_ptr<QQuickWindow> followups(hostWindow(engine.get(), R"(
            Column { width: parent.width; spacing: 10
                FollowupBar { width: parent.width; conversationId: "acc1:t3" }
                FollowupBar { objectName: "due"; width: parent.width; conversationId: "acc1:t4" }
                FollowupBar { width: 260; compact: true; conversationId: "acc1:t3" }
                FollowupBar { width: 260; compact: true; conversationId: "acc1:t4" }
            })"));
        QVERIFY(QTest::qWaitForWindowExposed(followups.get()));
        saveScreen(followups.get(), "followup-bars");
        // Its menu: the quick choices, the date sheet and "Não lembrar".
        followups->resize(720, 360);
        QMetaObject::invokeMethod(findIn(findItem(followups.get(), "due"), "followupMenu"), "clicked");
        saveScreen(followups.get(), "followup-bar-menu");
        QQuickItem* chooseDate = findItem(followups.get(), "followupChooseDate");
        QVERIFY(chooseDate && chooseDate->isVisible());
        QQuickItem* clearItem = findItem(followups.get(), "followupClear");
        QVERIFY(clearItem && clearItem->isVisible());
        QMetaObject::invokeMethod(chooseDate, "triggered");
        // The date sheet is a popup held in a property of the bar, so it is read from there
        // instead of being searched for among the items.
        QObject* sheet = findItem(followups.get(), "due")->property("sheet").value<QObject*>();
        QTRY_VERIFY(sheet->property("opened").toBool());
        QCOMPARE(sheet->property("title").toString(), QStringLiteral("Lembrar se não responderem até"));
        saveScreen(followups.get(), "followup-bar-date-sheet");
        // "Cancelar" sends nothing and lets the bar choose again.
        QMetaObject::invokeMethod(sheet, "close");
        // Closing the sheet must reset the model's choosing flag, or the bar would still count as
        // choosing a date.
        QTRY_VERIFY(!findItem(followups.get(), "due")->property("model").value<QObject*>()->property("choosing").toBool());

        // The reading view's code card, both ways.
        std::unique_ptr<QQuickWindow> cards(hostWindow(engine.get(), R"(
            Column { x: 20; y: 20; spacing: 12
                SignInCard { objectName: "fresh"; conversationId: "acc1:t5"; messageId: "m5" }
                SignInCard { objectName: "recorded"; conversationId: "acc1:t6"; messageId: "m6" }
            })"));
        QVERIFY(QTest::qWaitForWindowExposed(cards.get()));
        // The state comes from the snapshot's copied field, with no click in this window: true for
        // m6 reads "Copiado", false for m5 reads "Copiar".
        QCOMPARE(findIn(findItem(cards.get(), "recorded"), "signInCopy")->property("text").toString(),
                 QStringLiteral("Copiado"));
        QCOMPARE(findIn(findItem(cards.get(), "fresh"), "signInCopy")->property("text").toString(),
                 QStringLiteral("Copiar"));
        // This card shows the code in one piece, unlike the panel, which shows the same code as
        // "482 913".
        QCOMPARE(findIn(findItem(cards.get(), "fresh"), "signInCode")->property("text").toString(),
                 QStringLiteral("482913"));
        saveScreen(cards.get(), "signin-cards");
    }
};

} // namespace turn_views

// The test class is declared in this source file with Q_OBJECT, so the generated moc code has to
// be included below for it to link.
CORVELLA_QTEST_MAIN(runTurnViewsTests, turn_views::TurnViewsTest)
#include "TurnViewsTest.moc"
