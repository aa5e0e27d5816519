// The date field's choices: where it starts, which moments may be chosen and how a wall time that a
// clock change skips is resolved.

#include "components/DateChoice.h"

#include "platform/Clock.h"

#include <QScopeGuard>
#include <QtTest>

using namespace corvella::app;

namespace {

// The time is in the process's local zone, so the same arguments name a different instant on a
// machine set to another zone.
QDateTime local(int y, int m, int d, int h, int min) {
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot it is named after. The default clock is shared static state, so a test that installs one
// must also remove it before the next test runs.
class DateChoiceTest : public QObject {
    Q_OBJECT
private slots:
    void startsOneHourAhead() {
        ManualClock clock(QDateTime(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC));
        DateChoice::setDefaultClock(&clock);
        // A failed QCOMPARE or QVERIFY returns from the slot at once, and the guard still resets
        // the clock then. It is declared after the clock, so it runs before that stack object is
        // destroyed and no dangling pointer stays installed.
        const auto restore = qScopeGuard([] { DateChoice::setDefaultClock(nullptr); });
        DateChoice choice;
        QCOMPARE(choice.date(), clock.now().addSecs(3600));
        QCOMPARE(choice.earliest(), clock.now());
        QVERIFY(choice.canChoose());
        // Each opening starts again from the new now.
        clock.advance(7200);
        choice.restart();
        QCOMPARE(choice.date(), clock.now().addSecs(3600));
        DateChoice::setDefaultClock(nullptr);
    }

    void aPastMomentCannotBeChosen_data() {
        QTest::addColumn<int>("minutesAhead");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("an hour ahead") << 60 << true;
        QTest::newRow("a minute ahead") << 1 << true;
        // The limit is strict: a moment equal to now is already refused.
        QTest::newRow("now") << 0 << false;
        QTest::newRow("a minute ago") << -1 << false;
        QTest::newRow("yesterday") << -24 * 60 << false;
    }
    void aPastMomentCannotBeChosen() {
        QFETCH(int, minutesAhead);
        QFETCH(bool, allowed);
        const QDateTime now = local(2025, 3, 5, 10, 0);
        QCOMPARE(DateChoiceRules::canChoose(now.addSecs(minutesAhead * 60), now), allowed);
    }

    void theChoiceFollowsTheClock() {
        // A sheet left open past its chosen moment disables confirming at the next look at the clock.
        ManualClock clock(local(2025, 3, 5, 10, 0));
        DateChoice::setDefaultClock(&clock);
        const auto restore = qScopeGuard([] { DateChoice::setDefaultClock(nullptr); });
        DateChoice choice;
        choice.pick(2025, 3, 5, 10, 30);
        QVERIFY(choice.canChoose());
        // 31 minutes take the clock from 10:00 to 10:31, one minute past the picked 10:30.
        clock.advance(31 * 60);
        choice.refresh();
        QVERIFY(!choice.canChoose());
        DateChoice::setDefaultClock(nullptr);
    }

    // The gap rows hold only when the local zone is São Paulo's; in a zone where 00:30 exists that
    // day, the expected 01:00 would not match.
    void wallTimes_data() {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<QDateTime>("expected");
        // São Paulo's clocks went from 00:00 to 01:00 on 2018-11-04 and from 00:00 back to 23:00 on
        // 2019-02-17.
        QTest::newRow("skipped half hour")
            << QDate(2018, 11, 4) << 0 << 30 << QDateTime(QDate(2018, 11, 4), QTime(1, 0));
        QTest::newRow("skipped midnight")
            << QDate(2018, 11, 4) << 0 << 0 << QDateTime(QDate(2018, 11, 4), QTime(1, 0));
        QTest::newRow("after the gap")
            << QDate(2018, 11, 4) << 9 << 15 << QDateTime(QDate(2018, 11, 4), QTime(9, 15));
        QTest::newRow("ordinary day")
            << QDate(2025, 3, 5) << 23 << 59 << QDateTime(QDate(2025, 3, 5), QTime(23, 59));
    }
    void wallTimes() {
        QFETCH(QDate, day);
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(QDateTime, expected);
        const QDateTime found = DateChoiceRules::wallTime(day, hour, minute);
        // Epoch seconds check the instant, and the next line checks the clock reading, which could
        // differ for the same instant held in another zone.
        QCOMPARE(found.toSecsSinceEpoch(), expected.toSecsSinceEpoch());
        QCOMPARE(found.time(), expected.time());
    }

    void aRepeatedHourTakesItsFirstOccurrence() {
        // 23:30 on 2019-02-16 happened twice; the first is still in summer time (UTC-2).
        const QDateTime found = DateChoiceRules::wallTime(QDate(2019, 2, 16), 23, 30);
        // 23:30 at UTC-2 is 01:30 UTC on the next day; the second occurrence, at UTC-3, would give
        // 02:30 UTC.
        QCOMPARE(found.toUTC(), QDateTime(QDate(2019, 2, 17), QTime(1, 30), Qt::UTC));
    }

    void pickingKeepsTheMonth() {
        ManualClock clock(local(2025, 1, 10, 9, 0));
        DateChoice::setDefaultClock(&clock);
        const auto restore = qScopeGuard([] { DateChoice::setDefaultClock(nullptr); });
        DateChoice choice;
        choice.pick(2025, 1, 31, 8, 0);
        choice.pick(2025, 2, 31, 8, 0); // February has no 31st: its last day
        QCOMPARE(choice.date(), local(2025, 2, 28, 8, 0));
        // Hour and minute change separately and leave the rest alone: 08:00 becomes 17:00, then
        // 17:45, still on 28 February.
        choice.pickHour(17);
        choice.pickMinute(45);
        QCOMPARE(choice.date(), local(2025, 2, 28, 17, 45));
        // Days are measured against the clock's 10 January, not the chosen 28 February, and today
        // stays enabled although 09:00 has come.
        QVERIFY(!choice.dayEnabled(QDate(2025, 1, 9)));
        QVERIFY(choice.dayEnabled(QDate(2025, 1, 10)));
        DateChoice::setDefaultClock(nullptr);
    }
};

// The result is zero when every test passes and nonzero otherwise.
int runDateChoiceTests(int argc, char** argv) {
    DateChoiceTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DateChoiceTest.moc"
