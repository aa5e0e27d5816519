// The agenda over the real engine (its test variant): tasks saved in the engine's task store show
// on their day (a due task, a daily one's projected repetition) and in the list of pending tasks.

#include "agenda/AgendaDayModel.h"
#include "agenda/AgendaInboxModel.h"
#include "model/TaskDates.h"
#include "model/TaskTexts.h"
#include "tests/support/EngineSession.h"

#include <QtTest>

using namespace corvella::app;
using namespace corvella::app::test;

namespace {

TaskInput dated(const QString& title, const QDate& day, std::optional<QString> time) {
    TaskInput t;
    t.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    t.title = title;
    t.dueDate = day.toString("yyyy-MM-dd");
    t.dueTime = std::move(time);
    t.timeZone = currentZoneId();
    return t;
}

QStringList titles(const QVariantList& rows) {
    QStringList out;
    for (const auto& r : rows)
        out << r.toMap().value("title").toString() + "/" + r.toMap().value("kind").toString();
    return out;
}

} // namespace

class AgendaEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void tasksOfTheEngineOnTheirDay() {
        EngineSession session;
        session.model->start();
        QVERIFY(QTest::qWaitFor([&] { return session.model->phase() != AppModel::Phase::Starting; }, 30000));
        QCOMPARE(session.model->phase(), AppModel::Phase::Ready);
        TaskStore& store = session.model->tasks();

        const QDate today = QDate::currentDate();
        TaskInput daily = dated("Conferir o caixa", today.addDays(-3), QStringLiteral("08:30"));
        daily.recurrence = Repeat{Repeat::Frequency::daily, 1, {}, {}, {}, {}};
        const TaskInput inputs[] = {dated("Revisar a proposta", today.addDays(1), QStringLiteral("10:00")),
                                    daily, dated("Renovar o seguro", today.addDays(1), std::nullopt)};
        for (const TaskInput& input : inputs) {
            auto saved = std::make_shared<std::optional<bool>>();
            store.send("task_save", {{"task", toJson(input)}}, [saved](bool replaced) { *saved = replaced; });
            QVERIFY(QTest::qWaitFor([&] { return saved->has_value(); }, 30000));
            QVERIFY(**saved);
        }
        QTRY_COMPARE_WITH_TIMEOUT(store.tasks().size(), size_t(3), 30000);

        AgendaDayModel day;
        day.setAppModelObject(session.model.get());
        day.setDate(QDateTime(today.addDays(1), QTime(12, 0)));
        // Tomorrow: the all-day task, then by time the daily one's repetition and the proposal.
        QCOMPARE(titles(day.allDayRows()), QStringList{"Renovar o seguro/task"});
        QCOMPARE(titles(day.timedRows()),
                 (QStringList{"Conferir o caixa/projected", "Revisar a proposta/task"}));
        QCOMPARE(day.taskBadge(), QString("3 tarefas"));
        QVERIFY(day.footnote());

        // The daily task is overdue since its day: the pending list has it.
        AgendaInboxModel pending;
        pending.setAppModelObject(session.model.get());
        QCOMPARE(pending.count(), 1);
        QCOMPARE(pending.overdueRows().first().toMap().value("title").toString(),
                 QString("Conferir o caixa"));

        // Completing it in the engine moves it on; the list follows the engine's answer.
        const MailTask* stored = nullptr;
        for (const MailTask& t : store.tasks())
            if (t.title == "Conferir o caixa")
                stored = &t;
        QVERIFY(stored);
        store.complete(*stored);
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(store.tasks().begin(), store.tasks().end(),
                                             [&](const MailTask& t) {
                                                 return t.title == "Conferir o caixa" &&
                                                        t.dueDate != today.addDays(-3).toString("yyyy-MM-dd");
                                             }),
                                 30000);
        // Tomorrow still holds it: its new due day, or a repetition after it.
        QVERIFY(titles(day.timedRows()).first().startsWith("Conferir o caixa/"));
    }
};

QTEST_MAIN(AgendaEndToEndTest)
#include "AgendaEndToEndTest.moc"
