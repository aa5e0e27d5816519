// The shell's decisions without windows: keys, palette, menus, composers and requests of a main
// window; the notifier; the notification answers; the toast; window utilities; autostart.

#include "components/Appearance.h"
#include "components/MenuLayout.h"
#include "model/turns/MailNotifier.h"
#include "model/turns/TurnNotifications.h"
#include "platform/DBusNotifications.h"
#include "platform/Dialogs.h"
#include "platform/Printing.h"
#include "shell/AppDelegate.h"
#include "shell/CorvellaApp.h"
#include "shell/LoginItem.h"
#include "shell/MailOperations.h"
#include "shell/MainWindow.h"
#include "shell/ProgramIcon.h"
#include "shell/UndoToast.h"
#include "shell/WindowCloseGuard.h"
#include "shell/WindowOpeningSize.h"
#include "tests/support/AppCoreTestSupport.h"
#include "tests/support/RecordingOperations.h"
#include "tests/tasks/TaskSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextDocument>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

using namespace corvella::app;
using namespace corvella::app::test;

namespace {

// The fixed "now" handed to the notifier. Message ages are counted back from it, so an edge such
// as 899 against 900 seconds never depends on the real clock.
const QDateTime base(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC);

// A positive age lies in the past and a negative one in the future: 899 dates the message 14 min
// 59 s before base, -30 half a minute after it. The default of 3600 is an hour, well outside the
// notifier's 15 minutes, so a test that wants an announcement has to give its own age.
ConversationMessage incoming(const QString& id, qint64 ageSeconds = 3600) {
    ConversationMessage m;
    m.id = id;
    m.accountId = "acc1";
    m.authorName = "Ana";
    m.authorAddress = "ana@example.com";
    m.date = base.addSecs(-ageSeconds);
    m.body = QStringLiteral("Olá");
    return m;
}

// Builds an unread conversation with one counterpart and, unless told otherwise, one incoming
// message. That makes it the user's turn with no stored turn, which the palette and notifier tests
// start from. The messages are taken by value and moved in.
Conversation conversation(const QString& thread,
                          std::vector<ConversationMessage> messages = {incoming("m1")}) {
    Conversation c;
    c.accountId = "acc1";
    c.threadId = thread;
    // Selections and the recorded calls name a conversation by this joined form, for example
    // "acc1:t1". It isn't derived again later, so a test that changes the account must change the
    // id as well.
    c.id = "acc1:" + thread;
    c.subject = "Assunto " + thread;
    c.title = "Ana";
    c.messages = std::move(messages);
    c.unread = 1;
    Participant p;
    p.name = "Ana";
    p.address = "ana@example.com";
    c.participants.push_back(p);
    return c;
}

// Sets the kind alone, which is enough for the built-in places such as trash and found. A folder
// of the user's own needs an account and a name too and comes from ConversationFolder::custom.
ConversationFolder folderOf(ConversationFolder::Kind kind) {
    ConversationFolder f;
    f.kind = kind;
    return f;
}

// Keeps the order of the actions, so a comparison with an expected list checks the palette's order
// as well as its contents.
QStringList ids(const std::vector<PaletteAction>& actions) {
    QStringList out;
    for (const auto& a : actions)
        out << a.id;
    return out;
}

// Counts over everything the scripted engine has recorded, including what was asked before the
// test's own steps. A caller therefore takes the count first and compares the difference.
int textStatusAsks() {
    const auto sent = corvella::scripted::commands();
    return int(std::count(sent.begin(), sent.end(), std::string("mail_ai_text_status")));
}

// Recognised as a text field by the input-method flag alone. It has no canUndo property, which
// makes it also the case of a text item whose undo history can't be read.
class TextInput : public QQuickItem {
public:
    TextInput() { setFlag(ItemAcceptsInputMethod); }
};

// A dialog never shown, holding a plain control and a text field, as a file dialog holds its list
// of files: what holds the keys is read from the items alone.
struct DialogControls {
    // Declared before the dialog because members are destroyed in reverse order: the QML object
    // has to go before the engine that made it.
    QQmlEngine engine;
    std::unique_ptr<QObject> dialog;
    // Both pointers are borrowed from the dialog's tree and stay null if the QML didn't load or a
    // name wasn't found, so tests verify the ones they use.
    QQuickItem* control = nullptr;
    QQuickItem* field = nullptr;
    // Builds the dialog from inline text and never opens it. The result is that a control and a
    // field have a dialog as their owner while no popup is showing.
    DialogControls() {
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import QtQuick.Controls
            Dialog {
                Column {
                    ListView { objectName: "control"; width: 10; height: 10 }
                    TextField { objectName: "field" }
                }
            })",
                          QUrl("qrc:/test/Dialog.qml"));
        // create() returns null when the text has an error. The constructor can't fail a test by
        // itself, so it logs the component's error and leaves both pointers null for the caller's
        // check.
        dialog.reset(component.create());
        if (!dialog) {
            qWarning() << component.errorString();
            return;
        }
        // Looked up by objectName, so these strings must match the ones in the QML text above.
        control = dialog->findChild<QQuickItem*>("control");
        field = dialog->findChild<QQuickItem*>("field");
    }
};

// A search field as the window has one, with what was typed into it in its undo history.
struct TypedField {
    // Declared first so that it outlives the field created from it.
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QQuickItem* field = nullptr;
    TypedField() {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport QtQuick.Controls\nTextField {}",
                          QUrl("qrc:/test/Field.qml"));
        root.reset(component.create());
        // The field is the root object itself, owned by root. If creation failed, the cast of null
        // gives null, which the test checks before it types.
        field = qobject_cast<QQuickItem*>(root.get());
    }
    // Goes through the control's own insert method, called by name because the item is only known
    // as a QQuickItem. The text lands in the undo history that canUndo reads. It's put in at
    // position 0, so a second call would place its text before the first.
    void type(const QString& text) {
        QMetaObject::invokeMethod(field, "insert", Q_ARG(int, 0), Q_ARG(QString, text));
    }
    // The result says only that the method could be called, not that any text was taken back. That
    // is why the test asks canUndo again afterwards.
    bool undo() { return QMetaObject::invokeMethod(field, "undo"); }
    bool canUndo() const { return field->property("canUndo").toBool(); }
};

} // namespace

// Each test runs against a new harness: init starts a model with one account over the scripted
// engine, and window() puts a main window state on top of it. What the window decides is read from
// its own answers, while what it asks for is read from the strings that the recording operations
// collect. Time comes from the harness's clock where it matters, so offers and reminders run out
// only when a test advances it.
class ShellTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Harness> h;
    // Lives as long as the test object, not the single test, so init has to empty its calls. Each
    // call is one string, such as "forward acc1:t1", in the order in which it was made.
    RecordingOperations ops;
    // The windows read this vector through a pointer. A test can change an entry in place, for
    // instance its folder or stored turn, and the window's next answer takes the change into
    // account.
    std::vector<Conversation> list;

    // Hands over the list's address, not a copy. The window also holds references to the model and
    // the operations, so it must be gone before cleanup drops the harness; as a local of each test
    // it is.
    std::unique_ptr<MainWindowState> window() {
        auto w = std::make_unique<MainWindowState>(*h->model, ops);
        w->readConversationsFrom(&list);
        return w;
    }

private slots:
    // Runs before every test and every table row. The engine's answers are scripted before the
    // model starts, because the start-up itself asks for the snapshot.
    void init() {
        h = std::make_unique<Harness>();
        h->scriptStart(snapshotJson({account("acc1")}, {}));
        h->startAndWait();
        QCOMPARE(h->model->phase(), AppModel::Phase::Ready);
        // Cleared after the start so that a test sees only its own calls. The list is then filled
        // anew, because tests change its entries in place.
        ops.calls.clear();
        list = {conversation("t1"), conversation("t2"), conversation("t3")};
    }
    // Drops the model and its fakes after every test, once the test's own windows, toasts and
    // delegates have gone out of scope.
    void cleanup() { h.reset(); }

    // ---- menus ----

    // An entry's keys as the menu shows them, from each form QML's Action holds its shortcut in.
    void menuEntriesWriteTheirKeys_data() {
        // A QVariant column, because one shortcut may be a string, a QKeySequence or the number of
        // a standard key, and shortcutText has to tell them apart by the type held.
        QTest::addColumn<QVariant>("shortcut");
        QTest::addColumn<QString>("shown");
        QTest::newRow("control and alt") << QVariant(QStringLiteral("Ctrl+Alt+A")) << "Ctrl+Alt+A";
        QTest::newRow("shift") << QVariant(QStringLiteral("Ctrl+Shift+T")) << "Ctrl+Shift+T";
        QTest::newRow("comma") << QVariant(QStringLiteral("Ctrl+,")) << "Ctrl+,";
        QTest::newRow("slash") << QVariant(QStringLiteral("Ctrl+/")) << "Ctrl+/";
        QTest::newRow("digit") << QVariant(QStringLiteral("Ctrl+9")) << "Ctrl+9";
        QTest::newRow("key sequence")
            << QVariant::fromValue(QKeySequence(QStringLiteral("Ctrl+K"))) << "Ctrl+K";
        // A standard key arrives as a plain int and must be looked up as QKeySequence::Print,
        // giving "Ctrl+P". Read as a key code it would name some other key.
        QTest::newRow("standard key") << QVariant(int(QKeySequence::Print)) << "Ctrl+P";
        // An unset shortcut and an empty string both give an empty text, so the menu entry simply
        // shows no keys.
        QTest::newRow("none") << QVariant() << "";
        QTest::newRow("empty text") << QVariant(QString()) << "";
    }
    void menuEntriesWriteTheirKeys() {
        QFETCH(QVariant, shortcut);
        QFETCH(QString, shown);
        QCOMPARE(MenuLayout::shortcutText(shortcut), shown);
    }

    // A menu grows to its widest entry, within its bounds.
    void menusAreAsWideAsTheirLongestEntry_data() {
        QTest::addColumn<QVariantList>("widths");
        QTest::addColumn<int>("width");
        QTest::newRow("no entries") << QVariantList{} << MenuLayout::narrowest;
        QTest::newRow("short entries") << QVariantList{120.0, 150.5} << MenuLayout::narrowest;
        // Widths are rounded up, never down: the widest, 331.2, becomes 332, since 331 would cut
        // the entry's last fraction of a pixel.
        QTest::newRow("the widest wins") << QVariantList{200.0, 331.2, 260.0} << 332;
        QTest::newRow("at most the widest") << QVariantList{1400.0} << MenuLayout::widest;
        // A width that isn't a number is passed over instead of spoiling the result, so the 250
        // beside it decides.
        QTest::newRow("not a number") << QVariantList{qQNaN(), 250.0} << 250;
    }
    void menusAreAsWideAsTheirLongestEntry() {
        QFETCH(QVariantList, widths);
        QFETCH(int, width);
        QCOMPARE(MenuLayout::width(widths), width);
    }

    // A title's click opens its menu when the bar left it closed or had just opened it under the
    // pointer, and closes only a menu that was open before the pointer came.
    void aMenuBarTitleOpensItsMenuOnOneClick_data() {
        // The three states are those when the pointer entered the title, when the button went
        // down, and when the click arrives. In these rows the click opens the menu exactly when it
        // was closed on entry and is closed now; the state at the press alone decides nothing,
        // since the press may itself have shut the menu.
        QTest::addColumn<bool>("openAtEntry");
        QTest::addColumn<bool>("openAtPress");
        QTest::addColumn<bool>("openNow");
        QTest::addColumn<bool>("opens");
        QTest::newRow("closed, the bar only lit it") << false << false << false << true;
        QTest::newRow("closed, the bar opened it") << false << false << true << false;
        QTest::newRow("opened under the pointer, shut by the click") << false << true << false << true;
        QTest::newRow("open before, shut by the click") << true << true << false << false;
        QTest::newRow("open before, still open") << true << true << true << false;
    }
    void aMenuBarTitleOpensItsMenuOnOneClick() {
        QFETCH(bool, openAtEntry);
        QFETCH(bool, openAtPress);
        QFETCH(bool, openNow);
        QFETCH(bool, opens);
        QCOMPARE(MenuLayout::opensOnClick(openAtEntry, openAtPress, openNow), opens);
    }

    // ---- keys ----

    // The program's own icon draws at the sizes a window title, a launcher and the welcome ask for:
    // the tile fills its middle and leaves its rounded corners clear.
    void theProgramHasItsOwnIcon() {
        const QIcon icon = programIcon();
        QVERIFY(!icon.isNull());
        for (int size : {16, 48, 256}) {
            const QImage image = icon.pixmap(size, size).toImage();
            QCOMPARE(image.size(), QSize(size, size));
            // Looks a quarter of the way down the middle column, for example at (24, 12) for size
            // 48. Full opacity there shows that the tile was drawn, and the clear pixel at (0, 0)
            // shows that the corner was left out.
            QVERIFY2(qAlpha(image.pixel(size / 2, size / 4)) == 255, qPrintable(QString::number(size)));
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
            if (size == 256) {
                // Saving fails when the folder doesn't exist, so it's made first. Only the largest
                // size is kept as a picture.
                QDir().mkpath(QStringLiteral(CORVELLA_SCREENS));
                QVERIFY(image.save(QStringLiteral(CORVELLA_SCREENS "/program-icon.png")));
            }
        }
    }

    void letterKeysCheckInOrder_data() {
        // The setup word puts the window in a state, handled says whether the key was used up, and
        // call is what reached the operations. The two can differ: "f" without a selection is
        // handled and calls nothing.
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<QString>("call");
        QTest::newRow("j steps down") << "j" << 0 << "" << true << "step 1";
        QTest::newRow("J with Shift too") << "J" << int(Qt::ShiftModifier) << "" << true << "step 1";
        QTest::newRow("k steps up") << "k" << 0 << "" << true << "step -1";
        QTest::newRow("Ctrl+J reaches nothing") << "j" << int(Qt::ControlModifier) << "" << false << "";
        QTest::newRow("Alt+E reaches nothing") << "e" << int(Qt::AltModifier) << "" << false << "";
        QTest::newRow("Meta+E reaches nothing") << "e" << int(Qt::MetaModifier) << "" << false << "";
        QTest::newRow("palette open") << "e" << 0 << "palette" << false << "";
        QTest::newRow("text field focused") << "e" << 0 << "text" << false << "";
        QTest::newRow("a dialog's control focused") << "t" << 0 << "dialog" << false << "";
        QTest::newRow("a dialog up in a window of its own") << "e" << 0 << "dialog up" << false << "";
        QTest::newRow("composer in front") << "e" << 0 << "composer" << false << "";
        QTest::newRow("e archives") << "e" << 0 << "" << true << "archive";
        QTest::newRow("s stars") << "s" << 0 << "" << true << "star";
        QTest::newRow("f forwards the selected") << "f" << 0 << "select" << true << "forward acc1:t1";
        QTest::newRow("f without selection") << "f" << 0 << "" << true << "";
        QTest::newRow("agenda ignores e") << "e" << 0 << "agenda" << false << "";
        QTest::newRow("tasks ignore j") << "j" << 0 << "tasks" << false << "";
        // "n" and "t" count as handled with an empty record, because a new composer and a new task
        // are opened in the window itself and don't pass through the operations.
        QTest::newRow("assistant takes n") << "n" << 0 << "assistant" << true << "";
        QTest::newRow("subscriptions take t") << "t" << 0 << "subscriptions" << true << "";
        QTest::newRow("other letters pass") << "x" << 0 << "" << false << "";
    }
    // Builds the state that the row names, presses one key and compares both the answer and the
    // record. The dialog and the text item exist in every row, but only the chosen one is passed
    // as the focus.
    void letterKeysCheckInOrder() {
        QFETCH(QString, key);
        QFETCH(int, modifiers);
        QFETCH(QString, setup);
        QFETCH(bool, handled);
        QFETCH(QString, call);
        auto w = window();
        TextInput field;
        DialogControls dialog;
        QVERIFY(dialog.control);
        // Kept in an optional so that the marker exists only in the row that asks for it and ends
        // with that row. One left behind would silence the keys of every later test.
        std::optional<DialogUp> up;
        if (setup == "dialog up")
            up.emplace();
        if (setup == "palette")
            w->setPaletteOpen(true);
        if (setup == "composer") {
            // The request goes through the model, and the window takes it up and puts the new
            // composer in front. No conversation is selected here, as selecting one would send the
            // composer back.
            h->model->compose(ComposeSeed{});
        }
        if (setup == "select")
            w->inbox()->select("acc1:t1");
        // The setup word doubles as a view's name. Only a word that inboxViewFromName knows
        // switches the view; the others have been dealt with above.
        if (auto view = inboxViewFromName(setup))
            w->show(setup);
        const QQuickItem* focus = setup == "text" ? &field : setup == "dialog" ? dialog.control : nullptr;
        QCOMPARE(w->letterKey(key, Qt::KeyboardModifiers(modifiers), focus), handled);
        // The joined record also catches a key that does too much: two calls would read
        // "archive,star" and fail the row.
        QCOMPARE(ops.calls.join(","), call);
    }

    // "v", "b" and "l" open the move, snooze and tag popovers, but only where the conversation's
    // place allows them. A key whose popover isn't allowed is still used up, so it doesn't go on
    // to anything else.
    void popoverKeysFollowTheConversationsPlace() {
        auto w = window();
        list[0].folder = folderOf(ConversationFolder::Kind::found);
        list[1].folder = ConversationFolder::custom("acc1", "Work", "Work");
        w->inbox()->select("acc1:t1");
        QVERIFY(w->letterKey("v", {}, nullptr)); // used up, does nothing on a found conversation
        QVERIFY(!w->inbox()->moveOpen());
        w->inbox()->select("acc1:t2");
        // In a folder of the user's own, "b" and "l" are handled without opening anything, while
        // "v" does open: such a conversation can be moved but not snoozed or tagged.
        QVERIFY(w->letterKey("b", {}, nullptr));
        QVERIFY(w->letterKey("l", {}, nullptr));
        QVERIFY(!w->inbox()->snoozeOpen() && !w->inbox()->tagsOpen());
        QVERIFY(w->letterKey("v", {}, nullptr));
        QVERIFY(w->inbox()->moveOpen());
        w->inbox()->select("acc1:t3");
        // With no folder set, the conversation is in the inbox and both popovers open.
        QVERIFY(w->letterKey("b", {}, nullptr) && w->letterKey("l", {}, nullptr));
        QVERIFY(w->inbox()->snoozeOpen() && w->inbox()->tagsOpen());
    }

    // Both keys take their start from the selected conversation: the composer gets its account,
    // the task its subject as title.
    void nAndTOpenAComposerAndATask() {
        auto w = window();
        w->inbox()->select("acc1:t2");
        QVERIFY(w->letterKey("n", {}, nullptr));
        QCOMPARE(w->compositions().size(), size_t(1));
        QCOMPARE(w->compositions()[0].accountId, std::optional<QString>("acc1"));
        QVERIFY(!w->letterKey("t", {}, nullptr)); // the new composer is in front
        // Puts the composer behind the workspace without closing it. After that "t" works, though
        // the composition still exists.
        w->showWorkspace();
        QVERIFY(w->letterKey("t", {}, nullptr));
        QVERIFY(w->editor());
        QCOMPARE(w->editor()->title, QString("Assunto t2"));
    }

    void deleteKeyChecksInOrder_data() {
        // As with the letters, each row names a state. Here a handled key must have asked for the
        // trash, and a refused one must not have.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("handled");
        QTest::newRow("one selected") << "one" << 0 << true;
        QTest::newRow("several selected") << "many" << 0 << true;
        QTest::newRow("nothing selected") << "" << 0 << false;
        QTest::newRow("agenda") << "agenda" << 0 << false;
        QTest::newRow("tasks") << "tasks" << 0 << false;
        QTest::newRow("subscriptions") << "subscriptions" << 0 << false;
        QTest::newRow("composer in front") << "composer" << 0 << false;
        QTest::newRow("Ctrl") << "one" << int(Qt::ControlModifier) << false;
        QTest::newRow("palette") << "palette" << 0 << false;
        QTest::newRow("text field") << "text" << 0 << false;
        QTest::newRow("a dialog's control") << "dialog" << 0 << false;
        QTest::newRow("a dialog up in a window of its own") << "dialog up" << 0 << false;
    }
    void deleteKeyChecksInOrder() {
        QFETCH(QString, setup);
        QFETCH(int, modifiers);
        QFETCH(bool, handled);
        auto w = window();
        TextInput field;
        DialogControls dialog;
        QVERIFY(dialog.control);
        std::optional<DialogUp> up;
        if (setup == "dialog up")
            up.emplace();
        // Most refusing rows select a conversation first, so that the palette, the focus, the
        // modifier or the dialog is what refuses the key and not a missing selection.
        if (setup != "" && setup != "many" && setup != "agenda")
            w->inbox()->select("acc1:t1");
        if (setup == "many")
            w->inbox()->selectMany({"acc1:t1", "acc1:t2"});
        // Comes after the selection on purpose: selecting a conversation puts an open composer
        // behind the workspace, and the row would then no longer have one in front.
        if (setup == "composer")
            h->model->compose(ComposeSeed{});
        if (setup == "palette")
            w->setPaletteOpen(true);
        if (inboxViewFromName(setup))
            w->show(setup);
        const QQuickItem* focus = setup == "text" ? &field : setup == "dialog" ? dialog.control : nullptr;
        QCOMPARE(w->deleteKey(Qt::KeyboardModifiers(modifiers), focus), handled);
        // One comparison covers both directions: "trash" is recorded exactly when the key was
        // handled.
        QCOMPARE(ops.calls.contains("trash"), handled);
    }

    // While the print dialog runs, the window's keys act on nothing: not "e", "s", Delete or
    // BackSpace, wherever the focus stands; once it is closed they act again.
    void thePrintDialogHoldsTheWindowsKeys() {
        // print() doesn't return until its dialog is closed, so the checks that need the dialog up
        // must run from inside its event loop. After it returns, the same keys are tried again on
        // the same window.
        auto w = window();
        w->inbox()->select("acc1:t1");
        QTextDocument document(QStringLiteral("Reunião de quinta"));
        // The findings are collected and compared after the dialog is gone. A failed QVERIFY
        // inside the lambda would only leave the lambda, before the dialog is closed, and print()
        // would go on waiting.
        QStringList refused;
        bool shown = false;
        // Set before print() is called. With a delay of zero it fires as soon as the dialog's own
        // event loop runs.
        QTimer::singleShot(0, this, [&] {
            shown = QApplication::activeModalWidget() != nullptr;
            if (w->letterKey("e", {}, nullptr) || w->letterKey("s", {}, nullptr))
                refused << "a letter acted";
            if (w->deleteKey({}, nullptr))
                refused << "a delete key acted";
            if (keyHolder(nullptr, nullptr) != KeyHolder::popup)
                refused << "the window holds its keys";
            // Closing the visible top-level widgets ends the dialog without accepting it. This is
            // what lets print() return, and why it returns false.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible())
                    top->close();
        });
        DialogPrinting printing;
        QVERIFY(!printing.print(document, QStringLiteral("Reunião de quinta")));
        QVERIFY(shown);
        QCOMPARE(refused, QStringList());
        QCOMPARE(ops.calls, QStringList());
        QVERIFY(!dialogUp());
        // The same window with the same selection acts again. The record then holds just these two
        // calls, which shows once more that nothing got through while the dialog was up.
        QVERIFY(w->letterKey("e", {}, nullptr) && w->deleteKey({}, nullptr));
        QCOMPARE(ops.calls, (QStringList{"archive", "trash"}));
    }

    // A window with a dialog of the program up over it gives none of its keys to its shortcuts or
    // its items, as a desktop may let the focus move to it beside the dialog; a file dialog of a view
    // counts while it shows.
    void aDialogUpKeepsEveryKeyFromTheWindow() {
        // Uses a real window and real key events, unlike the tests that call letterKey directly,
        // because shortcuts and items receive their keys from the window.
        auto w = window();
        w->inbox()->select("acc1:t1");
        QQmlEngine engine;
        // Lets the inline QML find the module "Corvella", from which DialogInFront comes.
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import Corvella
            Window {
                width: 200; height: 100; visible: true
                property int shortcuts: 0
                property bool dialogShows: false
                DialogInFront { up: dialogShows }
                Shortcut { sequences: ["Ctrl+K", "Ctrl+P"]; onActivated: shortcuts++ }
            })",
                          QUrl("qrc:/test/Window.qml"));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto* shown = qobject_cast<QQuickWindow*>(root.get());
        w->attachWindow(shown);
        shown->requestActivate();
        // Shortcuts fire only in an active window. Without this wait the first round would count
        // zero shortcuts for the wrong reason and the second would fail.
        QVERIFY(QTest::qWaitForWindowActive(shown));
        // Sends six keys: two that the QML's Shortcut counts and four that reach the window state.
        // The same six are pressed with the dialog up and again without it.
        const auto press = [&] {
            QTest::keyClick(shown, Qt::Key_K, Qt::ControlModifier);
            QTest::keyClick(shown, Qt::Key_P, Qt::ControlModifier);
            for (const Qt::Key key : {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_E, Qt::Key_S})
                QTest::keyClick(shown, key);
        };
        // Raises the marker through the QML property as a view does for its file dialog;
        // dialogUp() then answers true for the whole program.
        root->setProperty("dialogShows", true);
        QVERIFY(dialogUp());
        press();
        QCOMPARE(root->property("shortcuts").toInt(), 0);
        QCOMPARE(ops.calls, QStringList());
        root->setProperty("dialogShows", false);
        QVERIFY(!dialogUp());
        press();
        QCOMPARE(root->property("shortcuts").toInt(), 2);
        // BackSpace and Delete both ask for the trash, hence the two entries. The operations only
        // record, so the conversation stays selected and "e" and "s" still have something to act
        // on.
        QCOMPARE(ops.calls, (QStringList{"trash", "trash", "archive", "star"}));
    }

    // What holds the keys, read from the focused item alone (no window to look at).
    void theKeysHolderOfAFocusedItem() {
        // Asks with no window, so the answer can come only from the item and its owners. A text
        // field gives text, a plain item or none gives window, and whatever belongs to a dialog
        // gives popup.
        TextInput field;
        QQuickItem plain;
        DialogControls dialog;
        QVERIFY(dialog.control && dialog.field);
        QCOMPARE(keyHolder(nullptr, nullptr), KeyHolder::window);
        QCOMPARE(keyHolder(nullptr, &plain), KeyHolder::window);
        QCOMPARE(keyHolder(nullptr, &field), KeyHolder::text);
        QCOMPARE(keyHolder(nullptr, dialog.control), KeyHolder::popup);
        // Being in a dialog outweighs being a text field: the dialog's field answers popup, not
        // text.
        QCOMPARE(keyHolder(nullptr, dialog.field), KeyHolder::popup);
    }

    // Ctrl+Z with a text field focused: the field keeps it while it has typing to undo; then the key is
    // the window's undo, as where no field holds the focus. A dialog's field, a text item with no undo
    // history to read, or an offer that is gone leave the key where it is.
    void undoKeyReachesTheWindowOnceTheFieldHasNothingToUndo_data() {
        // "reaches" says that the focused item lets the key go to the window, "undone" that
        // undoKey then took the offer. They part in two rows: with nothing focused the key is left
        // to the shortcut, and with no offer there is nothing to take.
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<bool>("reaches");
        QTest::addColumn<bool>("undone");
        QTest::newRow("nothing focused") << "none" << true << true << false; // the shortcut's own key
        QTest::newRow("field with typing to undo") << "typed" << true << false << false;
        QTest::newRow("field whose typing was undone") << "undone" << true << true << true;
        QTest::newRow("field never typed into") << "empty" << true << true << true;
        QTest::newRow("nothing left, no offer") << "undone" << false << true << false;
        QTest::newRow("text item without an undo history") << "plain text" << true << false << false;
        QTest::newRow("a dialog's field") << "dialog" << true << false << false;
    }
    void undoKeyReachesTheWindowOnceTheFieldHasNothingToUndo() {
        QFETCH(QString, focus);
        QFETCH(bool, offered);
        QFETCH(bool, reaches);
        QFETCH(bool, undone);
        auto w = window();
        UndoToast offer(*h->model, h->clock);
        w->setUndoOffer(&offer);
        int taken = 0;
        // The offer lasts 7 seconds and its callback only counts, so taken shows whether the undo
        // really ran and not just that the toast closed.
        h->model->setUndo(UndoAction{QUuid::createUuid(), "Arquivada.", 7, {}, [&] {
                                         ++taken;
                                     }});
        // Eight seconds pass the offer's seven, so it's gone before the key comes. The clock must
        // be moved after the offer is made, since the seconds count from then.
        if (!offered)
            h->clock.advance(8);
        TypedField search;
        QVERIFY(search.field);
        TextInput plain;
        DialogControls dialog;
        QVERIFY(dialog.field);
        QQuickItem* item = nullptr;
        // "undone" goes through typing and undo, so the field has had a history that is now used
        // up. "empty" below is a field that never had one; both must let the key through.
        if (focus == "typed" || focus == "undone") {
            search.type("reuni");
            QVERIFY(search.canUndo());
            if (focus == "undone") {
                QVERIFY(search.undo());
                QVERIFY(!search.canUndo());
            }
            item = search.field;
        } else if (focus == "empty") {
            item = search.field;
        } else if (focus == "plain text") {
            item = &plain;
        } else if (focus == "dialog") {
            item = dialog.field;
        }
        QCOMPARE(undoReachesWindow(nullptr, item), reaches);
        // The order matters: undoReachesWindow only looks, whereas undoKey may use up the offer.
        QCOMPARE(w->undoKey(item), undone);
        QCOMPARE(taken, undone ? 1 : 0);
        // The toast stays only if there was an offer and the key left it alone. Taken or run out,
        // it no longer shows.
        QCOMPARE(offer.shown(), offered && !undone);
    }

    // ---- Qt's own texts ----

    void qtTextsFollowTheProgramsLanguage_data() {
        // The result "C" stands for Qt's untranslated texts, which are English. Portuguese users
        // keep their own variety, and a language that is neither gets Brazilian Portuguese, so
        // Qt's dialogs match the rest of the program.
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("texts");
        QTest::newRow("Brazil") << "pt_BR"
                                << "pt_BR";
        QTest::newRow("Portugal keeps its own") << "pt_PT"
                                                << "pt_PT";
        QTest::newRow("English stays English") << "en_US"
                                               << "C";
        QTest::newRow("British English too") << "en_GB"
                                             << "C";
        QTest::newRow("German gets the program's Portuguese") << "de_DE"
                                                              << "pt_BR";
        QTest::newRow("no locale") << "C"
                                   << "pt_BR";
    }
    void qtTextsFollowTheProgramsLanguage() {
        QFETCH(QString, user);
        QFETCH(QString, texts);
        QCOMPARE(qtTextsLocale(QLocale(user)).name(), texts);
    }

    // Asks the installed translations for a few real texts, so that a missing catalogue shows up
    // as well as a wrong choice of locale.
    void qtDialogsSpeakPortuguese() {
        // English needs no translator, so nothing is installed and the result is null.
        QVERIFY(!installQtTranslations(QLocale("en_US")));
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Open"), QString("Open"));
        for (const char* user : {"pt_BR", "de_DE"}) {
            // The caller owns the translator. It ends with each round, so the second user's texts
            // can't come from the first user's translator.
            std::unique_ptr<QTranslator> translator(installQtTranslations(QLocale(user)));
            QVERIFY2(translator, user);
            QCOMPARE(QCoreApplication::translate("QFileDialog", "Open"), QString("Abrir"));
            QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Cancelar"));
            QCOMPARE(QCoreApplication::translate("QPrintDialog", "Print"), QString("Imprimir"));
            QVERIFY(QCoreApplication::translate("QFileDialog", "All Files (*)") != QString("All Files (*)"));
            // Qt Quick's file dialog, whose labels Qt's catalogue lacks.
            QCOMPARE(QCoreApplication::translate("FileDialog", "Filter"), QString("Filtro"));
        } // deleting a translator takes it out of the application
        // After the loop the source texts are back, both for Qt's own dialogs and for the labels
        // the program adds.
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Open"), QString("Open"));
        QCOMPARE(QCoreApplication::translate("FileDialog", "Filter"), QString("Filter"));
    }

    // Moving about in the window tidies up: another view clears the selection, and both another
    // view and a newly selected conversation send the composer behind the workspace. The
    // composition itself is kept.
    void followUpOfSelectionAndFilter() {
        auto w = window();
        w->inbox()->selectMany({"acc1:t1", "acc1:t2"});
        w->show("agenda");
        QVERIFY(w->inbox()->selection().isEmpty());
        h->model->compose(ComposeSeed{});
        QVERIFY(w->activeComposeValue());
        h->model->setNotice(Notice{"oi", false});
        w->show("inbox");
        QVERIFY(!w->activeComposeValue());
        // Brings the composer to the front again, so that the selection that follows, and not the
        // earlier change of view, is what puts it back.
        w->bringComposer(0);
        w->inbox()->select("acc1:t3");
        QVERIFY(!w->activeComposeValue());
        // The notice set before the change of view is gone by the time a conversation has been
        // selected.
        QVERIFY(!h->model->notice());
        QCOMPARE(w->compositions().size(), size_t(1));
    }

    // ---- columns ----

    void listColumnWidthsAndDetailContent() {
        auto w = window();
        QCOMPARE(w->listMinimum(), 300);
        w->show("agenda");
        QCOMPARE(w->listMinimum(), 420);
        QCOMPARE(w->listMaximum(), 900);
        w->show("inbox");
        QCOMPARE(w->detailKind(), QString("empty"));
        w->inbox()->select("acc1:t1");
        QCOMPARE(w->detailKind(), QString("conversation"));
        w->inbox()->selectMany({"acc1:t1", "acc1:t2"});
        QCOMPARE(w->detailKind(), QString("multi"));
        // The account "gone" isn't in the snapshot. A conversation without a known account can be
        // selected, but the detail stays empty instead of showing it.
        list[2].accountId = "gone";
        list[2].id = "gone:t3";
        w->inbox()->select("gone:t3");
        QCOMPARE(w->detailKind(), QString("empty"));
        w->show("tasks");
        QCOMPARE(w->detailKind(), QString("tasksEmpty"));
        w->show("subscriptions");
        QCOMPARE(w->detailKind(), QString("subscriptionsEmpty"));
    }

    // The tasks area's detail is asked again whenever the chosen task or the task list changes: a
    // click on a row opens that task, and a task that leaves the list closes its detail.
    void theTaskDetailFollowsTheChosenTask() {
        auto w = window();
        // The rows below run one after another on the same window, so each begins with the choice
        // that the row before it left.
        h->model->tasks().setTasks({openTask("a"), openTask("b")});
        w->show("tasks");
        QSignalSpy changes(w.get(), &MainWindowState::changed);
        const struct {
            const char* chosen; // null: none
            bool inList;
            const char* detail;
        } table[] = {{"a", true, "task"},           {"b", true, "task"}, {"gone", true, "tasksEmpty"},
                     {nullptr, true, "tasksEmpty"}, {"a", true, "task"}, {"a", false, "tasksEmpty"}};
        for (const auto& row : table) {
            changes.clear();
            // A row out of the list leaves the chosen task as it is and changes only the task
            // list. In the last row "a" is still chosen but no longer present, and its detail has
            // to close.
            if (row.inList)
                w->inbox()->setTaskId(row.chosen ? std::optional<QString>(row.chosen) : std::nullopt);
            else
                h->model->tasks().setTasks({openTask("b")});
            // A view asks for the detail again only when told that something changed, so the right
            // answer without the signal would still leave the old detail on the screen.
            QVERIFY2(!changes.isEmpty(), row.detail);
            QCOMPARE(w->detailKind(), QString(row.detail));
        }
    }

    // The list gives way to the reading column below its ideal width, down to its own minimum; the
    // window is never narrower than the rail, sidebar, list and reading column at their narrowest.
    void theListNarrowsBeforeTheReadingColumn() {
        auto w = window();
        // The list gets the room less the reading column's minimum, held between its own minimum
        // and ideal width. In the inbox, 740 - 400 = 340; 800 - 400 = 400 is cut to 360, and 680 -
        // 400 = 280 is raised to 300. In the agenda the reading column needs only 300, so 800
        // gives 500.
        const struct {
            const char* view;
            int room;
            int list;
        } table[] = {{"inbox", 1168, 360},  {"inbox", 800, 360},  {"inbox", 740, 340},
                     {"inbox", 700, 300},   {"inbox", 680, 300},  {"inbox", 500, 300},
                     {"agenda", 1000, 600}, {"agenda", 800, 500}, {"agenda", 600, 420}};
        for (const auto& row : table) {
            w->show(row.view);
            QCOMPARE(w->listWidthFor(row.room), row.list);
            // The two columns overflow the room only when it can't hold both minimums. At 500 in
            // the inbox they need 300 + 400 = 700, which is the bound used here.
            QVERIFY(w->listWidthFor(row.room) + w->detailMinimum() <=
                    std::max(row.room, w->listMinimum() + w->detailMinimum()));
        }
        w->show("inbox");
        // 1024 wide, the sidebar as it opens: the reading column keeps its minimum.
        QCOMPARE(1024 - 72 - 230 - w->listWidthFor(1024 - 72 - 230), 400);
        QVERIFY(MainWindowState::windowMinimumWidth <= 1024);
    }

    // A new mail opened in the agenda (Ctrl+N there) has the reading column's minimum width, as in
    // every other view: the agenda's narrower column cut the composer at the window's edge. Back to
    // the agenda alone, its own widths return.
    void aComposerInTheAgendaHasTheReadingColumnsWidth() {
        auto w = window();
        w->show("agenda");
        // Comes to 930. With the agenda alone the list has its ideal 600 and leaves 330; with a
        // composer the reading column needs 400, so the list drops to 530.
        const int room = 1240 - 72 - 230 - 8;
        QCOMPARE(w->detailMinimum(), 300);
        QCOMPARE(w->listWidthFor(room), 600);
        QSignalSpy changes(w.get(), &MainWindowState::changed);
        h->model->compose(ComposeSeed{});
        QVERIFY(w->showsComposers());
        // The widths depend on whether a composer is in front, so opening one has to be signalled
        // or the columns would keep their old sizes.
        QVERIFY(!changes.isEmpty());
        QCOMPARE(w->detailMinimum(), 400);
        QCOMPARE(room - w->listWidthFor(room), 400);
        w->showWorkspace();
        QCOMPARE(w->detailMinimum(), 300);
        QCOMPARE(w->listWidthFor(room), 600);
    }

    // Bill cards show their amounts in the bills view only; the reading view hears of each change.
    void billAmountsShowInTheBillsViewOnly() {
        auto w = window();
        QVERIFY(!w->showsBillAmounts()); // the inbox
        QSignalSpy changes(w.get(), &MainWindowState::changed);
        const struct {
            const char* view;
            bool shows;
        } table[] = {{"bills", true},      {"inbox", false}, {"archive", false}, {"bills", true},
                     {"assistant", false}, {"trash", false}, {"starred", false}};
        for (const auto& row : table) {
            // Cleared in every round, so each switch has to send its own signal and can't pass on
            // the signal of the one before. "bills" comes up again after other views to check the
            // way back as well.
            changes.clear();
            w->show(row.view);
            QVERIFY2(w->showsBillAmounts() == row.shows, row.view);
            QVERIFY2(!changes.isEmpty(), row.view);
        }
        w->inbox()->setFilter(InboxFilter::account(QStringLiteral("acc1")));
        QVERIFY(!w->showsBillAmounts());
    }

    // ---- composers ----

    void threeComposersAndTheDraftsBar() {
        // Composers are kept in the order in which they were opened, and the newest is in front.
        // The drafts bar numbers them from 1, so the third reads "Rascunho 3".
        auto w = window();
        for (int i = 0; i < 3; ++i)
            h->model->compose(ComposeSeed{});
        const QVariantList drafts = w->drafts();
        QCOMPARE(drafts.size(), 3);
        QCOMPARE(drafts[0].toMap()["label"].toString(), QString("Rascunho 1"));
        QCOMPARE(drafts[2].toMap()["label"].toString(), QString("Rascunho 3"));
        QVERIFY(drafts[2].toMap()["active"].toBool() && !drafts[1].toMap()["active"].toBool());
        // Closing one that is not in front keeps the front one.
        const QStringList composers = w->composerIds();
        // The ids were copied before anything is closed, so composers[2] still names the same
        // composer after the first is gone.
        w->closeComposer(composers[0]);
        QCOMPARE(w->activeComposeId(), composers[2]);
        // Closing the front one brings the workspace, not another composer.
        w->closeComposer(composers[2]);
        QVERIFY(!w->showsComposers());
        QCOMPARE(w->compositions().size(), size_t(1));
        w->discardAllDrafts();
        // Only the middle one was left; discarding takes it away together with its entry in the
        // bar.
        QVERIFY(w->compositions().empty() && w->drafts().isEmpty());
    }

    // ---- requests ----

    void requestsAreConsumedOnceAndAnEarlyOpenWaitsForTheWindow() {
        // All three requests are made while no window exists and wait in the model. This is the
        // case of a notification's click that starts the program.
        h->model->setOpenRequest(QString("acc1:t2"));
        h->model->setNavigationRequest(InboxView::starred);
        h->model->compose(ComposeSeed{});
        auto w = window();
        // Creating the window doesn't open the conversation yet; that happens in firstShown.
        QVERIFY(ops.calls.isEmpty());
        w->firstShown();
        QCOMPARE(ops.calls, QStringList{"open acc1:t2"});
        // A request is cleared from the model as it is taken, which is what keeps the second
        // window below from acting on it again.
        QVERIFY(!h->model->openRequestValue().isValid());
        QVERIFY(!h->model->navigationRequest());
        QVERIFY(!h->model->composeRequest());
        QVERIFY(w->inbox()->filter().isView(InboxView::starred));
        QCOMPARE(w->compositions().size(), size_t(1));
        // A second window finds nothing left to take.
        auto other = window();
        other->firstShown();
        QCOMPARE(ops.calls.size(), 1);
        QVERIFY(other->compositions().empty());
    }

    // ---- palette ----

    void paletteLists() {
        auto w = window();
        // What is left without a conversation to act on. The same short list comes back while a
        // composer is in front, even with a conversation selected.
        const QStringList minimal{"mail-new", "settings", "shortcuts"};
        QCOMPARE(ids(w->paletteActions()), minimal);
        // In the inbox, with a counterpart, not starred, the user's turn, no stored turn.
        w->inbox()->select("acc1:t1");
        // Only "turn-theirs" and "turn-none" are offered: it is already the user's turn, and
        // "turn-auto" makes sense only when a stored turn overrides the computed one.
        QCOMPARE(ids(w->paletteActions()),
                 QStringList({"mail-new", "archive", "trash", "spam", "block", "move", "snooze", "forward",
                              "star", "turn-theirs", "turn-none", "settings", "shortcuts"}));
        QCOMPARE(w->paletteActions()[1].title, QString("Arquivar"));
        QCOMPARE(w->paletteActions()[8].title, QString("Pôr estrela"));
        QCOMPARE(w->paletteActions().back().shortcut, QString("Ctrl+/"));
        // A composer in front keeps the list minimal.
        h->model->compose(ComposeSeed{});
        QCOMPARE(ids(w->paletteActions()), minimal);
        w->showWorkspace();
        // Trash folder.
        list[1].folder = folderOf(ConversationFolder::Kind::trash);
        // In the trash folder there is no second trashing, and snooze, star and the turns are
        // gone. The archive action stays but takes another title, as it now brings the
        // conversation back to the inbox.
        w->inbox()->select("acc1:t2");
        QCOMPARE(ids(w->paletteActions()), QStringList({"mail-new", "archive", "spam", "block", "move",
                                                        "forward", "settings", "shortcuts"}));
        QCOMPARE(w->paletteActions()[1].title, QString("Voltar para a Caixa"));
        // Hidden as trash keeps snooze, star and turns.
        list[1].folder.reset();
        list[1].hidden = ConversationHidden::trash;
        QCOMPARE(ids(w->paletteActions()),
                 QStringList({"mail-new", "archive", "spam", "block", "move", "snooze", "forward", "star",
                              "turn-theirs", "turn-none", "settings", "shortcuts"}));
        // Found.
        list[1].hidden.reset();
        list[1].folder = folderOf(ConversationFolder::Kind::found);
        QCOMPARE(ids(w->paletteActions()),
                 QStringList({"mail-new", "archive", "trash", "move", "forward", "settings", "shortcuts"}));
        // Stored turn theirs.
        list[1].folder.reset();
        list[1].turn = Turn::theirs;
        // The star stands at index 8, so the turns begin at 9. With "theirs" stored, the palette
        // offers the two other states and the way back to the computed turn.
        QCOMPARE(ids(w->paletteActions()).mid(9, 3), QStringList({"turn-mine", "turn-none", "turn-auto"}));
        // No messages, no stored turn: all three turns, no automatic.
        list[1].turn.reset();
        list[1].messages.clear();
        list[1].participants.clear();
        const QStringList noMessages = ids(w->paletteActions());
        // Without messages no turn can be computed, so all three can be chosen, and with none
        // stored there is nothing for "turn-auto" to undo.
        QVERIFY(noMessages.contains("turn-mine") && noMessages.contains("turn-theirs") &&
                noMessages.contains("turn-none") && !noMessages.contains("turn-auto"));
    }

    void paletteActionsReachTheirOperations() {
        auto w = window();
        w->inbox()->select("acc1:t1");
        // Runs the ids directly, in this order. "turn-mine" and "turn-auto" work here although the
        // palette wouldn't list them for this conversation: the list decides what is offered, not
        // what runs.
        for (const char* id :
             {"archive", "trash", "spam", "block", "forward", "star", "turn-mine", "turn-auto", "settings"})
            w->runPaletteAction(id);
        // The turn is recorded as a number: 0 for the user's own and -1 for automatic, meaning
        // that no turn is stored.
        QCOMPARE(ops.calls,
                 QStringList({"archive", "trash", "spam acc1:t1", "block acc1:t1", "forward acc1:t1", "star",
                              "turn acc1:t1 0", "turn acc1:t1 -1", "settings"}));
        // The shortcuts sheet belongs to the window, so it shows in the window's state and not
        // among the operations.
        w->runPaletteAction("shortcuts");
        QVERIFY(w->shortcutsOpen());
    }

    // ---- menus ----

    void menuEnablement() {
        auto w = window();
        QVERIFY(!w->hasConversation());
        QVERIFY(w->canCompose());
        w->inbox()->select("acc1:t1");
        QVERIFY(w->hasConversation());
        QVERIFY(!w->muted());
        QVERIFY(!w->canSummarize()); // the on-device model is not "available"
        // The selection is made after the switch because changing the view clears it. Even so, a
        // conversation selected in these views doesn't enable the menu entries that need one.
        for (const char* view : {"tasks", "subscriptions", "agenda"}) {
            w->show(view);
            w->inbox()->select("acc1:t1");
            QVERIFY2(!w->hasConversation(), view);
        }
        for (const char* view : {"assistant", "bills"}) {
            w->show(view);
            w->inbox()->select("acc1:t1");
            QVERIFY2(w->hasConversation(), view);
        }
        w->inbox()->selectMany({"acc1:t1", "acc1:t2"});
        QVERIFY(!w->hasConversation());
        w->inbox()->select("acc1:t1");
        // With a composer in front, the selected conversation no longer counts for the menus. It
        // counts again as soon as the workspace is back.
        h->model->compose(ComposeSeed{});
        QVERIFY(!w->hasConversation());
        w->showWorkspace();
        // One entry serves both directions: on a muted conversation mute() asks for "unmute". The
        // change in the list is enough, with no new selection.
        list[0].muted = true;
        QVERIFY(w->muted());
        w->mute();
        QCOMPARE(ops.calls.last(), QString("unmute acc1:t1"));
        // On a found conversation muting does nothing in either direction, even though the entry
        // in the list is still marked as muted.
        list[0].folder = folderOf(ConversationFolder::Kind::found);
        ops.calls.clear();
        w->mute();
        QVERIFY(ops.calls.isEmpty());
    }

    // A model still loading answers "notReady" once: the window's summary turns on when the model
    // becomes ready without anything else asking (the settings pane, the assistant), and the asking
    // stops once the answer is final.
    void aLoadingModelTurnsTheSummaryOnOnceItIsReady() {
        namespace s = corvella::scripted;
        // Replaces the harness that init started: the model asks for the text model's state during
        // its start, so the answers have to be scripted before that.
        h = std::make_unique<Harness>();
        h->scriptStart(snapshotJson({account("acc1")}, {}));
        // The queued answers are used first and the standing one after them: asks one and two get
        // "notReady", the third and any later one "available". Hence the count of exactly 3 below.
        s::always("mail_ai_text_status", s::answer(R"("available")"));
        s::script("mail_ai_text_status", s::answer(R"("notReady")"));
        s::script("mail_ai_text_status", s::answer(R"("notReady")"));
        const int before = textStatusAsks();
        h->startAndWait();
        auto w = window();
        w->inbox()->select("acc1:t1");
        QTRY_COMPARE(h->model->textModel(), QString("notReady"));
        QVERIFY(!w->canSummarize());
        // Nothing in the test asks again; the window's summary must come on through the model's
        // own repeated asking. The ten seconds are only an upper limit for that.
        QTRY_VERIFY_WITH_TIMEOUT(w->canSummarize(), 10000);
        QCOMPARE(textStatusAsks() - before, 3);
        // Leaves time for a fourth ask to show itself, which would mean that the model goes on
        // after a final answer.
        QTest::qWait(1500);
        QCOMPARE(textStatusAsks() - before, 3);
    }

    void newTaskInTheAgendaIsDueOnItsDay() {
        auto w = window();
        // The day shown in the agenda becomes the due date, without a time of day: the task is due
        // on 1 April, not at midnight.
        w->agendaDate = QDate(2025, 4, 1).startOfDay();
        w->show("agenda");
        w->newTask();
        QVERIFY(w->editor()->due);
        QCOMPARE(w->editor()->due->date(), QDate(2025, 4, 1));
        QVERIFY(!w->editor()->dueHasTime);
    }

    // ---- notifier ----

    void notifierAnnouncesOnlyTheLast15Minutes() {
        FakeNotifications n;
        MailNotifier notifier(&n, h->defaults.get());
        h->defaults->setValue("notify", "all");
        std::vector<MailAccount> accounts{MailAccount{"acc1", "gmail", "Trabalho", "eu@x.com", "", "", {}}};
        // Its message is only 60 seconds old, well inside the 15 minutes. Its silence is therefore
        // due to the rule of the first call, not to its age.
        auto c = conversation("t1", {incoming("old", 60)});
        notifier.notifyNewMail({c}, accounts, false, base);
        QVERIFY(n.shown.isEmpty()); // the first call after launch announces nothing
        // The edges of the window: 899 seconds is still announced, 900 is not, and a message dated
        // 30 seconds ahead is not either.
        auto fresh899 = conversation("t2", {incoming("a", 899)});
        auto stale900 = conversation("t3", {incoming("b", 900)});
        auto future = conversation("t4", {incoming("c", -30)});
        notifier.notifyNewMail({c, fresh899, stale900, future}, accounts, false, base);
        QCOMPARE(n.shown.size(), 1);
        // The key puts the account id's length in front: "acc1" has 4 bytes and the message is
        // "a", which gives "4:acc1a".
        QCOMPARE(n.shown[0].identifier, QString("mail.4:acc1a"));
        QCOMPARE(n.shown[0].title, QString("Sua vez"));
        QCOMPARE(n.shown[0].subtitle, QString("Ana · Trabalho"));
        QCOMPARE(n.shown[0].body, QString("Assunto t2"));
        QCOMPARE(n.shown[0].category, QString("your-turn"));
        QVERIFY(n.shown[0].threadIdentifier.isEmpty());
        QCOMPARE(n.shown[0].userInfo["message"].toString(), QString("a"));
        // Once only.
        notifier.notifyNewMail({c, fresh899}, accounts, false, base);
        QCOMPARE(n.shown.size(), 1);
        // Ages count whole seconds: 899.9 s is still inside, half a second ahead is not "ahead".
        auto almost900 = conversation("t5", {incoming("d", 0)});
        // 899.9 seconds cut to whole seconds is 899, inside the limit. Half a second ahead cuts to
        // 0, so a small difference between clocks doesn't silence a message.
        almost900.messages[0].date = base.addMSecs(-899'900);
        auto justAhead = conversation("t6", {incoming("e", 0)});
        justAhead.messages[0].date = base.addMSecs(500);
        notifier.notifyNewMail({c, almost900, justAhead}, accounts, false, base);
        // One from before and two new; the first conversation, passed again, adds nothing.
        QCOMPARE(n.shown.size(), 3);
        QCOMPARE(n.shown[1].identifier, QString("mail.4:acc1d"));
        QCOMPARE(n.shown[2].identifier, QString("mail.4:acc1e"));
    }

    void whileActiveNothingIsPostedNorLater() {
        FakeNotifications n;
        MailNotifier notifier(&n, h->defaults.get());
        // Uses up the first call, which announces nothing, so that the silence checked below has
        // another cause.
        notifier.notifyNewMail({conversation("t0")}, {}, false, base);
        auto c = conversation("t1", {incoming("x", 10)});
        notifier.notifyNewMail({c}, {}, true, base);
        // The message is now 15 seconds old and would still be recent enough. It stays silent
        // because the call made while the application was active already counted it as dealt with.
        notifier.notifyNewMail({c}, {}, false, base.addSecs(5));
        QVERIFY(n.shown.isEmpty());
    }

    void notifierRulesAndKeys() {
        // The length in front keeps pairs apart that would otherwise run together: "ab" with "c"
        // and "a" with "bc" would both read "abc".
        QCOMPARE(messageKey("ab", "x9"), QString("2:abx9"));
        // Eleven characters, of which "ç" and "ã" take two bytes each in UTF-8, make 13.
        QVERIFY(messageKey("contaçãoabc", "m").startsWith("13:")); // UTF-8 bytes, not characters
        auto c = conversation("t1");
        QVERIFY(shouldNotify(c, NotifyPreference::yourTurn, base));
        QVERIFY(!shouldNotify(c, NotifyPreference::off, base));
        auto read = c;
        read.unread = 0;
        QVERIFY(!shouldNotify(read, NotifyPreference::all, base));
        auto muted = c;
        muted.muted = true;
        QVERIFY(!shouldNotify(muted, NotifyPreference::all, base));
        // A reminder is still due only while its message is the one the conversation waits on.
        // "m1" is, "older" is not, and with notifications off none is.
        QVERIFY(yourTurnStillPending(c, "m1", NotifyPreference::yourTurn, base));
        QVERIFY(!yourTurnStillPending(c, "older", NotifyPreference::yourTurn, base));
        QVERIFY(!yourTurnStillPending(c, "m1", NotifyPreference::off, base));
    }

    void bodyTakesTheFirst140Graphemes() {
        FakeNotifications n;
        MailNotifier notifier(&n, h->defaults.get());
        notifier.notifyNewMail({conversation("t0")}, {}, false, base);
        auto m = incoming("x", 10);
        // Each "é" here is a letter plus a combining accent, two code units in one grapheme. 140
        // graphemes are 280 units; a cut at 140 units would keep only 70 of them.
        m.body = QString("e\u0301").repeated(150);
        auto c = conversation("t1", {m});
        // Without a subject the notification falls back to the message's text, which is the text
        // to be cut.
        c.subject.clear();
        notifier.notifyNewMail({c}, {}, false, base);
        QCOMPARE(n.shown.size(), 1);
        QCOMPARE(n.shown[0].body, QString("e\u0301").repeated(140));
    }

    // ---- the same through the notification server on the session bus ----

    void notifierOnTheBusAnnouncesOnlyTheLast15Minutes() {
        QTemporaryDir dir;
        const QString log = dir.path() + "/calls.jsonl";
        // Stands in for the desktop's server on the session bus and logs each call as a line of
        // JSON. It announces the capability "actions", so the buttons are sent along.
        FakeServer server(log, "actions");
        QVERIFY(server.ready());
        DBusNotifications bus(&h->clock);
        registerNotificationCategories(&bus, "Copiar código");
        MailNotifier notifier(&bus, h->defaults.get());
        h->defaults->setValue("notify", "all");
        std::vector<MailAccount> accounts{MailAccount{"acc1", "gmail", "Trabalho", "eu@x.com", "", "", {}}};
        auto c = conversation("t1", {incoming("old", 60)});
        notifier.notifyNewMail({c}, accounts, false, base);
        auto fresh899 = conversation("t2", {incoming("a", 899)});
        auto stale900 = conversation("t3", {incoming("b", 900)});
        notifier.notifyNewMail({c, fresh899, stale900}, accounts, false, base);
        QTRY_COMPARE(lines(log).size(), 1);
        // The wait above ends as soon as one line is there, so a second call on its way would be
        // missed without this pause.
        QTest::qWait(100);
        QCOMPARE(lines(log).size(), 1); // the first call's message and the 900 s one never
        const QJsonObject call = lines(log)[0];
        QCOMPARE(call["summary"].toString(), QString("Sua vez"));
        // The bus call has one body and no subtitle, so the subtitle goes in as its first line.
        QCOMPARE(call["body"].toString(), QString("Ana · Trabalho\nAssunto t2"));
        // The bus takes actions as a flat list of key and label in turn. "default" is the click on
        // the notification itself, so its label is empty.
        QCOMPARE(call["actions"].toVariant().toStringList(),
                 (QStringList{"default", "", "open-conversation", "Abrir conversa", "remind-turn",
                              "Lembrar em 15 minutos"}));
        // While the application is active nothing goes out, and nothing of it later.
        auto whileActive = conversation("t5", {incoming("d", 10)});
        notifier.notifyNewMail({c, fresh899, stale900, whileActive}, accounts, true, base);
        notifier.notifyNewMail({c, fresh899, stale900, whileActive}, accounts, false, base.addSecs(5));
        QTest::qWait(200);
        QCOMPARE(lines(log).size(), 1);
    }

    void reminderOnTheBusFiresAfter900SecondsAndAPressAgainReplacesIt() {
        // Starts again with a message in the snapshot, because the reminder looks the conversation
        // up in the model and needs it to be the user's turn.
        h = std::make_unique<Harness>();
        h->scriptStart(snapshotJson({account("acc1")}, {message("m1", "t1")}));
        h->startAndWait();
        const QString id = h->model->conversationValues().at(0).id;
        const QString messageId = h->model->conversationValues().at(0).last()->id;
        QTemporaryDir dir;
        const QString log = dir.path() + "/calls.jsonl";
        FakeServer server(log, "actions");
        QVERIFY(server.ready());
        DBusNotifications bus(&h->clock);
        registerNotificationCategories(&bus, "Copiar código");
        AppDelegate delegate(*h->model, &bus, h->defaults.get());
        NotificationRequest delivered;
        delivered.identifier = "mail.x";
        delivered.title = "Sua vez";
        delivered.subtitle = "Ana";
        delivered.body = "Corpo";
        delivered.category = "your-turn";
        // The two ids travel with the notification and come back with the button's answer. They
        // must match the model's, or there would be nothing to remind of.
        delivered.userInfo = {{"conversation", id}, {"message", messageId}};
        bus.add(delivered);
        QTRY_COMPARE(lines(log).size(), 1);
        // The server's answer carries the id that its signals name; the server logs before answering.
        QTRY_VERIFY(bus.delivered("mail.x"));
        const uint shownId = uint(lines(log)[0]["id"].toInt());
        // The server's ActionInvoked, as a desktop sends it when the button is pressed.
        auto press = [&] {
            // A signal carries only the server's number for the notification and the action's key.
            // DBusNotifications has to find its own notification from that number, which is why
            // the test waits for it to be delivered first.
            QDBusMessage signal = QDBusMessage::createSignal(
                "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "ActionInvoked");
            signal << shownId << QString("remind-turn");
            QVERIFY(QDBusConnection::sessionBus().send(signal));
        };
        press();
        QTRY_COMPARE(bus.pending().size(), 1);
        QCOMPARE(bus.pending()[0].identifier, "your-turn.reminder." + id);
        // The second press at 300 s moves the reminder from 900 to 1200. At 300 + 600 = 900
        // nothing may come, at 1199 still nothing, and at 1200 it is sent.
        h->clock.advance(300);
        press(); // again: the reminder starts over
        // There is one pending reminder before and after the second press, so there is no change
        // to wait for and a fixed pause has to do.
        QTest::qWait(200);
        QCOMPARE(bus.pending().size(), 1);
        h->clock.advance(600);
        QTest::qWait(200);
        QCOMPARE(lines(log).size(), 1);
        h->clock.advance(299);
        QTest::qWait(100);
        QCOMPARE(lines(log).size(), 1);
        h->clock.advance(1);
        QTRY_COMPARE(lines(log).size(), 2);
        const QJsonObject reminder = lines(log)[1];
        QCOMPARE(reminder["summary"].toString(), QString("Lembrete · Sua vez"));
        QCOMPARE(reminder["body"].toString(), QString("Ana\nCorpo"));
        // The reminder has the same buttons as the notification it came from, so it can be put off
        // again.
        QVERIFY(reminder["actions"].toVariant().toStringList().contains("remind-turn"));
        QVERIFY(bus.pending().isEmpty());
    }

    // ---- notification answers ----

    void openConversationBringsTheWindowAndOpens() {
        AppDelegate delegate(*h->model, &h->notifications, h->defaults.get());
        // Goes through the fake platform to the handler that the delegate put there, while
        // respond() below calls the delegate directly. Both must bring the window forward and
        // leave an open request in the model.
        h->notifications.invoke("mail.1", "open-conversation", {{"conversation", "acc1:t9"}});
        QCOMPARE(h->windows.raised, 1);
        QCOMPARE(h->model->openRequestValue().toString(), QString("acc1:t9"));
        // A notice with a null value names no conversation: only the window.
        h->model->setOpenRequest(std::nullopt);
        // The notice is JSON text with the account under "a" and the thread under "t"; joined,
        // they give the id, as "acc1:t5" below.
        delegate.respond("n", "default", {{"notice", R"({"a":"acc1","t":null})"}});
        QCOMPARE(h->windows.raised, 2);
        QVERIFY(!h->model->openRequestValue().isValid());
        delegate.respond("n", "default", {{"notice", R"({"a":"acc1","t":"t5"})"}});
        QCOMPARE(h->model->openRequestValue().toString(), QString("acc1:t5"));
    }

    void remindTurnMakesOnePendingReminder() {
        // A snapshot with one incoming message: the user's turn.
        h = std::make_unique<Harness>();
        h->scriptStart(snapshotJson({account("acc1")}, {message("m1", "t1")}));
        h->startAndWait();
        const QString id = h->model->conversationValues().at(0).id;
        const QString messageId = h->model->conversationValues().at(0).last()->id;
        AppDelegate delegate(*h->model, &h->notifications, h->defaults.get());
        NotificationRequest delivered;
        delivered.identifier = "mail.x";
        delivered.title = "Sua vez";
        delivered.subtitle = "Ana";
        delivered.body = "Corpo";
        delivered.category = "your-turn";
        delivered.userInfo = {{"conversation", id}, {"message", messageId}};
        h->notifications.add(delivered);
        // Pressed twice, but the reminder's identifier is made from the conversation, so the
        // second takes the first one's place and only one is kept.
        for (int i = 0; i < 2; ++i)
            h->notifications.invoke("mail.x", "remind-turn", delivered.userInfo);
        QCOMPARE(h->notifications.kept.size(), 1);
        const NotificationRequest& r = h->notifications.kept[0];
        QCOMPARE(r.identifier, "your-turn.reminder." + id);
        QCOMPARE(r.title, QString("Lembrete · Sua vez"));
        QCOMPARE(r.body, QString("Corpo"));
        QCOMPARE(r.category, QString("your-turn"));
        QCOMPARE(r.afterSeconds, std::optional<qint64>(900));
        // With the preference off nothing is made.
        h->notifications.kept.clear();
        h->defaults->setValue("notify", "off");
        // The preference is read when the button is pressed, so switching notifications off also
        // holds for those already on the screen.
        h->notifications.invoke("mail.x", "remind-turn", delivered.userInfo);
        QVERIFY(h->notifications.kept.isEmpty());
    }

    void copyWaitsForTheStartUp() {
        // A harness of its own, scripted but not started: the delegate must cope with an answer
        // that arrives before there is an engine to pass it to.
        Harness fresh;
        fresh.scriptStart(snapshotJson({account("acc1")}, {}));
        AppDelegate delegate(*fresh.model, &fresh.notifications, fresh.defaults.get());
        corvella::scripted::always("copy_code_from_notice", corvella::scripted::answer("true"));
        delegate.respond("c", "copy", {{"notice", R"({"a":"acc1","t":"t1","c":"123"})"}});
        QVERIFY(!fresh.model->engine()); // nothing yet: the start-up has not run
        fresh.startAndWait();
        QVERIFY(fresh.model->engine());
    }

    void keepRunningNoticeOncePerRun() {
        // The answer says whether the program should end. False keeps it running, and only the
        // first such close tells the user so.
        AppDelegate delegate(*h->model, &h->notifications, h->defaults.get());
        QVERIFY(!delegate.lastWindowClosed());
        QVERIFY(!delegate.lastWindowClosed());
        QCOMPARE(h->notifications.shown.size(), 1);
        QCOMPARE(h->notifications.shown[0].title, QString("O Corvella continua aberto"));
        QVERIFY(h->notifications.shown[0].body.endsWith("Para sair, use o ícone na bandeja do sistema."));
        // With the preference off, closing the last window ends the program.
        h->defaults->setValue("keepRunning", false);
        QVERIFY(delegate.lastWindowClosed());
    }

    void loginLaunchClosesWithoutNotice() {
        AppDelegate delegate(*h->model, &h->notifications, h->defaults.get());
        // A start at login opens no window for the user to see, so its first close passes without
        // a notice. The flag is used up by that, and the next close gives the notice as usual.
        h->model->setStartHidden(true);
        QVERIFY(!delegate.lastWindowClosed());
        QVERIFY(h->notifications.shown.isEmpty());
        QVERIFY(!h->model->startHidden());
        QVERIFY(!delegate.lastWindowClosed());
        QCOMPARE(h->notifications.shown.size(), 1);
        QVERIFY(AppDelegate::launchedAsLoginItem({"corvella", "--login-item"}));
        QVERIFY(!AppDelegate::launchedAsLoginItem({"corvella"}));
    }

    // ---- toast ----

    void toastCountsDownAndANewerActionGetsItsFullTime() {
        UndoToast toast(*h->model, h->clock);
        int undone = 0;
        // The first offer would end at 7 s. The second, made at 5 s, runs to 12: at 10 it still
        // shows, and 2 s later it is gone.
        h->model->setUndo(UndoAction{QUuid::createUuid(), "Arquivada", 7, {}, [&] {
                                         ++undone;
                                     }});
        QVERIFY(toast.shown() && toast.canUndo());
        h->clock.advance(5);
        h->model->setUndo(UndoAction{QUuid::createUuid(), "Movida", 7, {}, [&] {
                                         ++undone;
                                     }});
        h->clock.advance(5); // the first action's time is over; the second has 2 s left
        QVERIFY(toast.shown());
        QCOMPARE(toast.text(), QString("Movida"));
        h->clock.advance(2);
        QVERIFY(!toast.shown());
        // An action without a callback shows its text but can't be undone.
        h->model->setUndo(UndoAction{QUuid::createUuid(), "Sem volta", 7, {}, {}});
        QVERIFY(!toast.canUndo());
        h->model->setUndo(UndoAction{QUuid::createUuid(), "De volta", 7, {}, [&] {
                                         ++undone;
                                     }});
        toast.undo();
        // Of all the offers in this test only the last was undone. Those replaced or run out must
        // not run their callbacks.
        QCOMPARE(undone, 1);
        QVERIFY(!toast.shown());
        // Time passed in a suspend: the clock's jump on resume clears it.
        h->model->setUndo(UndoAction{QUuid::createUuid(), "Antes de dormir", 7, {}, {}});
        h->clock.advance(3600);
        QVERIFY(!toast.shown());
    }

    // An offer's seconds are its own: a toast made later (a window drawn anew) shows only what is
    // left of them, and one made after they ran out shows nothing.
    void anOffersTimeCountsFromTheOfferNotFromItsToast() {
        // Both times count from the offer, which lasts 7000 ms. A toast made at 5000 still shows
        // at 6900 and not at 7000, so it has 2 seconds and not 7.
        const struct {
            qint64 toastAfterMs; // after the offer
            qint64 lookAtMs;     // after the offer
            bool shown;
        } table[] = {
            {0, 6900, true}, {0, 7000, false}, {5000, 6900, true}, {5000, 7000, false}, {8000, 8000, false}};
        for (const auto& row : table) {
            const QByteArray name =
                QByteArray::number(row.toastAfterMs) + " / " + QByteArray::number(row.lookAtMs);
            h->model->setUndo(UndoAction{QUuid::createUuid(), "Arquivada.", 7, {}, [] {
                                         }});
            h->clock.advanceMs(row.toastAfterMs);
            UndoToast toast(*h->model, h->clock);
            // The clock already stands at the toast's making, so only the difference is added: for
            // the third row 6900 - 5000 = 1900.
            h->clock.advanceMs(row.lookAtMs - row.toastAfterMs);
            QVERIFY2(toast.shown() == row.shown, name.constData());
            // The model drops the offer at the same moment, so a toast made later finds nothing to
            // show.
            QVERIFY2(bool(h->model->undo()) == row.shown, name.constData());
            // Takes back an offer that is still running, so each row starts without one.
            h->model->setUndo(std::nullopt);
        }
    }

    // The first archive of a started program acts on the conversation the window shows: opened by a
    // request (a notification's click), then a newsletter arriving on top of the list, the archive
    // key still moves that conversation, named by its own thread and newest message.
    void theFirstArchiveMovesTheConversationTheWindowShows() {
        // Uses the operations that really act on the model instead of the recording ones, so the
        // test can read the command that reaches the engine.
        ModelMailOperations operations(*h->model, {}, {});
        MainWindowState w(*h->model, operations);
        // Takes the message by value, so the date is set on a copy.
        auto dated = [](nlohmann::json m, const char* date) {
            m["date"] = date;
            return m;
        };
        // By newest message, the thread t2 (11:00) stands above t1 (10:00), and the newsletter at
        // 11:30 will later stand above both.
        const auto m1 = dated(message("m1", "t1"), "2025-03-05T10:00:00Z");
        const auto m2a = dated(message("m2a", "t2"), "2025-03-05T09:00:00Z");
        const auto m2b = dated(message("m2b", "t2"), "2025-03-05T11:00:00Z");
        h->model->apply(snapshotOf(snapshotJson({account("acc1")}, {m1, m2a, m2b})));
        h->model->setOpenRequest(QStringLiteral("acc1:t2"));
        QCOMPARE(w.inbox()->selectedIdValue(), QStringLiteral("acc1:t2"));
        auto news = dated(message("n1", "tn"), "2025-03-05T11:30:00Z");
        news["subject"] = "Novidades da semana";
        h->model->apply(snapshotOf(snapshotJson({account("acc1")}, {news, m1, m2a, m2b})));
        QCOMPARE(w.inbox()->selectedIdValue(), QStringLiteral("acc1:t2"));
        QVERIFY(w.hasConversation());

        // Clears what the start recorded and scripted, so that the only mail_move found below is
        // the one this archive sends.
        corvella::scripted::reset();
        const auto reply = nlohmann::json{
            {"action", "a1"}, {"snapshot", snapshotJson({account("acc1")}, {news, m1, m2a, m2b})}};
        corvella::scripted::always("mail_move", corvella::scripted::answer(reply.dump()));
        w.archive();
        auto moves = [] {
            std::vector<nlohmann::json> out;
            for (const auto& call : corvella::scripted::calls())
                if (call.command == "mail_move")
                    out.push_back(nlohmann::json::parse(call.args));
            return out;
        };
        QTRY_COMPARE(moves().size(), size_t(1));
        // The command names the thread on show and its newest message, m2b of 11:00 and not m2a of
        // 09:00. Taking the top row instead would have sent the newsletter.
        const auto sent = moves().front();
        QCOMPARE(sent.value("threadId", ""), std::string("t2"));
        QCOMPARE(sent.value("anchor", ""), std::string("m2b"));
        QCOMPARE(sent.value("source", ""), std::string("inbox"));
        QCOMPARE(sent.value("target", ""), std::string("archive"));
        // The selection went to the row below the archived one, not to the newsletter on top.
        QCOMPARE(w.inbox()->selectedIdValue(), QStringLiteral("acc1:t1"));
    }

    // A move's offer counts from when the move was asked for: the engine's wait before the server
    // started then, so an answer that comes late leaves the toast only the rest of its seconds.
    void aLateMoveAnswerLeavesTheOfferOnlyItsRest() {
        UndoToast toast(*h->model, h->clock);
        const auto reply =
            nlohmann::json{{"action", "a1"}, {"snapshot", snapshotJson({account("acc1")}, {})}};
        // The answer is held back until released, as from a slow server.
        corvella::scripted::script("mail_move",
                                   corvella::scripted::held(corvella::scripted::answer(reply.dump())));
        h->model->move(list[0], {MoveTarget::Kind::archive, {}, {}});
        // Waits until the engine has the command. Otherwise the clock could move before the move
        // was asked for, and the 5 seconds would not count against the offer.
        QTRY_COMPARE(corvella::scripted::heldCount("mail_move"), 1);
        h->clock.advanceMs(5000);
        QVERIFY(corvella::scripted::release("mail_move"));
        QTRY_VERIFY(toast.shown());
        QCOMPARE(toast.text(), QString("Arquivada."));
        // The offer started with the request, so 5000 + 1900 = 6900 ms is still within its 7
        // seconds and 100 ms more ends it. Counted from the answer, it would have lasted until
        // 12000.
        h->clock.advanceMs(1900);
        QVERIFY(toast.shown() && toast.canUndo());
        h->clock.advanceMs(100);
        QVERIFY(!toast.shown());
    }

    // ---- window utilities ----

    void openingSizeTable_data() {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<QRect>("expected");
        const QRect visible(0, 30, 1440, 870); // under a 30-pixel top bar
        QTest::newRow("fits: unchanged") << QRect(100, 100, 1240, 788) << 0 << QRect(100, 100, 1240, 788);
        // The content may be 760 high and the chrome passed to openingFrame is 28, so 788 is the
        // most. From 850 that takes off 62, and the top comes down by half of it, from 40 to 71.
        QTest::newRow("taller than 760 + chrome")
            << QRect(100, 40, 1240, 850) << 0 << QRect(100, 71, 1240, 788);
        // A minimum above the computed height wins: the window is 900 high although 788 would be
        // the limit, even if its top then lies above the screen.
        QTest::newRow("taller than the screen") << QRect(0, 0, 1240, 1000) << 0 << QRect(0, 72, 1240, 788);
        QTest::newRow("minimum above the computed height")
            << QRect(0, 0, 1240, 1000) << 900 << QRect(0, -40, 1240, 900);
    }
    void openingSizeTable() {
        QFETCH(QRect, frame);
        QFETCH(int, minimum);
        QFETCH(QRect, expected);
        QCOMPARE(openingFrame(frame, 28, QRect(0, 30, 1440, 870), minimum), expected);
    }

    void keptFrameTable_data() {
        // The saved frame is checked against two screens and a minimum of 800 by 500. A frame that
        // touches no screen is dropped; any other is fitted to one.
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<QRect>("expected"); // empty: none kept
        QTest::newRow("on the screen: as it was") << QRect(200, 100, 1000, 700) << QRect(200, 100, 1000, 700);
        // The first screen ends at y = 30 + 870 = 900. A window 700 high therefore moves up to
        // 200, keeping its size.
        QTest::newRow("on the second screen") << QRect(1600, 50, 900, 600) << QRect(1600, 50, 900, 600);
        QTest::newRow("partly off: moved onto it")
            << QRect(200, 600, 1000, 700) << QRect(200, 200, 1000, 700);
        QTest::newRow("larger than its screen") << QRect(0, 0, 1600, 1000) << QRect(0, 30, 1440, 870);
        QTest::newRow("below the minimum") << QRect(10, 40, 300, 200) << QRect(10, 40, 800, 500);
        // Only 40 of its 1000 pixels lie on the first screen, so it belongs to the second and
        // moves to that one's left edge at 1440.
        QTest::newRow("a sliver on the screen") << QRect(1400, 100, 1000, 700) << QRect(1440, 100, 1000, 700);
        QTest::newRow("on an unplugged screen") << QRect(5000, 100, 1000, 700) << QRect();
        QTest::newRow("nothing saved") << QRect() << QRect();
    }
    void keptFrameTable() {
        QFETCH(QRect, saved);
        QFETCH(QRect, expected);
        // Two screens side by side: a 1440 by 870 area under a top bar, and a 1080-high one.
        const QList<QRect> screens{QRect(0, 30, 1440, 870), QRect(1440, 0, 1920, 1080)};
        const auto kept = keptFrame(saved, screens, QSize(800, 500));
        // An empty rectangle stands for "none kept", both in the table and for an absent result.
        QCOMPARE(kept.value_or(QRect()), expected);
    }

    void closeGuardWithNoneAndWithThreeComposers() {
        auto w = window();
        WindowCloseGuard guard;
        int asked = 0;
        connect(&guard, &WindowCloseGuard::ask, [&] { ++asked; });
        // The guard knows nothing of drafts. It only signals that they were given up, and the
        // window does the removing.
        connect(&guard, &WindowCloseGuard::discarded, w.get(), &MainWindowState::discardAllDrafts);
        QVERIFY(guard.allowClose());
        QCOMPARE(asked, 0);
        for (int i = 0; i < 3; ++i)
            h->model->compose(ComposeSeed{});
        guard.setShouldConfirm(!w->compositions().empty());
        // A refused close is also the question: ask is signalled and the window stays until one of
        // the two answers comes.
        QVERIFY(!guard.allowClose());
        QCOMPARE(asked, 1);
        guard.keepWriting();
        QCOMPARE(w->compositions().size(), size_t(3));
        QVERIFY(!guard.allowClose());
        guard.discard(); // removes all three, then closes without a second question
        QVERIFY(w->compositions().empty());
        // The guard is still set to confirm, so it is the discard that lets this close through;
        // the count of questions stays at 2.
        QVERIFY(guard.allowClose());
        QCOMPARE(asked, 2);
    }

    void quitAsksWindowsWithDraftsFirst() {
        WindowCloseGuard quiet, drafting;
        drafting.setShouldConfirm(true);
        int asked = 0;
        connect(&drafting, &WindowCloseGuard::ask, [&] { ++asked; });
        std::optional<bool> outcome;
        // The guards aren't passed in; askBeforeQuit finds those that exist. Only the one with
        // drafts asks, and the outcome stays unset until it is answered.
        WindowCloseGuard::askBeforeQuit([&](bool proceed) { outcome = proceed; });
        QCOMPARE(asked, 1);
        QVERIFY(!outcome);
        drafting.keepWriting();
        // Keeping the drafts in one window calls the whole quit off. It takes a new askBeforeQuit
        // to try again.
        QCOMPARE(outcome, std::optional<bool>(false));
        outcome.reset();
        WindowCloseGuard::askBeforeQuit([&](bool proceed) { outcome = proceed; });
        drafting.discard();
        QCOMPARE(outcome, std::optional<bool>(true));
        drafting.setShouldConfirm(false);
        outcome.reset();
        // With no window that needs asking, the callback runs at once with true.
        WindowCloseGuard::askBeforeQuit([&](bool proceed) { outcome = proceed; });
        QCOMPARE(outcome, std::optional<bool>(true));
    }

    // ---- appearance and autostart ----

    void appearanceChoiceAppliesThePalette() {
        Appearance::setDefaults(h->defaults.get());
        // Fixes the desktop's own setting, so that "system" has a known meaning whatever machine
        // runs the test.
        Appearance::setSystemDark(false);
        auto* a = Appearance::instance();
        a->setChoice("dark");
        QVERIFY(a->dark());
        QCOMPARE(QGuiApplication::palette().color(QPalette::Window),
                 Appearance::palette(true).color(QPalette::Window));
        // Written past setChoice, as a damaged settings file would have it. Applying it must keep
        // the last good choice, here dark.
        h->defaults->setValue("appearance", "bogus");
        a->applyAppearance();
        QVERIFY(a->dark()); // other text leaves it alone
        a->setChoice("system");
        QVERIFY(!a->dark());
    }

    // An item handed to the appearance carries its colours in its palette, which Qt Quick Controls
    // read, and follows each change of the choice; disabled texts take the secondary colour.
    void anItemFollowsTheAppearancesPalette() {
        Appearance::setDefaults(h->defaults.get());
        Appearance::setSystemDark(false);
        auto* a = Appearance::instance();
        a->setChoice("light");
        auto item = std::make_unique<QQuickItem>();
        a->follow(item.get());
        // Reads the palette as QML sees it: an object with a colour for each role, and with one
        // more object for each group such as "disabled".
        const auto colour = [&](const char* role, const char* group = nullptr) {
            QObject* palette = item->property("palette").value<QObject*>();
            if (group)
                palette = palette->property(group).value<QObject*>();
            return palette->property(role).value<QColor>();
        };
        // Begins from light, so each of the three steps is a real change and the item has to
        // follow all of them, not just the first.
        for (const char* choice : {"dark", "light", "dark"}) {
            a->setChoice(choice);
            const QPalette expected = Appearance::palette(a->dark());
            const std::pair<const char*, QPalette::ColorRole> roles[] = {
                {"window", QPalette::Window},
                {"windowText", QPalette::WindowText},
                {"base", QPalette::Base},
                {"button", QPalette::Button},
                {"buttonText", QPalette::ButtonText},
                {"mid", QPalette::Mid},
                {"shadow", QPalette::Shadow},
                {"highlight", QPalette::Highlight},
                {"placeholderText", QPalette::PlaceholderText}};
            for (const auto& [name, role] : roles)
                QVERIFY2(colour(name) == expected.color(role), name);
            QCOMPARE(colour("text", "disabled"), expected.color(QPalette::PlaceholderText));
        }
        // A root that goes is no longer painted.
        item.reset();
        a->setChoice("light");
        QVERIFY(!a->dark());
    }

    void openAtLoginWritesAndRemovesTheEntry() {
        QTemporaryDir dir;
        // Moves the configuration folder into a temporary one, so the test never touches the
        // autostart entry of the user who runs it.
        qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
        // The answer is the state afterwards, so turning it on gives true and turning it off
        // further down gives false.
        QVERIFY(setOpenAtLogin(true, "/opt/corvella/bin/corvella"));
        QFile entry(autostartEntryPath());
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QByteArray written = entry.readAll();
        // The path is in quotes, so one with spaces still works. The argument is the one
        // launchedAsLoginItem looks for, which is how the program knows that it was started at
        // login.
        QVERIFY(written.contains("Exec=\"/opt/corvella/bin/corvella\" --login-item\n"));
        // The icon by the name it is installed under, as the launcher's entry gives it.
        QVERIFY(written.contains("\nIcon=corvella\n"));
        QVERIFY(!setOpenAtLogin(false, "/opt/corvella/bin/corvella"));
        QVERIFY(!QFile::exists(autostartEntryPath()));
        qunsetenv("XDG_CONFIG_HOME");
    }
};

// Passes the arguments on to Qt Test, so a single test or an output format can be chosen from the
// command line. The result is the number of failed tests, 0 when all pass.
int runShellTests(int argc, char** argv) {
    ShellTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ShellTest.moc"
