// The agenda's views under a virtual display over the scripted engine: the day page full, empty,
// narrow, with its date popover and an event's sheet; the pending list in each state with its
// filter and calendar card; the sidebar's month. Each state is grabbed to a PNG under the build
// folder's screens/agenda-*, in the light and the dark appearance.

#include "agenda/AgendaCalendar.h"
#include "components/Appearance.h"
#include "shell/ModelTypes.h"
#include "tests/support/AppCoreTestSupport.h"
#include "tests/support/TestClasses.h"
#include "tests/support/ViewTestSupport.h"
#include "tests/tasks/TaskSupport.h"

#include <QGuiApplication>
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

namespace agenda_views {

namespace {

// The visible item of this objectName (rows of a Repeater share their names).
QQuickItem* visibleItem(QQuickWindow* window, const QString& name) {
    // The list works as a queue: items are taken from the front and children join the back, so the
    // walk goes level by level and an item nearer the window's root wins over a deeper one of the
    // same name.
    QList<QQuickItem*> stack{window->contentItem()};
    while (!stack.isEmpty()) {
        QQuickItem* item = stack.takeFirst();
        // isVisible() is the effective state, false as well when an ancestor is hidden. Callers
        // compare the result with nullptr to assert that nothing of this name is on screen.
        if (item->objectName() == name && item->isVisible())
            return item;
        // Children of a hidden item are queued too, but they count as invisible themselves and
        // cannot match.
        stack << item->childItems();
    }
    return nullptr;
}

// Invokes "clicked" by name instead of sending a mouse event, so the item's position, or another
// item covering it, has no influence. A null item is recorded as a failure, but QVERIFY returns
// from this helper alone: the calling test runs on to its next line.
void click(QQuickItem* item) {
    QVERIFY(item);
    QMetaObject::invokeMethod(item, "clicked");
}

// Wraps an invitation in a message of the given thread. The subject has to be read from the
// invitation before the next statement moves it away; an invitation without a summary gets
// "Convite".
nlohmann::json inviteMessage(const std::string& id, const std::string& thread, nlohmann::json invite) {
    auto m = message(id, thread, false);
    m["subject"] = invite.value("summary", "Convite");
    m["invite"] = std::move(invite);
    return m;
}

// The harness's day: Wednesday 5 March 2025, 09:00 in São Paulo.
std::vector<MailTask> dayTasks() {
    // On 5 March the day page counts three of these five: this one, the daily repetition and the
    // all-day one. The late task belongs to 3 March and the undated one to no day.
    MailTask check = openTask("check", "2025-03-05", "10:00");
    check.title = "Revisar a proposta da Carla";
    // Account, thread and message match the first invitation message that initTestCase scripts, m1
    // in thread t1.
    check.source = TaskSource{"acc1", "t1", QString("m1"), "Carla · Proposta comercial", "", {}};
    // Dated two days before the harness's day and repeating every day, so it has an occurrence on
    // 5 March at 08:30 and also earlier ones that can be overdue.
    MailTask daily = openTask("daily", "2025-03-03", "08:30");
    daily.title = "Conferir o caixa";
    daily.recurrence = Repeat{Repeat::Frequency::daily, 1, {}, {}, {}, {}};
    // No time is given, which makes it an all-day task. Its yearly series begins on 5 March 2025
    // itself, so that day holds its first occurrence.
    MailTask allDay = openTask("allday", "2025-03-05");
    allDay.title = "Renovar o seguro do carro";
    allDay.recurrence = Repeat{Repeat::Frequency::yearly, 1, {}, {}, {}, {}};
    allDay.action = TaskAction::empty();
    MailTask late = openTask("late", "2025-03-03", "18:00");
    late.title = "Pagar o aluguel";
    MailTask undated = openTask("undated");
    undated.title = "Ler o contrato novo";
    undated.source =
        TaskSource{"acc1", "t9", QString("m9"), "Jurídico · Contrato de prestação de serviços", "", {}};
    // The order matters: pendingListAndItsFilter takes the undated task by its position, index 4.
    return {check, daily, allDay, late, undated};
}

} // namespace

// Qt Test runs initTestCase once and then init and cleanup around each test slot. The harness, the
// QML engine and the calendar are shared by the tests, so whatever a test changes in tasks,
// calendar state or appearance has to be put back by init.
class AgendaViewsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Harness> h;
    // Declared after the harness and therefore destroyed before it, so the engine is gone by the
    // time the model its QML refers to is deleted.
    std::unique_ptr<QQmlEngine> engine;
    AgendaCalendar calendar;

    // Builds a window of the given size around a piece of QML and waits for it to be shown. The
    // body is inserted by the last arg() call, so a percent marker inside it is not taken for the
    // width or the height.
    std::unique_ptr<QQuickWindow> open(const QString& body, int width, int height) {
        QQmlComponent component(engine.get());
        component.setData(QStringLiteral("import QtQuick\nimport QtQuick.Controls\nimport Corvella\n"
                                         "ApplicationWindow { width: %1; height: %2; visible: true\n"
                                         "  color: Appearance.background\n%3 }")
                              .arg(width)
                              .arg(height)
                              .arg(body)
                              .toUtf8(),
                          QUrl());
        // create() hands the object to the caller, and the object outlives the local component.
        // QML that fails to compile gives null here.
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
        // The QML errors are printed before null is returned; the callers' QVERIFY(w) then ends
        // the test with the cause already in the log.
        if (!window)
            qWarning() << component.errorString();
        // The result of the wait is dropped on purpose of the cast: a window that is never exposed
        // delays the test but does not fail it at this point.
        if (window)
            (void)QTest::qWaitForWindowExposed(window.get());
        return window;
    }

    // Gives bindings, delegates and queued signals six rounds of event handling, at least 30 ms
    // together. It is a fixed pause and checks no condition, so work that runs on the engine's
    // threads is awaited with QTRY_VERIFY_WITH_TIMEOUT instead.
    void settle() {
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(5);
        }
    }

    // The setting is stored first because applyAppearance() takes no argument. The settling
    // afterwards lets the views repaint before a screen is grabbed.
    void dark(bool on) {
        h->defaults->setValue("appearance", on ? "dark" : "light");
        Appearance::instance()->applyAppearance();
        settle();
    }

    static QString text(QQuickWindow* w, const char* name) {
        QQuickItem* item = findItem(w, name);
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }

    // Start and end are whatever the caller passes; title, calendar and place are fixed. The uid
    // goes into externalID, the value that ties an event to the invitation with the same uid.
    static AgendaEvent event(const QString& id, const QDateTime& start, const QDateTime& end,
                             const QString& uid) {
        AgendaEvent e;
        e.id = id;
        e.externalID = uid;
        e.title = "Consulta no dentista";
        e.start = start;
        e.end = end;
        e.calendar = "Pessoal";
        e.location = "Rua Augusta, 200";
        return e;
    }

    // JavaScript months count from zero, so month 2 is March. The onDateChosen handler writes the
    // chosen date back, which is what moves the page when a test navigates. emptyAndNarrowDays
    // replaces the text "new Date(2025, 2, 5, 12, 0)" literally, so the spelling must stay the
    // same in both places: a replacement that finds nothing leaves 5 March without any error.
    const QString dayView =
        QStringLiteral("AgendaView { objectName: 'agenda'; anchors.fill: parent; calendar: testCalendar\n"
                       "  date: new Date(2025, 2, 5, 12, 0); onDateChosen: (d) => date = d }");

private slots:
    // Runs once: the clock is set and the snapshot scripted before the model starts, and the QML
    // engine is made last, when the model and the appearance it shows are in place. A failure here
    // makes Qt Test skip the test slots.
    void initTestCase() {
        scripted::reset();
        h = std::make_unique<Harness>();
        // Noon in UTC is 09:00 in São Paulo, three hours behind. Tasks of 5 March at 10:00 are
        // therefore still ahead, while one of 3 March is late.
        h->clock.setNow(QDateTime(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC));
        // Starts from the wire example's invitation and replaces only the fields the tests look
        // at. 17:00Z to 18:30Z is 14:00 to 15:30 in São Paulo.
        auto meeting = wireExample("snapshot.json")["messages"][0]["invite"];
        meeting["summary"] = "Revisão do orçamento";
        meeting["uid"] = "rev@cliente.example";
        meeting["start"] = "2025-03-05T17:00:00Z";
        meeting["end"] = "2025-03-05T18:30:00Z";
        meeting["recurring"] = true;
        // Copied after the changes above, so it would inherit the recurrence too; that is why the
        // flag is set back to false below.
        auto cancelled = meeting;
        cancelled["method"] = "CANCEL";
        cancelled["uid"] = "almoco@cliente.example";
        cancelled["summary"] = "Almoço com o fornecedor";
        cancelled["start"] = "2025-03-05T15:00:00Z";
        cancelled["end"] = "2025-03-05T16:00:00Z";
        cancelled["recurring"] = false;
        // Its uid equals the externalID of the event that fullDayAndItsNavigation puts in the
        // calendar, and 19:00Z is that event's 16:00 in São Paulo. The day page then has to list
        // the event and leave out this invitation.
        auto linked = meeting;
        linked["uid"] = "dentista@clinica.example";
        linked["summary"] = "Consulta";
        linked["start"] = "2025-03-05T19:00:00Z";
        linked["end"] = "2025-03-05T20:00:00Z";
        linked["recurring"] = false;
        // Taken from the example again and not from the meeting, so none of the earlier changes
        // carry over. Its date, 26 March, keeps it off the days that the day page tests open.
        auto accepted = wireExample("snapshot.json")["messages"][0]["invite"];
        accepted["uid"] = "aceito@cliente.example";
        accepted["summary"] = "Planejamento trimestral";
        accepted["start"] = "2025-03-26T13:00:00Z";
        accepted["end"] = "2025-03-26T14:00:00Z";
        accepted["location"] = "Sala 3, Av. Paulista 1000";
        accepted["conference"] = "https://meet.example/abc-defg-hij";
        // The address has a capitalised local part, yet the card is expected to say "Você vai."
        // for it: the user's own attendee entry has to be found whatever the letter case.
        accepted["attendees"][0]["address"] = "EU@exemplo.com.br";
        accepted["attendees"][0]["status"] = "ACCEPTED";
        // A copy and not a reference: it is edited without touching the first attendee, and it
        // stays valid while push_back grows the array it came from.
        auto declined = accepted["attendees"][0];
        declined["name"] = "Bia Lima";
        declined["address"] = "bia@cliente.example";
        declined["status"] = "DECLINED";
        accepted["attendees"].push_back(declined);
        h->scriptStart(snapshotJson(
            {account("acc1")}, {inviteMessage("m1", "t1", meeting), inviteMessage("m2", "t2", cancelled),
                                inviteMessage("m3", "t3", linked), inviteMessage("m4", "t4", accepted)}));
        h->startAndWait();
        QCOMPARE(h->model->phase(), AppModel::Phase::Ready);
        // The task list gets the same instant as the harness's clock, so "today" and "overdue"
        // mean the same in tasks and views.
        h->model->tasks().setNow(h->clock.now());
        AppModelType::setInstance(h->model.get());
        Appearance::setDefaults(h->defaults.get());
        // Fixes the system's side of the appearance, so the grabbed screens do not depend on the
        // machine's own theme.
        Appearance::setSystemDark(false);
        engine = std::make_unique<QQmlEngine>();
        // The Corvella module is linked into the program, and its QML is looked up among the
        // resources.
        engine->addImportPath(QStringLiteral("qrc:/"));
        // The test QML refers to the calendar by this name. The context does not take ownership;
        // the calendar remains a member of the test.
        engine->rootContext()->setContextProperty("testCalendar", &calendar);
    }

    // Restores the common starting point: unscripted commands answered with an empty list, light
    // appearance, a calendar that is neither connected nor failed, and the five tasks. The
    // fallback is set after the reset so that the reset cannot undo it.
    void init() {
        scripted::reset();
        scripted::setFallback(scripted::answer("[]"));
        dark(false);
        calendar.setState(false, {});
        calendar.setRequestFailed(false);
        h->model->tasks().setTasks(dayTasks());
    }
    // The test's windows are already destroyed here, as they are locals of the slot; this handles
    // the events they leave behind.
    void cleanup() { settle(); }

    void fullDayAndItsNavigation() {
        // The linked invitation is listed once, as its event.
        calendar.setState(true,
                          {event("cal/dentista:1741201200.0", QDateTime(QDate(2025, 3, 5), QTime(16, 0)),
                                 QDateTime(QDate(2025, 3, 5), QTime(17, 0)), "dentista@clinica.example")});
        auto w = open(dayView, 640, 1180);
        QVERIFY(w);
        settle();
        QCOMPARE(text(w.get(), "dayTitle"), QString("Hoje"));
        // The three are the check at 10:00, the daily repetition at 08:30 and the all-day
        // insurance task.
        QCOMPARE(findItem(w.get(), "taskBadge")->property("title").toString(), QString("3 tarefas"));
        // The meeting and the event; the cancellation counts as neither.
        QCOMPARE(findItem(w.get(), "eventBadge")->property("title").toString(), QString("2 eventos"));
        // m1 and the cancelled m2 have rows of their own. m3 has none, because the calendar event
        // with the same uid stands for it.
        QVERIFY(findItem(w.get(), "entry:invite:acc1:m1"));
        QVERIFY(findItem(w.get(), "entry:invite:acc1:m2"));
        QVERIFY(!findItem(w.get(), "entry:invite:acc1:m3"));
        QVERIFY(findItem(w.get(), "entry:event:cal/dentista:1741201200.0"));
        QVERIFY(findItem(w.get(), "footnote")->isVisible());
        QVERIFY(!findItem(w.get(), "emptyDay")->isVisible());
        saveScreen(w.get(), "agenda-day-full");
        dark(true);
        saveScreen(w.get(), "agenda-day-full-dark");
        dark(false);

        // The event's sheet leads back to its invitation's mail.
        QQuickItem* agenda = findItem(w.get(), "agenda");
        // The signal is declared in QML and has no C++ member pointer, hence the string form of
        // the spy.
        QSignalSpy invites(agenda, SIGNAL(inviteRequested(QString, QString)));
        // "open" is a name that other rows use as well, so it is searched inside this event's row.
        // A button that is not found is passed on as null and recorded by click().
        click(findIn(findItem(w.get(), "entry:event:cal/dentista:1741201200.0"), "open")
                  ? qobject_cast<QQuickItem*>(
                        findIn(findItem(w.get(), "entry:event:cal/dentista:1741201200.0"), "open"))
                  : nullptr);
        settle();
        QQuickItem* sheetButton = visibleItem(w.get(), "openInvite");
        QVERIFY(sheetButton);
        QCOMPARE(sheetButton->property("text").toString(), QString("Abrir convite no e-mail · Trabalho"));
        saveScreen(w.get(), "agenda-event-sheet");
        click(sheetButton);
        settle();
        QCOMPARE(invites.size(), 1);
        // The conversation is named as account and thread joined by a colon. It is the linked
        // invitation's thread, t3, although that invitation has no row on the page.
        QCOMPARE(invites.at(0).at(0).toString(), QString("acc1:t3"));

        // A task's text opens the task.
        QSignalSpy tasks(agenda, SIGNAL(taskRequested(QString)));
        // The row shows one repetition of a daily task, but the signal carries the plain task id
        // with no occurrence date. There is no settle() in between, so the signal has to come
        // within the click itself.
        click(qobject_cast<QQuickItem*>(findIn(findItem(w.get(), "entry:task:daily"), "open")));
        QCOMPARE(tasks.size(), 1);
        QCOMPARE(tasks.at(0).at(0).toString(), QString("daily"));

        // Day navigation: the next day keeps the time; a week cell writes its day's start.
        click(findItem(w.get(), "nextDay"));
        settle();
        QCOMPARE(text(w.get(), "dayTitle"), QString("Amanhã"));
        QCOMPARE(agenda->property("date").toDateTime(), QDateTime(QDate(2025, 3, 6), QTime(12, 0)));
        // Two clicks without settling between them go from 6 to 5 to 4 March; the second has to
        // start from the date the first one has just written.
        click(findItem(w.get(), "previousDay"));
        click(findItem(w.get(), "previousDay"));
        settle();
        QCOMPARE(text(w.get(), "dayTitle"), QString("Ontem"));
        // 4 March 2025 is a Tuesday and the week starts on Sunday, so cell 0 is 2 March. That day
        // is not yesterday, today or tomorrow, and the title falls back to the weekday's name.
        click(findItem(w.get(), "weekDay0"));
        settle();
        QCOMPARE(agenda->property("date").toDateTime(), QDateTime(QDate(2025, 3, 2), QTime(0, 0)));
        QCOMPARE(text(w.get(), "dayTitle"), QString("Domingo"));
        click(findItem(w.get(), "todayButton"));
        settle();
        QCOMPARE(text(w.get(), "dayTitle"), QString("Hoje"));
        click(findItem(w.get(), "dateButton"));
        settle();
        QVERIFY(findIn(w->contentItem(), "datePopover", true));
        saveScreen(w.get(), "agenda-day-popover");
    }

    void emptyAndNarrowDays() {
        // The tasks are cleared before the window opens, as the daily one would also repeat on 20
        // March. No scripted invitation falls on that day either.
        h->model->tasks().setTasks({});
        // replace() changes the string in place, so it works on a copy and leaves the shared
        // dayView as it is.
        auto w = open(QString(dayView).replace("new Date(2025, 2, 5, 12, 0)", "new Date(2025, 2, 20, 12, 0)"),
                      640, 900);
        QVERIFY(w);
        settle();
        QVERIFY(findItem(w.get(), "emptyDay")->isVisible());
        QVERIFY(!findItem(w.get(), "footnote")->isVisible());
        QCOMPARE(findItem(w.get(), "taskBadge")->property("title").toString(), QString("0 tarefas"));
        QCOMPARE(findItem(w.get(), "eventBadge")->property("title").toString(), QString("0 eventos"));
        QCOMPARE(text(w.get(), "dayTitle"), QString("Quinta-feira"));
        saveScreen(w.get(), "agenda-day-empty");
        dark(true);
        saveScreen(w.get(), "agenda-day-empty-dark");
        dark(false);

        // The tasks return for the second window, which shows 5 March at 330 pixels. It is only
        // grabbed, with nothing compared.
        h->model->tasks().setTasks(dayTasks());
        auto narrow = open(dayView, 330, 1300);
        QVERIFY(narrow);
        settle();
        saveScreen(narrow.get(), "agenda-day-narrow");
    }

    void pendingListAndItsFilter() {
        auto w = open("AgendaInbox { objectName: 'inbox'; anchors.fill: parent; calendar: testCalendar }",
                      380, 760);
        QVERIFY(w);
        settle();
        // The list's model is reached through the view's property, so the test can set the filter
        // and read the count directly.
        QObject* pending = findItem(w.get(), "inbox")->property("pending").value<QObject*>();
        // The late payment and yesterday's repetition of the daily check, and the undated one.
        QCOMPARE(pending->property("count").toInt(), 3);
        QVERIFY(findItem(w.get(), "overdueSection")->isVisible());
        QVERIFY(findItem(w.get(), "undatedSection")->isVisible());
        QVERIFY(!findItem(w.get(), "showing")->isVisible());
        saveScreen(w.get(), "agenda-inbox");
        dark(true);
        saveScreen(w.get(), "agenda-inbox-dark");
        dark(false);

        // Filters are identified by their Portuguese display names, and the text here has to match
        // one exactly.
        pending->setProperty("filter", "Sem prazo");
        settle();
        QVERIFY(!findItem(w.get(), "overdueSection")->isVisible());
        QVERIFY(findItem(w.get(), "undatedSection")->isVisible());
        QCOMPARE(pending->property("filterHelp").toString(), QString("Filtrar pendências: Sem prazo"));
        saveScreen(w.get(), "agenda-inbox-filtered");
        click(findItem(w.get(), "clearFilter"));
        settle();
        QCOMPARE(pending->property("filter").toString(), QString("Todas"));
        QVERIFY(findItem(w.get(), "overdueSection")->isVisible());

        // Only undated tasks under the overdue filter: the filter's own empty state; the count stays.
        h->model->tasks().setTasks({dayTasks()[4]});
        // The filter is chosen after the tasks change, leaving one undated task that "Atrasadas"
        // does not match.
        pending->setProperty("filter", "Atrasadas");
        settle();
        QCOMPARE(text(w.get(), "emptyTitle"), QString("Nenhuma tarefa neste filtro"));
        QCOMPARE(pending->property("count").toInt(), 1);
        saveScreen(w.get(), "agenda-inbox-filter-empty");

        // Nothing pending, the calendar connected.
        h->model->tasks().setTasks({});
        // Without going back to "Todas" the title would still be about the filter and not about
        // having nothing pending.
        pending->setProperty("filter", "Todas");
        calendar.setState(true, {});
        settle();
        QCOMPARE(text(w.get(), "emptyTitle"), QString("Tudo em dia"));
        QVERIFY(findItem(w.get(), "calendarConnected")->isVisible());
        QVERIFY(!findItem(w.get(), "connectCalendar")->isVisible());
        saveScreen(w.get(), "agenda-inbox-clear");
        calendar.setState(false, {});
        calendar.setRequestFailed(true);
        settle();
        QVERIFY(findItem(w.get(), "requestFailed")->isVisible());
        saveScreen(w.get(), "agenda-inbox-request-failed");
    }

    // Opens one card for each kind of invitation, then answers the unanswered one and tries to add
    // it to the calendar. The expected texts depend on the messages scripted in initTestCase.
    void invitationCards() {
        struct Case {
            const char* screen;
            const char* conversation;
            const char* message;
            QString answerTitle; // empty: no answer row
            bool canAdd;
        };
        // The screen name also serves as the message of a failed check, which tells the cases
        // apart. canAdd is false just for the cancellation, so its negation gives the expected
        // state of the chip.
        const Case cases[] = {
            {"agenda-invite-unanswered", "acc1:t1", "m1", "Vai participar?", true},
            {"agenda-invite-answered", "acc1:t4", "m4", "Você vai.", true},
            {"agenda-invite-cancelled", "acc1:t2", "m2", "", false},
        };
        for (const Case& c : cases) {
            auto w = open(
                QString("InviteCard { objectName: 'card'; x: 16; y: 16; width: 460; conversationId: '%1'; "
                        "messageId: '%2' }")
                    .arg(c.conversation, c.message),
                500, 330);
            QVERIFY(w);
            settle();
            QObject* model = findItem(w.get(), "card")->property("invite").value<QObject*>();
            QVERIFY2(model->property("present").toBool(), c.screen);
            // The answer row and the buttons exist only while shown.
            QCOMPARE(visibleItem(w.get(), "answerRow") != nullptr, !c.answerTitle.isEmpty());
            if (!c.answerTitle.isEmpty())
                QCOMPARE(text(w.get(), "answerTitle"), c.answerTitle);
            QCOMPARE(visibleItem(w.get(), "addToCalendar") != nullptr, c.canAdd);
            // The chip is looked up with findItem, since it exists in each case and is merely
            // hidden. The answer row and the add button may not exist at all and go through
            // visibleItem.
            QCOMPARE(findItem(w.get(), "cancelledChip")->isVisible(), !c.canAdd);
            // The QString makes this a comparison of text; two const char pointers would be
            // compared by address.
            if (QString(c.message) == "m4") {
                click(findItem(w.get(), "inviteGuests"));
                settle();
                // The invitation is already accepted, so accepting again is disabled. The join
                // button comes from the conference link given to this invitation.
                QVERIFY(!findItem(w.get(), "answer:accept")->isEnabled());
                QVERIFY(findItem(w.get(), "joinCall")->isVisible());
            }
            saveScreen(w.get(), c.screen);
            if (QString(c.message) == "m4") {
                dark(true);
                saveScreen(w.get(), "agenda-invite-answered-dark");
                dark(false);
            }
        }
        // Answering sends the answer for the account and message, then refreshes.
        scripted::script("mail_invite_reply", scripted::answer("null"));
        // The reply is scripted before the card opens and can be clicked. The card shows m1, the
        // invitation that still has no answer.
        auto w =
            open("InviteCard { objectName: 'card'; width: 460; conversationId: 'acc1:t1'; messageId: 'm1' }",
                 500, 300);
        QVERIFY(w);
        settle();
        click(findItem(w.get(), "answer:accept"));
        // The answer runs on the engine's threads. The list of calls is a copy: one copy is searched
        // from its own beginning to its own end.
        const auto answered = [] {
            const auto commands = scripted::commands();
            return std::find(commands.begin(), commands.end(), "mail_invite_reply") != commands.end();
        };
        QTRY_VERIFY_WITH_TIMEOUT(answered(), 30000);
        // The arguments are compared as text, so the order of the keys and the spacing count as
        // well as the values.
        for (const auto& call : scripted::calls())
            if (call.command == "mail_invite_reply")
                QCOMPARE(QByteArray::fromStdString(call.args),
                         QByteArray(R"({"accountId":"acc1","answer":"accept","messageId":"m1"})"));
        // Waits for the card to accept input again before the next click, so the reply is finished
        // when the notice is examined.
        QTRY_VERIFY_WITH_TIMEOUT(findItem(w.get(), "answer:accept")->isEnabled(), 30000);
        // Without a calendar store the card says it may not write.
        click(findItem(w.get(), "addToCalendar"));
        // The notice is expected directly after the click, with no event handling in between, and
        // its presence is checked before it is dereferenced.
        QVERIFY(h->model->notice());
        QVERIFY(h->model->notice()->isError);
        QVERIFY(h->model->notice()->text.startsWith("O Corvella não tem permissão para adicionar eventos."));
    }

    void sidebarMonth() {
        auto w = open(
            "AgendaSidebar { objectName: 'sidebar'; anchors.fill: parent; date: new Date(2025, 2, 5, 12, 0)\n"
            "  onDateChosen: (d) => date = d }",
            240, 560);
        QVERIFY(w);
        settle();
        // Its date property is the selected day. The month title is checked separately, because
        // browsing may move the month while the day stays.
        QQuickItem* sidebar = findItem(w.get(), "sidebar");
        QCOMPARE(text(w.get(), "monthTitle"), QString("Março"));
        saveScreen(w.get(), "agenda-sidebar");
        dark(true);
        saveScreen(w.get(), "agenda-sidebar-dark");
        dark(false);
        // Browsing months leaves the day; a trailing day of the next month selects it and moves there.
        click(findItem(w.get(), "nextMonth"));
        settle();
        QCOMPARE(text(w.get(), "monthTitle"), QString("Abril"));
        QCOMPARE(sidebar->property("date").toDateTime().date(), QDate(2025, 3, 5));
        click(findItem(w.get(), "previousMonth"));
        settle();
        // The grid has 42 cells, numbered from 0. 1 March 2025 is a Saturday, so cell 0 is Sunday
        // 23 February, cell 6 is 1 March and cell 41 is 35 days later, 5 April.
        click(findItem(w.get(), "cell41")); // 5 April, the last of March's six rows
        settle();
        QCOMPARE(sidebar->property("date").toDateTime(), QDateTime(QDate(2025, 4, 5), QTime(0, 0)));
        QCOMPARE(text(w.get(), "monthTitle"), QString("Abril"));
        // Today comes from the harness's clock. The shortcut writes the day's start, 00:00, where
        // the sidebar had opened with noon, and brings the month back to March.
        click(findItem(w.get(), "quick:Hoje"));
        settle();
        QCOMPARE(text(w.get(), "monthTitle"), QString("Março"));
        QCOMPARE(sidebar->property("date").toDateTime(), QDateTime(QDate(2025, 3, 5), QTime(0, 0)));
        click(findItem(w.get(), "chooseDate"));
        settle();
        saveScreen(w.get(), "agenda-sidebar-popover");
    }
};

} // namespace agenda_views

// The first name must match the function that AgendaTestMain.cpp declares and lists under
// "AgendaViewsTest".
CORVELLA_QTEST_MAIN(runAgendaViewsTests, agenda_views::AgendaViewsTest)
#include "AgendaViewsTest.moc"
