// The agenda's rules without a window: where a task falls in a range (its due day or a projected
// repetition) and the month grid's arithmetic, with the zone and first weekday given.

#include "agenda/AgendaRecurrence.h"
#include "model/agenda/AgendaMonth.h"
#include "tests/support/TestClasses.h"

#include <QtTest>

using namespace corvella::app;
using namespace corvella::app::AgendaRecurrence;

// QVariant must be able to hold a Rule for addColumn<Rule> and QFETCH to carry it between the data
// function and its test. The macro has to stand at global scope, so it comes before the namespace
// opens.
Q_DECLARE_METATYPE(AgendaRecurrence::Rule)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace agenda_rules {

namespace {

Rule rule(Frequency f, int interval = 1) {
    Rule r;
    r.frequency = f;
    r.interval = interval;
    return r;
}

// The range of one day in São Paulo.
std::pair<QDateTime, QDateTime> dayIn(const QString& day, const char* zone = "America/Sao_Paulo") {
    // Both ends come from startOfDay on a calendar date, not from midnight plus 24 hours, so the
    // range stays right on days when clocks change or midnight is skipped. The end is the first
    // instant of the following day.
    const QDateTime start = QDate::fromString(day, "yyyy-MM-dd").startOfDay(QTimeZone(zone));
    return {start, QDate::fromString(day, "yyyy-MM-dd").addDays(1).startOfDay(QTimeZone(zone))};
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs each as a test. The rule tests
// step or project days from plain values, and the grid tests build an AgendaMonth with its zone
// and first weekday, so nothing depends on the machine's locale or clock.
class AgendaRulesTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this first, then runs nextDayOfARule once per row. The values in a row must
    // follow the order and types of the columns.
    void nextDayOfARule_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<Rule>("rule");
        QTest::addColumn<QStringList>("next"); // the following days, in order; empty: none
        using F = Frequency;
        QTest::newRow("daily every 3")
            << "2025-01-30" << rule(F::daily, 3) << QStringList{"2025-02-02", "2025-02-05"};
        // Weekdays count from 1 for Monday. 5 March is the last chosen day of its week, so the
        // interval applies and the next day is Monday the 17th, two weeks after Monday the 3rd.
        Rule monWed = rule(F::weekly, 2);
        monWed.weekdays = {1, 3};
        QTest::newRow("weekly Mon/Wed every 2 from a Wednesday")
            << "2025-03-05" << monWed << QStringList{"2025-03-17", "2025-03-19"};
        // Wednesday is still ahead in the same week, so the two-week interval is not applied yet.
        QTest::newRow("weekly Mon/Wed every 2 from a Monday")
            << "2025-03-03" << monWed << QStringList{"2025-03-05"};
        // Values outside 1 to 7 are dropped. With none left, the rule falls back to the weekday of
        // the starting day: Wednesday the 5th plus 14 days is the 19th.
        Rule invalid = rule(F::weekly, 2);
        invalid.weekdays = {9, -1};
        QTest::newRow("weekly with no valid weekday") << "2025-03-05" << invalid << QStringList{"2025-03-19"};
        // Order and duplicates must not matter: the second 3 must not give the same Wednesday
        // again.
        Rule repeated = rule(F::weekly, 1);
        repeated.weekdays = {3, 3, 1};
        QTest::newRow("weekly [3, 3, 1]")
            << "2025-03-03" << repeated << QStringList{"2025-03-05", "2025-03-10"};
        // Without monthDay, the day number comes from the previous day alone, so once February
        // shortens 31 to 28, March stays on 28.
        QTest::newRow("monthly from the 31st carries the short month")
            << "2025-01-31" << rule(F::monthly) << QStringList{"2025-02-28", "2025-03-28"};
        // A fixed monthDay is cut to the length of each month separately, so March returns to 31
        // after February's 28.
        Rule day31 = rule(F::monthly);
        day31.monthDay = 31;
        QTest::newRow("monthly on day 31")
            << "2025-01-31" << day31 << QStringList{"2025-02-28", "2025-03-31"};
        // Out-of-range month days are clamped, not rejected: 0 becomes the 1st, and 40 below
        // becomes the last day of each month.
        Rule day0 = rule(F::monthly);
        day0.monthDay = 0;
        QTest::newRow("monthly on day 0") << "2025-01-15" << day0 << QStringList{"2025-02-01", "2025-03-01"};
        Rule day40 = rule(F::monthly);
        day40.monthDay = 40;
        QTest::newRow("monthly on day 40")
            << "2025-01-15" << day40 << QStringList{"2025-02-28", "2025-03-31"};
        // The 28th carries on as in the monthly case, so even the leap year 2028 gives 28
        // February.
        QTest::newRow("yearly from 29 February")
            << "2024-02-29" << rule(F::yearly)
            << QStringList{"2025-02-28", "2026-02-28", "2027-02-28", "2028-02-28"};
        // An interval below 1 could never move forward, so it gives no next day, and neither does
        // a malformed starting day.
        QTest::newRow("interval 0") << "2025-01-01" << rule(F::daily, 0) << QStringList{};
        QTest::newRow("interval -2") << "2025-01-01" << rule(F::monthly, -2) << QStringList{};
        QTest::newRow("not a day") << "2025-1" << rule(F::daily) << QStringList{};
    }
    void nextDayOfARule() {
        QFETCH(QString, from);
        QFETCH(Rule, rule);
        QFETCH(QStringList, next);
        QString day = from;
        for (const QString& expected : next) {
            // Each result is the input of the next call, which is how a shortened day carries
            // over. QCOMPARE returns from the test on a mismatch, so the dereference below is
            // reached only when a day was found.
            const auto got = nextDay(day, rule);
            QCOMPARE(got, std::optional<QString>(expected));
            day = *got;
        }
        // Only an empty list claims that the rule has no next day; a filled list just stops
        // checking after its last entry.
        if (next.isEmpty())
            QCOMPARE(nextDay(from, rule), std::nullopt);
    }

    void occurrencesInADay() {
        struct Case {
            const char* name;
            TaskDates task;
            QString day; // the range: this day in São Paulo
            // Holds the day, the instant in UTC and whether it is a projected repetition (true) or
            // the due day itself (false). Empty means nothing falls in the range.
            std::optional<Occurrence> expected;
        };
        const QTimeZone sp("America/Sao_Paulo");
        // Reads the wall-clock time in the given zone and then converts it: 09:30 in São Paulo on
        // 5 March 2025 is 12:30 UTC.
        const auto at = [&sp](const char* day, int h, int m, const QTimeZone& zone) {
            return QDateTime(QDate::fromString(day, "yyyy-MM-dd"), QTime(h, m), zone).toUTC();
        };
        // The base of the cases: each later task is a copy with a field or two changed, so a
        // change here reaches all of them.
        TaskDates plain;
        plain.dueDate = "2025-03-05";
        plain.dueTime = "09:30";
        plain.timeZone = "America/Sao_Paulo";
        TaskDates noTime = plain;
        noTime.dueTime.reset();
        // Built from noTime, so the noon default applies in the task's own zone. The instant
        // equals the start of the São Paulo range, which shows that the start is included.
        TaskDates tokyo = noTime;
        tokyo.timeZone = "Asia/Tokyo"; // 12:00 in Tokyo is 00:00 of the same day in São Paulo
        TaskDates done = plain;
        done.open = false;
        TaskDates undated = plain;
        undated.dueDate.reset();
        TaskDates daily = plain;
        daily.recurrence = rule(Frequency::daily);
        // The count includes the due day: 3 covers the 5th, 6th and 7th, so the 8th is empty.
        TaskDates counted = daily;
        counted.recurrence->count = 3;
        // Two occurrences are already used, so the due day is the third and last, and nothing is
        // projected onto the 6th.
        TaskDates countedLate = counted;
        countedLate.occurrences = 2;
        // The until day is inclusive: the 7th still has a repetition and the 8th has none.
        TaskDates until = daily;
        until.recurrence->until = "2025-03-07";
        // An unreadable time gives no occurrence at all, unlike a missing time, which means noon.
        TaskDates nineH = plain;
        nineH.dueTime = "9h";
        TaskDates stuck = plain;
        stuck.recurrence = rule(Frequency::daily, 0);
        TaskDates since1995 = daily;
        since1995.dueDate = "1995-01-01";
        // 11,673 days is 3,891 steps of 3, so 17 December 2026 is a repetition and the day after
        // is not.
        TaskDates every3 = since1995;
        every3.recurrence = rule(Frequency::daily, 3);
        // No weekdays are set, so the due day's Wednesday is used. 52 weeks is 26 whole steps; 53
        // weeks lands in a skipped week.
        TaskDates fortnightly = plain; // a Wednesday
        fortnightly.recurrence = rule(Frequency::weekly, 2);
        // The due day is number 1, so number 11,000 falls 10,999 days later, on 11 February 2025.
        TaskDates countedLong = since1995;
        countedLong.recurrence->count = 11'000;
        TaskDates untilLong = since1995;
        untilLong.recurrence->until = "2026-12-16";
        // Must equal plain's due day. The two dates derived from it bracket how far a daily rule
        // is projected: 11,999 days on is found, 12,000 is not.
        const QDate due(2025, 3, 5);
        const QString far = due.addDays(11'999).toString("yyyy-MM-dd");
        const QString beyond = due.addDays(12'000).toString("yyyy-MM-dd");
        const std::vector<Case> cases{
            {"its own day", plain, "2025-03-05",
             Occurrence{"2025-03-05", at("2025-03-05", 9, 30, sp), false}},
            {"a day after, no rule", plain, "2025-03-06", std::nullopt},
            {"a day before", plain, "2025-03-04", std::nullopt},
            {"no time: noon", noTime, "2025-03-05",
             Occurrence{"2025-03-05", at("2025-03-05", 12, 0, sp), false}},
            {"another zone", tokyo, "2025-03-05",
             Occurrence{"2025-03-05", at("2025-03-05", 12, 0, QTimeZone("Asia/Tokyo")), false}},
            {"done", done, "2025-03-05", std::nullopt},
            {"no due day", undated, "2025-03-05", std::nullopt},
            {"daily, own day", daily, "2025-03-05",
             Occurrence{"2025-03-05", at("2025-03-05", 9, 30, sp), false}},
            {"daily, three days on", daily, "2025-03-08",
             Occurrence{"2025-03-08", at("2025-03-08", 9, 30, sp), true}},
            {"count 3, second repetition", counted, "2025-03-07",
             Occurrence{"2025-03-07", at("2025-03-07", 9, 30, sp), true}},
            {"count 3, third repetition", counted, "2025-03-08", std::nullopt},
            {"count 3 after 2, only the due day", countedLate, "2025-03-06", std::nullopt},
            {"until, its own day", until, "2025-03-07",
             Occurrence{"2025-03-07", at("2025-03-07", 9, 30, sp), true}},
            {"until, after it", until, "2025-03-08", std::nullopt},
            {"9h", nineH, "2025-03-05", std::nullopt},
            {"interval 0", stuck, "2025-03-06", std::nullopt},
            {"11,999 days on", daily, far, Occurrence{far, taskDateAt(far, sp), true}},
            {"12,000 days on", daily, beyond, std::nullopt},
            // 1995-01-01 to 2026-12-17 is 11,673 days; 2026-12-18 is one more.
            {"daily since 1995", since1995, "2026-12-17",
             Occurrence{"2026-12-17", at("2026-12-17", 9, 30, sp), true}},
            {"every 3 days since 1995, on a step", every3, "2026-12-17",
             Occurrence{"2026-12-17", at("2026-12-17", 9, 30, sp), true}},
            {"every 3 days since 1995, off a step", every3, "2026-12-18", std::nullopt},
            {"every 2 weeks, 52 weeks on", fortnightly, "2026-03-04",
             Occurrence{"2026-03-04", at("2026-03-04", 9, 30, sp), true}},
            {"every 2 weeks, 53 weeks on", fortnightly, "2026-03-11", std::nullopt},
            {"count 11,000 since 1995, used up", countedLong, "2026-12-17", std::nullopt},
            {"count 11,000 since 1995, its last", countedLong, "2025-02-11",
             Occurrence{"2025-02-11", at("2025-02-11", 9, 30, sp), true}},
            {"count 11,000 since 1995, one after", countedLong, "2025-02-12", std::nullopt},
            {"until the day before", untilLong, "2026-12-17", std::nullopt},
            {"until, its last day", untilLong, "2026-12-16",
             Occurrence{"2026-12-16", at("2026-12-16", 9, 30, sp), true}},
        };
        // A failed QCOMPARE leaves the whole test function, so the cases after the first mismatch
        // do not run.
        for (const Case& c : cases) {
            const auto [start, end] = dayIn(c.day);
            QCOMPARE(occurrence(c.task, start, end), c.expected);
        }
    }

    void monthGrid() {
        struct Case {
            const char* name;
            QDate date;
            Qt::DayOfWeek first;
            QDate firstCell;
            // Cells before the 1st of the month, and so also the index of the 1st. March 2026
            // starts on a Sunday, so a Monday-first week has 6, from 23 to 28 February.
            int leading;
            // Weekday indexes in column order, with 0 for Sunday and 6 for Saturday, unlike
            // Qt::DayOfWeek, where Sunday is 7.
            QList<int> columns;
        };
        const std::vector<Case> cases{
            // February 2026 starts on a Sunday and has 28 days.
            {"1st on the first weekday",
             QDate(2026, 2, 17),
             Qt::Sunday,
             QDate(2026, 2, 1),
             0,
             {0, 1, 2, 3, 4, 5, 6}},
            {"1st on the last weekday",
             QDate(2026, 3, 31),
             Qt::Monday,
             QDate(2026, 2, 23),
             6,
             {1, 2, 3, 4, 5, 6, 0}},
            {"Saturday first", QDate(2025, 3, 5), Qt::Saturday, QDate(2025, 3, 1), 0, {6, 0, 1, 2, 3, 4, 5}},
            {"Monday first", QDate(2025, 3, 5), Qt::Monday, QDate(2025, 2, 24), 5, {1, 2, 3, 4, 5, 6, 0}},
        };
        for (const Case& c : cases) {
            AgendaMonth month{QTimeZone("America/Sao_Paulo"), c.first};
            // 23:59 in São Paulo is already the next day in UTC. For 31 March that would be April,
            // so the month must be read in the grid's own zone.
            const auto days = month.days(QDateTime(c.date, QTime(23, 59), month.zone));
            // The grid is six rows of seven whatever the month's length, so its size does not
            // vary.
            QCOMPARE(days.size(), 42);
            QCOMPARE(days.first(), c.firstCell.startOfDay(month.zone));
            QCOMPARE(days.at(c.leading).toTimeZone(month.zone).date().day(), 1);
            // Neighbours are compared as local dates, not by elapsed hours, so a repeated or
            // missing day is caught even where a day is not 24 hours long.
            for (int i = 1; i < 42; ++i)
                QCOMPARE(days.at(i - 1).toTimeZone(month.zone).date().addDays(1),
                         days.at(i).toTimeZone(month.zone).date());
            QCOMPARE(month.weekdayIndexes(), c.columns);
        }
        // A 28-day February from a Sunday-first week: the last two rows are March.
        AgendaMonth sunday{QTimeZone("America/Sao_Paulo"), Qt::Sunday};
        const auto feb = sunday.days(QDateTime(QDate(2026, 2, 1), QTime(0, 0), sunday.zone));
        QCOMPARE(feb.at(28).toTimeZone(sunday.zone).date(), QDate(2026, 3, 1));
    }

    void monthStartsAndShifts() {
        AgendaMonth month{QTimeZone("America/Sao_Paulo"), Qt::Sunday};
        // The hardest instant of the month: in UTC it is already 1 February, and February has no
        // 31st. Adding 1 must still give February, so the shift has to work on months and not on
        // the day number.
        const QDateTime late(QDate(2025, 1, 31), QTime(23, 59, 59), month.zone);
        QCOMPARE(month.start(late), QDate(2025, 1, 1).startOfDay(month.zone));
        QCOMPARE(month.adding(-1, late), QDate(2024, 12, 1).startOfDay(month.zone));
        QCOMPARE(month.adding(12, late), QDate(2026, 1, 1).startOfDay(month.zone));
        QCOMPARE(month.adding(1, late), QDate(2025, 2, 1).startOfDay(month.zone));
    }

    void daylightSavingKeepsOneCellPerDay() {
        // New York's clocks go forward on 9 March 2025 and back on 2 November 2025.
        AgendaMonth month{QTimeZone("America/New_York"), Qt::Sunday};
        // Both grids contain their clock change. Stepping by 24 hours from midnight on 2 November,
        // a 25-hour day, would reach 23:00 of the same date and repeat it.
        for (const QDate& d : {QDate(2025, 3, 15), QDate(2025, 11, 15)}) {
            const auto days = month.days(QDateTime(d, QTime(12, 0), month.zone));
            QCOMPARE(days.size(), 42);
            for (const QDateTime& day : days)
                QCOMPARE(day.toTimeZone(month.zone).time(), QTime(0, 0));
            for (int i = 1; i < 42; ++i)
                QCOMPARE(days.at(i - 1).toTimeZone(month.zone).date().addDays(1),
                         days.at(i).toTimeZone(month.zone).date());
        }
        // São Paulo kept daylight saving until 2019, when midnight itself was skipped.
        AgendaMonth sp{QTimeZone("America/Sao_Paulo"), Qt::Sunday};
        // Thursday 1 November puts Sunday 28 October in cell 0 and 4 November in cell 7. That day
        // began at 01:00, so a cell holds the first instant of its day and not necessarily 00:00.
        const auto nov2018 = sp.days(QDateTime(QDate(2018, 11, 10), QTime(12, 0), sp.zone));
        QCOMPARE(nov2018.size(), 42);
        QCOMPARE(nov2018.at(7).toTimeZone(sp.zone).date(), QDate(2018, 11, 4));
        QCOMPARE(nov2018.at(7).toTimeZone(sp.zone).time(), QTime(1, 0));
    }

private:
    // The 09:30 must match plain's due time. Unlike the local lambda, it takes a QString, which
    // the computed far date needs. It is not a slot, so Qt Test does not run it.
    static QDateTime taskDateAt(const QString& day, const QTimeZone& zone) {
        return QDateTime(QDate::fromString(day, "yyyy-MM-dd"), QTime(9, 30), zone).toUTC();
    }
};

} // namespace agenda_rules

// The Q_OBJECT class lives in a .cpp file, so the moc output is included right after; without it
// the class's meta-object would be undefined at link time.
CORVELLA_QTEST_GUILESS_MAIN(runAgendaRulesTests, agenda_rules::AgendaRulesTest)
#include "AgendaRulesTest.moc"
