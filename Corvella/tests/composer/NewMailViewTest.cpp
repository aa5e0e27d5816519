// The new-mail pane under a virtual display over a started model and the scripted engine. Each state
// is grabbed to a PNG under the build folder's screens/.

#include "composer/AttachmentMailChoice.h"
#include "composer/NewMailState.h"
#include "composer/RewriteMenuModel.h"
#include "model/accounts/AccountColors.h"
#include "model/compose/ComposeSeeds.h"
#include "model/mail/InboxState.h"
#include "tests/support/RecordingOperations.h"
#include "tests/support/TestClasses.h"
#include "tests/support/ViewTestSupport.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTcpServer>
#include <QtQml/qqmlextensionplugin.h>

using namespace corvella;
using namespace corvella::app;
using namespace corvella::app::test;
using Json = nlohmann::json;
namespace scripted = corvella::scripted;

namespace new_mail_view {

namespace {

// The scripted stage command answers with this key and the expected bodies refer to the picture as
// "cid:" plus the same key, so one constant ties the answer to the Markdown it must produce.
const QString keyA = QStringLiteral("corvella-image-0f8fad5b-d9cb-469f-a165-70867728950e.png");

// Counts by exact command name how often a call has reached the scripted engine. The list is kept
// in a local so that begin and end belong to the same container, even if commands() returns a
// fresh list each time.
int count(const std::string& command) {
    const auto commands = scripted::commands();
    return int(std::count(commands.begin(), commands.end(), command));
}

// Sends a press and a release per character straight to the window, which passes them to the item
// with focus, so the caller must focus an editor first. The key code is 0 and only the text is
// set: accented letters need no key mapping, but a shortcut such as Ctrl+B cannot be produced this
// way and goes through QTest::keyClick instead.
void typeInto(QWindow* window, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(window, &press);
        QCoreApplication::sendEvent(window, &release);
    }
}

// Paints a blue field with green teeth that repeat every 80 pixels along the lower 50 rows. At x =
// 10 the limit is 130, so only rows 131 to 139 turn green; at x = 79 it is 61, so every row from
// 90 down does; at x = 80 the slope starts again.
QImage picture() {
    QImage image(240, 140, QImage::Format_RGB32);
    image.fill(QColor("#3a7bd5"));
    for (int x = 0; x < 240; ++x)
        for (int y = 90; y < 140; ++y)
            if (y > 140 - (x % 80))
                image.setPixelColor(x, y, QColor("#2e8b57"));
    return image;
}

// Turns plain text into a JSON string literal, quotes and escapes included, because the scripted
// answers are given as JSON text. The text abc comes out as "abc" with its quotes.
std::string jsonText(const QString& text) {
    return Json(text.toStdString()).dump();
}

} // namespace

// Each private slot is one test that Qt Test runs by itself. It builds a harness, a scripted
// engine and a QML engine, opens a window over them, drives it through object names and events,
// then checks the pane's state, the calls made or the model's request. The window is held by a
// local of the slot, so it is gone before cleanup takes down the QML engine and the harness.
class NewMailViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Harness> h_;
    // Declared after h_, so it is also destroyed before it: the views use the harness's model and
    // must not outlive it. The explicit resets in this class keep the same order.
    std::unique_ptr<QQmlEngine> qml_;
    // One recorder serves all the slots. Each QML engine gets its address, so what it holds is not
    // started afresh by startModel.
    RecordingOperations ops_;

    // Builds the common setting: two accounts, the second with its own name, address and colour,
    // and one message in one conversation. The start has to be scripted before startAndWait, and
    // the views are made last because they need a running model.
    void startModel() {
        // Assigning h_ destroys the previous harness, so an engine still standing over it has to
        // go first.
        qml_.reset();
        h_ = std::make_unique<Harness>();
        scripted::reset();
        auto accounts = std::vector<Json>{account("acc1"), account("acc2")};
        accounts[1]["name"] = "Casa";
        accounts[1]["address"] = "eu@casa.example";
        accounts[1]["color"] = "cereja";
        h_->scriptStart(snapshotJson(accounts, {message("m1", "t1")}));
        // always gives a standing answer, while script queues one for a single call. A test may
        // call always again for the same command after startModel, as the drafts test does, and
        // its own answer then counts.
        scripted::always("mail_attachment_unstage", scripted::answer("null"));
        scripted::always("mail_remote_drafts", scripted::answer(R"({"drafts":[]})"));
        h_->startAndWait();
        qml_ = viewsOver(*h_, &ops_);
    }

    // A window with one pane per request, side by side.
    QQuickWindow* window(const std::vector<ComposeSeed>& seeds, int width = 700) {
        // The component is a local and ends with this function, while the window it creates has no
        // parent. The caller therefore owns the returned window, and the tests take it into a
        // unique_ptr at once.
        QQmlComponent component(qml_.get());
        component.setData(R"(
            import QtQuick
            import QtQuick.Layouts
            import Corvella
            Window {
                id: w
                width: 700; height: 860; visible: true
                color: Appearance.background
                property var seeds: []
                property int closed: 0
                RowLayout {
                    anchors.fill: parent
                    spacing: 0
                    Repeater {
                        model: w.seeds
                        NewMailView {
                            required property var modelData
                            required property int index
                            objectName: "pane" + index
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            seed: modelData
                            onCloseRequested: w.closed++
                        }
                    }
                }
            })",
                          QUrl("qrc:/test/NewMailWindow.qml"));
        // The seeds travel as variant maps made from their JSON form, since QML reads each one as
        // the Repeater's modelData. They are passed as an initial property, so the panes are
        // created with their seeds in place.
        QVariantList list;
        for (const auto& s : seeds)
            list.append(composeSeedJson(s).toVariantMap());
        // When the QML does not compile or the object is no window, the cast gives null, the
        // component's errors are printed and null is returned. The callers test the pointer before
        // they wait for exposure, so such a test stops there. A good window gets its width here,
        // over the 700 written in the QML.
        auto* w = qobject_cast<QQuickWindow*>(component.createWithInitialProperties({{"seeds", list}}));
        if (!w)
            qWarning() << component.errorString();
        else
            w->setWidth(width);
        return w;
    }

    // Reads the state object from the pane's "st" property, and gives null while the pane or that
    // state does not exist yet. That is why the tests wait for a non-null result before they keep
    // the pointer, which is good only as long as the window.
    NewMailState* stateOf(QQuickWindow* w, int pane = 0) {
        auto* item = findIn(w->contentItem(), QStringLiteral("pane%1").arg(pane));
        return item ? qobject_cast<NewMailState*>(item->property("st").value<QObject*>()) : nullptr;
    }

    // Finds the pane first and searches by name only inside it, so two panes whose controls share
    // the same object names are told apart. The result is null when nothing matches or the match
    // is not a visual item, and some tests use that null to prove that a control does not exist.
    QQuickItem* inPane(QQuickWindow* w, int pane, const char* name) {
        auto* item = qobject_cast<QQuickItem*>(findIn(w->contentItem(), QStringLiteral("pane%1").arg(pane)));
        return qobject_cast<QQuickItem*>(findIn(item, QString::fromLatin1(name), true));
    }

    // Writes the setting and then applies it directly, so the new appearance does not depend on
    // someone noticing the changed setting. Appearance is a shared instance, so each test that
    // goes dark goes back to light afterwards.
    void setDark(bool dark) {
        h_->defaults->setValue("appearance", dark ? "dark" : "light");
        Appearance::instance()->applyAppearance();
    }

    // Sets nothing but the account, leaving recipients, subject, text and attachments at their
    // defaults, which is what makes the pane count as empty.
    ComposeSeed seedFor(const char* account) {
        ComposeSeed s;
        s.accountId = QString::fromLatin1(account);
        return s;
    }

private slots:
    // Qt Test runs this after each slot and each data row, also when a check has ended the slot
    // early, so no engine or harness is carried into the next test. The engine goes first, as its
    // views stand on the harness's model.
    void cleanup() {
        qml_.reset();
        h_.reset();
    }

    // An untouched pane has nothing to lose, so the close button asks for the closing at once and
    // the window's counter goes from 0 to 1 without a question in between.
    void aFreshPaneClosesWithoutAsking() {
        startModel();
        std::unique_ptr<QQuickWindow> w(window({seedFor("acc1")}));
        QVERIFY(w && QTest::qWaitForWindowExposed(w.get()));
        QTRY_VERIFY(stateOf(w.get()));
        QCOMPARE(inPane(w.get(), 0, "newMailTitle")->property("text").toString(), QString("Nova conversa"));
        QVERIFY(inPane(w.get(), 0, "emptyPanel")->isVisible());
        QVERIFY(inPane(w.get(), 0, "richEditor")->isVisible());
        saveScreen(w.get(), "newmail-fresh-light");
        setDark(true);
        saveScreen(w.get(), "newmail-fresh-dark");
        setDark(false);
        // Invoking "clicked" by name emits the button's signal with no pointer event. The handlers
        // run within this call, so the counter can be compared straight away without waiting.
        QMetaObject::invokeMethod(inPane(w.get(), 0, "closeDraft"), "clicked");
        QCOMPARE(w->property("closed").toInt(), 1);
    }

    // A pane with content must not close on the first request: the state turns to asking, and only
    // discard() lets the closing through. Discarding also has to give back each staged file, or
    // the engine would keep files that belong to no mail.
    void contentAsksFirstAndDiscardUnstages() {
        startModel();
        std::unique_ptr<QQuickWindow> w(window({seedFor("acc2")}));
        QVERIFY(w && QTest::qWaitForWindowExposed(w.get()));
        QTRY_VERIFY(stateOf(w.get()));
        NewMailState* st = stateOf(w.get());
        st->setShowCopies(true);
        st->setTo({"Ana Lima <ana@cliente.example>"});
        st->setCc({"caio@trabalho.example"});
        st->setBcc({"arquivo@trabalho.example"});
        st->setSubject("Proposta revisada");
        // The attachments are put into the state as if already staged, with the ids s1 and s2, so
        // no file is read or staged. Discarding later has to unstage exactly these two.
        st->attachments().append({{"s1", "proposta.pdf", "application/pdf", 204800},
                                  {"s2", "planilha.xlsx", "application/vnd.ms-excel", 51200}});
        inPane(w.get(), 0, "richArea")->forceActiveFocus();
        typeInto(w.get(), "Oi Ana, segue a proposta.");
        // The text goes through the rich editor before it reaches the state, so it is waited for
        // rather than compared at once.
        QTRY_COMPARE(st->body(), QString("Oi Ana, segue a proposta."));
        QTRY_VERIFY(!inPane(w.get(), 0, "emptyPanel")->isVisible());
        QCOMPARE(inPane(w.get(), 0, "newMailTitle")->property("text").toString(),
                 QString("Proposta revisada"));
        saveScreen(w.get(), "newmail-filled-light");
        setDark(true);
        saveScreen(w.get(), "newmail-filled-dark");
        setDark(false);

        QMetaObject::invokeMethod(inPane(w.get(), 0, "closeDraft"), "clicked");
        QVERIFY(st->confirmClose());
        // The counter is still 0 while the question is open, which shows that the click led to the
        // dialog and not to the closing.
        QCOMPARE(w->property("closed").toInt(), 0);
        auto* dialog = findIn(w->contentItem(), "discardDialog", true);
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("visible").toBool());
        saveScreen(w.get(), "newmail-discard-dialog");
        st->discard();
        QCOMPARE(w->property("closed").toInt(), 1);
        // One call per staged file is expected, so s1 and s2 make 2. The pane has already asked to
        // close by then, and the calls may reach the engine a little later, hence the wait.
        QTRY_COMPARE(count("mail_attachment_unstage"), 2);
    }

    // The body is kept as Markdown while the user sees formatted text, so each step here is
    // checked against its Markdown. The staging of the pasted picture is held back in order to
    // look at the pane while it is still busy.
    void boldTextAndAPastedPicture() {
        startModel();
        // Scripted before the paste, because the paste sends the call. The held answer is not
        // delivered until release, which keeps the pane in its inserting state for as long as the
        // checks and the screen grab need.
        scripted::script("mail_inline_image_stage", scripted::held(scripted::answer(jsonText(keyA))));
        std::unique_ptr<QQuickWindow> w(window({seedFor("acc1")}));
        QVERIFY(w && QTest::qWaitForWindowExposed(w.get()));
        QTRY_VERIFY(stateOf(w.get()));
        NewMailState* st = stateOf(w.get());
        auto* area = inPane(w.get(), 0, "richArea");
        area->forceActiveFocus();
        typeInto(w.get(), "Olá ");
        // The first Ctrl+B turns bold on and the second turns it off, so only the word typed
        // between them gets the asterisks. The blank after "Olá" was typed before the first one
        // and stays outside: "Olá **time**, veja:".
        QTest::keyClick(w.get(), Qt::Key_B, Qt::ControlModifier);
        typeInto(w.get(), "time");
        QTest::keyClick(w.get(), Qt::Key_B, Qt::ControlModifier);
        typeInto(w.get(), ", veja:");
        QTRY_COMPARE(st->body(), QString("Olá **time**, veja:"));
        QGuiApplication::clipboard()->setImage(picture());
        QTest::keyClick(w.get(), Qt::Key_V, Qt::ControlModifier);
        QTRY_VERIFY(inPane(w.get(), 0, "imageBusyRow")->isVisible());
        // Until the key arrives the body has no reference to the picture. Sending now would leave
        // it out, so both sending and closing must be off.
        QVERIFY(!st->canSend());
        QVERIFY(!st->closeEnabled());
        saveScreen(w.get(), "newmail-inserting-picture");
        QVERIFY(scripted::release("mail_inline_image_stage"));
        // The reference goes in at the cursor, right behind "veja:" and with no line break of its
        // own. The line break in the last expected body comes only from the Return key pressed
        // below.
        QTRY_COMPARE(st->body(), "Olá **time**, veja:![Imagem](cid:" + keyA + ")");
        QTRY_VERIFY(!inPane(w.get(), 0, "imageBusyRow")->isVisible());
        QTest::keyClick(w.get(), Qt::Key_Return);
        typeInto(w.get(), "Fim");
        QTRY_COMPARE(st->body(), "Olá **time**, veja:![Imagem](cid:" + keyA + ")\nFim");
        saveScreen(w.get(), "newmail-rich-picture");
    }

    void everyFormatAndTheLinkPopover() {
        startModel();
        std::unique_ptr<QQuickWindow> w(window({seedFor("acc1")}));
        QVERIFY(w && QTest::qWaitForWindowExposed(w.get()));
        QTRY_VERIFY(stateOf(w.get()));
        NewMailState* st = stateOf(w.get());
        // One body holds headings, bold, italic, struck text, a link, both kinds of list, plain
        // text and a picture, so a single grab shows how the editor draws them all. The picture's
        // key gets a not_found answer on loading, which brings up the error line while the
        // reference stays in the text.
        st->setBody("# Resumo da semana\n## Entregas\n**negrito** _itálico_ ~~riscado~~ "
                    "[link](https://x.example)\n- item\n1. primeiro\nTexto simples\n![Imagem](cid:" +
                    keyA + ")");
        scripted::always("mail_inline_image_load", scripted::commandFailure("not_found"));
        QTRY_VERIFY(inPane(w.get(), 0, "imageError")->isVisible());
        QCOMPARE(inPane(w.get(), 0, "imageError")->property("text").toString(),
                 QString("Uma imagem não está disponível neste computador. Apague-a e cole novamente antes "
                         "de enviar."));
        saveScreen(w.get(), "newmail-rich-formats-picture-error");
        QMetaObject::invokeMethod(inPane(w.get(), 0, "linkButton"), "clicked");
        // The popup is looked up before the wait and may be null, so the condition tests the
        // pointer before it reads the property.
        auto* popup = findIn(w->contentItem(), "linkPopup", true);
        QTRY_VERIFY(popup && popup->property("visible").toBool());
        saveScreen(w.get(), "newmail-link-popover");
    }

    void thePlainEditorWithItsBarAndPreview() {
        startModel();
        // The setting is changed before the window is made, so the pane starts with the plain
        // editor. The rich editor is then not merely hidden but never created, and the lookup
        // below has to return null.
        h_->defaults->setValue("compose.visual", false);
        std::unique_ptr<QQuickWindow> w(window({seedFor("acc1")}));
        QVERIFY(w && QTest::qWaitForWindowExposed(w.get()));
        QTRY_VERIFY(stateOf(w.get()));
        NewMailState* st = stateOf(w.get());
        QVERIFY(!inPane(w.get(), 0, "richEditor"));
        QVERIFY(inPane(w.get(), 0, "plainFormatBar")->isVisible());
        QVERIFY(inPane(w.get(), 0, "plainPlaceholder")->isVisible());
        auto* area = inPane(w.get(), 0, "plainArea");
        area->forceActiveFocus();
        typeInto(w.get(), "ola");
        // With nothing selected, Ctrl+B inserts both pairs of asterisks and leaves the cursor
        // between them. "ola" becomes "ola****", and the x typed next lands in the middle:
        // "ola**x**".
        QTest::keyClick(w.get(), Qt::Key_B, Qt::ControlModifier);
        QTRY_COMPARE(st->body(), QString("ola****"));
        typeInto(w.get(), "x");
        QTRY_COMPARE(st->body(), QString("ola**x**"));
        // The body carries a raw image tag to show that the preview does not take HTML from the
        // text. Its "<" must come out as "&lt;", so the tag is shown as characters and does not
        // turn into an image.
        st->setBody("**a** e *b*\n- item <img src=\"http://127.0.0.1:9/x.png\">");
        QMetaObject::invokeMethod(inPane(w.get(), 0, "previewButton"), "clicked");
        auto* preview = findIn(w->contentItem(), "previewText", true);
        QTRY_VERIFY(preview && preview->property("visible").toBool());
        QVERIFY(preview->property("text").toString().contains("&lt;img"));
        saveScreen(w.get(), "newmail-plain-preview");
        if (auto* popup = findIn(w->contentItem(), "previewPopup", true))
            QMetaObject::invokeMethod(popup, "close");
        // The setting switches the open pane at once, both ways, the text going along.
        h_->defaults->setValue("compose.visual", true);
        // The two directions are checked differently. Going to the rich editor, the plain bar can
        // still be found but is hidden; going back, the rich editor is removed and its lookup
        // gives null.
        QTRY_VERIFY(inPane(w.get(), 0, "richEditor") && inPane(w.get(), 0, "richEditor")->isVisible());
        QVERIFY(!inPane(w.get(), 0, "plainFormatBar")->isVisible());
        // Set while the rich editor is showing, so that finding it in the plain editor after the
        // switch proves that the text is carried over by the state.
        st->setBody("Texto que fica");
        h_->defaults->setValue("compose.visual", false);
        QTRY_VERIFY(inPane(w.get(), 0, "plainFormatBar")->isVisible());
        QTRY_VERIFY(!inPane(w.get(), 0, "richEditor"));
        QCOMPARE(inPane(w.get(), 0, "plainArea")->property("text").toString(), QString("Texto que fica"));
        h_->defaults->setValue("compose.visual", true);
    }

    // The recipient fields complete from the model's contacts, asked for when the pane starts.
    void theRecipientFieldsCompleteFromTheContacts() {
        startModel();
        // Has to stand before the window is created, because the pane sends its request for
        // contacts on starting and would otherwise not get these three.
        scripted::always("mail_contacts",
                         scripted::answer(R"([{"name":"Ana Lima","address":"ana.lima@cliente.example"},
                             {"name":"Bruno Dias","address":"bruno@cliente.example"},
                             {"name":"","address":"anabela@fornecedor.example"}])"));
        std::unique_ptr<QQuickWindow> w(window({seedFor("acc1")}));
        QVERIFY(w && QTest::qWaitForWindowExposed(w.get()));
        QTRY_VERIFY(stateOf(w.get()));
        QTRY_COMPARE(stateOf(w.get())->contacts().size(), 3);
        auto* to = inPane(w.get(), 0, "toField");
        // The contacts reach the state first and the field's own property after it, so each is
        // waited for separately before anything is typed.
        QTRY_COMPARE(to->property("contacts").toList().size(), 3);
        qobject_cast<QQuickItem*>(findIn(to, "recipientInput"))->forceActiveFocus();
        typeInto(w.get(), "ana");
        QObject* list = nullptr;
        // The list is looked up again on each try, since it may not exist until the typed text
        // brings it up. It is a popup, hence the search among the field's child objects. The
        // second pair of parentheses marks the assignment inside the condition as intended.
        QTRY_VERIFY((list = to->findChild<QObject*>("recipientCompletions")));
        QTRY_VERIFY(list->property("opened").toBool());
        QCOMPARE(list->property("entries").toStringList().size(), 2);
        saveScreen(w.get(), "newmail-completion");

        // An address typed and accepted before the lookup's pause has ended opens no list after
        // Return: the list would cover the subject, and the click meant for it would choose a name.
        QMetaObject::invokeMethod(list, "close");
        QTRY_VERIFY(!list->property("opened").toBool());
        auto* input = qobject_cast<QQuickItem*>(findIn(to, "recipientInput"));
        // The leftover "ana" is cleared and the focus set again, so the new address is typed into
        // an empty field that has the keyboard.
        input->setProperty("text", QString());
        input->forceActiveFocus();
        typeInto(w.get(), "bruno@cliente.example");
        QTest::keyClick(w.get(), Qt::Key_Return);
        // That something does not happen cannot be polled for, as the check would pass at the
        // first look. The fixed 300 ms give a late lookup time to open the list before the check
        // is made.
        QTest::qWait(300);
        QVERIFY(!list->property("opened").toBool());
    }

    // The Tab order of a new mail: Para, then "Cc e Cco" (Space shows both fields and goes on to
    // Cc), then on through Assunto to the body; Tab in the body leaves it for the controls below,
    // the paperclip and Send among them, and types no tab character, in either editor.
    void theTabOrderRunsThroughCopiesTheBodyAndSend_data() {
        // Each row runs the whole test again with its own model and window. "visual" chooses the
        // editor through the setting and "area" gives the object name under which that editor's
        // text item is found.
        QTest::addColumn<bool>("visual");
        QTest::addColumn<QString>("area");
        QTest::newRow("visual") << true << "richArea";
        QTest::newRow("plain") << false << "plainArea";
    }
    void theTabOrderRunsThroughCopiesTheBodyAndSend() {
        QFETCH(bool, visual);
        QFETCH(QString, area);
        startModel();
        h_->defaults->setValue("compose.visual", visual);
        std::unique_ptr<QQuickWindow> w(window({seedFor("acc1")}));
        QVERIFY(w && QTest::qWaitForWindowExposed(w.get()));
        // Keyboard focus counts only in an active window, so exposure alone is not enough here:
        // the window has to be active before any Tab is sent.
        w->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTRY_VERIFY(stateOf(w.get()));
        NewMailState* st = stateOf(w.get());
        // The field is a compound item, and the part that takes the keys is the one in its "input"
        // property. Focus is therefore set on and compared with that inner item, not with the
        // field itself.
        auto* to = inPane(w.get(), 0, "toField")->property("input").value<QQuickItem*>();
        QVERIFY(to);
        to->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(w.get(), Qt::Key_Tab);
        QTRY_COMPARE(w->activeFocusItem(), inPane(w.get(), 0, "showCopies"));
        QTest::keyClick(w.get(), Qt::Key_Space);
        QTRY_VERIFY(st->showCopies());
        // Fetched only after the copies are showing, because before Space the Cc field is not
        // there to be focused.
        auto* cc = inPane(w.get(), 0, "ccField")->property("input").value<QQuickItem*>();
        QTRY_COMPARE(w->activeFocusItem(), cc);
        QTest::keyClick(w.get(), Qt::Key_Tab);
        QTRY_COMPARE(w->activeFocusItem(),
                     inPane(w.get(), 0, "bccField")->property("input").value<QQuickItem*>());

        // With a recipient, Send is on and takes its stop.
        st->setTo({"ana@cliente.example"});
        // qPrintable makes a temporary that lives until the end of this statement. That suffices,
        // as inPane uses the name only during the call.
        auto* body = inPane(w.get(), 0, qPrintable(area));
        QVERIFY(body);
        body->forceActiveFocus(Qt::TabFocusReason);
        typeInto(w.get(), "A");
        QTest::keyClick(w.get(), Qt::Key_Tab);
        QTRY_VERIFY(!body->hasActiveFocus());
        // Typed after the focus has left, so it must not reach the text. A body that is still "A"
        // shows that Tab moved on and added neither a tab character nor the B.
        typeInto(w.get(), "B");
        QCOMPARE(st->body(), QString("A"));
        QSet<QString> reached;
        // Walks on by Tab and notes the name of each stop, for at most 12 steps, so that a focus
        // loop without the Send button still ends. A stop is noted before the next Tab is pressed;
        // the insert after the loop adds the one where the last Tab landed.
        for (int i = 0; i < 12 && !reached.contains("sendButton"); ++i) {
            reached.insert(w->activeFocusItem()->objectName());
            QTest::keyClick(w.get(), Qt::Key_Tab);
        }
        reached.insert(w->activeFocusItem()->objectName());
        // The failure message lists all the stops reached, which shows where the Tab order goes
        // wrong without running the test again.
        QVERIFY2(reached.contains("attachButton") && reached.contains("sendButton"),
                 qPrintable(QStringList(reached.begin(), reached.end()).join(", ")));
        QCOMPARE(st->body(), QString("A"));
    }

    // Both panes define the same shortcut in one window, so it must act by focus. Bold is turned
    // on in the second pane first; if it also reached the first one, the "a" typed there later
    // would come out as "**a**".
    void ctrlBActsInTheFocusedPaneOnly() {
        startModel();
        std::unique_ptr<QQuickWindow> w(window({seedFor("acc1"), seedFor("acc2")}, 1300));
        QVERIFY(w && QTest::qWaitForWindowExposed(w.get()));
        QTRY_VERIFY(stateOf(w.get(), 0) && stateOf(w.get(), 1));
        inPane(w.get(), 1, "richArea")->forceActiveFocus();
        QTest::keyClick(w.get(), Qt::Key_B, Qt::ControlModifier);
        typeInto(w.get(), "b");
        inPane(w.get(), 0, "richArea")->forceActiveFocus();
        typeInto(w.get(), "a");
        QTRY_COMPARE(stateOf(w.get(), 1)->body(), QString("**b**"));
        QTRY_COMPARE(stateOf(w.get(), 0)->body(), QString("a"));
    }

    void pastedAndDroppedHtmlLoadsNothing() {
        startModel();
        // A local server stands in for the remote picture's host. No port is given, so the system
        // picks a free one, and the HTML is built with that number only after listening has begun.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        int requests = 0;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            // One signal may stand for several waiting connections, so the loop takes them until
            // none is left. The mere connection is counted, which catches a load even when no
            // request follows.
            while (auto* s = server.nextPendingConnection()) {
                ++requests;
                s->close();
            }
        });
        const QString html =
            QStringLiteral("<p>texto <img src=\"http://127.0.0.1:%1/x.png\"></p>").arg(server.serverPort());
        std::unique_ptr<QQuickWindow> w(window({seedFor("acc1")}));
        QVERIFY(w && QTest::qWaitForWindowExposed(w.get()));
        QTRY_VERIFY(stateOf(w.get()));
        NewMailState* st = stateOf(w.get());
        // The clipboard takes ownership of the data given to it, hence the heap object. The data
        // for the drop further down can be a local, because the events only borrow it while they
        // are being sent.
        auto* data = new QMimeData;
        data->setHtml(html);
        data->setText("texto");
        QGuiApplication::clipboard()->setMimeData(data);
        inPane(w.get(), 0, "richArea")->forceActiveFocus();
        QTest::keyClick(w.get(), Qt::Key_V, Qt::ControlModifier);
        // The result is exactly the plain alternative: no paragraph tag, no image and no picture
        // reference.
        QTRY_COMPARE(st->body(), QString("texto"));
        // A drop of the same HTML on the text.
        auto* area = inPane(w.get(), 0, "richArea");
        QMimeData dropped;
        dropped.setHtml(html);
        dropped.setText(" solto");
        // The events are sent to the window, so the point inside the editor has to be given in
        // scene coordinates. The enter event must come first, since Qt Quick delivers a drop to an
        // item that accepted the drag before.
        const QPoint at = area->mapToScene(QPointF(20, 10)).toPoint();
        QDragEnterEvent enter(at, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w.get(), &enter);
        QDropEvent drop(at, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w.get(), &drop);
        QTRY_VERIFY(st->body().contains("solto"));
        // Gives a load that starts late the time to reach the server. Without this pause the count
        // of 0 could be read before any connection was made.
        QTest::qWait(300);
        QCOMPARE(requests, 0);
        QVERIFY(!st->body().contains("<"));
    }

    // The finished text as shown to a reader, with one picture that loads and one that does not.
    // The missing one must not keep the other from showing.
    void aComposedBodyWithAPictureAndAPlaceholder() {
        startModel();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture().save(&buffer, "PNG");
        const QString keyB = QStringLiteral("corvella-image-7c9e6679-7425-40de-944b-e07fc1f90ae7.png");
        // Queued answers are used up in order: the first load gets the PNG as a base64 JSON
        // string, and the second gets not_found. In the body the key of the good picture stands
        // first.
        scripted::script("mail_inline_image_load", scripted::answer(jsonText(png.toBase64())));
        scripted::script("mail_inline_image_load", scripted::commandFailure("not_found"));
        QQmlComponent component(qml_.get());
        component.setData(R"(
            import QtQuick
            import Corvella
            Window {
                width: 520; height: 520; visible: true
                color: Appearance.background
                property string body
                ComposedMessageText { x: 16; y: 16; width: 488; bodyText: body }
            })",
                          QUrl("qrc:/test/ComposedWindow.qml"));
        const QString body = "Olá **equipe**, segue a foto:\n![Imagem](cid:" + keyA +
                             ")\nE a outra, que não veio:\n![Imagem](cid:" + keyB + ")\n<b>fim</b>";
        std::unique_ptr<QQuickWindow> w(
            qobject_cast<QQuickWindow*>(component.createWithInitialProperties({{"body", body}})));
        QVERIFY2(w, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // One load per picture reference is expected, so two keys make 2 calls. The wait comes
        // before the check on the picture, so both answers have been asked for by then.
        QTRY_COMPARE(count("mail_inline_image_load"), 2);
        QTRY_VERIFY(findIn(w->contentItem(), "composedPicture") &&
                    findIn(w->contentItem(), "composedPicture")->property("loaded").toBool());
        saveScreen(w.get(), "composed-message-text");
    }

    // Three panes that fill themselves from the engine, one after the other: a forward whose files
    // are still being fetched, a mail made from files of a message, and a prepared mail. Each
    // window is destroyed before the next answer is scripted, so an old pane cannot use it up.
    void aForwardDownloadingAndAPreparedMail() {
        startModel();
        Conversation c;
        c.accountId = "acc1";
        c.subject = "Contrato de prestação de serviços";
        ConversationMessage m;
        m.id = "m1";
        m.authorName = "Carla Dias";
        m.authorAddress = "carla@cliente.example";
        m.date = QDateTime(QDate(2026, 3, 5), QTime(14, 30), Qt::UTC);
        m.to = {{"Eu", "eu@exemplo.com.br"}};
        m.body = MailText(QStringLiteral("Segue o contrato assinado.\nQualquer dúvida, me avise."));
        m.attachments = {MailAttachment{"2", "contrato.pdf", "application/pdf", 204800, false, true}};
        c.messages = {m};
        // Held, so that the pane can be seen while it is downloading. The answer is partial on
        // purpose: one file is staged and one is named as skipped, which the footer has to report.
        scripted::script(
            "mail_forward_files",
            scripted::held(scripted::answer(
                R"({"attachments":[{"id":"s1","name":"contrato.pdf","mime":"application/pdf","size":204800}],
                "skipped":["instalador.exe"]})")));
        // forward() does not open a pane itself. It leaves a request in the model, and the seed
        // for the window is read from there.
        h_->model->forward(c);
        std::unique_ptr<QQuickWindow> w(window({*h_->model->composeRequest()}));
        QVERIFY(w && QTest::qWaitForWindowExposed(w.get()));
        QTRY_VERIFY(stateOf(w.get()) && stateOf(w.get())->loadingForward());
        QVERIFY(inPane(w.get(), 0, "downloadRow")->isVisible());
        QVERIFY(inPane(w.get(), 0, "forwardedBox")->isVisible());
        saveScreen(w.get(), "newmail-forward-downloading");
        QVERIFY(scripted::release("mail_forward_files"));
        QTRY_VERIFY(!stateOf(w.get())->loadingForward());
        QCOMPARE(inPane(w.get(), 0, "footerStatus")->property("text").toString(),
                 QString("Ficaram de fora (grandes demais ou tipo bloqueado): instalador.exe."));
        saveScreen(w.get(), "newmail-forward-partial");
        w.reset();

        ComposeSeed files = seedFor("acc1");
        // Asks for two parts of message m1. The answer brings a.pdf and reports b.exe as skipped,
        // so the pane shows an error about the source files although one of them did arrive.
        files.attachmentSource = AttachmentMailSeed{"acc1", "m1", {"2", "3"}};
        scripted::script(
            "mail_forward_files",
            scripted::answer(
                R"({"attachments":[{"id":"s1","name":"a.pdf","mime":"application/pdf","size":10}],"skipped":["b.exe"]})"));
        w.reset(window({files}));
        QVERIFY(w && QTest::qWaitForWindowExposed(w.get()));
        QTRY_VERIFY(stateOf(w.get()) && !stateOf(w.get())->sourceAttachmentErrorText().isEmpty());
        QTRY_VERIFY(inPane(w.get(), 0, "sourceAttachmentError")->isVisible());
        saveScreen(w.get(), "newmail-message-files-error");
        w.reset();

        // The seed below carries nothing but the id. Account, recipients, subject, text and
        // attachment all come from this answer, which therefore has to be queued before the window
        // is made.
        scripted::script(
            "mail_prepared_open",
            scripted::answer(R"({"id":"p1","accountId":"acc1","to":["diretoria@trabalho.example"],
                             "cc":["caio@trabalho.example"],"subject":"Relatório de março",
                             "body":"Segue o relatório de março.","attachments":[{"id":"s1","name":"relatorio.pdf",
                             "mime":"application/pdf","size":204800}]})"));
        ComposeSeed prepared;
        prepared.preparedId = "p1";
        w.reset(window({prepared}));
        QVERIFY(w && QTest::qWaitForWindowExposed(w.get()));
        QTRY_VERIFY(stateOf(w.get()) && stateOf(w.get())->prepared());
        QCOMPARE(inPane(w.get(), 0, "newMailTitle")->property("text").toString(),
                 QString("Revisar e enviar"));
        QVERIFY(inPane(w.get(), 0, "preparedNote")->isVisible());
        saveScreen(w.get(), "newmail-prepared");
    }

    // "Rascunhos (3)" among the actions, the rewrite menu with the text model available, and the note
    // under the editor while a rewrite runs, after it failed and once its text can be taken back.
    void theDraftsMenuAndTheRewrite() {
        startModel();
        // Replaces the empty list from startModel, and does so before the pane opens. The drafts
        // belong to two accounts and one has no subject, recipient or text, yet all three count in
        // the menu of a pane for acc1.
        scripted::always("mail_remote_drafts", scripted::answer(R"({"drafts":[
            {"accountId":"acc1","messageId":"r1","threadId":"n1","reply":false,"subject":"Orçamento da reforma",
             "to":["obra@cliente.example"],"cc":[],"body":"Começado no celular","at":"2026-03-04T14:30:00Z"},
            {"accountId":"acc2","messageId":"r2","threadId":"n2","reply":false,"subject":"","to":[],"cc":[],
             "body":"","at":"2026-03-01T09:00:00Z"},
            {"accountId":"acc1","messageId":"r3","threadId":"n3","reply":false,"subject":"Viagem","to":[],"cc":[],
             "body":"Roteiro","at":"2026-02-20T09:00:00Z"}]})"));
        // The rewrite menu depends on the state of the text model, so the status is scripted,
        // asked for again and waited for before the pane opens.
        scripted::script("mail_ai_text_status", scripted::answer(R"("available")"));
        h_->model->refreshTextStatus();
        QTRY_COMPARE(h_->model->textModel(), QString("available"));
        std::unique_ptr<QQuickWindow> w(window({seedFor("acc1")}));
        QVERIFY(w && QTest::qWaitForWindowExposed(w.get()));
        QTRY_VERIFY(stateOf(w.get()));
        QTRY_VERIFY(inPane(w.get(), 0, "remoteDraftsMenu")->isVisible());
        QCOMPARE(inPane(w.get(), 0, "remoteDraftsMenu")->property("text").toString(),
                 QString("Rascunhos (3)"));
        QVERIFY(inPane(w.get(), 0, "rewriteMenu")->isVisible());
        QVERIFY(!inPane(w.get(), 0, "rewriteMenu")->isEnabled()); // nothing to rewrite yet
        QMetaObject::invokeMethod(inPane(w.get(), 0, "remoteDraftsMenu"), "clicked");
        QTRY_VERIFY(findIn(w->contentItem(), "remoteDraftsPopup", true) &&
                    findIn(w->contentItem(), "remoteDraftsPopup", true)->property("opened").toBool());
        saveScreen(w.get(), "newmail-drafts-menu");
        auto* list = findIn(w->contentItem(), "remoteDraftsPopup", true);
        QMetaObject::invokeMethod(list, "close");
        // The id joins the account and the message with a bar. Adopting the draft puts its text
        // into the pane, which gives the rewrite something to work on, and takes it off the menu's
        // list, so 3 becomes 2.
        stateOf(w.get())->adoptRemoteDraftId("acc1|r1");
        QTRY_COMPARE(inPane(w.get(), 0, "remoteDraftsMenu")->property("text").toString(),
                     QString("Rascunhos (2)"));
        QTRY_VERIFY(inPane(w.get(), 0, "rewriteMenu")->isEnabled());

        // Queued and held before the menu is opened. The failure shown first is signalled by hand
        // and makes no call, so this answer is still waiting for the real rewrite further down.
        scripted::script("mail_ai_rewrite",
                         scripted::held(scripted::answer(R"("Segue o orçamento da reforma.")")));
        QMetaObject::invokeMethod(inPane(w.get(), 0, "rewriteMenu"), "clicked");
        auto* styles = findIn(w->contentItem(), "rewriteStyles", true);
        QTRY_VERIFY(styles && styles->property("opened").toBool());
        saveScreen(w.get(), "newmail-rewrite-menu");
        QMetaObject::invokeMethod(styles, "close");
        // Emits the button's "finished" signal with a failure code, which brings up the error note
        // without a failing call to the engine.
        QMetaObject::invokeMethod(findIn(w->contentItem(), "rewriteMenu"), "finished", Q_ARG(bool, false),
                                  Q_ARG(QString, "text_failed"));
        QTRY_VERIFY(inPane(w.get(), 0, "aiError") && inPane(w.get(), 0, "aiError")->isVisible());
        saveScreen(w.get(), "newmail-rewrite-failed");
        auto* runner = findIn(w->contentItem(), "rewriteMenu")->findChild<RewriteMenuModel*>();
        QVERIFY(runner);
        QMetaObject::invokeMethod(runner, "choose", Q_ARG(QString, "formal"),
                                  Q_ARG(QString, stateOf(w.get())->body()));
        QTRY_VERIFY(stateOf(w.get())->rewriting());
        QVERIFY(!inPane(w.get(), 0, "rewriteMenu")->isEnabled());
        saveScreen(w.get(), "newmail-rewriting");
        // The state may say that it is rewriting before the call has reached the engine. Waiting
        // for one held call makes sure that the release has something to let go.
        QTRY_COMPARE(scripted::heldCount("mail_ai_rewrite"), 1);
        QVERIFY(scripted::release("mail_ai_rewrite"));
        QTRY_VERIFY(stateOf(w.get())->rewriteSuggested());
        QCOMPARE(stateOf(w.get())->body(), QString("Segue o orçamento da reforma."));
        QTRY_VERIFY(inPane(w.get(), 0, "aiUndo")->isVisible());
        saveScreen(w.get(), "newmail-rewrite-suggested-light");

        setDark(true);
        saveScreen(w.get(), "newmail-rewrite-suggested-dark");
        setDark(false);
        QMetaObject::invokeMethod(inPane(w.get(), 0, "aiUndo"), "activated");
        // The undo brings back the adopted draft's text, which was the body when the rewrite
        // began.
        QCOMPARE(stateOf(w.get())->body(), QString("Começado no celular"));
        QTRY_VERIFY(!inPane(w.get(), 0, "aiUndo")->isVisible());
    }

    // Each style of the rewrite menu, picked with the pointer, asks the model for that style and puts
    // its answer in place of the text.
    void everyRewriteStyleFromTheMenu() {
        startModel();
        scripted::script("mail_ai_text_status", scripted::answer(R"("available")"));
        h_->model->refreshTextStatus();
        QTRY_COMPARE(h_->model->textModel(), QString("available"));
        std::unique_ptr<QQuickWindow> w(window({seedFor("acc1")}));
        QVERIFY(w && QTest::qWaitForWindowExposed(w.get()));
        QTRY_VERIFY(stateOf(w.get()));
        NewMailState* st = stateOf(w.get());
        // The values and titles come from the same list that the model offers, and the fixed
        // number 6 here and in the last check makes a style added or removed show up as a failure.
        const QVariantList styles = RewriteMenuModel::styles();
        QCOMPARE(styles.size(), 6);
        for (const QVariant& entry : styles) {
            const QVariantMap style = entry.toMap();
            const QString value = style.value("value").toString();
            const QString title = style.value("title").toString();
            const QString answer = "Reescrito (" + value + ")";
            // Each round starts from the same text, since the body still holds the previous
            // round's answer. It also gives the exact text that the call's arguments are compared
            // with.
            st->setBody("Segue o texto de partida.");
            scripted::script("mail_ai_rewrite", scripted::answer(jsonText(answer)));
            QQuickItem* button = inPane(w.get(), 0, "rewriteMenu");
            QTRY_VERIFY2(button->isEnabled(), qPrintable(value));
            QMetaObject::invokeMethod(button, "clicked");
            auto* menu = findIn(w->contentItem(), "rewriteStyles", true);
            QTRY_VERIFY2(menu && menu->property("opened").toBool(), qPrintable(value));
            QQuickItem* item = nullptr;
            // The entry is looked for by its title, so its place in the menu does not matter.
            // itemAt hands back its result through the return argument, and an empty place leaves
            // the candidate null.
            for (int i = 0; i < menu->property("count").toInt(); ++i) {
                QQuickItem* candidate = nullptr;
                QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, candidate), Q_ARG(int, i));
                if (candidate && candidate->property("text").toString() == title)
                    item = candidate;
            }
            QVERIFY2(item, qPrintable(title));
            // A menu may count as open before its entries are laid out. Without a width the centre
            // computed for the click would be wrong, so the size is waited for.
            QTRY_VERIFY2(item->isVisible() && item->width() > 0, qPrintable(value));
            QTest::mouseClick(w.get(), Qt::LeftButton, {},
                              item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
            QTRY_VERIFY2(st->rewriteSuggested(), qPrintable(value));
            QCOMPARE(st->body(), answer);
            QJsonObject args;
            // The calls of earlier rounds are still in the list, so the loop runs to its end
            // without stopping: the last match is the call of this round.
            for (const scripted::Call& call : scripted::calls())
                if (call.command == "mail_ai_rewrite")
                    args = QJsonDocument::fromJson(QByteArray::fromStdString(call.args)).object();
            QCOMPARE(args.value("style").toString(), value);
            QCOMPARE(args.value("text").toString(), QString("Segue o texto de partida."));
            // Accepts the answer, so that the round does not end with a suggestion open, and the
            // menu must be gone before the next round opens it again.
            st->keepRewrite();
            QTRY_VERIFY(!menu->property("visible").toBool());
        }
        QCOMPARE(count("mail_ai_rewrite"), 6);
    }

    // "Enviar anexos em novo e-mail…" under a received message: every file ticked on opening,
    // "Criar e-mail" off with none ticked, and the request for a new-mail pane with the ticked ones.
    void theAttachmentsPopover() {
        startModel();
        ConversationMessage m;
        m.id = "m7";
        m.accountId = "acc2";
        // Four attachments that differ on purpose: a very long name, a picture with the first flag
        // set, a file without a name and a plain one. Only the picture is left out of the choice,
        // so the ids 2, 4 and 5 are ticked on opening.
        m.attachments = {
            MailAttachment{"2",
                           "contrato-de-prestacao-de-servicos-assinado-pelas-duas-partes-versao-final.pdf",
                           "application/pdf", 204800, false, true},
            MailAttachment{"3", "logo.png", "image/png", 1200, true, true},
            MailAttachment{"4", "", "application/octet-stream", 5300, false, true},
            MailAttachment{"5", "planilha.xlsx", "application/vnd.ms-excel", 48000, false, true}};
        QQmlComponent component(qml_.get());
        component.setData(R"(
            import QtQuick
            import Corvella
            Window {
                width: 520; height: 420; visible: true
                color: Appearance.background
                SendAttachmentsButton { objectName: "button"; x: 16; y: 16 }
            })",
                          QUrl("qrc:/test/SendAttachmentsWindow.qml"));
        std::unique_ptr<QQuickWindow> w(qobject_cast<QQuickWindow*>(component.create()));
        QVERIFY2(w, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto* button = findIn(w->contentItem(), "button");
        auto* choice = button->property("choice").value<QObject*>();
        // Without a message there is nothing to send on, so the button stays hidden until
        // setMessage has given it attachments.
        QVERIFY(!button->property("visible").toBool());
        // A function object lets setMessage be called with the C++ message as it is. The ticking
        // below goes by method name with simple arguments.
        QMetaObject::invokeMethod(choice, [&] { static_cast<AttachmentMailChoice*>(choice)->setMessage(m); });
        QTRY_VERIFY(button->property("visible").toBool());
        saveScreen(w.get(), "send-attachments-button");
        QMetaObject::invokeMethod(findIn(w->contentItem(), "sendAttachmentsLink"), "clicked");
        QTRY_VERIFY(findIn(w->contentItem(), "attachmentMailPopover", true)->property("opened").toBool());
        QCOMPARE(choice->property("selected").toStringList(), (QStringList{"2", "4", "5"}));
        QTRY_VERIFY(findIn(w->contentItem(), "attachmentMailCreate")->property("enabled").toBool());
        saveScreen(w.get(), "send-attachments-popover-light");
        setDark(true);
        saveScreen(w.get(), "send-attachments-popover-dark");
        setDark(false);
        // Empties the choice one id at a time. With nothing ticked the create button must go off,
        // and ticking only 5 turns it on again and decides what the request will hold.
        for (const char* s : {"2", "4", "5"})
            QMetaObject::invokeMethod(choice, "setTicked", Q_ARG(QString, s), Q_ARG(bool, false));
        QTRY_VERIFY(!findIn(w->contentItem(), "attachmentMailCreate")->property("enabled").toBool());
        saveScreen(w.get(), "send-attachments-none-ticked");
        QMetaObject::invokeMethod(choice, "setTicked", Q_ARG(QString, "5"), Q_ARG(bool, true));
        QTRY_VERIFY(findIn(w->contentItem(), "attachmentMailCreate")->property("enabled").toBool());
        QMetaObject::invokeMethod(findIn(w->contentItem(), "attachmentMailCreate"), "clicked");
        QTRY_VERIFY(!findIn(w->contentItem(), "attachmentMailPopover", true)->property("opened").toBool());
        // The popover leaves its result in the model as a request for a new pane. The account is
        // acc2, taken from the message and not from the first account, and the sections hold just
        // the ticked "5".
        const auto request = h_->model->composeRequest();
        QVERIFY(request && request->attachmentSource);
        QCOMPARE(request->accountId, std::optional<QString>("acc2"));
        QCOMPARE(request->attachmentSource->sections, std::vector<QString>{"5"});
    }

    // The sender row offers the account's own address and its alias: picking the first row gives
    // the pane no alias again. The templates menu fills "{nome}" from the first addressee and adds
    // the template below text already written.
    void theNewMailPaneOffersTheAliasAndTheTemplates() {
        startModel();
        // Aliases and templates may arrive after the start has finished, so both are waited for
        // before the pane that offers them is opened.
        QTRY_VERIFY(h_->model->aliasCount() > 0 && h_->model->templateCount() > 0);
        std::unique_ptr<QQuickWindow> w(window({seedFor("acc1")}));
        QVERIFY(w && QTest::qWaitForWindowExposed(w.get()));
        QTRY_VERIFY(stateOf(w.get()));
        NewMailState* st = stateOf(w.get());
        QQuickItem* picker = inPane(w.get(), 0, "aliasPicker");
        QTRY_VERIFY(picker && picker->isVisible());
        // Row 0 is the account's own address and row 1 its alias, so one alias makes two rows.
        QTRY_COMPARE(picker->property("count").toInt(), 2);
        QCOMPARE(picker->property("currentIndex").toInt(), 0);
        // Emitting "activated" runs the handler but does not move the picker's index. That the
        // index becomes 1 afterwards shows that it follows the alias kept in the state.
        QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, 1));
        QCOMPARE(st->fromAlias(), std::optional<QString>("a@b.c"));
        QTRY_COMPARE(picker->property("currentIndex").toInt(), 1);
        saveScreen(w.get(), "newmail-alias-chosen");
        QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, 0));
        QCOMPARE(st->fromAlias(), std::nullopt);
        // The request built for sending must carry no sender either, so the choice of row 0 is
        // gone from the mail itself and not only from the picker.
        QVERIFY(!st->request("op").from);
        st->setFromAliasText("a@b.c");
        QTRY_COMPARE(picker->property("currentIndex").toInt(), 1);
        st->setFrom("acc2"); // the other account has no alias: no picker, and the alias is gone
        QTRY_VERIFY(!picker->isVisible());
        QCOMPARE(st->fromAlias(), std::nullopt);
        st->setFrom("acc1");

        // The name is written in quotes as in a mail header. The menu has to use it without them,
        // so the addressee is Ana Lima.
        st->setTo({"\"Ana Lima\" <ana@x>"});
        QQuickItem* templates = inPane(w.get(), 0, "templatesMenu");
        QVERIFY(templates && templates->isVisible());
        QTRY_COMPARE(templates->property("addressee").toString(), QString("Ana Lima"));
        QMetaObject::invokeMethod(templates, "clicked");
        QObject* popup = findIn(w->contentItem(), "templatesMenuPopup", true);
        QTRY_VERIFY(popup && popup->property("opened").toBool());
        saveScreen(w.get(), "newmail-templates-menu");
        QObject* item = nullptr;
        // The entries are made when the popup shows its content, so they are looked for inside
        // that content and on each try anew.
        QTRY_VERIFY((item = findIn(popup->property("contentItem").value<QQuickItem*>(), "template_1")));
        QMetaObject::invokeMethod(item, "triggered");
        QTRY_COMPARE(st->body(), QString("Obrigado!"));
        QMetaObject::invokeMethod(popup, "close");
        // The first insert went into an empty body and gave the template alone. With "Oi" already
        // there, a blank line is put between the two: "Oi", two line breaks, "Obrigado!".
        st->setBody("Oi");
        QMetaObject::invokeMethod(templates, "insert", Q_ARG(QString, "Obrigado!"));
        QCOMPARE(st->body(), QString("Oi\n\nObrigado!"));
    }

    // Under a conversation the reply starts from the alias its last message was written to; the
    // grid's "De" row may go back to the account's own address, shown in the header only while an
    // alias is chosen. The templates menu, the signature row and the shared rewrite menu sit in the
    // reply too, the rewrite running on the model and coming back with its undo.
    void theReplyComposerOffersTheAliasTheTemplatesAndTheRewrite() {
        // Does the work of startModel by hand, as this test needs one account and a message
        // changed before the snapshot is scripted. The reply also loads and saves drafts and asks
        // for quick replies, so these commands get standing answers; null on loading means that no
        // draft was saved.
        qml_.reset();
        h_ = std::make_unique<Harness>();
        scripted::reset();
        auto m = message("m1", "t1");
        // The alias as a copy recipient of the last message is what makes the reply start from it.
        m["cc"] = Json::array({{{"name", ""}, {"address", "a@b.c"}}});
        h_->scriptStart(snapshotJson({account("acc1")}, {m}));
        scripted::always("mail_remote_drafts", scripted::answer(R"({"drafts":[]})"));
        scripted::always("gmail_draft_load", scripted::answer("null"));
        scripted::always("gmail_draft_save", scripted::answer("null"));
        scripted::always("mail_ai_quick_replies", scripted::answer("[]"));
        h_->startAndWait();
        qml_ = viewsOver(*h_, &ops_);
        QTRY_VERIFY(h_->model->aliasCount() > 0 && h_->model->templateCount() > 0 &&
                    h_->model->signatureCount() > 0);
        scripted::script("mail_ai_text_status", scripted::answer(R"("available")"));
        h_->model->refreshTextStatus();
        QTRY_COMPARE(h_->model->textModel(), QString("available"));

        QQmlComponent component(qml_.get());
        component.setData(R"(
            import QtQuick
            import Corvella
            Window {
                width: 640; height: 620; visible: true
                color: Appearance.background
                ReplyComposerSlot {
                    objectName: "slot"
                    y: 12
                    width: parent.width
                    conversationId: "acc1:t1"
                }
            })",
                          QUrl("qrc:/test/ReplyWindow.qml"));
        std::unique_ptr<QQuickWindow> w(qobject_cast<QQuickWindow*>(component.create()));
        QVERIFY2(w, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QObject* composer = nullptr;
        // The slot creates its composer by itself, so the property is read again until it is
        // there.
        QTRY_VERIFY((composer = findItem(w.get(), "slot")->property("composer").value<QObject*>()));
        QCOMPARE(composer->property("fromAlias"), QVariant(QString("a@b.c")));
        // The sender row belongs to the expanded grid, so the composer is expanded before the
        // picker is looked for.
        composer->setProperty("expanded", true);
        QQuickItem* picker = findItem(w.get(), "aliasPicker");
        QTRY_VERIFY(picker && picker->isVisible());
        QTRY_COMPARE(picker->property("currentIndex").toInt(), 1);
        QTRY_VERIFY(findItem(w.get(), "aliasText")->isVisible());
        QCOMPARE(findItem(w.get(), "aliasText")->property("text").toString(), QString("· a@b.c"));
        QVERIFY(findItem(w.get(), "signatureRow")->isVisible());
        QCOMPARE(findItem(w.get(), "signatureRow")->property("text").toString(), QString("Abraço"));
        saveScreen(w.get(), "reply-alias-signature-light");
        setDark(true);
        saveScreen(w.get(), "reply-alias-signature-dark");
        setDark(false);
        QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, 0));
        // Row 0 is the account's own address, which the composer keeps as no alias at all. The
        // alias text in the header has to go with it.
        QVERIFY(composer->property("fromAlias").isNull());
        QTRY_VERIFY(!findItem(w.get(), "aliasText")->isVisible());

        QQuickItem* templates = findItem(w.get(), "templatesMenu");
        QVERIFY(templates && templates->isVisible());
        QCOMPARE(templates->property("addressee").toString(), QString("Ana Souza"));
        QMetaObject::invokeMethod(templates, "clicked");
        QObject* popup = findIn(w->contentItem(), "templatesMenuPopup", true);
        QTRY_VERIFY(popup && popup->property("opened").toBool());
        saveScreen(w.get(), "reply-templates-menu");
        QObject* item = nullptr;
        QTRY_VERIFY((item = findIn(popup->property("contentItem").value<QQuickItem*>(), "template_1")));
        QMetaObject::invokeMethod(item, "triggered");
        QTRY_COMPARE(composer->property("body").toString(), QString("Obrigado!"));
        QMetaObject::invokeMethod(popup, "close");

        QQuickItem* rewrite = findItem(w.get(), "rewriteButton");
        QVERIFY(rewrite && rewrite->isVisible());
        QTRY_VERIFY(rewrite->isEnabled());
        QMetaObject::invokeMethod(rewrite, "clicked");
        QObject* styles = findIn(w->contentItem(), "rewriteStyles", true);
        QTRY_VERIFY(styles && styles->property("opened").toBool());
        saveScreen(w.get(), "reply-rewrite-menu");
        QMetaObject::invokeMethod(styles, "close");
        scripted::script("mail_ai_rewrite", scripted::held(scripted::answer(R"("Muito obrigado!")")));
        auto* runner = rewrite->findChild<RewriteMenuModel*>();
        QVERIFY(runner);
        runner->choose("formal", composer->property("body").toString());
        QTRY_VERIFY(composer->property("suggesting").toBool());
        QVERIFY(!rewrite->isEnabled());
        QTRY_COMPARE(scripted::heldCount("mail_ai_rewrite"), 1);
        // The text is changed while the answer is still held. The answer replaces it all the same,
        // and the undo has to bring back this later "Obrigado!!", not the "Obrigado!" that was
        // sent to the model.
        composer->setProperty("body", "Obrigado!!");
        QVERIFY(scripted::release("mail_ai_rewrite"));
        QTRY_VERIFY(composer->property("suggested").toBool());
        QCOMPARE(composer->property("body").toString(), QString("Muito obrigado!"));
        QMetaObject::invokeMethod(composer, "undoSuggestion");
        QCOMPARE(composer->property("body").toString(), QString("Obrigado!!"));
        // Clears the shared model instance, so that none outlives the harness, which cleanup
        // destroys next.
        AppModelType::setInstance(nullptr);
    }

    // Under a conversation the reply takes its account's colours, the deep one on the send button in
    // both appearances and the light one on the focus border in the dark, and completes recipients
    // from the model's contacts.
    void theReplyComposerTakesTheAccountsColoursAndContacts() {
        qml_.reset();
        h_ = std::make_unique<Harness>();
        scripted::reset();
        // The account gets a named colour before the snapshot is made from it, so the composer can
        // only know it from the model.
        auto own = account("acc1");
        own["color"] = "jambo";
        h_->scriptStart(snapshotJson({own}, {message("m1", "t1")}));
        scripted::always("mail_remote_drafts", scripted::answer(R"({"drafts":[]})"));
        scripted::always("gmail_draft_load", scripted::answer("null"));
        scripted::always("gmail_draft_save", scripted::answer("null"));
        scripted::always("mail_ai_quick_replies", scripted::answer("[]"));
        scripted::always("mail_contacts",
                         scripted::answer(R"([{"name":"Ana Lima","address":"ana.lima@cliente.example"},
                             {"name":"Bruno Dias","address":"bruno@cliente.example"}])"));
        h_->startAndWait();
        qml_ = viewsOver(*h_, &ops_);

        QQmlComponent component(qml_.get());
        component.setData(R"(
            import QtQuick
            import Corvella
            Window {
                width: 640; height: 620; visible: true
                color: Appearance.background
                ReplyComposerSlot {
                    objectName: "slot"
                    y: 12
                    width: parent.width
                    conversationId: "acc1:t1"
                }
            })",
                          QUrl("qrc:/test/ReplyWindow.qml"));
        std::unique_ptr<QQuickWindow> w(qobject_cast<QQuickWindow*>(component.create()));
        QVERIFY2(w, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QObject* composer = nullptr;
        QTRY_VERIFY((composer = findItem(w.get(), "slot")->property("composer").value<QObject*>()));
        const AccountColorPair pair = accountColorPair("jambo");
        // Makes sure that the comparisons below mean something: if both names gave the same
        // colour, a composer showing "anil" would pass as "jambo".
        QVERIFY(QColor(pair.light) != QColor(accountColorPair("anil").light));
        QQuickItem* view = findItem(w.get(), "replyComposer");
        QCOMPARE(view->property("deepColor").value<QColor>(), QColor(pair.light));
        // The names cross here: pair.light is the deep colour for the light appearance, and
        // pair.dark is the light colour for the dark one.
        QCOMPARE(view->property("lightColor").value<QColor>(), QColor(pair.dark));
        QCOMPARE(findItem(w.get(), "sendButton")->property("fill").value<QColor>(), QColor(pair.light));
        // The colour is rebuilt from red, green and blue alone, which drops its transparency. A
        // border drawn partly see-through can then be compared with the solid account colour.
        auto borderOf = [&] {
            auto* border = findItem(w.get(), "replyFrame")->property("border").value<QObject*>();
            const QColor c = border->property("color").value<QColor>();
            return QColor(c.red(), c.green(), c.blue());
        };
        QCOMPARE(borderOf(), QColor(pair.light));
        setDark(true);
        QTRY_COMPARE(borderOf(), QColor(pair.dark));
        // Unlike the border, the send button keeps the deep colour in the dark, so the same value
        // is expected as before the switch.
        QCOMPARE(findItem(w.get(), "sendButton")->property("fill").value<QColor>(), QColor(pair.light));
        composer->setProperty("body", "Oi Ana");
        findItem(w.get(), "richArea")->forceActiveFocus();
        saveScreen(w.get(), "reply-account-colours-dark");
        setDark(false);

        QTRY_COMPARE(composer->property("contacts").toList().size(), 2);
        composer->setProperty("expanded", true);
        QQuickItem* to = findItem(w.get(), "toField");
        QTRY_VERIFY(to && to->isVisible());
        qobject_cast<QQuickItem*>(findIn(to, "recipientInput"))->forceActiveFocus();
        typeInto(w.get(), "bru");
        QObject* list = nullptr;
        QTRY_VERIFY((list = to->findChild<QObject*>("recipientCompletions")));
        QTRY_VERIFY(list->property("opened").toBool());
        // "bru" matches Bruno Dias only, so one of the two contacts is offered.
        QCOMPARE(list->property("entries").toStringList().size(), 1);
        saveScreen(w.get(), "reply-slot-completion");
        AppModelType::setInstance(nullptr);
    }
};

} // namespace new_mail_view

// The test class with its Q_OBJECT stands in this source file and not in a header, so the
// generated moc code has to be included after the class. Without it the class's meta-object would
// be undefined when linking.
CORVELLA_QTEST_MAIN(runNewMailViewTests, new_mail_view::NewMailViewTest)
#include "NewMailViewTest.moc"
