// The organize views under a virtual display, over the scripted engine: each state grabbed to a PNG
// under the build folder's screens/organize-*, with the controls each state enables.

#include "components/Appearance.h"
#include "components/DateChoice.h"
#include "model/mail/InboxState.h"
#include "organize/PreviewContent.h"
#include "organize/PrintLayout.h"
#include "organize/SubscriptionStore.h"
#include "platform/BillPDFReader.h"
#include "platform/Printing.h"
#include "platform/Workspace.h"
#include "shell/MailOperations.h"
#include "shell/ModelTypes.h"
#include "tests/model/OperationsTestSupport.h"
#include "tests/support/AppCoreTestSupport.h"
#include "tests/support/ViewTestSupport.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QtEndian>
#include <QtTest>
#include <poppler-document.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

// A statically linked QML module is dropped by the linker unless something refers to it. This line
// makes that reference, and without it the `import Corvella` in the QML texts below would not find
// the module's types.
Q_IMPORT_QML_PLUGIN(CorvellaPlugin)

using namespace corvella::app;
using namespace corvella::app::test;
namespace scripted = corvella::scripted;
using Json = nlohmann::json;

namespace {

// The mailbox behind the whole run: acc1 with threads t1 to t4 and acc2 with t5 alone, one message
// in each. Tests name conversations as account and thread, such as "acc1:t1", so renaming an id
// here breaks them far from this place. The same value serves as the start data and as the answer
// to "gmail_status", which keeps a later status read from changing what the tests see.
Json viewSnapshot() {
    // This account's name and address are replaced so the two can be told apart. The one for acc1
    // keeps what account() gives it, and rulesSettings expects that name in the line "Só em
    // Trabalho".
    auto second = account("acc2");
    second["name"] = "Pessoal";
    second["address"] = "eu@pessoal.example";
    std::vector<Json> messages;
    const char* subjects[] = {"Orçamento da reforma", "Fatura de março", "Reunião de sexta",
                              "Boletim semanal"};
    // Counts from 1 so the number fits ids and dates, and takes one off for the array: i = 4 gives
    // "m4" in "t4", "Boletim semanal", on day "04". The "0" written before the day holds for one
    // digit only, and the array has four subjects, so a fifth message needs both changed.
    for (int i = 1; i <= 4; ++i) {
        auto m = message("m" + std::to_string(i), "t" + std::to_string(i));
        m["subject"] = subjects[i - 1];
        m["at"] = "2025-03-0" + std::to_string(i) + "T12:00:00Z";
        messages.push_back(m);
    }
    // Index 3 is m4. Its suggested title carries double quotes and a question mark of its own, the
    // same title suggestionCard gives its card, so text that breaks on either would show.
    messages[3]["aiFolder"] = {{"target", "folder:Projetos"}, {"title", "Projetos \"Q2\"?"}};
    auto other = message("m5", "t5");
    other["accountId"] = "acc2";
    other["subject"] = "Passagens";
    messages.push_back(other);
    auto s = snapshotJson({account("acc1"), second}, messages);
    // nlohmann reads a brace list made up of string-and-value pairs as an object, so lists of
    // records are wrapped in Json::array to leave no doubt about which is meant.
    s["tags"] = Json::array({{{"id", "tg1"}, {"name", "Clientes"}}, {{"id", "tg2"}, {"name", "Viagem"}}});
    // Only t1 carries a tag, and only tg1. tagPopover relies on this: opened on t1 it expects
    // "Clientes" checked and "Viagem" unchecked.
    s["conversationTags"] = Json::array({{{"tagId", "tg1"}, {"accountId", "acc1"}, {"threadId", "t1"}}});
    // t3 is the one archived conversation. selectionPane adds it to two that are in the inbox to
    // get a mixed selection, so archiving another or dropping this one changes what that test
    // proves.
    s["archived"] = Json::array(
        {{{"accountId", "acc1"}, {"threadId", "t3"}, {"anchor", "m3"}, {"destination", "archive"}}});
    s["coverage"] = Json::array({{{"accountId", "acc1"},
                                  {"messages", 120},
                                  {"conversations", 80},
                                  {"inboxSince", "2025-02-25T00:00:00Z"}}});
    return s;
}

// Two rules that differ in what their rows show: r1 belongs to acc1, and r2 names an account the
// snapshot does not have, so its account line has to stay hidden. ruleSheet also uses this list as
// the engine's reply to a successful save.
Json rulesJson() {
    return Json::array({{{"id", "r1"},
                         {"name", "Faturas"},
                         {"accountId", "acc1"},
                         {"fromContains", "contas@"},
                         {"subjectContains", ""},
                         {"bodyContains", ""},
                         {"hasAttachment", true},
                         {"onlyLists", false},
                         {"action", "folder"},
                         {"target", "Contas"},
                         {"enabled", true}},
                        {{"id", "r2"},
                         {"name", "Newsletters"},
                         {"accountId", "gone"},
                         {"fromContains", ""},
                         {"subjectContains", ""},
                         {"bodyContains", ""},
                         {"hasAttachment", false},
                         {"onlyLists", true},
                         {"action", "read"},
                         {"target", ""},
                         {"enabled", false}}});
}

// Gives the first n names as the engine's folder list, in this order. n must lie between 0 and 10,
// since the loop indexes a ten-name array without a check. With 3 the list ends at "Ação Social";
// with 9 it just includes "Lixeira antiga", which movePopover searches for.
Json folderOptions(int n) {
    // Started as an array so that n = 0 dumps as [] and not as null, which is what an untouched
    // Json value would give.
    Json list = Json::array();
    const char* names[] = {"Projetos", "Contas", "Ação Social", "Viagens",        "Escola",
                           "Casa",     "Saúde",  "Carro",       "Lixeira antiga", "Recibos"};
    for (int i = 0; i < n; ++i)
        list.push_back({{"target", std::string("folder:") + names[i]}, {"title", names[i]}});
    return list;
}

// One subscription as the engine reports it. The page, state and detail are Json and not strings
// so a caller can pass null for "none", which differs from an empty text. The key also picks the
// name: "list:a" becomes "Novidades da Loja", and other keys become "Clube de Leitura".
Json subscriptionJson(const std::string& key, bool oneClick, bool mailto, Json page, Json state = nullptr,
                      Json detail = nullptr) {
    // The counts are the same for each item, 12 stored and 4 in the last thirty days, and tests
    // add them up: two items make the "8 mensagens em 30 dias" of the list's subtitle. The time of
    // the unsubscribe request is filled in only when there is a state, so the two are null
    // together.
    return {
        {"accountId", "acc1"},
        {"key", key},
        {"listId", "boletim.loja.example"},
        {"listName", key == "list:a" ? "Novidades da Loja" : "Clube de Leitura"},
        {"sender", "Loja"},
        {"senderAddress", "news@loja.example"},
        {"total", 12},
        {"last30Days", 4},
        {"lastAt", "2025-03-04T18:00:00Z"},
        {"threads",
         Json::array({{{"threadId", "t1"}, {"subject", "Ofertas da semana"}, {"at", "2025-03-04T18:00:00Z"}},
                      {{"threadId", "t9"}, {"subject", ""}, {"at", "2025-02-20T18:00:00Z"}}})},
        {"oneClick", oneClick},
        {"mailto", mailto},
        {"page", page},
        {"organized", true},
        {"notNewsletter", false},
        {"unsubscribeState", state},
        {"unsubscribeMethod", nullptr},
        {"unsubscribeAt", state.is_null() ? Json(nullptr) : Json("2025-03-05T09:00:00Z")},
        {"unsubscribeDetail", detail}};
}

} // namespace

// Qt Test runs these slots in the order they are declared, over one harness and one engine made in
// initTestCase. What a test leaves in the model, the clock, a context property or the scripted
// replies is therefore seen by the next one, which is why many of them end by putting things back.
// Windows are local to their test and are gone before the engine.
class OrganizeViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Harness> h;
    // Declared after the harness so it is destroyed before it. QML objects still held by the
    // engine then go while the model they are bound to exists.
    std::unique_ptr<QQmlEngine> engine;

    // Wraps a piece of QML in a window with the id `win`, which the texts passed in can refer to,
    // as `win.store` does. The caller owns the result. A QML mistake prints its error and returns
    // null, and the check is left to the caller because QVERIFY returns without a value and cannot
    // be used in a function that has to return one.
    std::unique_ptr<QQuickWindow> window(const QString& body, int width = 520, int height = 560) {
        QQmlComponent component(engine.get());
        // The body is inserted last, after both sizes, so a %1 or %2 inside it is not taken for a
        // placeholder.
        component.setData(QStringLiteral("import QtQuick\nimport QtQuick.Controls\nimport Corvella\n"
                                         "Window { id: win; width: %1; height: %2; visible: true; color: "
                                         "Appearance.background\n%3\n}")
                              .arg(width)
                              .arg(height)
                              .arg(body)
                              .toUtf8(),
                          QUrl());
        // The cast gives null both when creation failed and when the root object is not a window,
        // so the one test below covers the two cases. The component itself may go at the end of
        // the function, as the created object does not depend on it.
        std::unique_ptr<QQuickWindow> w(qobject_cast<QQuickWindow*>(component.create()));
        if (!w)
            qWarning() << component.errorString();
        else
            (void)QTest::qWaitForWindowExposed(w.get());
        return w;
    }

    static QObject* find(QQuickWindow* w, const char* name) {
        return findIn(w->contentItem(), QString::fromUtf8(name), true);
    }
    // Popups live in the window's overlay, outside the content item's children.
    static QObject* findAnywhere(QQuickWindow* w, const char* name) {
        // The items come first, so a name found in both places is taken from the content. Null
        // means neither has it, and some tests count on that: snoozePopover proves a row is absent
        // by getting null here.
        if (QObject* o = find(w, name))
            return o;
        return w->findChild<QObject*>(QString::fromUtf8(name));
    }

private slots:
    // Runs once, before the other slots. The order matters: the replies must be scripted before
    // startAndWait asks for them, and the model must be ready and published to QML before a window
    // is built on it.
    void initTestCase() {
        scripted::reset();
        h = std::make_unique<Harness>();
        h->scriptStart(viewSnapshot());
        // A standing answer, unlike the replies given with script(), because the status may be
        // asked for again at moments no test controls. subscriptionDetail wipes the scripts when
        // it ends and has to set this one again.
        scripted::always("gmail_status", scripted::answer(viewSnapshot().dump()));
        h->startAndWait();
        QCOMPARE(h->model->phase(), AppModel::Phase::Ready);
        // From here on, `AppModel` in QML text is the harness's own model. That is how a test can
        // change something through `h->model` and see a window react, as the preview tests do with
        // setQuickLook.
        AppModelType::setInstance(h->model.get());
        Appearance::setDefaults(h->defaults.get());
        // Pinned to the light look so the screenshots do not follow the theme of the desktop they
        // are taken on.
        Appearance::setSystemDark(false);
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
    }

    // One sheet taken through its whole life: opened with a default, set to a moment already gone,
    // cancelled, opened again and accepted. The clock stands still at 10:00 unless the test moves
    // it, so the expected times are exact and need no tolerance.
    void dateSheet() {
        ManualClock clock(QDateTime(QDate(2025, 3, 5), QTime(10, 0)));
        DateChoice::setDefaultClock(&clock);
        // The clock is a local variable and the default is a plain pointer to it. QVERIFY and
        // QCOMPARE leave the function at once when they fail, so the pointer is cleared by a guard
        // and not just by the last line, or later tests would read a destroyed clock.
        const auto restore = qScopeGuard([] { DateChoice::setDefaultClock(nullptr); });
        // Each choice is pushed to a list and does not overwrite a value, so the test can tell
        // "none" from "one" and would notice a second emission for a single key press.
        auto w = window("property var chosen: []\n"
                        "DateChoiceSheet { id: sheet; objectName: \"sheet\"; title: \"Adiar até\"; "
                        "action: \"Adiar\"\n"
                        "  onChoose: (d) => chosen.push(d) }\n"
                        "Component.onCompleted: sheet.open()");
        QVERIFY(w);
        auto* sheet = findAnywhere(w.get(), "sheet");
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->property("opened").toBool());
        auto* field = findAnywhere(w.get(), "dateTimeField");
        QVERIFY(field);
        auto* choice = field->property("choice").value<DateChoice*>();
        QVERIFY(choice);
        // One hour after the clock's 10:00, so 11:00.
        QCOMPARE(choice->date(), clock.now().addSecs(3600));
        QCOMPARE(QQmlProperty(field, "Accessible.name", qmlContext(field)).read().toString(),
                 QStringLiteral("Data e hora"));
        auto* confirm = findAnywhere(w.get(), "dateSheetConfirm");
        QVERIFY(confirm);
        QVERIFY(confirm->property("enabled").toBool());
        saveScreen(w.get(), "organize-date-sheet");

        // A moment already past: confirm disabled, Return does nothing.
        choice->pick(2025, 3, 5, 9, 0);
        QTRY_VERIFY(!confirm->property("enabled").toBool());
        // Key events reach the focused item of the active window, so the window is made active
        // before Return is sent. Without the wait, the checks that nothing was chosen could pass
        // because the key never arrived.
        w->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTest::keyClick(w.get(), Qt::Key_Return);
        QVERIFY(sheet->property("opened").toBool());
        QCOMPARE(w->property("chosen").toList().size(), 0);
        saveScreen(w.get(), "organize-date-sheet-past");

        // "Cancelar" never chooses.
        QMetaObject::invokeMethod(findAnywhere(w.get(), "dateSheetCancel"), "clicked");
        // The dialog fades out, so its `visible` turns false a little after the click. Waiting for
        // it keeps the second opening below from overlapping with this closing.
        QTRY_VERIFY(!sheet->property("visible").toBool());
        QCOMPARE(w->property("chosen").toList().size(), 0);

        // Opened again it starts one hour from now; Return chooses and closes.
        clock.advance(600);
        QMetaObject::invokeMethod(sheet, "open");
        QTRY_VERIFY(sheet->property("opened").toBool());
        // Ten minutes have passed, so the field must show 11:10. Keeping the first default would
        // give 11:00 and keeping the moment picked before the cancel would give 09:00, so this
        // value shows that opening works the time out afresh.
        QCOMPARE(choice->date(), clock.now().addSecs(3600));
        w->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTest::keyClick(w.get(), Qt::Key_Return);
        QTRY_VERIFY(!sheet->property("visible").toBool());
        const auto chosen = w->property("chosen").toList();
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.front().toDateTime(), clock.now().addSecs(3600));
        DateChoice::setDefaultClock(nullptr);
    }

    // Walks the rules page from empty to filled, then runs one rule twice, first failing and then
    // succeeding. The empty reply is scripted before the window exists because the view may ask
    // for its rules as soon as it is created.
    void rulesSettings() {
        scripted::script("mail_rules", scripted::answer("[]"));
        auto w = window("RulesSettings { anchors.fill: parent }", 560, 520);
        QVERIFY(w);
        auto* empty = qobject_cast<QQuickItem*>(find(w.get(), "rulesEmpty"));
        QTRY_VERIFY(empty && empty->isVisible());
        QVERIFY(find(w.get(), "newRule"));
        saveScreen(w.get(), "organize-rules-empty");

        scripted::script("mail_rules", scripted::answer(rulesJson().dump()));
        // Done records that its callback was called. It lives on the stack, so the test waits for
        // `called` before going on and does not leave the callback pointing at a variable that is
        // gone.
        Done loaded;
        h->model->loadRules(loaded.callback());
        QTRY_VERIFY(loaded.called);
        // Waits for the empty state to go before looking up the rows, since the rows are found by
        // name and are there only once the view has taken in the new list.
        QTRY_VERIFY(!empty->isVisible());
        auto* first = qobject_cast<QQuickItem*>(find(w.get(), "rule-r1"));
        auto* second = qobject_cast<QQuickItem*>(find(w.get(), "rule-r2"));
        QVERIFY(first && second);
        // "Só em" only for an account the model knows.
        QVERIFY(qobject_cast<QQuickItem*>(findIn(first, "ruleAccount"))->isVisible());
        // Searched inside each row and not in the window, because both rows hold an item named
        // "ruleAccount" and a search from the top could return the wrong one.
        QCOMPARE(qobject_cast<QQuickItem*>(findIn(first, "ruleAccount"))->property("text").toString(),
                 QStringLiteral("Só em Trabalho"));
        QVERIFY(!qobject_cast<QQuickItem*>(findIn(second, "ruleAccount"))->isVisible());

        // A failed run says so instead of reporting no match.
        auto* settings = qvariant_cast<QObject*>(find(w.get(), "rulesSettings")->property("settings"));
        scripted::script("mail_rule_apply_now", scripted::commandFailure("storage_failed"));
        QMetaObject::invokeMethod(settings, "applyNow", Q_ARG(QString, "r1"));
        // The same item shows both outcomes. The failure comes first, so the second comparison
        // also proves that a success replaces the old message and does not leave it standing.
        auto* result = qobject_cast<QQuickItem*>(find(w.get(), "ruleResult"));
        QTRY_COMPARE(result->property("text").toString(),
                     QStringLiteral("Não foi possível aplicar “Faturas” agora. Tente de novo."));
        scripted::script("mail_rule_apply_now", scripted::answer("3"));
        QMetaObject::invokeMethod(settings, "applyNow", Q_ARG(QString, "r1"));
        // The number is the engine's reply, 3, and the name is looked up from the id r1, which is
        // all that applyNow was given.
        QTRY_COMPARE(result->property("text").toString(), QStringLiteral("“Faturas” agiu em 3 conversas."));
        saveScreen(w.get(), "organize-rules-result");
    }

    // Drives one editor through its states in turn: blank, incomplete, complete, refused by the
    // engine and accepted. Each step builds on the values typed in the one before, so the steps
    // cannot be reordered.
    void ruleSheet() {
        auto w = window("RuleSheet { id: sheet; objectName: \"sheet\"\n"
                        "  Component.onCompleted: { editor.startFrom({}); open() } }",
                        560, 760);
        QVERIFY(w);
        auto* sheet = findAnywhere(w.get(), "sheet");
        QTRY_VERIFY(sheet->property("opened").toBool());
        auto* editor = qvariant_cast<QObject*>(sheet->property("editor"));
        auto* save = findAnywhere(w.get(), "ruleSave");
        QVERIFY(!save->property("enabled").toBool());
        saveScreen(w.get(), "organize-rule-sheet-new");

        // A name without a condition must not be enough to save. The field is then filled with two
        // spaces and after that with a real text, so the button changes for the condition alone.
        editor->setProperty("name", "Faturas");
        editor->setProperty("fromContains", "  ");
        QVERIFY(!save->property("enabled").toBool()); // a condition of spaces does not count
        editor->setProperty("fromContains", "contas@");
        QVERIFY(save->property("enabled").toBool());

        // "Mover para a pasta…" without an account explains; with one it lists the account's folders.
        editor->setProperty("action", "folder");
        QVERIFY(qobject_cast<QQuickItem*>(findAnywhere(w.get(), "ruleAccountHint"))->isVisible());
        scripted::script("mail_folders", scripted::answer(folderOptions(3).dump()));
        // Setting the account is what makes the editor read the folders, so the reply is scripted
        // on the line before. With an account chosen, the hint that asked for one has to
        // disappear.
        editor->setProperty("accountId", "acc1");
        // Three folders come from the engine and the editor offers four entries, one of them its
        // own. The target is set after this wait, when the list already holds "Contas" for the box
        // to show.
        QTRY_COMPARE(editor->property("folders").toList().size(), 4);
        QVERIFY(!qobject_cast<QQuickItem*>(findAnywhere(w.get(), "ruleAccountHint"))->isVisible());
        editor->setProperty("target", "Contas");
        QTRY_COMPARE(findAnywhere(w.get(), "ruleFolder")->property("currentText").toString(),
                     QStringLiteral("Contas"));
        saveScreen(w.get(), "organize-rule-sheet-folder");

        // A refused save keeps everything as typed and shows what a rule needs.
        scripted::script("mail_rule_save", scripted::commandFailure("invalid_rule"));
        QMetaObject::invokeMethod(save, "clicked");
        auto* failed = qobject_cast<QQuickItem*>(findAnywhere(w.get(), "ruleFailed"));
        // The refusal arrives through the model some time after the click, so the message is
        // polled for. Once it shows, the sheet being open and the fields unchanged can be checked
        // straight away.
        QTRY_VERIFY(failed->isVisible());
        QVERIFY(sheet->property("opened").toBool());
        QCOMPARE(editor->property("name").toString(), QStringLiteral("Faturas"));
        QCOMPARE(editor->property("target").toString(), QStringLiteral("Contas"));
        saveScreen(w.get(), "organize-rule-sheet-failed");

        // Saved: the sheet closes.
        scripted::script("mail_rule_save", scripted::answer(rulesJson().dump()));
        // The same button is pressed again with nothing retyped. That it now succeeds shows the
        // refused attempt left the editor in a state that can be saved.
        QMetaObject::invokeMethod(save, "clicked");
        QTRY_VERIFY(!sheet->property("visible").toBool());
    }

    // With `followsDraft` the sheet is not opened by a call but by the model: setting a rule draft
    // opens it. The first check, that it is hidden, matters because a draft left by another test
    // would have opened it already.
    void ruleFromAConversation() {
        auto w = window("RuleSheet { objectName: \"sheet\"; followsDraft: true }", 560, 760);
        QVERIFY(w);
        auto* sheet = findAnywhere(w.get(), "sheet");
        QVERIFY(!sheet->property("visible").toBool());
        // A draft made from a conversation must be enough to save as it stands, so the button is
        // enabled with nothing typed.
        h->model->setRuleDraft(AppModel::ruleFrom(h->model->conversationValues().front()));
        QTRY_VERIFY(sheet->property("opened").toBool());
        QVERIFY(findAnywhere(w.get(), "ruleSave")->property("enabled").toBool());
        QMetaObject::invokeMethod(findAnywhere(w.get(), "ruleCancel"), "clicked");
        // Cancelling has to clear the draft in the model and not just hide the sheet. The model is
        // shared, so a draft left here would reach the tests that follow.
        QTRY_VERIFY(!h->model->ruleDraft());
    }

    // The pane that replaces the message when several conversations are selected. Its words depend
    // on where the selected ones are, so the test goes from two in the inbox to a mix with an
    // archived one.
    void selectionPane() {
        InboxState inbox;
        // The engine gets a plain pointer and does not own the object. It is set back to null at
        // the end, since the name outlives this function in the engine's root context while
        // `inbox` does not.
        engine->rootContext()->setContextProperty("testInbox", &inbox);
        auto w = window("MultiSelectionView { objectName: \"pane\"; anchors.fill: parent; inbox: testInbox }",
                        760, 520);
        QVERIFY(w);
        inbox.selectMany({"acc1:t1", "acc1:t2"});
        auto* heading = findAnywhere(w.get(), "selectionHeading");
        QTRY_COMPARE(heading->property("text").toString(), QStringLiteral("2 conversas selecionadas"));
        QCOMPARE(findAnywhere(w.get(), "selectionArchive")->property("text").toString(),
                 QStringLiteral("Arquivar"));
        saveScreen(w.get(), "organize-selection-inbox");
        // t3 is archived in the snapshot, the other two are not. One archived conversation in the
        // selection is enough to turn "Arquivar" into "Voltar para a Caixa".
        inbox.selectMany({"acc1:t1", "acc1:t2", "acc1:t3"});
        QTRY_COMPARE(findAnywhere(w.get(), "selectionArchive")->property("text").toString(),
                     QStringLiteral("Voltar para a Caixa"));
        saveScreen(w.get(), "organize-selection-mixed");
        auto* pane = qvariant_cast<QObject*>(findAnywhere(w.get(), "pane")->property("pane"));
        QVariantList presets;
        // The return type given here has to match the one the method declares, or the call fails
        // and the list stays empty. Both objects live in this thread, so the list is filled when
        // the call returns.
        QMetaObject::invokeMethod(pane, "snoozeEntries", Q_RETURN_ARG(QVariantList, presets));
        QVERIFY(!presets.isEmpty());
        QVERIFY(presets.front().toString().contains(" · "));
        // Esc empties the selection.
        w->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTest::keyClick(w.get(), Qt::Key_Escape);
        QTRY_VERIFY(inbox.selection().isEmpty());
        engine->rootContext()->setContextProperty("testInbox", nullptr);
    }

    // Takes the popover through a failed read, a slow read, a search with a match and one without.
    // It works on acc2 because no earlier test has read that account's folders, so the first
    // opening has to ask the engine; ruleSheet has already asked for acc1's.
    void movePopover() {
        auto w = window("MoveButton { objectName: \"button\"; x: 20; y: 10; conversationId: \"acc2:t5\"\n"
                        "  property var chosen: []; onMoved: (t) => chosen.push(t.title) }",
                        420, 480);
        QVERIFY(w);
        auto* button = findAnywhere(w.get(), "button");
        // A failing read of the folders keeps the loading row, without the search field.
        scripted::script("mail_folders", scripted::held(scripted::commandFailure("network_failed")));
        button->setProperty("open", true);
        auto* loading = qobject_cast<QQuickItem*>(findAnywhere(w.get(), "moveLoading"));
        QTRY_VERIFY(loading && loading->isVisible());
        // A held reply stays with the scripted engine until it is released, which gives time to
        // look at the loading state. Waiting for the count to reach 1 makes sure the request has
        // arrived, as there is nothing to release before that.
        QTRY_COMPARE(scripted::heldCount("mail_folders"), 1);
        // Read before the release, so a higher number afterwards can be put down to this request
        // having finished.
        const int freed = scripted::counters().futureFrees;
        QVERIFY(scripted::release("mail_folders"));
        QTRY_VERIFY(scripted::counters().futureFrees > freed); // the failure has left the engine
        QTest::qWait(100);                                     // and reached the model
        QVERIFY(loading->isVisible());
        QVERIFY(!qobject_cast<QQuickItem*>(findAnywhere(w.get(), "moveSearch"))->isVisible());
        // A failure must not be stored as an empty folder list. Were acc2 present here, the next
        // opening would take the folders as known and the loading row expected below would not
        // come.
        QVERIFY(!h->model->moveTargets().contains("acc2"));
        saveScreen(w.get(), "organize-move-failed");
        button->setProperty("open", false);
        QTRY_VERIFY(!loading->isVisible());

        scripted::script("mail_folders", scripted::held(scripted::answer(folderOptions(9).dump())));
        button->setProperty("open", true);
        QTRY_VERIFY(loading->isVisible());
        QVERIFY(!qobject_cast<QQuickItem*>(findAnywhere(w.get(), "moveSearch"))->isVisible());
        saveScreen(w.get(), "organize-move-loading");
        QTRY_COMPARE(scripted::heldCount("mail_folders"), 1);
        QVERIFY(scripted::release("mail_folders"));
        auto* search = qobject_cast<QQuickItem*>(findAnywhere(w.get(), "moveSearch"));
        QTRY_VERIFY(search->isVisible());
        QTRY_VERIFY(!loading->isVisible());
        search->forceActiveFocus();
        // The space before the text has to be ignored by the search. "lixe" fits both the fixed
        // place "Lixeira" and the folder "Lixeira antiga", which is what makes the order of the
        // two worth testing.
        search->setProperty("text", " lixe");
        // Waiting for this row shows that the folders are in the list and match the search, so the
        // choice below is made with both candidates present.
        QTRY_VERIFY(findAnywhere(w.get(), "moveRow-Lixeira antiga"));
        saveScreen(w.get(), "organize-move-search");
        // Return chooses the first: a fixed place before any folder.
        QTest::keyClick(w.get(), Qt::Key_Return);
        QTRY_COMPARE(button->property("chosen").toList(), QVariantList{"Lixeira"});
        QVERIFY(!button->property("open").toBool());
        // With no match, Return does nothing and the popover stays.
        button->setProperty("open", true);
        search = qobject_cast<QQuickItem*>(findAnywhere(w.get(), "moveSearch"));
        QTRY_VERIFY(search->isVisible());
        search->forceActiveFocus();
        search->setProperty("text", "zzz");
        QTest::keyClick(w.get(), Qt::Key_Return);
        // Nothing happening cannot be waited for, so the events get 50 ms to run. After that the
        // popover must still be open and the list of choices must hold the one from before.
        QTest::qWait(50);
        QVERIFY(button->property("open").toBool());
        QCOMPARE(button->property("chosen").toList().size(), 1);
    }

    // Covers the popover's note, the way to the date sheet and back, the rows offered on either
    // side of a time limit, and the change of the note when snoozes are shared.
    void snoozePopover() {
        auto w = window("SnoozeButton { objectName: \"button\"; x: 20; y: 10; conversationId: \"acc1:t1\" }",
                        420, 420);
        QVERIFY(w);
        auto* button = findAnywhere(w.get(), "button");
        QCOMPARE(button->property("text").toString(), QStringLiteral("Adiar"));
        button->setProperty("open", true);
        auto* note = findAnywhere(w.get(), "snoozeNote");
        QTRY_VERIFY(note && qobject_cast<QQuickItem*>(note)->isVisible());
        QCOMPARE(note->property("text").toString(),
                 QStringLiteral("Só neste computador: no celular, a conversa continua na Caixa."));
        QVERIFY(!qobject_cast<QQuickItem*>(findAnywhere(w.get(), "wakeRow"))->isVisible());
        saveScreen(w.get(), "organize-snooze-popover");
        // "Escolher data e hora…" then "Cancelar" changes nothing and leaves the popover closed.
        QMetaObject::invokeMethod(findAnywhere(w.get(), "chooseDate"), "chosen");
        auto* sheet = findAnywhere(w.get(), "snoozeDateSheet");
        // The popover gives way to the sheet, so the sheet being open and the button being closed
        // are checked together. After the cancel, neither is left showing.
        QTRY_VERIFY(sheet->property("opened").toBool());
        QVERIFY(!button->property("open").toBool());
        saveScreen(w.get(), "organize-snooze-date-sheet");
        QMetaObject::invokeMethod(findAnywhere(w.get(), "dateSheetCancel"), "clicked");
        QTRY_VERIFY(!sheet->property("visible").toBool());

        // The rows are those of the moment the popover opens: "Hoje à noite" until 16:59, not at 17:00.
        const QDateTime before = h->clock.now();
        // This clock belongs to the harness and is read by the tests that follow, so its old time
        // is put back even when a check below fails and leaves the function early.
        const auto restore = qScopeGuard([&] { h->clock.setNow(before); });
        // The two sides of the limit, one minute apart: 16:59 still offers the evening and 17:00
        // no longer does. Times further away would let the limit move without a failure.
        const std::pair<QTime, bool> times[] = {{QTime(16, 59), true}, {QTime(17, 0), false}};
        auto* choices = qvariant_cast<QObject*>(button->property("choices"));
        QVERIFY(choices);
        for (const auto& [time, tonight] : times) {
            h->clock.setNow(QDateTime(QDate(2025, 3, 5), time)); // a Wednesday, local time
            QVariantList presets;
            // Asks for the rows directly, which gives exact titles to compare. The popover is then
            // opened to see that the view shows the same thing.
            QMetaObject::invokeMethod(choices, "presets", Q_RETURN_ARG(QVariantList, presets));
            QStringList titles;
            for (const QVariant& p : presets)
                titles << p.toMap().value("title").toString();
            QCOMPARE(titles.contains(QStringLiteral("Hoje à noite")), tonight);
            // The first row is the same at both times, so only the evening row comes and goes.
            QCOMPARE(titles.front(), QStringLiteral("Mais tarde hoje"));
            button->setProperty("open", true);
            // "Próxima semana" is there at both times, so it serves as the sign that the rows have
            // been built. Without this wait, the missing evening row at 17:00 could just mean that
            // the popover was still empty.
            QTRY_VERIFY(findAnywhere(w.get(), "preset-Próxima semana"));
            QTRY_COMPARE(findAnywhere(w.get(), "preset-Hoje à noite") != nullptr, tonight);
            saveScreen(w.get(), tonight ? "organize-snooze-1659" : "organize-snooze-1700");
            button->setProperty("open", false);
            // The rows belong to the moment of opening, so the popover must be fully closed before
            // the clock moves again. Opened while still closing, it could keep the rows of 16:59.
            QTRY_VERIFY(!findAnywhere(w.get(), "snoozePopover")->property("visible").toBool());
        }
        // With the snoozes shared, the note says so.
        scripted::script("mail_set_snooze_sync", scripted::answer("true"));
        Done shared;
        h->model->setSnoozeSync(true, shared.callback());
        QTRY_VERIFY(shared.called);
        QVERIFY(h->model->snoozeSync());
        // The note is the object found earlier in this test. Its text has to follow the model's
        // setting without the window being built again.
        button->setProperty("open", true);
        QTRY_COMPARE(note->property("text").toString(),
                     QStringLiteral(
                         "Vale nos computadores com o Corvella; no celular, a conversa continua na Caixa."));
        saveScreen(w.get(), "organize-snooze-shared");
        button->setProperty("open", false);
        scripted::script("mail_set_snooze_sync", scripted::answer("false"));
        // Sharing is switched off again, through the engine as before, because the setting sits in
        // the shared model and would stay on for the tests that follow.
        Done single;
        h->model->setSnoozeSync(false, single.callback());
        QTRY_VERIFY(single.called);
        QVERIFY(!h->model->snoozeSync());
    }

    // The button and the editing dialogs are separate items placed in one window. The dialogs are
    // driven by two properties, `renaming` and `deleting`: giving one a tag opens its dialog.
    void tagPopover() {
        auto w = window("TagButton { objectName: \"button\"; x: 20; y: 10; conversationId: \"acc1:t1\" }\n"
                        "TagEditing { objectName: \"editing\"; anchors.fill: parent }",
                        420, 420);
        QVERIFY(w);
        auto* button = findAnywhere(w.get(), "button");
        button->setProperty("open", true);
        auto* field = qobject_cast<QQuickItem*>(findAnywhere(w.get(), "tagField"));
        QTRY_VERIFY(field && field->isVisible());
        QVERIFY(findAnywhere(w.get(), "tag-Clientes")->property("checked").toBool());
        QVERIFY(!findAnywhere(w.get(), "tag-Viagem")->property("checked").toBool());
        // A 41-character name: the engine refuses it, the line shows and the text stays.
        scripted::script("tag_create", scripted::commandFailure("invalid_tag"));
        const QString longName(41, QLatin1Char('x'));
        field->setProperty("text", longName);
        // Emits what the field emits on Return, without needing focus or an active window. The
        // refusal is scripted, so the test covers how the view treats a refused name and not how
        // the length is judged.
        QMetaObject::invokeMethod(field, "accepted");
        auto* taken = qobject_cast<QQuickItem*>(findAnywhere(w.get(), "tagTaken"));
        QTRY_VERIFY(taken->isVisible());
        QCOMPARE(field->property("text").toString(), longName);
        saveScreen(w.get(), "organize-tag-taken");
        button->setProperty("open", false);

        auto* editing = findAnywhere(w.get(), "editing");
        editing->setProperty("renaming", QVariantMap{{"id", "tg2"}, {"name", "Viagem"}});
        QTRY_VERIFY(findAnywhere(w.get(), "renameTag")->property("opened").toBool());
        QCOMPARE(findAnywhere(w.get(), "renameField")->property("text").toString(), QStringLiteral("Viagem"));
        saveScreen(w.get(), "organize-tag-rename");
        QMetaObject::invokeMethod(findAnywhere(w.get(), "renameTag"), "reject");
        // Closing the dialog has to clear the property, or the same tag could not open it again.
        // An undefined QML value arrives here as an invalid variant and null as a null one, and
        // either counts as cleared.
        QTRY_VERIFY(!editing->property("renaming").isValid() || editing->property("renaming").isNull());
        editing->setProperty("deleting", QVariantMap{{"id", "tg2"}, {"name", "Viagem"}});
        QTRY_VERIFY(findAnywhere(w.get(), "deleteTag")->property("opened").toBool());
        QCOMPARE(findAnywhere(w.get(), "deleteTag")->property("title").toString(),
                 QStringLiteral("Apagar a etiqueta Viagem?"));
        saveScreen(w.get(), "organize-tag-delete");
        QMetaObject::invokeMethod(findAnywhere(w.get(), "deleteTag"), "reject");
    }

    // The title brings its own quotes and question mark, and the card sets it inside curly quotes
    // and adds a question mark after them, so both marks appear: “Projetos "Q2"?”? Three
    // backslashes are needed before each quote because the text is read twice, first as C++ and
    // then as QML.
    void suggestionCard() {
        auto w = window("FolderSuggestionCard { x: 20; y: 20; width: 420; title: \"Projetos \\\"Q2\\\"?\" }",
                        480, 180);
        QVERIFY(w);
        QCOMPARE(findAnywhere(w.get(), "suggestionTitle")->property("text").toString(),
                 QStringLiteral("Guardar em “Projetos \"Q2\"?”?"));
        saveScreen(w.get(), "organize-suggestion-card");
    }

    // The drop area covers y 20 to 52 and the dragged rectangle starts at y 200, outside it. The
    // drag is started there and then moved in, so the area sees it enter as it would with a
    // pointer.
    void rowUnderADrag() {
        auto w = window(
            "Rectangle { x: 20; y: 20; width: 240; height: 32; color: \"transparent\"\n"
            "  Label { anchors.centerIn: parent; text: \"Projetos\" }\n"
            "  ConversationDrop { objectName: \"drop\"; anchors.fill: parent } }\n"
            "Rectangle { objectName: \"dragged\"; x: 60; y: 200; width: 40; height: 20; color: \"#88aaff\"\n"
            "  Drag.keys: [\"application/x-corvella-conversations\"]\n"
            "  Drag.mimeData: { \"application/x-corvella-conversations\": \"corvella-conversations:acc1:t1\" "
            "} }",
            300, 260);
        QVERIFY(w);
        auto* dragged = qobject_cast<QQuickItem*>(findAnywhere(w.get(), "dragged"));
        auto* drop = findAnywhere(w.get(), "drop");
        QVERIFY(!drop->property("targeted").toBool());
        // `Drag.active` is an attached property, which QObject::setProperty cannot reach.
        // QQmlProperty can, but needs the item's context to find out what `Drag` stands for there.
        QVERIFY(QQmlProperty(dragged, "Drag.active", qmlContext(dragged)).write(true));
        // Moves the drag's point to (60, 25), inside the area's 20 to 260 across and 20 to 52
        // down.
        dragged->setY(25);
        QTRY_VERIFY(drop->property("targeted").toBool());
        saveScreen(w.get(), "organize-drop-targeted");
        // Switching the drag off makes it leave the area without a drop, so no conversation is
        // moved in the shared model.
        QQmlProperty(dragged, "Drag.active", qmlContext(dragged)).write(false);
    }

    // The list in each of its states: loading, empty, filled and failed. The first reply is held
    // so the loading state can be seen. The store is created in the window's QML and goes with it,
    // so the pointer taken here must not outlive `w`.
    void subscriptions() {
        scripted::script("mail_subscriptions", scripted::held(scripted::answer("[]")));
        auto w = window("property SubscriptionStore store: SubscriptionStore { appModel: AppModel }\n"
                        "SubscriptionListView { anchors.fill: parent; store: win.store }",
                        420, 520);
        QVERIFY(w);
        auto* store = qvariant_cast<SubscriptionStore*>(w->property("store"));
        QVERIFY(store);
        QTRY_VERIFY(qobject_cast<QQuickItem*>(findAnywhere(w.get(), "subscriptionsLoading"))->isVisible());
        // While the first read is pending there is no count to show, and the subtitle must be
        // empty and not claim zero subscriptions.
        QCOMPARE(findAnywhere(w.get(), "subscriptionsSubtitle")->property("text").toString(), QString());
        saveScreen(w.get(), "organize-subscriptions-loading");
        QTRY_COMPARE(scripted::heldCount("mail_subscriptions"), 1);
        QVERIFY(scripted::release("mail_subscriptions"));
        QTRY_VERIFY(qobject_cast<QQuickItem*>(findAnywhere(w.get(), "subscriptionsEmpty"))->isVisible());
        saveScreen(w.get(), "organize-subscriptions-empty");

        // The two differ in how one can leave and in how the last attempt ended, so the screenshot
        // shows both chips: one failed with a detail, the other with an uncertain outcome.
        const Json list = Json::array(
            {subscriptionJson("list:a", true, true, nullptr, "failed", "http_503"),
             subscriptionJson("list:b", false, false, "https://clube.example/sair", "uncertain", "timeout")});
        scripted::script("mail_subscriptions", scripted::answer(list.dump()));
        Done loaded;
        store->load(loaded.callback());
        QTRY_VERIFY(loaded.called);
        // Two items with 4 messages each in thirty days give 8. Adding the stored totals by
        // mistake would give 24.
        QCOMPARE(findAnywhere(w.get(), "subscriptionsSubtitle")->property("text").toString(),
                 QStringLiteral("2 inscrições · 8 mensagens em 30 dias"));
        saveScreen(w.get(), "organize-subscriptions-chips");

        // A failing read shows the failure over the old list.
        scripted::script("mail_subscriptions", scripted::commandFailure("storage_failed"));
        Done failed;
        store->load(failed.callback());
        QTRY_VERIFY(failed.called);
        QVERIFY(qobject_cast<QQuickItem*>(findAnywhere(w.get(), "subscriptionsFailed"))->isVisible());
        // The failed read must leave the two items of the read before in place, so the user keeps
        // a list to work with under the message.
        QCOMPARE(store->items()->size(), size_t(2));
        saveScreen(w.get(), "organize-subscriptions-failed");
    }

    // A fixture conversation printed to the fake's PDF and read back: the outbox message left out,
    // named and bare recipients, inline-only attachments without a line, no account line.
    void printedPages() {
        Conversation c;
        c.subject = "Orçamento da reforma";
        // Each message gets the same sender, date and recipients, so what differs on paper comes
        // from the state and attachments passed in. A missing state stands for received mail.
        auto add = [&](const QString& id, const QString& body, std::optional<SendState> state,
                       QList<MailAttachment> attachments) {
            ConversationMessage m;
            m.id = id;
            m.authorName = "Ana Souza";
            m.authorAddress = "ana@cliente.com";
            m.date = QDateTime(QDate(2025, 3, 4), QTime(12, 30), Qt::UTC);
            m.body = MailText(body);
            // A recipient with a name and one without: the first must print as name and address,
            // the second as the bare address without brackets.
            m.to = {MailAddress{"Eu", "eu@exemplo.com.br"}, MailAddress{"", "bob@obra.example"}};
            m.sendState = state;
            m.attachments = attachments;
            c.messages.push_back(m);
        };
        MailAttachment inlineImage{"2", "logo.png", "image/png", 100, true, true};
        MailAttachment sheet{"3", "planilha.xlsx", "application/vnd.ms-excel", 100, false, true};
        // This message has an inline picture alone and so prints no attachment line. The next has
        // a spreadsheet besides the picture and prints a line naming just the spreadsheet, which
        // is why "Anexos: " is expected once.
        add("m1", "Segue o orçamento.", std::nullopt, {inlineImage});
        add("m2", "Recebido, obrigado.", SendState::sent, {sheet, inlineImage});
        add("m3", "Ainda na caixa de saída.", SendState::queued, {});
        QTemporaryDir dir;
        const QString pdf = dir.path() + "/page.pdf";
        PdfPrinting printing(pdf);
        QVERIFY(printConversation(printing, c, std::nullopt));
        QCOMPARE(printing.lastJob, c.subject);
        // poppler hands over documents and pages for the caller to delete, hence the smart
        // pointers. A page refers to its document, and here the pages go first in both places.
        std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(pdf.toStdString()));
        QVERIFY(doc);
        QString text;
        for (int i = 0; i < doc->pages(); ++i) {
            std::unique_ptr<poppler::page> page(doc->create_page(i));
            // The bytes come without a closing zero, so the length is passed along with the
            // pointer.
            const auto bytes = page->text().to_utf8();
            text += QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        }
        QVERIFY2(text.contains("Orçamento da reforma"), qPrintable(text));
        QVERIFY(text.contains("Para: Eu <eu@exemplo.com.br>, bob@obra.example"));
        QVERIFY(text.contains("Segue o orçamento."));
        QVERIFY(text.contains("Recebido, obrigado."));
        QVERIFY(!text.contains("Ainda na caixa de saída."));
        QCOMPARE(text.count("Anexos: "), 1);
        QVERIFY(text.contains("Anexos: planilha.xlsx"));
        // Two rules of fifteen U+2015 characters for the two printed messages. QString::count also
        // counts overlapping matches, so a single longer rule would raise the number: a run of 16
        // counts as 2 by itself.
        QCOMPARE(text.count(QString(15, QChar(0x2015))), 2);
        // Without an account the subject is followed straight by the first message.
        QVERIFY(text.indexOf("De: Ana Souza") < text.indexOf("Segue"));
        QVERIFY(!text.contains(" · "));

        // The first page as a picture, to look at.
        std::unique_ptr<poppler::page> first(doc->create_page(0));
        // At 72 dots per inch one point of the page becomes one pixel of the picture.
        poppler::page_renderer renderer;
        const poppler::image image = renderer.render_page(first.get(), 72, 72);
        // This QImage borrows poppler's memory and does not copy it, so `image` has to live until
        // the picture has been saved. The row length is passed because a row may take more bytes
        // than its pixels need.
        QImage copy(reinterpret_cast<const uchar*>(image.const_data()), image.width(), image.height(),
                    image.bytes_per_row(), QImage::Format_ARGB32);
        QDir().mkpath(CORVELLA_SCREENS);
        QVERIFY(copy.copy().save(CORVELLA_SCREENS "/organize-printed-page1.png"));
    }

    // A print dialog cancelled by the user prints nothing and says nothing.
    void aCancelledPrintPrintsNothing() {
        // Checks four separate traces of a print: the counter, the job name, the file and the
        // notice. The notice is compared with the one from before, and not with an empty one,
        // because earlier tests may have left one in the shared model.
        QTemporaryDir dir;
        const QString pdf = dir.path() + "/page.pdf";
        PdfPrinting printing(pdf);
        printing.cancels = true;
        setPrinting(&printing);
        // The printing object is local, so the global pointer to it is cleared on each way out of
        // the function.
        const auto restore = qScopeGuard([] { setPrinting(nullptr); });
        const auto noticeBefore = h->model->notice();
        ModelMailOperations ops(*h->model, nullptr, nullptr);
        ops.print(h->model->conversationValues().front());
        QCOMPARE(printing.printed, 0);
        QVERIFY(printing.lastJob.isEmpty());
        QVERIFY(!QFile::exists(pdf));
        QCOMPARE(h->model->notice(), noticeBefore);
    }

    // The one column does two jobs: it selects the file to write and is the kind the preview has
    // to report.
    void previewWindow_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("image") << "image";
        QTest::newRow("text") << "text";
        QTest::newRow("oversized image") << "tooLarge";
    }
    // The preview is a window of its own, so it is created directly and not through window(). It
    // stays hidden until the model has a file to show, and Esc takes the file from the model,
    // which hides the window again.
    void previewWindow() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QString path;
        if (kind == "image") {
            path = dir.path() + "/foto.png";
            // Each branch closes its file before the preview opens it: save() does so itself, and
            // the QFile of the other two goes at the end of its block.
            QImage picture(320, 200, QImage::Format_RGB32);
            picture.fill(QColor("#2261BD"));
            QVERIFY(picture.save(path));
        } else if (kind == "text") {
            path = dir.path() + "/notas.txt";
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("<b>não é marcação</b>\nSegunda linha.\n");
        } else {
            // A picture header claiming 20000 × 20000 pixels: beyond the allocation limit.
            path = dir.path() + "/enorme.ppm";
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Three bytes a pixel would make 1.2 billion bytes, while the file holds the header
            // alone. The preview has to decide from the claimed size.
            f.write("P6\n20000 20000\n255\n");
        }
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport Corvella\nAttachmentPreview {}", QUrl());
        std::unique_ptr<QQuickWindow> w(qobject_cast<QQuickWindow*>(component.create()));
        QVERIFY2(w, qPrintable(component.errorString()));
        QVERIFY(!w->isVisible());
        h->model->setQuickLook(path);
        QTRY_VERIFY(w->isVisible());
        auto* content = qvariant_cast<QObject*>(w->property("content"));
        // Compared without waiting: by the time the window shows, the kind must already be
        // settled.
        QCOMPARE(content->property("kind").toString(), kind);
        if (kind == "text")
            QVERIFY(findAnywhere(w.get(), "previewText")->property("text").toString().startsWith("<b>não"));
        saveScreen(w.get(), "organize-preview-" + kind);
        w->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTest::keyClick(w.get(), Qt::Key_Escape);
        QTRY_VERIFY(!h->model->quickLook());
        QTRY_VERIFY(!w->isVisible());
    }

    // A PDF attachment's pages, rendered by the real PDF program: the pages one under the other (a
    // longer PDF's first twelve, with a line that says so), the preview's own message for a file that
    // is no PDF after all, and the wait for a program that does not answer.
    void previewPdf_data() {
        QTest::addColumn<int>("pages"); // of the PDF written; 0 a broken file, -1 a sliver of a page,
                                        // -2 a PDF with a password
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("answers"); // false: the program never answers
        QTest::addColumn<QString>("screen");
        QTest::newRow("two pages") << 2 << "pdf" << 2 << true << "organize-preview-pdf";
        QTest::newRow("fourteen pages") << 14 << "pdf" << 12 << true << "organize-preview-pdf-more-pages";
        QTest::newRow("broken") << 0 << "pdfFailed" << 0 << true << "organize-preview-pdf-failed";
        QTest::newRow("waiting") << 2 << "pdf" << 0 << false << "organize-preview-pdf-waiting";
        QTest::newRow("a sliver of a page") << -1 << "pdf" << 1 << true << "organize-preview-pdf-sliver";
        QTest::newRow("a password") << -2 << "pdfLocked" << 0 << true << "organize-preview-pdf-locked";
    }
    // One file for each row, shown by the real program run as a separate process, or by a script
    // that stays silent. Rows part ways in the middle: the sliver returns early, and the locked
    // one goes on to its password. Waits that depend on the process allow 30 seconds, as its speed
    // is not the test's to decide.
    void previewPdf() {
        QFETCH(int, pages);
        QFETCH(QString, kind);
        QFETCH(int, shown);
        QFETCH(bool, answers);
        QFETCH(QString, screen);
        QTemporaryDir dir;
        const QString path = dir.path() + "/fatura.pdf";
        if (pages == -1) {
            // 0.001 by a million points: the PDF program renders it 1 by 3000 pixels.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Written by hand to get a page size no writer class would offer. It has just the
            // three objects a one-page document needs and no drawing on the page.
            const QByteArray body = "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                                    "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
                                    "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 0.001 1000000] >>\n"
                                    "endobj\n";
            f.write(body + "trailer\n<< /Root 1 0 R >>\n%%EOF\n"); // poppler rebuilds the missing xref
        } else if (pages == -2) {
            const QString plain = dir.path() + "/plain.pdf";
            {
                // The inner block ends the painting and closes the writer, in that order, so
                // plain.pdf is complete on disk when qpdf reads it.
                QPdfWriter writer(plain);
                QPainter paint(&writer);
                paint.drawText(100, 100, "Fatura");
            }
            // execute() waits for qpdf to finish and returns a nonzero value both when it cannot
            // be started and when it fails; either way the row is skipped. The first password
            // opens the file and is the one typed further down.
            if (QProcess::execute("qpdf", {"--encrypt", "4321", "owner-4321", "256", "--", plain, path}) != 0)
                QSKIP("qpdf is missing (scripts/install-deps --tests installs it)");
        } else if (pages > 0) {
            QPdfWriter writer(path);
            // Page size and resolution are set before the painter starts, since they apply to the
            // first page too. At 72 dots per inch the coordinates below are points, on a page of
            // about 595 by 842.
            writer.setPageSize(QPageSize(QPageSize::A4));
            writer.setResolution(72);
            QPainter paint(&writer);
            for (int page = 1; page <= pages; ++page) {
                // The writer starts on its first page, so asking for a new one there would put a
                // blank page in front and shift the count.
                if (page > 1)
                    writer.newPage();
                QFont font("DejaVu Sans");
                font.setPixelSize(22);
                paint.setFont(font);
                paint.fillRect(QRect(40, 40, 515, 70), QColor("#2261BD"));
                paint.setPen(Qt::white);
                paint.drawText(QRect(60, 40, 480, 70), Qt::AlignVCenter, "Banco Exemplo S.A.");
                paint.setPen(Qt::black);
                paint.drawText(60, 170,
                               QStringLiteral("Fatura de março — página %1 de %2").arg(page).arg(pages));
                paint.drawText(60, 210, "Total a pagar: R$ 189,90");
                paint.drawText(60, 250, "Vencimento: 10/04/2025");
            }
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // It starts like a PDF and so is taken for one, but nothing after the header can be
            // read as a page. The result must be the preview's own message and not an endless
            // wait.
            f.write("%PDF-1.4\n<html>não é um PDF</html>\n");
        }
        QString program = QStringLiteral(CORVELLA_PDF_PROGRAM);
        if (!answers) {
            program = dir.path() + "/silent.sh";
            QFile f(program);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The script outlasts the waits of this row, so the preview is still waiting when it
            // is looked at. `exec` replaces the shell, so stopping the process stops the sleep as
            // well and leaves no child behind.
            f.write("#!/bin/sh\nexec sleep 30\n");
            // The execute permission is needed for the script to start. The block then closes the
            // file, which matters because Linux refuses to run a file that is still open for
            // writing.
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        }
        ProcessBillPDFReader reader(program);
        PreviewContent::setDefaultRenderer(&reader);
        // Declared after the reader and before the window, so on the way out the window goes
        // first, then the pointer to the reader, then the reader.
        const auto restore = qScopeGuard([] { PreviewContent::setDefaultRenderer(nullptr); });
        AppModel& model = *h->model;
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport Corvella\nAttachmentPreview {}", QUrl());
        std::unique_ptr<QQuickWindow> w(qobject_cast<QQuickWindow*>(component.create()));
        QVERIFY2(w, qPrintable(component.errorString()));
        auto* content = qvariant_cast<PreviewContent*>(w->property("content"));
        QVERIFY(content);
        // The count of files handed to the desktop so far. Rows of this test are compared with it,
        // as a PDF that fails or is locked must not be passed to another application behind the
        // user's back.
        const int outside = h->workspace.requests().size();
        model.setQuickLook(path);
        QTRY_VERIFY(w->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // For the silent program the kind is already "pdf" although no page has come. The kind
        // says what is being shown, and the page count says how far it has got.
        QTRY_COMPARE_WITH_TIMEOUT(content->kind(), kind, 30'000);
        const auto item = [&w](const QString& name) {
            return qobject_cast<QQuickItem*>(findAnywhere(w.get(), name.toUtf8().constData()));
        };
        QCOMPARE(item("previewPdfFailed")->isVisible(), kind == "pdfFailed");
        QCOMPARE(item("previewPdfLocked")->isVisible(), kind == "pdfLocked");
        if (!answers) {
            // Gives a page that should not appear 300 ms to do so, then checks that the loading
            // line is there and the page view is not.
            QTest::qWait(300);
            QCOMPARE(content->pageCount(), 0);
            QVERIFY(item("previewPdfLoading")->isVisible());
            QVERIFY(!item("previewPdf")->isVisible());
        }
        if (shown > 0) {
            QTRY_COMPARE_WITH_TIMEOUT(content->pageCount(), shown, 30'000);
            // Pages are numbered from 0 in their names, so the fourteen-page row looks for
            // previewPdfPage0 to previewPdfPage11. Each has to be ready, since a page may exist
            // before its picture does.
            for (int i = 0; i < shown; ++i) {
                auto* page = item(QStringLiteral("previewPdfPage%1").arg(i));
                QVERIFY(page);
                QTRY_VERIFY_WITH_TIMEOUT(page->property("ready").toBool(), 30'000);
            }
            QVERIFY(!item("previewPdfLoading")->isVisible());
            if (pages < 0) {
                // Drawn at proportions within bounds, into a texture within the page budget.
                auto* sliver = item("previewPdfPage0");
                // The page's true proportion is a million to 0.001, or a billion to one. The
                // preview has to cap it, and the equality shows the cap is what was applied.
                QCOMPARE(sliver->height() / sliver->width(), PreviewContent::maxAspect);
                const QSize texture = sliver->property("textureSize").toSize();
                // Widened to 64 bits before multiplying, so a texture far beyond the limit fails
                // the comparison and does not overflow into a small or negative number.
                QVERIFY(qint64(texture.width()) * texture.height() <= PreviewContent::maxPagePixels);
                saveScreen(w.get(), screen);
                // Closing the window must clear the model's file just as Esc does. The test stops
                // here for this row because the checks below expect A4 proportions.
                w->close();
                QTRY_VERIFY(!model.quickLook());
                return;
            }
            // A4 (595.3 × 841.9 points) at one and a half times its size, drawn to the window's width.
            const QSize size = content->pageImage(0).size();
            // 595.3 × 1.5 is 892.95 and 841.9 × 1.5 is 1262.85, so 893 by 1263. One pixel either
            // way is allowed for rounding.
            QVERIFY2(qAbs(size.width() - 893) <= 1 && qAbs(size.height() - 1263) <= 1,
                     qPrintable(QString::number(size.width()) + "x" + QString::number(size.height())));
            auto* first = item("previewPdfPage0");
            QVERIFY(first->width() > 600);
            // The picture is scaled to the window, so the drawn size differs from the image but
            // the proportion, about 1.414, has to stay.
            QVERIFY(qAbs(first->height() / first->width() - 841.9 / 595.3) < 0.01);
            auto* note = item("previewPdfNote");
            // The line appears just when pages were left out: 14 against 12 shows it, 2 against 2
            // does not.
            QCOMPARE(note->isVisible(), pages > shown);
            if (pages > shown)
                QCOMPARE(note->property("text").toString(),
                         QStringLiteral("A prévia mostra as 12 primeiras das 14 páginas."));
        }
        QCOMPARE(h->workspace.requests().size(), outside); // nothing handed to another application
        saveScreen(w.get(), screen);
        if (kind == "pdfLocked") {
            // Its password typed into the preview: a wrong one asks again, the right one shows the page.
            auto* field = item("previewPdfPassword");
            QVERIFY(field && field->isVisible());
            // With an empty field there is nothing to try, so the button is off until something is
            // typed.
            QVERIFY(!item("previewPdfOpen")->isEnabled());
            w->requestActivate();
            QVERIFY(QTest::qWaitForWindowActive(w.get()));
            field->forceActiveFocus();
            // Sends the characters as single key presses to the focused field, so focus has to be
            // set before it is used.
            const auto type = [&w](const char* text) {
                for (const char* c = text; *c; ++c)
                    QTest::keyClick(w.get(), *c);
            };
            type("1234");
            QVERIFY(item("previewPdfOpen")->isEnabled());
            QTest::keyClick(w.get(), Qt::Key_Return);
            // The kind stays "pdfLocked" through a wrong attempt, so the separate flag is what
            // tells that the program has answered.
            QTRY_VERIFY_WITH_TIMEOUT(content->wrongPassword(), 30'000);
            QCOMPARE(content->kind(), QStringLiteral("pdfLocked"));
            QTRY_VERIFY(item("previewPdfPasswordWrong")->isVisible());
            saveScreen(w.get(), screen + "-wrong");
            // The wrong password is still in the field. Selecting it makes the typing replace it;
            // otherwise the field would end up as "12344321".
            QTest::keySequence(w.get(), QKeySequence::SelectAll);
            type("4321");
            // The first attempt went in with Return and this one goes through the button, so both
            // ways of sending the password are covered.
            QMetaObject::invokeMethod(item("previewPdfOpen"), "clicked");
            QTRY_COMPARE_WITH_TIMEOUT(content->pageCount(), 1, 30'000);
            QTRY_VERIFY_WITH_TIMEOUT(item("previewPdfPage0")->property("ready").toBool(), 30'000);
            QVERIFY(!item("previewPdfLocked")->isVisible());
            QCOMPARE(h->workspace.requests().size(), outside);
            saveScreen(w.get(), QStringLiteral("organize-preview-pdf-unlocked"));
        }
        // `shown` is the column from the table, so the locked row skips this part even though its
        // page is visible by now.
        if (shown > 0) {
            // Scrolled to where the first page meets the second; then to the end, where a longer
            // PDF's line is.
            auto* view = qvariant_cast<QQuickItem*>(item("previewPdf")->property("contentItem"));
            QVERIFY(view);
            auto* top = item("previewPdfPage0");
            // Takes the bottom edge of the first page in the scrolled content's coordinates and
            // stops 280 pixels above it, so the seam appears 280 pixels down. With the edge at
            // 1000, the view is scrolled to 720.
            view->setProperty("contentY", top->mapToItem(view->property("contentItem").value<QQuickItem*>(),
                                                         QPointF(0, top->height()))
                                                  .y() -
                                              280);
            saveScreen(w.get(), screen + "-next");
            if (pages > shown) {
                // The content's height less the view's is the furthest it can scroll, which brings
                // the last line to the bottom edge.
                view->setProperty("contentY", view->property("contentHeight").toReal() - view->height());
                saveScreen(w.get(), screen + "-end");
            }
        }
        w->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTest::keyClick(w.get(), Qt::Key_Escape);
        QTRY_VERIFY(!model.quickLook());
        QTRY_VERIFY(!w->isVisible());
        if (kind == "pdfLocked") {
            // Shown again, it asks again with an empty field: the password went with the preview
            // that was closed, and is not tried on the next protected file.
            model.setQuickLook(path);
            // The kind comes from running the program on the file again, hence the long wait.
            // Being locked once more shows that the password accepted before was not used.
            QTRY_COMPARE_WITH_TIMEOUT(content->kind(), kind, 30'000);
            QCOMPARE(item("previewPdfPassword")->property("text").toString(), QString());
            QVERIFY(!item("previewPdfOpen")->isEnabled());
            w->close();
            QTRY_VERIFY(!model.quickLook());
        }
    }

    // What the preview cannot show goes to the default application, unless opening it would run it:
    // those the preview closes on without handing over, as "Abrir" refuses them.
    void anythingElseOpensOutside_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("executable");
        QTest::addColumn<bool>("handed");
        // The byte arrays are given their lengths because they contain zeros, at which a plain
        // string would end.
        QTest::newRow("a PDF the preview cannot read")
            << "contrato.pdf" << QByteArray("%PDF-1.4\n") << false << true;
        QTest::newRow("a snap package") << "app.snap" << QByteArray("hsqs\0\1\2", 7) << false << false;
        // The literal is split after \x7f because a hex escape takes in as many hex digits as
        // follow, and the E of the next part is one. The pieces join into the 8 bytes counted
        // below.
        QTest::newRow("an AppImage") << "Leitor.AppImage"
                                     << QByteArray("\x7f"
                                                   "ELF\2\1\1\0",
                                                   8)
                                     << false << false;
        QTest::newRow("a Windows program") << "boleto.exe" << QByteArray("MZ\x90\0\3\0", 6) << false << false;
        QTest::newRow("a Debian package")
            << "atualizacao.deb" << QByteArray("!<arch>\ndebian-binary \0\1", 24) << false << false;
        QTest::newRow("a Flatpak bundle")
            << "app.flatpak" << QByteArray("xdg-app\0\1\0\0\0", 12) << false << false;
        // Here the name and the bytes say nothing, and the execute permission alone has to keep
        // the file from being handed over.
        QTest::newRow("a file marked executable")
            << "dados.bin" << QByteArray("\1\2\3\0\4", 5) << true << false;
    }
    void anythingElseOpensOutside() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, executable);
        QFETCH(bool, handed);
        QTemporaryDir dir;
        const QString path = dir.path() + "/" + name;
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // Closed before the permission is changed and the model is told, so the bytes are on disk
        // when the content looks at them.
        f.close();
        if (executable)
            QVERIFY(f.setPermissions(f.permissions() | QFileDevice::ExeOwner));
        // The content object is used without a window: attached to the model, it reacts to the
        // file and clears it. Being cleared is common to all rows, so the count of requests is
        // what tells a file handed over from one refused.
        PreviewContent content;
        content.setAppModel(h->model.get());
        const int before = h->workspace.requests().size();
        h->model->setQuickLook(path);
        QTRY_VERIFY(!h->model->quickLook());
        QVERIFY(!content.shown());
        // One request more when the file is handed over and none when it is refused. The count is
        // relative because the harness keeps the requests of earlier tests.
        QCOMPARE(h->workspace.requests().size(), before + (handed ? 1 : 0));
        if (handed)
            QCOMPARE(h->workspace.requests().back(), "file " + path);
    }

    // Every road that hands a file to the desktop asks this first: a package installs software as
    // much as a program runs it, whatever its bytes. A Flatpak bundle or repository file is as much
    // a package as a .flatpakref.
    void packagesAndProgramsAreNeverHandedOut_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("runnable");
        for (const char* name :
             {"app.flatpak", "flathub.flatpakrepo", "App.FLATPAK", "app.flatpakref", "app.snap", "pacote.deb",
              "pacote.rpm", "Leitor.AppImage", "instalar.run", "boleto.exe",
              // A name read as it shows: what draws nothing after the suffix hides no type.
              "x.jar\u200B", "boleto.exe\u2060", "pacote.d\u00ADeb", "instalar.sh\uFEFF"})
            QTest::newRow(name) << QString::fromUtf8(name) << true;
        // The other side of the rule: "flatpak" as the name before the suffix, or in the middle of
        // "fotos.flatpak.zip", does not make a package. What counts is the ending.
        for (const char* name : {"contrato.pdf", "notas.txt", "flatpak.pdf", "fotos.flatpak.zip"})
            QTest::newRow(name) << QString::fromUtf8(name) << false;
    }
    void packagesAndProgramsAreNeverHandedOut() {
        QFETCH(QString, name);
        QFETCH(bool, runnable);
        QTemporaryDir dir;
        QFile f(dir.path() + "/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The same five bytes for each name, and no execute permission, so the answer can come
        // from the name alone.
        f.write("\1\2\3\0\4", 5);
        f.close();
        QCOMPARE(isRunnableFile(f.fileName()), runnable);
    }

    // The first columns describe the subscription and the last two say which button must show. An
    // empty page or state stands for null. With one-click or mail the unsubscribe button shows;
    // with a page alone its own button does, provided the text is a web address, so "sair aqui"
    // leaves neither.
    void subscriptionDetail_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("oneClick");
        QTest::addColumn<bool>("mailto");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("unsubscribe");
        QTest::addColumn<bool>("openPage");
        QTest::newRow("one-click failed") << "oneclick-failed" << true << true << ""
                                          << "failed" << true << false;
        QTest::newRow("mail requested") << "mailto-requested" << false << true << ""
                                        << "requested" << true << false;
        QTest::newRow("page") << "page" << false << false << "https://clube.example/sair"
                              << "" << false << true;
        QTest::newRow("page not an address") << "none" << false << false << "sair aqui"
                                             << "" << false << false;
    }
    void subscriptionDetail() {
        QFETCH(QString, name);
        QFETCH(bool, oneClick);
        QFETCH(bool, mailto);
        QFETCH(QString, page);
        QFETCH(QString, state);
        QFETCH(bool, unsubscribe);
        QFETCH(bool, openPage);
        const Json item = subscriptionJson("list:a", oneClick, mailto,
                                           page.isEmpty() ? Json(nullptr) : Json(page.toStdString()),
                                           state.isEmpty() ? Json(nullptr) : Json(state.toStdString()),
                                           state == "failed" ? Json("http_503") : Json(nullptr));
        // Standing, because the view may read the list when it is created and the test reads it
        // again below; both have to get this item.
        scripted::always("mail_subscriptions", scripted::answer(Json::array({item}).dump()));
        InboxState inbox;
        engine->rootContext()->setContextProperty("testInbox", &inbox);
        auto w = window(
            "property SubscriptionStore store: SubscriptionStore { appModel: AppModel; inbox: testInbox }\n"
            "SubscriptionDetailView { anchors.fill: parent; store: win.store }",
            520, 900);
        QVERIFY(w);
        auto* store = qvariant_cast<SubscriptionStore*>(w->property("store"));
        Done loaded;
        store->load(loaded.callback());
        QTRY_VERIFY(loaded.called);
        // A subscription's id joins account and key with a bar, where conversations use a colon,
        // since the key contains a colon itself.
        store->setSelectedId("acc1|list:a");
        QTRY_COMPARE(findAnywhere(w.get(), "detailName")->property("text").toString(),
                     QStringLiteral("Novidades da Loja"));
        QVERIFY(findAnywhere(w.get(), "volumeNote")
                    ->property("text")
                    .toString()
                    .startsWith("O histórico neste computador começa em "));
        QCOMPARE(findAnywhere(w.get(), "detailStored")->property("text").toString(),
                 QStringLiteral("12 mensagens"));
        QCOMPARE(qobject_cast<QQuickItem*>(findAnywhere(w.get(), "unsubscribeButton"))->isVisible(),
                 unsubscribe);
        QCOMPARE(qobject_cast<QQuickItem*>(findAnywhere(w.get(), "openPageButton"))->isVisible(), openPage);
        // After a request has gone out by mail, the button stays but offers to ask again.
        if (state == "requested")
            QCOMPARE(findAnywhere(w.get(), "unsubscribeButton")->property("text").toString(),
                     QStringLiteral("Pedir de novo"));
        saveScreen(w.get(), "organize-subscription-" + name);
        // One row opens the confirmation, takes its picture and rejects it. No reply for an
        // unsubscribe command is scripted, so accepting would need one.
        if (unsubscribe && oneClick) {
            QMetaObject::invokeMethod(findAnywhere(w.get(), "unsubscribeButton"), "clicked");
            QTRY_VERIFY(findAnywhere(w.get(), "unsubscribeConfirm")->property("opened").toBool());
            saveScreen(w.get(), "organize-subscription-confirm");
            QMetaObject::invokeMethod(findAnywhere(w.get(), "unsubscribeConfirm"), "reject");
        }
        engine->rootContext()->setContextProperty("testInbox", nullptr);
        // Drops the standing list, which would otherwise answer subscription reads after this row.
        // It drops the start and status replies as well, so those two are scripted again for
        // whatever runs next.
        scripted::reset();
        h->scriptStart(viewSnapshot());
        scripted::always("gmail_status", scripted::answer(viewSnapshot().dump()));
    }
};

// Written out in place of Qt Test's ready-made main because the language and time zone have to be
// in the environment before the application object exists. The expected texts are in Portuguese
// and times are read three hours behind UTC, so 18:00Z shows as 15:00.
int main(int argc, char** argv) {
    qputenv("LANG", "pt_BR.UTF-8");
    qputenv("TZ", "America/Sao_Paulo");
    QGuiApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    OrganizeViewTest test;
    // qExec returns the number of failed tests, so the process ends with 0 when each of them
    // passes.
    return QTest::qExec(&test, argc, argv);
}

#include "OrganizeViewTest.moc"
