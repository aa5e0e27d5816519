// The panel's inline composer in the real panel window over the scripted engine's model: it opens
// focused with the card's sender and subject, types, asks before discarding, sends with Ctrl+Return,
// shows its failures and the fallback. Each state is grabbed to a PNG under screens/, light and dark.

#include "platform/Waits.h"
#include "shell/TurnPanelGuard.h"
#include "shell/WindowCloseGuard.h"
#include "tests/model/OperationsTestSupport.h"
#include "tests/support/TestClasses.h"
#include "tests/support/ViewTestSupport.h"
#include "turns/TurnAlertComposer.h"
#include "turns/TurnComposerFactory.h"
#include "turns/TurnPanelWindow.h"

#include <QGuiApplication>
#include <QQmlExtensionPlugin>
#include <QScreen>

using namespace corvella::app;
using namespace corvella::app::test;

namespace turn_composer_views {

namespace {

// The attachment's section "2" is the key the forward test passes to setSectionChosen, so the two
// must stay equal.
nlohmann::json bia(const std::string& id, const std::string& thread, const std::string& subject) {
    auto m = message(id, thread);
    m["sender"] = "Bia Souza";
    m["senderAddress"] = "bia@cliente.com";
    m["subject"] = subject;
    m["at"] = "2025-03-05T11:59:00Z";
    // The extra brace level makes one recipient object inside the array. With one level fewer,
    // nlohmann would read the two pairs as two separate array elements.
    m["to"] = nlohmann::json::array({{{"name", "Eu"}, {"address", "eu@exemplo.com.br"}}});
    m["attachments"] = nlohmann::json::array({{{"section", "2"},
                                               {"name", "proposta-comercial-revisada-versao-final.pdf"},
                                               {"mime", "application/pdf"},
                                               {"size", 248000},
                                               {"inline", false},
                                               {"openable", true}}});
    return m;
}

// For thread "t1" the alert id is "mail.acc1:t1" and the conversation id "acc1:t1", while the
// message id stays bare, as in "m1". Tests pass the alert id to startCompose as a literal, so a
// change to the prefix here must reach those strings too. The fields are filled by position.
TurnAlert card(const QString& thread, const QString& message, const QString& subject) {
    return {"mail.acc1:" + thread, "acc1:" + thread, message, "Bia Souza", subject, {}};
}

// The model's panel in a real window on the virtual screen.
struct Fixture {
    Harness h;
    std::unique_ptr<QQmlEngine> engine;
    // Not owned: makePanel hands the panel to the controller and keeps only this pointer to it. It
    // stays null until the controller first asks for a panel.
    TurnPanelWindow* window = nullptr;

    // The order matters. Snapshot, contacts and the editor setting are in place before the model
    // starts, and the controller's hooks are replaced before a test shows its first card, so that
    // card already gets the test's panel, screens and composer.
    explicit Fixture(bool dark, bool visual = true) {
        scripted::reset();
        h.scriptStart(
            snapshotJson({account("acc1")}, {bia("m1", "t1", "Proposta"), bia("m2", "t2", "Contrato")}));
        scripted::always("mail_contacts",
                         scripted::answer(R"([{"name":"Bia Souza","address":"bia@cliente.com"}])"));
        h.defaults->setValue("compose.visual", visual);
        h.startAndWait();
        // The reply test compares the end of the sent body with the account's signature, so the
        // signatures have to be loaded before a composer opens.
        QTRY_VERIFY(h.model->signatureCount() > 0);
        engine = viewsOver(h, nullptr);
        Appearance::instance()->setChoice(dark ? "dark" : "light");
        TurnAlertController& c = h.model->turnAlerts();
        // The callback is dropped, so a delay the controller requests through this hook does not
        // end and cannot change the panel in the middle of a test.
        c.sleep = [](double, CancelHandle, std::function<void(bool)>) {
        };
        // A fixed point keeps the result independent of where the real pointer happens to be.
        c.mouseLocation = [] {
            return QPoint(5, 5);
        };
        // The list is read from Qt at each call, so the panel is placed by the geometry of the
        // screen it is really shown on.
        c.screens = [] {
            std::vector<PanelScreen> list;
            for (QScreen* s : QGuiApplication::screens())
                list.push_back({s->name(), s->geometry(), s->availableGeometry(),
                                s == QGuiApplication::primaryScreen()});
            return list;
        };
        c.makePanel = [this](TurnAlertController& controller) {
            auto made = std::make_unique<TurnPanelWindow>(*engine, controller, true);
            // The raw pointer is taken before the return moves ownership to the controller.
            window = made.get();
            return made;
        };
        // Builds the real composer over the harness's model, so a send runs through to the
        // scripted engine's commands.
        c.compose = [this](const TurnAlert& a, TurnAlertComposeAction action) {
            return turnAlertComposer(*h.model, a, action);
        };
    }
    TurnAlertController& controller() { return h.model->turnAlerts(); }
    // Null before the first panel is made, which is why the tests check quick() before they ask
    // whether it is visible.
    QQuickWindow* quick() const { return window ? window->window() : nullptr; }
    // The cast gives null when the controller holds no composer, or one of another class.
    TurnAlertComposer* composer() { return qobject_cast<TurnAlertComposer*>(controller().composer()); }
    // Looks the item up again on each call, so parts of the form created after an earlier call can
    // still be found.
    QQuickItem* item(const char* name) { return findItem(quick(), name); }
    void save(const QString& name) { saveScreen(quick(), name); }
    // The click goes to the window at the item's centre in scene coordinates, so it takes Qt's
    // normal delivery path instead of calling a handler. A missing or hidden item fails the test
    // under its name.
    void click(const char* name) {
        QQuickItem* i = item(name);
        QVERIFY2(i && i->isVisible(), name);
        QTest::mouseClick(quick(), Qt::LeftButton, {},
                          i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint());
    }
};

} // namespace

// The tests build their own Fixture, open the composer through startCompose and then compare what
// the window shows with what the controller and composer hold.
class TurnComposerViewsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row, so an answer scripted in the
    // light run is gone when the dark run begins.
    void init() { scripted::reset(); }

    // Two cards are shown so that sending from t1 leaves t2 behind, which proves that just the
    // answered card goes.
    void repliesFromThePanel() {
        Fixture f(false);
        f.controller().show(card("t2", "m2", "Contrato"));
        f.controller().show(card("t1", "m1", "Proposta"));
        QTRY_VERIFY(f.quick() && f.quick()->isVisible());
        f.controller().setExpanded(true);
        f.controller().startCompose(QStringLiteral("mail.acc1:t1"), QStringLiteral("reply"));
        // Key events need an active window with a focused item, so both are awaited before typing
        // starts.
        QTRY_COMPARE(QGuiApplication::focusWindow(), f.quick());
        QTRY_VERIFY(f.item("composerTitle") && f.item("composerTitle")->isVisible());
        // Once the completions are in, the editor has the focus.
        QTRY_VERIFY(f.quick()->activeFocusItem() && f.quick()->activeFocusItem()->objectName() == "richArea");
        QCOMPARE(f.item("fromText")->property("text").toString(), QString("Trabalho · eu@exemplo.com.br"));
        QCOMPARE(f.item("subjectField")->property("text").toString(), QString("Re: Proposta"));
        QVERIFY(f.item("receivedFiles")->isVisible());
        QVERIFY(!f.item("originalMessage")->isVisible());
        // Recipient and subject come from the card, but the reply has no text yet. Typing is what
        // enables the button further down.
        QVERIFY(!f.item("composerSend")->isEnabled());
        f.save("turn-composer-reply");

        // The keys are sent one by one as Latin-1 characters, which suits this ASCII text; a
        // character outside Latin-1 would turn into 0.
        for (const QChar ch : QStringLiteral("Fechado, obrigado."))
            QTest::keyClick(f.quick(), ch.toLatin1());
        QTRY_VERIFY(f.composer()->body().contains("Fechado, obrigado."));
        QTRY_VERIFY(f.item("composerSend")->isEnabled());
        f.save("turn-composer-typing");

        // Escape asks before a written draft goes; "Continuar escrevendo" keeps it.
        QTest::keyClick(f.quick(), Qt::Key_Escape);
        QTRY_VERIFY(f.item("discardQuestion")->isVisible());
        f.save("turn-composer-discard-question");
        f.click("keepWriting");
        QTRY_VERIFY(!f.item("discardQuestion")->isVisible());
        QVERIFY(f.controller().hasComposer());

        // Ctrl+Return sends; while it runs the form waits.
        scripted::script("gmail_send", scripted::held(scripted::answer("null")));
        // The held answer has to be scripted before this key press. It keeps gmail_send open until
        // release(), which gives the checks below a stable sending state to look at.
        QTest::keyClick(f.quick(), Qt::Key_Return, Qt::ControlModifier);
        QTRY_COMPARE(scripted::heldCount("gmail_send"), 1);
        QVERIFY(f.composer()->sending());
        QVERIFY(!f.item("composerCancel")->isEnabled());
        QVERIFY(!f.item("composerForm")->isEnabled());
        f.save("turn-composer-sending");
        QVERIFY(scripted::release("gmail_send"));
        // Sent: the card leaves and the panel is back at the other card.
        QTRY_VERIFY(!f.controller().hasComposer());
        QCOMPARE(f.controller().count(), 1);
        QCOMPARE(f.controller().items().front().id, QString("mail.acc1:t2"));
        QTRY_VERIFY(f.item("expandedForm") ? f.item("expandedForm")->isVisible() : true);
        f.save("turn-composer-sent");
        // The arguments recorded for the last gmail_send call show what really left the form.
        const auto request = lastArgs("gmail_send")["request"].toObject();
        QCOMPARE(request["subject"].toString(), QString("Re: Proposta"));
        QVERIFY(request["body"].toString().contains("Fechado, obrigado."));
        // The body ends with a blank line, the usual "-- " separator with its trailing space, and
        // the signature text.
        QVERIFY(request["body"].toString().endsWith("\n\n-- \nAbraço"));
    }

    // The account's alias picker and the signature row under the text.
    void aliasAndSignatureRows() {
        Fixture f(false);
        f.controller().show(card("t1", "m1", "Proposta"));
        QTRY_VERIFY(f.quick() && f.quick()->isVisible());
        f.controller().startCompose(QStringLiteral("mail.acc1:t1"), QStringLiteral("reply"));
        QTRY_VERIFY(f.item("composerTitle") && f.item("composerTitle")->isVisible());
        QQuickItem* picker = f.item("aliasPicker");
        QVERIFY(picker && picker->isVisible());
        QCOMPARE(picker->property("count").toInt(), 2); // the account's own address, then the alias
        QCOMPARE(picker->property("currentIndex").toInt(), 0);
        // Calls the picker's "picked" by name, so no popup has to open. The argument is wrapped in
        // a QVariant because that is how a QML var parameter appears to the meta-object.
        QMetaObject::invokeMethod(picker, "picked", Q_ARG(QVariant, QVariant(QStringLiteral("a@b.c"))));
        QCOMPARE(f.composer()->aliasText(), QString("a@b.c"));
        QTRY_COMPARE(picker->property("currentIndex").toInt(), 1);
        QTRY_COMPARE(f.item("outgoingLabel")->property("text").toString(), QString("Sai por a@b.c"));

        QVERIFY(f.composer()->withSignature());
        QTRY_VERIFY(f.item("signaturePreview") && f.item("signaturePreview")->isVisible());
        QCOMPARE(f.item("signaturePreview")->property("text").toString(), QString("-- \nAbraço"));
        f.save("turn-composer-alias-signature");
        // Removing and including are checked as a round trip: the preview gives way to the include
        // button, and that button turns the signature on again.
        f.click("signatureRemove");
        QTRY_VERIFY(!f.composer()->withSignature());
        QTRY_VERIFY(f.item("signatureInclude")->isVisible());
        QVERIFY(!f.item("signaturePreview")->isVisible());
        f.save("turn-composer-signature-removed");
        f.click("signatureInclude");
        QTRY_VERIFY(f.composer()->withSignature());
    }

    // A quit while the panel's composer holds a written draft shows the composer's question.
    void aQuitWhileComposingAsks() {
        Fixture f(false);
        // Connects this controller's composer to the quit question; askBeforeQuit below depends on
        // it.
        TurnPanelGuard::install(f.controller());
        f.controller().show(card("t1", "m1", "Proposta"));
        QTRY_VERIFY(f.quick() && f.quick()->isVisible());
        f.controller().startCompose(QStringLiteral("mail.acc1:t1"), QStringLiteral("reply"));
        QTRY_VERIFY(f.item("composerTitle") && f.item("composerTitle")->isVisible());
        f.composer()->setBody(QStringLiteral("Fechado."));
        // Empty means that no answer has come yet, which a plain bool could not tell apart from a
        // refused quit.
        std::optional<bool> answer;
        WindowCloseGuard::askBeforeQuit([&answer](bool proceed) { answer = proceed; });
        QTRY_VERIFY(f.item("discardQuestion")->isVisible());
        // The quit stays undecided while the question is on screen.
        QVERIFY(!answer);
        f.save("turn-composer-quit-question");
        f.click("keepWriting");
        QTRY_COMPARE(answer, std::optional(false));
        QVERIFY(!f.item("discardQuestion")->isVisible());
        QVERIFY(f.controller().hasComposer());

        // Emptied so that the value compared below can come only from the second question.
        answer.reset();
        WindowCloseGuard::askBeforeQuit([&answer](bool proceed) { answer = proceed; });
        QTRY_VERIFY(f.item("discardQuestion")->isVisible());
        f.click("discardDraft");
        QTRY_COMPARE(answer, std::optional(true));
        QVERIFY(!f.controller().hasComposer());
    }

    // Each row runs the whole test once, and "dark" also selects the plain editor, so both editors
    // go through the same steps.
    void failuresAndTheOtherForms_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void failuresAndTheOtherForms() {
        QFETCH(bool, dark);
        const QString suffix = dark ? "-dark" : "-light";
        Fixture f(dark, !dark); // the plain editor in the dark run
        f.controller().show(card("t1", "m1", "Proposta"));
        QTRY_VERIFY(f.quick() && f.quick()->isVisible());
        f.controller().startCompose(QStringLiteral("mail.acc1:t1"), QStringLiteral("forward"));
        QTRY_VERIFY(f.item("composerTitle") && f.item("composerTitle")->isVisible());
        QVERIFY(f.item("originalMessage")->isVisible());
        QVERIFY(f.item("accountPicker")->isVisible());
        // A recipient and the chosen file "2" give the forward something to send, so the click
        // reaches mail_forward_files, which is scripted to fail.
        f.composer()->setToList({"ana@parceiro.com"});
        f.composer()->setShowCopies(true);
        f.composer()->setSectionChosen("2", true);
        scripted::script("mail_forward_files", scripted::commandFailure("attachment_blocked_type"));
        f.click("composerSend");
        QTRY_VERIFY(f.item("composerError")->isVisible());
        QTRY_VERIFY(!f.composer()->sending());
        // A failed send keeps the composer open, and the draft with it.
        QVERIFY(f.controller().hasComposer());
        f.save("turn-composer-failed" + suffix);

        // Untouched drafts close at once: back to the card.
        f.composer()->setToList({});
        // The edits made for the failed send are taken back first, so that Cancel closes without
        // the discard question.
        f.composer()->setSectionChosen("2", false);
        f.composer()->setShowCopies(false);
        f.click("composerCancel");
        QTRY_VERIFY(!f.controller().hasComposer());
        QCOMPARE(f.controller().count(), 1);
        f.save("turn-composer-closed" + suffix);

        // A card whose message is gone opens the fallback; "Voltar aos avisos" keeps the card.
        f.controller().show({"mail.acc1:t9", "acc1:t9", "m9", "Bia Souza", "Sumiu", {}});
        f.controller().startCompose(QStringLiteral("mail.acc1:t9"), QStringLiteral("reply"));
        QTRY_VERIFY(f.item("composerFallback") && f.item("composerFallback")->isVisible());
        f.save("turn-composer-fallback" + suffix);
        f.click("fallbackBack");
        QTRY_VERIFY(!f.controller().hasComposer());
        // Both cards remain: t1, whose forward was cancelled, and t9, whose fallback was left.
        QCOMPARE(f.controller().count(), 2);
    }
};

} // namespace turn_composer_views

// The class uses Q_OBJECT inside a .cpp file, so the .moc include has to follow its definition;
// without it the meta-object code would be missing at link time.
CORVELLA_QTEST_MAIN(runTurnComposerViewsTests, turn_composer_views::TurnComposerViewsTest)
#include "TurnComposerViewsTest.moc"
