// The task views under a virtual display, over the scripted engine: the list in all its groups and
// empty, the detail of a routine, a done and a canceled task and a prepared mail, and the today
// card folded, expanded and hidden; each grabbed to a PNG under the build folder's screens/, and
// their buttons checked against what reaches the engine.

#include "components/Appearance.h"
#include "inbox/TodayCardModel.h"
#include "model/accounts/AccountColors.h"
#include "model/mail/InboxState.h"
#include "model/session/EngineDates.h"
#include "model/tasks/TaskTexts.h"
#include "shell/ModelTypes.h"
#include "tasks/TaskEditorState.h"
#include "tasks/TaskListModel.h"
#include "tests/support/AppCoreTestSupport.h"
#include "tests/support/ViewTestSupport.h"
#include "tests/tasks/ScriptedTaskCalls.h"
#include "tests/tasks/TaskSupport.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

using namespace corvella::app;
using namespace corvella::app::test;
namespace scripted = corvella::scripted;

namespace task_views {

namespace {

// The visible item of this objectName (rows of a Repeater share their names).
QQuickItem* visibleItem(QQuickWindow* window, const char* name) {
    // The search goes breadth first: items are taken from the front of the list and their children
    // are added at the back, so the match nearest the window's root wins, and among siblings the
    // earlier child. A hidden item of the right name is passed over. With no match the result is
    // null, which click() reports as a failure.
    QList<QQuickItem*> stack{window->contentItem()};
    while (!stack.isEmpty()) {
        QQuickItem* item = stack.takeFirst();
        if (item->objectName() == QLatin1String(name) && item->isVisible())
            return item;
        stack << item->childItems();
    }
    return nullptr;
}

// Emits the item's clicked signal by name, so the QML handler runs without any pointer event.
// Position, stacking and the enabled state play no part here; tests that depend on those send real
// mouse events through QTest instead.
void click(QQuickItem* item) {
    // QVERIFY returns from this helper alone. A missing item marks the test as failed, yet the
    // caller goes on with its next line, so whatever follows a click must not count on it having
    // happened.
    QVERIFY(item);
    QMetaObject::invokeMethod(item, "clicked");
}

// The harness's clock: 5 March 2025, 09:00 in São Paulo.
std::vector<MailTask> allGroups() {
    // One task for each group of the list, measured against 5 March: due the day before, due that
    // day, due later, without a deadline, done and canceled. The order matters to callers:
    // aReloadThatChangesOneTaskTouchesOneRow() renames element 2 and expects that to be
    // "upcoming".
    MailTask late = openTask("late", "2025-03-04", "18:00");
    late.title = "Pagar o aluguel";
    MailTask today = openTask("today", "2025-03-05", "18:00");
    today.title = "Ligar para a Carla";
    // 20:00 UTC is 17:00 in São Paulo, one hour before this task's 18:00 deadline. Due times are
    // written as local time, while the moments ending in Z are UTC.
    today.remindAt = "2025-03-05T20:00:00Z";
    MailTask upcoming = openTask("upcoming", "2025-03-10", "09:00");
    upcoming.title = "Enviar relatório mensal";
    upcoming.recurrence = Repeat{Repeat::Frequency::monthly, 1, {}, 10, {}, {}};
    upcoming.action = TaskAction::empty();
    upcoming.action->to = {"diretoria@trabalho.example"};
    // The same moment as the deadline, in UTC: 09:00 in São Paulo is 12:00Z. If the due time above
    // changes, this has to move with it by hand, since nothing here derives one from the other.
    upcoming.actionAt = "2025-03-10T12:00:00Z";
    upcoming.source =
        TaskSource{"acc1", "t1", QString("m1"), "Ana Souza · Relatório", "Pode mandar até sexta?", {}};
    MailTask someday = openTask("someday");
    someday.title = "Ler o contrato";
    // The two closed tasks carry different times on purpose: done on 3 March, canceled on 4 March.
    // The closed section shows the later change first, and the keyboard test relies on "done"
    // being the very last row.
    MailTask done = withState(openTask("done", "2025-03-01"), TaskState::done, "2025-03-03T10:00:00Z");
    done.title = "Pagar a fatura";
    MailTask canceled = withState(openTask("canceled"), TaskState::canceled, "2025-03-04T10:00:00Z");
    canceled.title = "Renovar o seguro";
    return {late, today, upcoming, someday, done, canceled};
}

// A repeating task with an automatic mail, a forward step on the reply, two past runs and a
// history, so that one detail view shows all of these blocks together. Each call builds a new
// value, so a test can alter its copy, as detailOfARoutine() does with the second run.
MailTask routine() {
    MailTask t = openTask("routine", "2025-03-10", "09:00");
    t.title = "Enviar relatório";
    t.notes = "Anexar o PDF do mês.";
    t.recurrence = Repeat{Repeat::Frequency::monthly, 1, {}, 10, {}, {}};
    // The detail's state line is expected to read "2 ocorrências feitas" from this number. It is
    // set by hand next to the two runs below, so keep them in agreement when adding a run.
    t.occurrences = 2;
    t.action = TaskAction::empty();
    t.action->accountId = "acc1";
    t.action->to = {"diretoria@trabalho.example"};
    t.action->subject = "Relatório de {mês anterior}";
    t.action->body = "Segue.";
    OnReply reply;
    reply.mode = OnReply::Mode::forward;
    reply.to = {"contabil@escritorio.example"};
    reply.setCondition(OnReply::Condition::pdf);
    t.action->onReply = reply;
    t.actionAt = "2025-03-10T12:00:00Z";
    // The two runs differ in what they offer. The February one was sent and has a prepared mail,
    // "prep-9", which the "reviewRun" button opens. The January one failed with no operation id,
    // so retrying it has to go through the task and its due date; the test later gives it an id to
    // reach the other path.
    t.runs = {
        TaskRun{"2025-02-10",
                QString("op-2"),
                "sent",
                {},
                "2025-02-10T12:00:00Z",
                QString("draft"),
                {},
                QString("prep-9"),
                {}},
        TaskRun{
            "2025-01-10", {}, "failed", QString("not_connected"), "2025-01-10T12:00:00Z", {}, {}, {}, {}}};
    // The last two events name the run they belong to by its due date, 2025-02-10, the same text
    // that opens the first run above.
    t.events = {TaskEvent{"2025-01-02T10:00:00Z", "created", {}},
                TaskEvent{"2025-02-10T12:00:00Z", "action", QString("2025-02-10")},
                TaskEvent{"2025-02-11T09:00:00Z", "replied", QString("2025-02-10")}};
    return t;
}

} // namespace

// All tests here share one started model and one QML engine, built once in initTestCase(). Each
// test puts its own tasks in place with setTasks(), opens a window on a QML snippet, acts on its
// items and then compares the commands and arguments that reached the scripted engine. Settings,
// the store's clock and a pending compose request outlive a test, so a test that changes them puts
// them back at its end.
class TaskViewsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Harness> h;
    // Declared after h, so it is destroyed before h: members go in reverse order, and the QML side
    // is gone by the time the model it was given is torn down.
    std::unique_ptr<QQmlEngine> engine;

    // Wraps a QML snippet in a visible ApplicationWindow of the given size and hands the window to
    // the caller, who owns it. The body is filled in last, after width and height, so a percent
    // sign inside it is never taken for one of the earlier placeholders. When the snippet does not
    // compile the result is null and the QML errors are in the log, which is why callers check the
    // pointer before using it.
    std::unique_ptr<QQuickWindow> open(const QString& body, int width = 520, int height = 760) {
        QQmlComponent component(engine.get());
        component.setData(QStringLiteral("import QtQuick\nimport QtQuick.Controls\nimport Corvella\n"
                                         "ApplicationWindow { width: %1; height: %2; visible: true\n"
                                         "  color: Appearance.background\n%3 }")
                              .arg(width)
                              .arg(height)
                              .arg(body)
                              .toUtf8(),
                          QUrl());
        // The cast leaves null both when creation failed and when the root object is not a window,
        // so the single check below covers the two cases.
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
        if (!window)
            qWarning() << component.errorString();
        // The outcome of the wait is dropped: a window that is not exposed in time is still
        // returned, and the checks of the test itself then decide.
        if (window)
            (void)QTest::qWaitForWindowExposed(window.get());
        return window;
    }

    // Runs the event loop six times with a 5 ms wait after each, about 30 ms in all, so that
    // queued calls, bindings and layouts catch up. It is a pause and not a guarantee: results that
    // come back from the engine are awaited with QTRY_ macros, while settle() alone serves before
    // checks that something did not happen.
    void settle() {
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(5);
        }
    }

    // Puts the tasks in the store and also makes them the standing answer to "task_list". Without
    // the second step any reload set off by a button would fetch the "[]" fallback and empty the
    // list under the test. A scripted::reset() in the middle of a test drops that standing answer,
    // so such tests set a new fallback straight after it.
    void setTasks(const std::vector<MailTask>& tasks) {
        h->model->tasks().setTasks(tasks);
        scripted::always("task_list", scripted::answer(listText(tasks)));
    }

private slots:
    // Runs once, before the first test. The order counts: the clock and the start answers must be
    // in place before the model starts, and the model and appearance must be registered before any
    // QML is loaded. If the phase check fails, QtTest runs none of the tests, so none of them
    // meets a half-built engine.
    void initTestCase() {
        scripted::reset();
        h = std::make_unique<Harness>();
        // 12:00 UTC is 09:00 in São Paulo. Every "today", "late" and "urgent" in the tests is
        // reckoned from this moment.
        h->clock.setNow(QDateTime(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC));
        // The tasks' sources name account acc1, conversation t1 and message m1, so the snapshot
        // the model starts from holds exactly these.
        h->scriptStart(snapshotJson({account("acc1")}, {message("m1", "t1")}));
        h->startAndWait();
        QCOMPARE(h->model->phase(), AppModel::Phase::Ready);
        // The task store keeps a "now" of its own, apart from the harness's clock. The today card
        // test moves it to midnight and sets it back from h->clock afterwards.
        h->model->tasks().setNow(h->clock.now());
        AppModelType::setInstance(h->model.get());
        Appearance::setDefaults(h->defaults.get());
        // Fixes the system's side to light, so that the screens do not depend on the desktop the
        // tests run on. Tests that want dark write the "appearance" setting instead.
        Appearance::setSystemDark(false);
        engine = std::make_unique<QQmlEngine>();
        // The snippets import Corvella, whose module is found among the program's resources;
        // without this path the import fails and open() returns null.
        engine->addImportPath(QStringLiteral("qrc:/"));
    }

    // Before each test the scripted answers and the recorded commands of the previous one are
    // cleared, so argsOf() cannot report an old call. The fallback answers whatever a test leaves
    // unscripted with an empty list.
    void init() {
        scripted::reset();
        scripted::setFallback(scripted::answer("[]"));
    }
    // By now the test's own windows are destroyed. Letting the loop run once more spends their
    // late events here, before the next init() clears the script.
    void cleanup() { settle(); }

    // Shows the full list, completes one task through its check and then empties the list. "4
    // abertas" follows from the sample: six tasks, less the done and the canceled one.
    void listInAllGroupsAndEmpty() {
        setTasks(allGroups());
        auto w = open("TaskListView { anchors.fill: parent }", 420, 720);
        QVERIFY(w);
        settle();
        QCOMPARE(findItem(w.get(), "taskListSubtitle")->property("text").toString(), QString("4 abertas"));
        saveScreen(w.get(), "tasks-list");
        // The check of an open single task completes it through the engine.
        QList<QQuickItem*> found;
        // Goes through the item tree depth first, a parent before its children, and so collects
        // the checks in child order. QML gives its types generated class names that start with the
        // type's name, hence the prefix test. A std::function is used because the lambda has to
        // call itself.
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (QString(item->metaObject()->className()).startsWith("TaskCheck"))
                found << item;
            for (QQuickItem* c : item->childItems())
                walk(c);
        };
        walk(w->contentItem());
        // The next line reads element 1, so fewer than two checks must stop the test here. Element
        // 0 belongs to the late task, which stands above today's.
        QVERIFY(found.size() >= 2);
        click(found[1]); // "Ligar para a Carla", today
        settle();
        // The command leaves on the event loop, so the arguments are polled until they match or
        // the time runs out. Comparing the whole object also proves that nothing but the id and
        // the state is sent.
        QTRY_COMPARE(argsOf("task_set_state"), (QJsonObject{{"id", "today"}, {"state", "done"}}));

        setTasks({});
        settle();
        QVERIFY(findItem(w.get(), "taskListEmpty")->isVisible());
        QCOMPARE(findItem(w.get(), "taskListEmpty")->property("text").toString(),
                 QString("Crie uma aqui ou a partir de uma mensagem."));
        saveScreen(w.get(), "tasks-list-empty");
    }

    // One unreadable answer marks the store as failed and leaves the tasks it had; the next good
    // answer clears the mark. The list therefore shows a line in its header and not an empty page.
    void failedListShowsTheHeaderLine() {
        setTasks(allGroups());
        auto w = open("TaskListView { anchors.fill: parent }", 420, 400);
        // An object with no id, and with a state not spelled like the "done" the engine is sent.
        // The script holds for one call and goes before the standing answer from setTasks(), so
        // the second reload below gets the six good tasks again.
        scripted::script("task_list", scripted::answer(R"([{"state":"Done"}])"));
        h->model->tasks().reload();
        settle();
        QTRY_VERIFY(h->model->tasks().failed());
        QVERIFY(findItem(w.get(), "taskListFailed")->isVisible());
        // Still all six: a failed reload replaces nothing.
        QCOMPARE(h->model->tasks().tasks().size(), size_t(6));
        saveScreen(w.get(), "tasks-list-failed");
        h->model->tasks().reload();
        settle();
        QTRY_VERIFY(!h->model->tasks().failed());
    }

    // A reload whose answer changes one task touches that one row: one dataChanged, no insert,
    // remove, move or reset; an answer equal to the list touches nothing.
    void aReloadThatChangesOneTaskTouchesOneRow() {
        // The list model is used on its own, without a window, so each signal counted below comes
        // from the model's comparison of old and new rows and not from a view.
        setTasks(allGroups());
        TaskListModel list;
        list.setAppModelObject(h->model.get());
        settle();
        // Section headers are rows too, so a task's row is not its place in allGroups():
        // "upcoming" is element 2 there and sits at row 5, after three headers and two tasks. The
        // result is -1 when no row has the id.
        const auto rowOf = [&list](const QString& id) {
            for (int i = 0; i < list.rowCount(); ++i)
                if (list.rows()[size_t(i)].id == id)
                    return i;
            return -1;
        };
        const int rows = list.rowCount();
        const int upcoming = rowOf("upcoming");
        // Greater than zero rules out both "not found", -1, and row 0, which belongs to the first
        // header.
        QVERIFY(upcoming > 0);
        // The spies are attached only after the first fill has settled; earlier, they would count
        // the rows arriving and the totals below would be wrong.
        QSignalSpy changed(&list, &QAbstractItemModel::dataChanged),
            inserted(&list, &QAbstractItemModel::rowsInserted),
            removed(&list, &QAbstractItemModel::rowsRemoved), moved(&list, &QAbstractItemModel::rowsMoved),
            reset(&list, &QAbstractItemModel::modelReset);
        // Changes only what the engine will answer, then reloads, so the new tasks reach the list
        // by the same way as in the program. The wait for no commands under way comes before
        // settle(), because the list can follow the store only once the answer has been taken in.
        const auto reloadWith = [this](const std::vector<MailTask>& tasks) {
            scripted::always("task_list", scripted::answer(listText(tasks)));
            h->model->tasks().reload();
            QTRY_COMPARE(h->model->tasks().commandsUnderWay(), 0);
            settle();
        };

        std::vector<MailTask> renamed = allGroups();
        renamed[2].title = "Enviar relatório trimestral";
        reloadWith(renamed);
        QCOMPARE(changed.count(), 1);
        // The first two arguments of dataChanged are the corners of the changed range. Both on the
        // same row means one row was announced, where a single signal could as well have covered
        // the whole list.
        QCOMPARE(changed.front().at(0).toModelIndex().row(), upcoming);
        QCOMPARE(changed.front().at(1).toModelIndex().row(), upcoming);
        QCOMPARE(inserted.count() + removed.count() + moved.count() + reset.count(), 0);
        QCOMPARE(list.rowCount(), rows);
        QCOMPARE(list.data(list.index(upcoming), TaskListModel::TextRole).toString(),
                 QString("Enviar relatório trimestral"));

        // The same answer again. The spies were not cleared, so the expected total is still the 1
        // from the rename; any new signal would make it 2.
        reloadWith(renamed);
        QCOMPARE(changed.count() + inserted.count() + removed.count() + moved.count() + reset.count(), 1);
    }

    // The editor opened on a stored weekly task: its title and save label, and weekday chips clicked
    // with the mouse change the draft. A save the engine refuses (51 addresses in "Para" and "Cc",
    // over its 50) shows the red text and keeps the sheet open with every field as typed; with one
    // address fewer the next save goes.
    void editorOnAStoredTask() {
        // The task is stored with no weekdays of its own, and its deadline's Wednesday stands for
        // them. That is why the first chip clicked, Monday, must give {1, 3} and not {1}: the
        // implied day is written out as soon as another joins it.
        MailTask stored = openTask("weekly", "2025-03-12", "09:00"); // a Wednesday
        stored.title = "Enviar relatório";
        stored.notes = "Anexar o PDF.";
        stored.recurrence = Repeat{Repeat::Frequency::weekly, 1, {}, {}, {}, {}};
        stored.action = TaskAction::empty();
        stored.action->accountId = "acc1";
        stored.action->to = {"diretoria@trabalho.example"};
        stored.action->body = "Segue.";
        stored.actionAt = "2025-03-12T12:00:00Z";
        setTasks({stored});
        auto w = open("TaskEditorSheet {}", 560, 700);
        QVERIFY(w);
        TaskEditorState* editor = editorOf(w.get());
        QVERIFY(editor);
        TaskEditorTarget target;
        // The target's own id is a fresh one and has nothing to do with the task's: the save at
        // the end still carries "weekly", taken from target.task.
        target.id = QUuid::createUuid();
        // The target gets its own constant copy, so edits in the sheet cannot reach the local
        // "stored", from which the engine's answer is built further down.
        target.task = std::make_shared<const MailTask>(stored);
        editor->openOn(target);
        settle();
        QTRY_VERIFY(findItem(w.get(), "editorSave"));
        QCOMPARE(findItem(w.get(), "editorTitle")->property("text").toString(), QString("Editar tarefa"));
        QCOMPARE(findItem(w.get(), "editorSave")->property("text").toString(), QString("Salvar"));
        // The stored task can be saved as it stands. The same button is disabled when the title is
        // blank, as editorStatesAndSaving() checks.
        QVERIFY(findItem(w.get(), "editorSave")->isEnabled());
        QCOMPARE(findItem(w.get(), "editorTitleField")->property("text").toString(),
                 QString("Enviar relatório"));
        saveScreen(w.get(), "tasks-editor-stored");

        // The chips by mouse, each scrolled into view first: Monday and Friday join Wednesday, then
        // Wednesday leaves.
        auto* flickable = findItem(w.get(), "editorScroll")->property("contentItem").value<QQuickItem*>();
        // Two levels lie under the scroll view: its contentItem is the flickable, and the
        // flickable's own contentItem is the page that moves. Positions measured against that page
        // do not change with the scrolling, so they can be turned into a contentY directly.
        QVERIFY(flickable);
        // Scrolls the chip's top to the middle of the view and clicks its centre with a real mouse
        // event. With a view 600 high over a page of 1000, a chip at 500 gives contentY 200, and
        // one at 900 would give 600 but is held at 400, the furthest the page goes.
        const auto clickChip = [&](int weekday) {
            QQuickItem* chip = findItem(w.get(), qPrintable(QString("weekday%1").arg(weekday)));
            QVERIFY(chip && chip->isVisible());
            auto* content = flickable->property("contentItem").value<QQuickItem*>();
            const qreal y = chip->mapToItem(content, QPointF(0, 0)).y();
            // A page shorter than the view would make this negative, and std::clamp needs its
            // lower bound not to exceed the upper one, so zero is the least.
            const qreal bottom =
                std::max<qreal>(0, flickable->property("contentHeight").toReal() - flickable->height());
            flickable->setProperty("contentY", std::clamp<qreal>(y - flickable->height() / 2, 0, bottom));
            // The page must have moved before the centre is mapped to the scene, or the click
            // would go to where the chip stood before the scroll.
            settle();
            const QPointF centre = chip->mapToScene(QPointF(chip->width() / 2, chip->height() / 2));
            // A click outside the window would reach nothing and show up only later as a wrong
            // weekday list. Checked here, the failure names its cause.
            QVERIFY(QRectF(QPointF(0, 0), QSizeF(w->size())).contains(centre));
            QTest::mouseClick(w.get(), Qt::LeftButton, {}, centre.toPoint());
            settle();
        };
        // The rows build on one another: {3} becomes {1, 3}, then {1, 3, 5}, and clicking 3 again
        // takes it out. The days come back in rising order, whatever the order of the clicks.
        const struct {
            int weekday;
            std::vector<qint64> chosen;
        } chips[] = {{1, {1, 3}}, {5, {1, 3, 5}}, {3, {1, 5}}};
        for (const auto& c : chips) {
            clickChip(c.weekday);
            QCOMPARE(editor->draft()->recurrence()->weekdays, c.chosen);
        }
        saveScreen(w.get(), "tasks-editor-stored-weekdays");

        // 30 addresses in "Para" and 21 in "Cc", given to the fields as the recipient line gives them.
        QVariantList to, cc;
        for (int i = 0; i < 30; ++i)
            to << QString("pessoa%1@trabalho.example").arg(i);
        for (int i = 0; i < 21; ++i)
            cc << QString("copia%1@trabalho.example").arg(i);
        // The signal's parameter is a QML var, so the list has to be wrapped in one QVariant for
        // invokeMethod to find it. The return value is checked because a name or a type that does
        // not fit makes the call return false and do nothing.
        QVERIFY(QMetaObject::invokeMethod(findItem(w.get(), "actionTo"), "edited",
                                          Q_ARG(QVariant, QVariant(to))));
        QVERIFY(QMetaObject::invokeMethod(findItem(w.get(), "actionCc"), "edited",
                                          Q_ARG(QVariant, QVariant(cc))));
        // The notes go in through the editor's state and not the field. The later look at the
        // field's text therefore also checks that the field follows the state.
        editor->setNotes("Anexar o PDF e a planilha.");
        settle();
        QCOMPARE(editor->draft()->action()->to.size(), size_t(30));
        QCOMPARE(editor->draft()->action()->cc.size(), size_t(21));
        // The refusal is scripted for the next "task_save" alone; the scripted engine does not
        // count addresses. The draft must let all 51 through for the call to be made at all.
        scripted::script("task_save", scripted::commandFailure("invalid_input"));
        // Key events and shortcuts need an active window, so the test asks for activation and
        // waits for it before pressing Ctrl+Return. The second save goes through the button, so
        // both ways of saving are used.
        w->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTest::keyClick(w.get(), Qt::Key_Return, Qt::ControlModifier);
        QTRY_VERIFY(editor->failed());
        settle();
        QVERIFY(editor->isOpen());
        QVERIFY(findItem(w.get(), "editorFailed")->isVisible());
        // argsOf() gives the latest call of a command. Here that is the refused one; after the
        // second save the same expression shows 20 copies instead of 21.
        QCOMPARE(argsOf("task_save")["task"].toObject()["action"].toObject()["to"].toArray().size(), 30);
        QCOMPARE(editor->draft()->title(), QString("Enviar relatório"));
        QCOMPARE(editor->draft()->notes(), QString("Anexar o PDF e a planilha."));
        // From here to the enabled button the refusal must have cost nothing. The draft and the
        // fields are checked apart, since either could be reset while the other kept its content.
        QCOMPARE(editor->draft()->recurrence()->weekdays, (std::vector<qint64>{1, 5}));
        QCOMPARE(findItem(w.get(), "actionTo")->property("addresses").toList(), to);
        QCOMPARE(findItem(w.get(), "actionCc")->property("addresses").toList(), cc);
        QCOMPARE(findItem(w.get(), "editorNotes")->property("text").toString(),
                 QString("Anexar o PDF e a planilha."));
        QVERIFY(findItem(w.get(), "editorSave")->isEnabled());
        auto* content = flickable->property("contentItem").value<QQuickItem*>();
        // Stops 40 above the "Para" field, so the picture shows some of what comes before it.
        flickable->setProperty("contentY",
                               findItem(w.get(), "actionTo")->mapToItem(content, QPointF(0, 0)).y() - 40);
        saveScreen(w.get(), "tasks-editor-stored-recipients");
        flickable->setProperty("contentY",
                               flickable->property("contentHeight").toReal() - flickable->height());
        saveScreen(w.get(), "tasks-editor-stored-refused");

        // One copy fewer: 50 addresses, and the engine takes it.
        cc.removeLast();
        QVERIFY(QMetaObject::invokeMethod(findItem(w.get(), "actionCc"), "edited",
                                          Q_ARG(QVariant, QVariant(cc))));
        // The engine answers a save with the whole task list, so the expected task is put together
        // from the stored one plus the two weekdays clicked. The sheet closes on that answer.
        MailTask saved = stored;
        saved.recurrence->weekdays = {1, 5};
        scripted::script("task_save", scripted::answer(listText({saved})));
        click(findItem(w.get(), "editorSave"));
        QTRY_VERIFY(!editor->isOpen());
        QVERIFY(!editor->failed());
        const QJsonObject task = argsOf("task_save")["task"].toObject();
        QCOMPARE(task["id"].toString(), QString("weekly"));
        QCOMPARE(task["action"].toObject()["to"].toArray().size(), 30);
        QCOMPARE(task["action"].toObject()["cc"].toArray().size(), 20);
        QCOMPARE(task["notes"].toString(), QString("Anexar o PDF e a planilha."));
    }

    // A save with no engine behind the editor (no model, or a model whose task store has no engine
    // client yet) fails like a refused one: red text, the sheet open, everything as typed. With the
    // started model back, the same draft saves.
    void savingWithoutAnEngineClient() {
        // The editor is opened on a new task and its save is tried against two kinds of missing
        // engine, then against the working model. The draft is never typed again in between, so
        // the last save proves that it came through both failures.
        setTasks({});
        auto w = open("TaskEditorSheet {}", 560, 700);
        QVERIFY(w);
        TaskEditorState* editor = editorOf(w.get());
        QVERIFY(editor);
        TaskEditorTarget target;
        target.id = QUuid::createUuid();
        editor->openOn(target);
        editor->setTitle("Ligar para a Carla");
        editor->setNotes("Sobre o contrato.");
        settle();
        // Shares the harness's platform objects but is never started, so its task store has no
        // client. It stands for a model whose start has not got that far.
        AppModel unstarted(Platform{&h->clock, h->defaults.get(), &h->notifications, &h->badge, &h->workspace,
                                    &h->textModel, &h->windows, nullptr, nullptr, &h->clipboard,
                                    &h->activity});
        QVERIFY(!unstarted.tasks().hasClient());
        // The casts give both entries one type, QObject*, which the braced list needs. The model
        // without a client goes first, then no model at all.
        for (QObject* model : {static_cast<QObject*>(&unstarted), static_cast<QObject*>(nullptr)}) {
            editor->setAppModelObject(model);
            // Clears the recorded commands on each round and leaves no answer behind, so the empty
            // "task_save" below means that this very save sent nothing.
            scripted::reset();
            editor->save();
            settle();
            QVERIFY(editor->failed());
            // A save that cannot start must not leave the editor waiting, for no answer will ever
            // arrive to end it.
            QVERIFY(!editor->saving());
            QVERIFY(editor->isOpen());
            QVERIFY(findItem(w.get(), "editorFailed")->isVisible());
            QCOMPARE(editor->draft()->title(), QString("Ligar para a Carla"));
            QCOMPARE(editor->draft()->notes(), QString("Sobre o contrato."));
            QCOMPARE(findItem(w.get(), "editorTitleField")->property("text").toString(),
                     QString("Ligar para a Carla"));
            QVERIFY(argsOf("task_save").isEmpty());
        }
        // The editor goes back to the started model before the local one above is destroyed at the
        // end of the test. The reset in the loop also dropped the fallback, so it is set again
        // before the save.
        editor->setAppModelObject(h->model.get());
        scripted::setFallback(scripted::answer("[]"));
        scripted::script("task_save", scripted::answer(listText({openTask("saved")})));
        editor->save();
        QTRY_VERIFY(!editor->isOpen());
        QVERIFY(!editor->failed());
        QCOMPARE(argsOf("task_save")["task"].toObject()["title"].toString(), QString("Ligar para a Carla"));
    }

    // Presses each action of the routine's detail in turn and compares what the engine receives.
    // The fallback returns the unchanged routine for every command, so each button starts from the
    // same task and the expected dates do not build up.
    void detailOfARoutine() {
        setTasks({routine()});
        scripted::setFallback(scripted::answer(listText({routine()})));
        auto w = open("TaskDetailView { anchors.fill: parent; taskId: \"routine\" }", 760, 900);
        QVERIFY(w);
        settle();
        QCOMPARE(findItem(w.get(), "taskStateLine")->property("text").toString(),
                 QString("Aberta · 2 ocorrências feitas"));
        saveScreen(w.get(), "tasks-detail-routine");

        // Buttons reach the engine with the right arguments.
        click(findItem(w.get(), "postponeDay"));
        settle();
        // One day after the 10th. The fallback still answers with the 10th, so the next buttons
        // act on the original deadline.
        QTRY_COMPARE(argsOf("task_save")["task"].toObject()["dueDate"].toString(), QString("2025-03-11"));
        click(findItem(w.get(), "skipOnce"));
        settle();
        QTRY_COMPARE(argsOf("task_advance"), (QJsonObject{{"id", "routine"}, {"kind", "skipped"}}));
        // The failed run never reached the send queue: the run itself is retried.
        click(visibleItem(w.get(), "retryRun"));
        settle();
        QTRY_COMPARE(argsOf("task_retry_run"), (QJsonObject{{"id", "routine"}, {"dueDate", "2025-01-10"}}));
        // A failed run that did: its send is retried, then the list reloaded.
        MailTask queued = routine();
        // With an operation id the January run did reach the send queue, so the same button must
        // now take the other path and retry the send itself.
        queued.runs[1].operationId = "op-1";
        setTasks({queued});
        settle();
        // The earlier click recorded a "task_retry_run". Without this reset the check below that
        // none was sent would find that old call.
        scripted::reset();
        scripted::always("gmail_send_retry", scripted::answer("null"));
        scripted::setFallback(scripted::answer(listText({queued})));
        click(visibleItem(w.get(), "retryRun"));
        settle();
        // The send retry, then the list (the model also refreshes its status, in any order).
        auto listAfterRetry = [] {
            // The search for "task_list" starts at the retry and not at the beginning, so a list
            // fetched earlier does not count. A status command between the two is allowed: retry,
            // status, list passes, while list, retry does not.
            const auto sent = commands();
            const auto retry = std::find(sent.begin(), sent.end(), "gmail_send_retry");
            return retry != sent.end() && std::find(retry, sent.end(), "task_list") != sent.end();
        };
        QTRY_VERIFY(listAfterRetry());
        QVERIFY(argsOf("task_retry_run").isEmpty());
        QCOMPARE(argsOf("gmail_send_retry"), (QJsonObject{{"operationId", "op-1"}}));
        // "Revisar e enviar" on a run asks for a composer on the prepared mail.
        click(visibleItem(w.get(), "reviewRun"));
        QVERIFY(h->model->composeRequest());
        QCOMPARE(h->model->composeRequest()->preparedId, std::optional<QString>("prep-9"));
        // The request lives in the shared model. Left in place, it could satisfy a later test that
        // checks for one of its own.
        h->model->setComposeRequest(std::nullopt);
    }

    // A task with a deadline and a mail of an account, opened for the first time beside the list,
    // in each appearance: its state line stays above its chips however the title wraps, and the
    // account's mark in the list takes the account's colour of that appearance.
    void detailFirstOpeningBesideTheListInBothAppearances() {
        // Two rounds, each with its own task id, so that the second opening is also the first of
        // its task. The window is 1240 wide and the list 420, which leaves the detail 820 for the
        // long title.
        for (const bool dark : {false, true}) {
            MailTask t = openTask(dark ? "first-dark" : "first-light", "2025-03-10", "09:00");
            t.title = "Pagar a conta de luz da casa de praia antes que cortem o fornecimento outra vez";
            t.source =
                TaskSource{"acc1", "t1", QString("m1"), "Ana Souza · Conta de luz", "Vence segunda.", {}};
            // The window's detail column is made empty and then given its task, once the list has
            // arrived.
            setTasks({});
            // The appearance is read from the settings when applyAppearance() runs; writing the
            // value alone changes nothing on screen. Both come before open(), so the window is
            // created in the right appearance.
            h->defaults->setValue("appearance", dark ? "dark" : "light");
            Appearance::instance()->applyAppearance();
            auto w = open(QStringLiteral("TaskListView { id: tasks; width: 420; height: parent.height }\n"
                                         "TaskDetailView { objectName: \"detail\"; x: tasks.width;"
                                         " width: parent.width - x; height: parent.height }"),
                          1240, 760);
            QVERIFY(w);
            settle();
            setTasks({t});
            scripted::setFallback(scripted::answer(listText({t})));
            settle();
            findItem(w.get(), "detail")->setProperty("taskId", t.id);
            settle();
            // Grabbed before the checks, so that a failure leaves its picture.
            saveScreen(w.get(), dark ? "tasks-detail-first-dark" : "tasks-detail-first-light");
            QQuickItem* state = findItem(w.get(), "taskStateLine");
            QQuickItem* chips = findItem(w.get(), "taskChips");
            QVERIFY(state && chips);
            QCOMPARE(state->property("text").toString(), QString("Aberta"));
            // The chips get their height from a layout that may run later. Comparing positions
            // while it is still zero could pass without saying anything about the real
            // arrangement.
            QTRY_VERIFY(chips->height() > 0);
            QQuickItem* content = w->contentItem();
            // Both edges are mapped to the window's content, since the two items may have
            // different parents and their own y values could not be compared. The half pixel
            // allows for fractional layout positions.
            const qreal stateBottom = state->mapToItem(content, QPointF(0, state->height())).y();
            const qreal chipsTop = chips->mapToItem(content, QPointF(0, 0)).y();
            QVERIFY2(stateBottom <= chipsTop + 0.5,
                     qPrintable(
                         QString("state line ends at %1, chips start at %2").arg(stateBottom).arg(chipsTop)));
            QQuickItem* name = visibleItem(w.get(), "accountMarkName");
            QVERIFY(name);
            QCOMPARE(name->property("text").toString(), QString("Trabalho"));
            // The expected colour comes from the same table the program uses, so this checks which
            // appearance was chosen and not the shade itself. A mark left in its light colour
            // fails the dark round.
            QCOMPARE(name->property("color").value<QColor>(),
                     QColor::fromRgb(accountColor(QStringLiteral("mata")).resolved(dark)));
        }
        // The next tests use the same settings and expect light.
        h->defaults->setValue("appearance", "light");
        Appearance::instance()->applyAppearance();
    }

    // The detail follows its chips when a deadline comes or goes while it is shown: what follows
    // the chips (the manual note's button) stands where a fresh opening of the task puts it, below
    // the chips and not over them, nor a row of empty space below the state line.
    void detailFollowsItsChipsAsTheDeadlineComesAndGoes() {
        // The deadline before and after the change, one case for each direction. Both directions
        // are needed, because a layout can grow correctly and still fail to shrink.
        struct Case {
            const char* name;
            std::optional<QString> before;
            std::optional<QString> after;
        };
        const Case cases[] = {{"deadline removed", QString("2025-03-10"), std::nullopt},
                              {"deadline added", std::nullopt, QString("2025-03-10")}};
        // Opens the detail empty and gives it the task afterwards, the same way for the window
        // under test and for the fresh one, so that the two differ only in the deadline having
        // changed while shown. A null window is passed on to the caller's check.
        auto opened = [&](const MailTask& t) {
            auto w = open(QStringLiteral("TaskDetailView { objectName: \"detail\"; anchors.fill: parent }"),
                          760, 600);
            if (w) {
                settle();
                findItem(w.get(), "detail")->setProperty("taskId", t.id);
                settle();
            }
            return w;
        };
        // Where the button under the chips stands, and where the chips end.
        auto places = [](QQuickWindow* w) {
            // Returns the top of the button first and the bottom of the chips second, both in
            // window coordinates, so values from two windows of the same size can be compared.
            QQuickItem* content = w->contentItem();
            QQuickItem* chips = findItem(w, "taskChips");
            QQuickItem* below = findItem(w, "configureAutomatic");
            return std::pair{below->mapToItem(content, QPointF(0, 0)).y(),
                             chips->mapToItem(content, QPointF(0, chips->height())).y()};
        };
        for (const Case& c : cases) {
            MailTask t = openTask("chips", c.before, QString("09:00"));
            t.title = "Pagar a conta de luz da casa de praia antes que cortem o fornecimento outra vez";
            t.source =
                TaskSource{"acc1", "t1", QString("m1"), "Ana Souza · Conta de luz", "Vence segunda.", {}};
            // The reminder goes with the deadline, as the editor has it.
            const auto reminder = [](const std::optional<QString>& day) {
                // 12:00 UTC on the 9th is 09:00 in São Paulo, exactly one day before the deadline
                // of the 10th at 09:00.
                return day ? std::optional<QString>("2025-03-09T12:00:00Z") : std::nullopt;
            };
            t.remindAt = reminder(c.before);
            setTasks({t});
            scripted::setFallback(scripted::answer(listText({t})));
            auto w = opened(t);
            QVERIFY(w);
            t.dueDate = c.after;
            t.dueTime = c.after ? std::optional<QString>("09:00") : std::nullopt;
            t.remindAt = reminder(c.after);
            // The list is replaced while the window is open and its taskId stays the same, so the
            // detail has to notice the change through the store.
            setTasks({t});
            scripted::setFallback(scripted::answer(listText({t})));
            // Waits until the chips have really come or gone: their implicit height is above zero
            // exactly when the task has a deadline now. Measuring earlier would read the old
            // arrangement.
            QTRY_COMPARE(findItem(w.get(), "taskChips")->implicitHeight() > 0, c.after.has_value());
            settle();
            saveScreen(w.get(), QString("tasks-detail-chips-") + (c.after ? "added" : "removed"));
            const auto [belowTop, chipsBottom] = places(w.get());
            auto fresh = opened(t);
            QVERIFY(fresh);
            const auto [freshBelowTop, freshChipsBottom] = places(fresh.get());
            // Catches the button lying over the chips. It would not notice a gap: if the chips
            // shrank to nothing and their old 30 pixels stayed reserved, the button would still be
            // below them. The comparison with the fresh window catches that case.
            QVERIFY2(chipsBottom <= belowTop,
                     qPrintable(QString("%1: chips end at %2, below them starts at %3")
                                    .arg(c.name)
                                    .arg(chipsBottom)
                                    .arg(belowTop)));
            QVERIFY2(qAbs(belowTop - freshBelowTop) < 0.5,
                     qPrintable(QString("%1: below the chips at %2, opened afresh at %3")
                                    .arg(c.name)
                                    .arg(belowTop)
                                    .arg(freshBelowTop)));
        }
    }

    // One detail view is moved from a done task to a canceled one and on to a task for a prepared
    // mail, so buttons and cards of the earlier task must disappear as well as the new ones
    // appear.
    void detailOfDoneCanceledAndPrepared() {
        MailTask done = withState(openTask("done", "2025-03-01"), TaskState::done);
        done.title = "Pagar a fatura";
        // The rows show the events in reverse order and are not sorted by their times: the third
        // one, "xx", has no readable time and falls back to the distant past, yet it must be row
        // 0. "created", the first here, is row 2.
        done.events = {TaskEvent{"2025-03-01T10:00:00Z", "created", {}},
                       TaskEvent{"2025-03-03T10:00:00Z", "completed", {}},
                       TaskEvent{"xx", "edited", QString("title,due")}};
        MailTask canceled = withState(openTask("canceled"), TaskState::canceled);
        canceled.title = "Renovar o seguro";
        MailTask prepared = openTask("prepared");
        prepared.title = "Revisar e enviar: Relatório";
        prepared.preparedId = "prep-41";
        setTasks({done, canceled, prepared});
        scripted::setFallback(scripted::answer(listText({done, canceled, prepared})));

        auto w = open("TaskDetailView { objectName: \"detail\"; anchors.fill: parent; taskId: \"done\" }",
                      760, 600);
        settle();
        // History newest first; the event whose time does not read shows the distant past's date.
        auto* history = findItem(w.get(), "historyRows");
        QVERIFY(history);
        QCOMPARE(history->property("count").toInt(), 3);
        // The rows belong to a Repeater, whose itemAt is reached through invokeMethod as it has no
        // public C++ type. An index without a row leaves the pointer null, and the callers handle
        // that.
        const auto historyItem = [history](int index) {
            QQuickItem* row = nullptr;
            QMetaObject::invokeMethod(history, "itemAt", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, index));
            return row;
        };
        // The texts of a row's children in their order: what happened first, then when. A missing
        // row gives an empty list, which fails the comparison instead of crashing.
        const auto historyRow = [&](int index) {
            QStringList texts;
            if (QQuickItem* row = historyItem(index))
                for (QQuickItem* label : row->childItems())
                    texts << label->property("text").toString();
            return texts;
        };
        // Each time sits on its own row, beside its text.
        for (int i = 0; i < 3; ++i) {
            QQuickItem* row = historyItem(i);
            QVERIFY(row && row->childItems().size() == 2);
            const QQuickItem* time = row->childItems().at(1);
            // The time's top and bottom must both lie inside its row, with half a pixel to spare.
            // A time placed by the whole list and not by its own row would stick out and fail.
            QVERIFY2(
                time->y() >= 0 && time->y() + time->height() <= row->height() + 0.5,
                qPrintable(
                    QString("row %1: time at %2 in a row of %3").arg(i).arg(time->y()).arg(row->height())));
        }
        // 0001-01-01 UTC is the evening before in São Paulo's local mean time (−03:06:28), and ICU's
        // calendar writes days that early in the Julian reckoning.
        QCOMPARE(historyRow(0), (QStringList{taskEventText("edited", QString("title,due"), h->clock.now()),
                                             QString("domingo, 2 de janeiro de 1, 20:53")}));
        // The arithmetic behind the text above: midnight less 3 h 6 min 28 s is 20:53:32 on the
        // previous day, shown as 20:53. This line then checks that an unreadable time takes
        // exactly the path of distantPast().
        QCOMPARE(historyRow(0).at(1), taskLongMomentText(distantPast()));
        QCOMPARE(historyRow(2).at(1), taskLongMomentText(parseEngineDate(u"2025-03-01T10:00:00Z")));
        // A done task can still be canceled, but there is no deadline left to postpone and no
        // automatic mail to set up.
        QVERIFY(findItem(w.get(), "cancelTask")->isVisible());
        QVERIFY(!findItem(w.get(), "postponeDay")->isVisible());
        QVERIFY(!findItem(w.get(), "configureAutomatic")->isVisible());
        saveScreen(w.get(), "tasks-detail-done");

        findItem(w.get(), "detail")->setProperty("taskId", "canceled");
        settle();
        QVERIFY(findItem(w.get(), "reopenTask")->isVisible());
        QVERIFY(!findItem(w.get(), "cancelTask")->isVisible());
        saveScreen(w.get(), "tasks-detail-canceled");
        click(findItem(w.get(), "reopenTask"));
        settle();
        QTRY_COMPARE(argsOf("task_set_state"), (QJsonObject{{"id", "canceled"}, {"state", "open"}}));

        findItem(w.get(), "detail")->setProperty("taskId", "prepared");
        settle();
        QVERIFY(findItem(w.get(), "preparedCard")->isVisible());
        saveScreen(w.get(), "tasks-detail-prepared");
        // Canceling a task that stands for a prepared mail discards the mail; no state is set.
        scripted::reset();
        scripted::setFallback(scripted::answer(listText({done, canceled, prepared})));
        click(findItem(w.get(), "cancelTask"));
        settle();
        QTRY_COMPARE(commands(), (std::vector<std::string>{"mail_prepared_close", "task_list"}));
        QCOMPARE(argsOf("mail_prepared_close"), (QJsonObject{{"id", "prep-41"}, {"state", "discarded"}}));
        // "Revisar e enviar" asks for a composer on it.
        setTasks({done, canceled, prepared});
        settle();
        click(findItem(w.get(), "reviewPrepared"));
        QCOMPARE(h->model->composeRequest()->preparedId, std::optional<QString>("prep-41"));
        h->model->setComposeRequest(std::nullopt);
    }

    // Follows the card through its forms: five rows, all rows, folded, and hidden for the day. The
    // fold and the hiding are kept in the settings, so both are checked there or through a second
    // card as well as on screen.
    void todayCardFoldsExpandsAndHides() {
        std::vector<MailTask> tasks;
        for (int i = 0; i < 7; ++i) {
            // Tasks 0 and 1 were due the day before, the other five today at 12:00 to 16:00. The
            // clock stands at 09:00, so none of those five is late yet, and the badge must read 7
            // tasks, 2 of them urgent.
            MailTask t = openTask(QString("t%1").arg(i), i < 2 ? "2025-03-04" : "2025-03-05",
                                  QString("%1:00").arg(10 + i, 2, 10, QChar('0')));
            t.title = QStringLiteral("Tarefa do dia %1").arg(i + 1);
            tasks.push_back(t);
        }
        setTasks(tasks);
        // The settings are shared by all tests, so both keys are removed first for the card to
        // start unfolded and shown.
        h->defaults->remove("todayCollapsed");
        h->defaults->remove("todayHiddenOn");
        auto w = open("TodayCard { id: card; objectName: \"card\"; x: 10; y: 10; width: 420 }", 440, 400);
        settle();
        auto* card = findItem(w.get(), "card");
        auto* model = card->property("model").value<TodayCardModel*>();
        QVERIFY(model);
        QCOMPARE(findItem(w.get(), "todayBadge")->property("text").toString(), QString("7 · 2 urgentes"));
        // Five rows are shown before the card is expanded, and the button names the rest: 7 less 5
        // is "Mais 2".
        QCOMPARE(model->shownRows(), 5);
        QCOMPARE(findItem(w.get(), "todayMore")->property("text").toString(), QString("Mais 2"));
        saveScreen(w.get(), "tasks-today-card");
        click(findItem(w.get(), "todayMore"));
        settle();
        QCOMPARE(model->shownRows(), 7);
        QCOMPARE(findItem(w.get(), "todayMore")->property("text").toString(), QString("Mostrar menos"));
        saveScreen(w.get(), "tasks-today-expanded");
        click(findItem(w.get(), "todayFold"));
        settle();
        QVERIFY(model->collapsed());
        QVERIFY(!findItem(w.get(), "todayMore")->isVisible());
        saveScreen(w.get(), "tasks-today-collapsed");
        // The fold survives a restart: a new card reads it back.
        TodayCardModel again;
        // The second card has no QML and no link to the first, except the model and its settings.
        // A fold kept only in the first card's memory would not show here.
        again.setAppModelObject(h->model.get());
        QVERIFY(again.collapsed());
        click(findItem(w.get(), "todayFold"));
        settle();
        QVERIFY(!model->collapsed());

        // Hidden at 23:59 until the store's clock passes midnight.
        h->model->tasks().setNow(QDateTime(QDate(2025, 3, 5), QTime(23, 59)));
        click(findItem(w.get(), "todayHide"));
        settle();
        // What is stored is the day on which the card was hidden and not a flag, so nothing has to
        // clear it: the value stops matching once the day changes.
        QCOMPARE(h->defaults->value("todayHiddenOn").toString(), QString("2025-03-05"));
        QVERIFY(!model->shown());
        // One second past midnight, two minutes or less after the hiding. The card comes back
        // because the date differs, not because a span of time went by.
        h->model->tasks().setNow(QDateTime(QDate(2025, 3, 6), QTime(0, 0, 1)));
        settle();
        QVERIFY(model->shown());
        h->defaults->remove("todayHiddenOn");
        h->model->tasks().setNow(h->clock.now());

        // Opening: a task item selects the task in the tasks view.
        QSignalSpy task(model, &TodayCardModel::openTask);
        // The text before the colon says what kind of item is opened, and the rest is its id,
        // which the signal carries alone. "nothing" has no such prefix and must leave the count at
        // 1.
        model->open("task:t3");
        QCOMPARE(task.count(), 1);
        QCOMPARE(task.front().front().toString(), QString("t3"));
        model->open("nothing");
        QCOMPARE(task.count(), 1);
    }

    // The date field by keys and clicks: the arrows move the day (refused before the minimum),
    // a click picks a day and a disabled one takes none, Tab reaches the wheels whose arrows step the
    // time, Return closes; every pick keeps the other half of the moment.
    void dateFieldByKeysAndClicks() {
        // JavaScript counts months from zero, so new Date(2025, 2, 5, 14, 30) is 5 March. The
        // snippet writes each edit back into value, as a real owner of the field would, and keeps
        // it in picked, so that the number of edits can be checked too.
        auto w = open("property var picked: []\n"
                      "DateTimeField { objectName: \"field\"; x: 10; y: 10; showsTime: true\n"
                      "  value: new Date(2025, 2, 5, 14, 30); minimum: new Date(2025, 2, 3, 8, 0)\n"
                      "  onEdited: (d) => { value = d; picked.push(d) } }",
                      420, 420);
        QVERIFY(w);
        auto* field = findItem(w.get(), "field");
        QCOMPARE(field->property("text").toString(), QString("5 de mar. de 2025, 14:30"));
        w->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTest::mouseClick(w.get(), Qt::LeftButton, {}, field->mapToScene(QPointF(20, 10)).toPoint());
        // A Qt Quick popup is a plain object and not an item of the scene, so it is looked up with
        // findIn() under the field and not with findItem().
        QObject* popup = findIn(field, "dateTimePopup", true);
        QTRY_VERIFY(popup->property("opened").toBool());
        const auto value = [&] { return field->property("value").toDateTime(); };
        const auto at = [](int day, int hour, int minute) {
            return QDateTime(QDate(2025, 3, day), QTime(hour, minute));
        };
        // Each row starts from the result of the one before: right adds a day, down a week, left
        // takes a day, up a week, so 5, 6, 13, 12, 5. One more Up would give 26 February, and the
        // value stays on the 5th.
        const struct {
            Qt::Key key;
            QDateTime expected;
        } keys[] = {
            {Qt::Key_Right, at(6, 14, 30)}, {Qt::Key_Down, at(13, 14, 30)}, {Qt::Key_Left, at(12, 14, 30)},
            {Qt::Key_Up, at(5, 14, 30)},    {Qt::Key_Up, at(5, 14, 30)}, // 26 February: before the minimum
        };
        for (const auto& k : keys) {
            QTest::keyClick(w.get(), k.key);
            QCOMPARE(value(), k.expected);
        }
        saveScreen(w.get(), "tasks-date-field-keys");

        // A click on the 20th picks it; the 2nd lies before the minimum and takes no click.
        const auto clickDay = [&](const char* name) {
            QQuickItem* cell = findItem(w.get(), name);
            QVERIFY(cell);
            QTest::mouseClick(w.get(), Qt::LeftButton, {},
                              cell->mapToScene(QPointF(cell->width() / 2, cell->height() / 2)).toPoint());
        };
        clickDay("day-2025-3-20");
        QCOMPARE(value(), at(20, 14, 30));
        // Comparing the value alone would miss a disabled day that reports an edit with the old
        // date. The number of edits must stay the same as well.
        const int picks = w->property("picked").toList().size();
        clickDay("day-2025-3-2");
        QCOMPARE(value(), at(20, 14, 30));
        QCOMPARE(w->property("picked").toList().size(), picks);

        // Tab to the hour wheel, then the minute wheel: their arrows step the time, the day stays.
        QTest::keyClick(w.get(), Qt::Key_Tab);
        QTRY_VERIFY(findItem(w.get(), "hourWheel")->hasActiveFocus());
        QTest::keyClick(w.get(), Qt::Key_Down);
        QCOMPARE(value(), at(20, 15, 30));
        QTest::keyClick(w.get(), Qt::Key_Tab);
        QTRY_VERIFY(findItem(w.get(), "minuteWheel")->hasActiveFocus());
        QTest::keyClick(w.get(), Qt::Key_Up);
        QCOMPARE(value(), at(20, 15, 29));
        QTRY_COMPARE(findItem(w.get(), "minuteWheel")->property("currentIndex").toInt(), 29);

        // A click on an hour the wheel shows picks it; the mouse wheel steps the minutes, a notch
        // down one on, a notch up one back.
        QTRY_VERIFY(findItem(w.get(), "hour-17"));
        QQuickItem* seventeen = findItem(w.get(), "hour-17");
        // Once the wheel has come to rest on 15, 17 is two rows below.
        QQuickItem* hourWheel = findItem(w.get(), "hourWheel");
        const auto centre = [](QQuickItem* item) {
            return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        };
        // The click point is taken from where "17" is drawn, so the wheel must have stopped. Not
        // moving is not enough by itself: the row of 15 must also be within a pixel of the wheel's
        // centre, or the click could land on a neighbour.
        QTRY_VERIFY(!hourWheel->property("moving").toBool() &&
                    qAbs(centre(findItem(w.get(), "hour-15")).y() - centre(hourWheel).y()) < 1);
        QTest::mouseClick(w.get(), Qt::LeftButton, {}, centre(seventeen).toPoint());
        QTRY_COMPARE(value(), at(20, 17, 29));
        QQuickItem* minuteWheel = findItem(w.get(), "minuteWheel");
        // Builds the wheel event by hand and sends it to the window, which passes it on to
        // whatever lies at that point, as with a real mouse. 120 is one notch in Qt's angle units,
        // and a negative delta turns the wheel down.
        const auto turn = [&](int delta) {
            const QPointF p = minuteWheel->mapToScene(QPointF(minuteWheel->width() / 2, minuteWheel->height() / 2));
            QWheelEvent wheel(p, w->mapToGlobal(p), {}, QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QGuiApplication::sendEvent(w.get(), &wheel);
        };
        turn(-120);
        QTRY_COMPARE(value(), at(20, 17, 30));
        turn(120);
        QTRY_COMPARE(value(), at(20, 17, 29));
        // Turning the minutes must leave the hour wheel on 17, on its index as well as in the
        // value.
        QTRY_COMPARE(hourWheel->property("currentIndex").toInt(), 17);
        // The wheels come to rest on what they picked.
        QTRY_VERIFY(qAbs(centre(seventeen).y() - centre(hourWheel).y()) < 1);
        QTRY_VERIFY(qAbs(centre(findItem(w.get(), "minute-29")).y() - centre(minuteWheel).y()) < 1);
        saveScreen(w.get(), "tasks-date-field-wheels");
        QTest::keyClick(w.get(), Qt::Key_Return);
        QTRY_VERIFY(!popup->property("visible").toBool());
        QCOMPARE(field->property("text").toString(), QString("20 de mar. de 2025, 17:29"));
    }

    // The wheels turn under the mouse wheel where the field usually lives: in a modal sheet (the
    // task editor, "Enviar em"), whose overlay decides which popup a wheel event may reach. Both
    // columns step, a notch each, and the hour never moves the minutes.
    void theWheelsTurnInsideAModalSheet() {
        // The field sits in a modal Dialog and opens its own popup over it. Only the time is shown
        // and compared here, so the date plays no part.
        auto w = open("Dialog { objectName: \"sheet\"; modal: true; visible: true; width: 400; height: 400\n"
                      "  DateTimeField { objectName: \"field\"; showsDate: false; showsTime: true\n"
                      "    value: new Date(2025, 2, 5, 14, 30); onEdited: (d) => value = d } }",
                      460, 460);
        QVERIFY(w);
        w->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        // The field is clicked only after the sheet has finished opening; during the opening its
        // place in the scene may still change, and the click could miss it.
        QTRY_VERIFY(findIn(w->contentItem(), "sheet", true)->property("opened").toBool());
        auto* field = findItem(w.get(), "field");
        QVERIFY(field);
        QTest::mouseClick(w.get(), Qt::LeftButton, {}, field->mapToScene(QPointF(20, 10)).toPoint());
        QObject* popup = findIn(field, "dateTimePopup", true);
        QTRY_VERIFY(popup->property("opened").toBool());
        const auto value = [&] {
            return field->property("value").toDateTime().time();
        };
        const auto turn = [&](const char* wheelName, int delta) {
            QQuickItem* wheel = findItem(w.get(), wheelName);
            QVERIFY(wheel);
            const QPointF p = wheel->mapToScene(QPointF(wheel->width() / 2, wheel->height() / 2));
            QWheelEvent event(p, w->mapToGlobal(p), {}, QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QGuiApplication::sendEvent(w.get(), &event);
        };
        // Every row goes on from the previous result. The hour goes to 15 and back to 14, then
        // -240, two notches, takes the minutes from 30 to 32, and 120 takes them back to 31. The
        // hour in the last two rows shows that the columns do not affect each other.
        const struct {
            const char* wheel;
            int delta;
            QTime expected;
        } turns[] = {
            {"hourWheel", -120, QTime(15, 30)},
            {"hourWheel", 120, QTime(14, 30)},
            {"minuteWheel", -240, QTime(14, 32)},
            {"minuteWheel", 120, QTime(14, 31)},
        };
        for (const auto& t : turns) {
            turn(t.wheel, t.delta);
            QTRY_COMPARE(value(), t.expected);
        }
        saveScreen(w.get(), "tasks-date-field-wheels-in-sheet");
    }

    // Finds the sheet in the window and returns the editor state it exposes, or null when there is
    // none, so callers check it. It stands among the private slots but is not run as a test,
    // because QtTest takes only slots without parameters that return nothing.
    TaskEditorState* editorOf(QQuickWindow* w) {
        auto* sheet = findIn(w->contentItem(), "taskEditor", true);
        return sheet ? sheet->property("state").value<TaskEditorState*>() : nullptr;
    }

    // The task list by keyboard alone: Tab reaches the list from its add button, Down and Up move
    // the selection over the sections' headers and stop at the ends, Space completes the selected
    // task through the engine; the new task's sheet gives its title the focus as it opens, so what
    // is typed lands there and never presses a button of the sheet unseen.
    void theTaskListAndItsSheetByKeyboard() {
        // Everything up to the sheet goes through key events in one window, so focus carries over
        // from step to step: add button, list, back to the add button, then the title field. A
        // step that leaves the focus elsewhere breaks the ones after it.
        setTasks(allGroups());
        InboxState inbox(h->defaults.get());
        // The snippet's testInbox resolves through the engine's root context, so the property has
        // to be set before the window is created.
        engine->rootContext()->setContextProperty("testInbox", &inbox);
        auto w = open("TaskListView { objectName: \"taskList\"; anchors.fill: parent; inbox: testInbox }\n"
                      "TaskEditorSheet {}",
                      520, 720);
        QVERIFY(w);
        settle();
        w->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QQuickItem* add = findItem(w.get(), "newTask");
        QQuickItem* rows = findItem(w.get(), "taskRows");
        QVERIFY(add && rows);
        add->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(w.get(), Qt::Key_Tab);
        QTRY_VERIFY(rows->hasActiveFocus());
        // The model behind the rows is read directly, since it knows the selected id; the view's
        // current index is then compared with it, for the two are separate and could drift apart.
        auto* list = rows->property("model").value<TaskListModel*>();
        QVERIFY(list);
        // Rows: Atrasadas, late, Hoje, today, Próximas, upcoming, Sem prazo, someday, Concluídas...
        const QList<std::pair<Qt::Key, QString>> moves{{Qt::Key_Down, "late"},     {Qt::Key_Down, "today"},
                                                       {Qt::Key_Down, "upcoming"}, {Qt::Key_Up, "today"},
                                                       {Qt::Key_Up, "late"},       {Qt::Key_Up, "late"}};
        // The first Down selects "late", as nothing was selected before. After each key the
        // current index must be the row of that task, headers counted, so "today" is row 3. The
        // last Up finds no task above and stays.
        for (const auto& [key, id] : moves) {
            QTest::keyClick(w.get(), key);
            QTRY_COMPARE(list->selectedId(), id);
            QCOMPARE(rows->property("currentIndex").toInt(), list->rowOf(id));
        }
        // From "late" five steps reach the last task: today, upcoming, someday, canceled, done.
        // The other three presses check that the selection stays at the end and does not wrap
        // round.
        for (int i = 0; i < 8; ++i)
            QTest::keyClick(w.get(), Qt::Key_Down);
        // The last row: the done task, changed before the canceled one.
        QTRY_COMPARE(list->selectedId(), QString("done"));
        // Two steps up from "done" pass the canceled task and the section header and land on
        // "someday", an open task, which Space can complete.
        QTest::keyClick(w.get(), Qt::Key_Up);
        QTest::keyClick(w.get(), Qt::Key_Up);
        QTRY_COMPARE(list->selectedId(), QString("someday"));
        saveScreen(w.get(), "tasks-list-keyboard");
        QTest::keyClick(w.get(), Qt::Key_Space);
        QTRY_COMPARE(argsOf("task_set_state"), (QJsonObject{{"id", "someday"}, {"state", "done"}}));

        // The new task's sheet, opened from the add button as the window opens it: the title takes
        // every key typed, Space included.
        QSignalSpy asked(findItem(w.get(), "taskList"), SIGNAL(newTaskRequested()));
        // Shift+Tab gives the focus back to the add button, so the Space below presses that button
        // and does not complete another task.
        QTest::keyClick(w.get(), Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(add->hasActiveFocus());
        QTest::keyClick(w.get(), Qt::Key_Space);
        QTRY_COMPARE(asked.count(), 1);
        TaskEditorTarget target;
        target.id = QUuid::createUuid();
        target.title = "Contrato da reforma";
        // Nothing in this window answers the list's request, so the test opens the sheet itself,
        // on a target that already has a title.
        editorOf(w.get())->openOn(target);
        QQuickItem* title = findItem(w.get(), "editorTitleField");
        QTRY_VERIFY(title && title->hasActiveFocus());
        // The text begins with a space on purpose: had a button the focus, that key would press
        // it. It also has to end up after the existing title, so the cursor must stand at its end.
        // All the characters are ASCII, so toLatin1() loses nothing.
        for (const QChar c : QStringLiteral(" Ligar para a obra"))
            QTest::keyClick(w.get(), c.toLatin1());
        QCOMPARE(title->property("text").toString(), QString("Contrato da reforma Ligar para a obra"));
        QVERIFY(argsOf("task_save").isEmpty());
        saveScreen(w.get(), "tasks-editor-typed");
        // The window goes first, so that no view still looks at testInbox when it is set to null.
        // The engine outlives this test and must not keep a pointer to the local inbox.
        w.reset();
        engine->rootContext()->setContextProperty("testInbox", nullptr);
    }

    // Takes one sheet through a new task's whole course: the blank title, the deadline, repeating,
    // the automatic mail, a refused save, a good one and a cancel during a save. The draft carries
    // over between these steps, so their order cannot be changed freely.
    void editorStatesAndSaving() {
        setTasks({});
        auto w = open("TaskEditorSheet {}", 560, 700);
        QVERIFY(w);
        TaskEditorState* editor = editorOf(w.get());
        QVERIFY(editor);
        TaskEditorTarget target;
        target.id = QUuid::createUuid();
        target.title = "Contrato da reforma";
        target.source = TaskSource{"acc1",
                                   "t1",
                                   QString("m1"),
                                   "Ana Souza · Contrato da reforma",
                                   "Pode revisar o contrato e me devolver até sexta?",
                                   QString("2025-03-04T13:20:00Z")};
        editor->openOn(target);
        settle();
        QTRY_VERIFY(findItem(w.get(), "editorSave"));
        // The target has no task, so the sheet speaks of a new one; editorOnAStoredTask() sees
        // "Editar tarefa" and "Salvar" on the same two items.
        QCOMPARE(findItem(w.get(), "editorTitle")->property("text").toString(), QString("Nova tarefa"));
        QCOMPARE(findItem(w.get(), "editorSave")->property("text").toString(), QString("Adicionar"));
        saveScreen(w.get(), "tasks-editor-new-from-conversation");

        // Ctrl+Return does nothing while saving is disabled.
        w->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        // Two spaces count as no title. The button must be disabled, and the key must respect that
        // too, as it does not go through the button's click.
        editor->setTitle("  ");
        settle();
        QVERIFY(!findItem(w.get(), "editorSave")->isEnabled());
        QTest::keyClick(w.get(), Qt::Key_Return, Qt::ControlModifier);
        // There is no result to wait for when nothing should happen, so the loop gets time to
        // deliver a wrongly sent command before the check.
        settle();
        QVERIFY(argsOf("task_save").isEmpty());
        editor->setTitle("Enviar relatório");

        // The due switch shows and hides its pickers.
        QVERIFY(!findItem(w.get(), "dueDay")->isVisible());
        auto* due = findItem(w.get(), "dueSwitch");
        // A real click near the switch's left edge, so this depends on the item being visible and
        // within reach, unlike click().
        QTest::mouseClick(w.get(), Qt::LeftButton, {},
                          due->mapToScene(QPointF(20, due->height() / 2)).toPoint());
        settle();
        QVERIFY(editor->draft()->dueDate().has_value());
        QVERIFY(findItem(w.get(), "dueDay")->isVisible());
        auto* reminder = findItem(w.get(), "reminderChoice");
        QMetaObject::invokeMethod(reminder->property("popup").value<QObject*>(), "open");
        settle();
        saveScreen(w.get(), "tasks-editor-reminder-menu");
        QMetaObject::invokeMethod(reminder->property("popup").value<QObject*>(), "close");
        auto* day = findItem(w.get(), "dueDay");
        QTest::mouseClick(w.get(), Qt::LeftButton, {},
                          day->mapToScene(QPointF(day->width() / 2, day->height() / 2)).toPoint());
        settle();
        saveScreen(w.get(), "tasks-editor-date-popup");
        QObject* popup = findIn(day, "dateTimePopup", true);
        QVERIFY(popup && popup->property("opened").toBool());
        // The date popup lies over the sheet. Closing it must close that one layer, and the check
        // below confirms the sheet is still open.
        QMetaObject::invokeMethod(popup, "close");
        settle();
        QVERIFY(editor->isOpen());

        // Weekly on Monday and Wednesday, ending after 10 times.
        editor->setFrequency(2);
        editor->toggleWeekday(1); // beside the due day's Wednesday
        // The choice of end brings its own count, 10, which the test never sets; the check below
        // reads it from the draft.
        editor->setEnd(2);
        settle();
        QVERIFY(findItem(w.get(), "weekdays") && findItem(w.get(), "weekdays")->isVisible());
        QCOMPARE(editor->draft()->recurrence()->weekdays, (std::vector<qint64>{1, 3}));
        QCOMPARE(editor->draft()->recurrence()->count, std::optional<qint64>(10));
        findItem(w.get(), "editorScroll")
            ->property("contentItem")
            .value<QQuickItem*>()
            ->setProperty("contentY", 300);
        saveScreen(w.get(), "tasks-editor-weekly");
        findItem(w.get(), "editorScroll")
            ->property("contentItem")
            .value<QQuickItem*>()
            ->setProperty("contentY", 0);
        editor->setFrequency(0);

        // The automatic mail with its preview and a forward step; the sections come and go.
        QVERIFY(!findItem(w.get(), "replySection")->isVisible());
        // The mail's sections exist while the switch is off but are hidden, so this test looks at
        // their visibility and not at whether they can be found.
        editor->setAutomatic(true);
        editor->setActionField("to", QVariantList{"diretoria@trabalho.example"});
        editor->setActionField("subject", "Relatório de {mês anterior}");
        // Two calls build one text: plain words first and the placeholder after them, each added
        // to what is there.
        editor->appendToken("action", "Segue o relatório de ");
        editor->appendToken("action", "{mês anterior}");
        editor->setReplyMode(2);
        editor->setReplyField("to", QVariantList{"contabil@escritorio.example"});
        editor->setReplyField("condition", 2);
        settle();
        QVERIFY(findItem(w.get(), "replySection")->isVisible());
        QVERIFY(findItem(w.get(), "actionPreview")->isVisible());
        auto* flick = findItem(w.get(), "actionSection");
        Q_UNUSED(flick);
        auto* flickable = findItem(w.get(), "editorScroll")->property("contentItem").value<QQuickItem*>();
        // The scroll positions here only bring the wanted section into the picture; no check
        // depends on them.
        flickable->setProperty("contentY", 380);
        saveScreen(w.get(), "tasks-editor-automatic-mail");
        flickable->setProperty("contentY", 820);
        saveScreen(w.get(), "tasks-editor-forward-step");
        flickable->setProperty("contentY", 0);
        editor->setAutomatic(false);
        settle();
        QVERIFY(!findItem(w.get(), "replySection")->isVisible());
        // After the switch went off and on, the recipient and the body are given again, so the
        // save below has a complete mail whatever the switch did to the old one.
        editor->setAutomatic(true);
        editor->setActionField("to", QVariantList{"diretoria@trabalho.example"});
        editor->setActionField("body", "Segue.");

        // A refused save keeps everything typed and shows the red text; the next one succeeds.
        editor->setNotes(QString(5001, u'x'));
        scripted::script("task_save", scripted::commandFailure("invalid_input"));
        // The 5001 characters of notes do not stop the draft from being saved. The failure that
        // follows is therefore the engine's answer and not a save that was never sent.
        QVERIFY(editor->draft()->canSave());
        w->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTest::keyClick(w.get(), Qt::Key_Return, Qt::ControlModifier);
        settle();
        QTRY_VERIFY(editor->failed());
        QVERIFY(findItem(w.get(), "editorFailed")->isVisible());
        QCOMPARE(editor->draft()->title(), QString("Enviar relatório"));
        QCOMPARE(editor->draft()->action()->to, std::vector<QString>{"diretoria@trabalho.example"});
        auto* scrolled = findItem(w.get(), "editorScroll")->property("contentItem").value<QQuickItem*>();
        scrolled->setProperty("contentY", scrolled->property("contentHeight").toReal() - scrolled->height());
        saveScreen(w.get(), "tasks-editor-failed");
        findItem(w.get(), "editorScroll")
            ->property("contentItem")
            .value<QQuickItem*>()
            ->setProperty("contentY", 0);
        // The dark picture is taken in the failed state, with the sheet open, so it also shows an
        // appearance change reaching a window already on screen.
        h->defaults->setValue("appearance", "dark");
        Appearance::instance()->applyAppearance();
        settle();
        saveScreen(w.get(), "tasks-editor-dark");
        h->defaults->setValue("appearance", "light");
        Appearance::instance()->applyAppearance();
        editor->setNotes("Anexar o PDF.");
        MailTask saved = openTask("x", "2025-03-05");
        scripted::script("task_save", scripted::answer(listText({saved})));
        click(findItem(w.get(), "editorSave"));
        settle();
        QTRY_VERIFY(!editor->isOpen());
        // The answer to a save replaces the store's list, so exactly the one task it holds is
        // there.
        QCOMPARE(h->model->tasks().tasks().size(), size_t(1));
        const QJsonObject task = argsOf("task_save")["task"].toObject();
        QCOMPARE(task["notes"].toString(), QString("Anexar o PDF."));
        // The link to the message came in with the target and was never touched in the sheet; it
        // has to be part of what is saved.
        QCOMPARE(task["source"].toObject()["messageId"].toString(), QString("m1"));

        // "Cancelar" during a save closes at once; the store still takes the answer.
        editor->openOn(target);
        MailTask later = openTask("y");
        // The answer is held back until released, which keeps the save under way long enough to
        // press "Cancelar" in the middle of it.
        scripted::script("task_save", scripted::held(scripted::answer(listText({saved, later}))));
        editor->save();
        settle();
        QVERIFY(editor->saving());
        click(findItem(w.get(), "editorCancel"));
        QVERIFY(!editor->isOpen());
        // The command must have reached the scripted engine before it can be released, and that
        // happens on the event loop, hence the polling.
        QTRY_COMPARE(scripted::heldCount("task_save"), 1);
        QVERIFY(scripted::release("task_save"));
        settle();
        // Both tasks are in the store although the sheet has gone: canceling closes the editor but
        // does not withdraw the save. The late answer must neither open the sheet again nor mark
        // it as failed.
        QTRY_COMPARE(h->model->tasks().tasks().size(), size_t(2));
        QVERIFY(!editor->isOpen());
        QVERIFY(!editor->failed());
    }
};

} // namespace task_views

// Language, time zone and default locale are set before the application object exists, since Qt
// reads them as it starts and every expected text and hour depends on them. The application is
// declared before the test object and so outlives it and its windows. The result is QtTest's count
// of failures, zero when all passed.
int runTaskViewsTests(int argc, char** argv) {
    qputenv("LANG", "pt_BR.UTF-8");
    qputenv("TZ", "America/Sao_Paulo");
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    QGuiApplication app(argc, argv);
    task_views::TaskViewsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TaskViewsTest.moc"
