// Whole-day arithmetic, reminders, postponing, the task order and the groups of the task list.
// The tests run in São Paulo (UTC-3) unless a zone scope says otherwise.

#include "model/session/EngineDates.h"
#include "model/tasks/TaskDates.h"
#include "model/tasks/TaskParts.h"
#include "tests/support/TestSupport.h"
#include "tests/tasks/TaskSupport.h"

#include <QTimeZone>
#include <algorithm>
#include <gtest/gtest.h>

using namespace corvella::app;
using namespace corvella::app::test;

namespace {

const QString sp = QStringLiteral("America/Sao_Paulo");

TEST(TaskDateRules, DayArithmetic) {
    const struct {
        const char* day;
        qint64 by;
        const char* shifted;
    } shifts[] = {{"2025-02-28", 1, "2025-03-01"},
                  {"2024-02-28", 1, "2024-02-29"},
                  {"2025-01-01", -1, "2024-12-31"},
                  {"2025-03-7", 0, "2025-03-07"},
                  {"amanhã", 3, "amanhã"}};
    for (const auto& s : shifts)
        EXPECT_EQ(shiftDay(QString::fromUtf8(s.day), s.by), QString::fromUtf8(s.shifted)) << s.day;
    const struct {
        const char* day;
        int weekday;
    } weekdays[] = {{"2025-03-09", 0}, {"2025-03-15", 6}, {"2025-03-10", 1}, {"x", 0}};
    for (const auto& w : weekdays)
        EXPECT_EQ(weekdayIndex(QString::fromUtf8(w.day)), w.weekday) << w.day;
}

TEST(TaskDateRules, ReminderInstants) {
    using R = ReminderChoice;
    const QDateTime custom = utc(2025, 1, 1, 8);
    const struct {
        std::optional<QString> day, time;
        R choice;
        std::optional<QString> expected;
    } cases[] = {
        {"2025-03-07", std::nullopt, R::hourBefore, std::nullopt},
        {"2025-03-07", std::nullopt, R::dayBefore, "2025-03-06T12:00:00Z"},
        {"2025-03-07", "14:30", R::hourBefore, "2025-03-07T16:30:00Z"},
        {"2025-03-07", "14:30", R::atDue, "2025-03-07T17:30:00Z"},
        {std::nullopt, std::nullopt, R::atDue, std::nullopt},
        {std::nullopt, std::nullopt, R::custom, "2025-01-01T08:00:00Z"},
        {"2025-03-07", "14:30", R::none, std::nullopt},
        {"2025-xx", "14:30", R::atDue, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reminderTime(c.day, c.time, sp, c.choice, custom), c.expected)
            << c.day.value_or("-").toStdString() << ' ' << int(c.choice);
    EXPECT_EQ(dueMomentText(QString("2025-03-07"), std::nullopt, sp), "2025-03-07T12:00:00Z");
    EXPECT_EQ(dueMomentText(std::nullopt, QString("10:00"), sp), std::nullopt);

    // A day before across the change to summer time in Berlin (30 March 2025): in seconds, so the
    // reminder lands an hour off the clock time of the day before.
    const auto berlin =
        reminderTime(QString("2025-03-30"), QString("12:00"), "Europe/Berlin", R::dayBefore, {});
    EXPECT_EQ(berlin, "2025-03-29T10:00:00Z"); // 11:00 on the 29th, not 12:00
}

TEST(TaskDateRules, TheChoiceOfAStoredReminder) {
    MailTask t = openTask("1", "2025-03-07", "14:30");
    const struct {
        std::optional<QString> remindAt;
        std::optional<QString> dueTime;
        ReminderChoice expected;
    } cases[] = {
        {std::nullopt, "14:30", ReminderChoice::none},
        {"2025-03-07T17:30:00Z", "14:30", ReminderChoice::atDue},
        {"2025-03-07T16:30:00.4Z", "14:30", ReminderChoice::hourBefore},
        {"2025-03-06T17:30:00Z", "14:30", ReminderChoice::dayBefore},
        // The due time edited without moving the reminder.
        {"2025-03-07T16:30:00Z", "15:00", ReminderChoice::custom},
        // All day: 08:00 of the day is custom (an hour before needs a time); 09:00 the day before is
        // dayBefore.
        {"2025-03-07T11:00:00Z", std::nullopt, ReminderChoice::custom},
        {"2025-03-06T12:00:00Z", std::nullopt, ReminderChoice::dayBefore},
    };
    for (const auto& c : cases) {
        t.remindAt = c.remindAt;
        t.dueTime = c.dueTime;
        EXPECT_EQ(reminderChoice(t), c.expected) << c.remindAt.value_or("-").toStdString();
    }
}

TEST(TaskDateRules, Postponing) {
    MailTask t = openTask("1", "2025-03-07", std::nullopt);
    t.remindAt = "2025-03-07T11:00:00Z"; // 08:00 in São Paulo
    auto moved = postponed(t, 1);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->dueDate, "2025-03-08");
    EXPECT_EQ(moved->remindAt, "2025-03-08T11:00:00Z");
    EXPECT_EQ(moved->actionAt, std::nullopt);

    // From 28 February of a common year, with an action: its next send follows the new day.
    MailTask routine = openTask("2", "2025-02-28", "10:00");
    routine.remindAt = "2025-02-28T12:00:00Z";
    routine.action = TaskAction::empty();
    routine.actionAt = "2025-02-28T13:00:00Z";
    moved = postponed(routine, 1);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->dueDate, "2025-03-01");
    EXPECT_EQ(moved->remindAt, "2025-03-01T12:00:00Z");
    EXPECT_EQ(moved->actionAt, "2025-03-01T13:00:00Z");

    // Across a change of summer time the reminder keeps its clock time in the task's zone.
    MailTask berlin = openTask("3", "2025-03-29", "12:00", "Europe/Berlin");
    berlin.remindAt = "2025-03-29T10:00:00Z"; // 11:00 CET
    moved = postponed(berlin, 1);
    EXPECT_EQ(moved->remindAt, "2025-03-30T09:00:00Z"); // 11:00 CEST

    EXPECT_FALSE(postponed(openTask("4"), 1));
    EXPECT_FALSE(postponed(openTask("5", "março"), 1));
}

TEST(TaskDateRules, DefaultRepeat) {
    using F = Repeat::Frequency;
    EXPECT_EQ(defaultRepeat(F::monthly, "2025-03-31", 2).monthDay, 31);
    EXPECT_EQ(defaultRepeat(F::yearly, "2025-03-07", 1).monthDay, 7);
    EXPECT_EQ(defaultRepeat(F::weekly, "2025-03-07", 1).monthDay, std::nullopt);
    EXPECT_EQ(defaultRepeat(F::monthly, "2025-03-xx", 1).monthDay, std::nullopt);
    const Repeat r = defaultRepeat(F::daily, "2025-03-07", 3);
    EXPECT_EQ(r.interval, 3);
    EXPECT_TRUE(r.weekdays.empty());
    EXPECT_FALSE(r.until || r.count);
}

TEST(TaskDateRules, GroupsAtAMoment) {
    const QDateTime now = local(2025, 3, 7, 9, 0).addSecs(10); // 09:00:10 in São Paulo
    const struct {
        MailTask task;
        TaskGroup group;
    } cases[] = {
        {withState(openTask("a", "2025-03-01"), TaskState::done), TaskGroup::done},
        {withState(openTask("b", "2025-03-20"), TaskState::canceled), TaskGroup::done},
        {openTask("c", "2025-03-07", "09:00"), TaskGroup::overdue},
        {openTask("d", "2025-03-07"), TaskGroup::today},
        {openTask("e", "2025-3-7", "23:00"), TaskGroup::upcoming},
        {openTask("f", "2025-03-08"), TaskGroup::upcoming},
        {openTask("g"), TaskGroup::someday},
        {openTask("h", "sexta"), TaskGroup::someday},
        // Judged in the task's own zone: 20:00 in Tokyo has passed while São Paulo is at 09:00.
        {openTask("i", "2025-03-07", "20:00", "Asia/Tokyo"), TaskGroup::overdue},
        {openTask("k", "2025-03-07", "23:00", "Asia/Tokyo"), TaskGroup::today},
    };
    for (const auto& c : cases)
        EXPECT_EQ(taskGroup(c.task, now), c.group) << c.task.id.toStdString();

    // All day stays today until 23:59 of its zone, then is late from the next tick.
    const MailTask allDay = openTask("j", "2025-03-07");
    EXPECT_EQ(taskGroup(allDay, local(2025, 3, 7, 23, 59)), TaskGroup::today);
    EXPECT_EQ(taskGroup(allDay, local(2025, 3, 7, 23, 59).addSecs(1)), TaskGroup::overdue);
}

TEST(TaskDateRules, TheTaskOrder) {
    MailTask sameA = openTask("sameA", "2025-03-08", "10:00");
    MailTask sameB = openTask("sameB", "2025-03-08", "10:00");
    sameB.createdAt = "2025-03-02T00:00:00Z"; // newer: first
    std::vector<MailTask> tasks = {
        withState(openTask("done-old"), TaskState::done, "2025-03-01T00:00:00Z"),
        openTask("someday"),
        withState(openTask("canceled-new"), TaskState::canceled, "2025-03-03T00:00:00Z"),
        sameA,
        openTask("tomorrow", "2025-03-08"),
        sameB,
        openTask("early", "2025-03-08", "08:00"),
    };
    const QStringList expected{"early", "sameB", "sameA", "tomorrow", "someday", "canceled-new", "done-old"};
    // The list's sort reads each due moment once; it orders exactly as the comparison does.
    std::vector<const MailTask*> pointers;
    for (const auto& t : tasks)
        pointers.push_back(&t);
    sortTasks(pointers);
    QStringList sorted;
    for (const MailTask* t : pointers)
        sorted << t->id;
    EXPECT_EQ(sorted, expected);
    std::stable_sort(tasks.begin(), tasks.end(), taskPrecedes);
    QStringList ids;
    for (const auto& t : tasks)
        ids << t.id;
    EXPECT_EQ(ids, expected);
}

// The task list and the today items place many tasks at once: the order of sortTasks and the group
// of taskGroup, in the task's own zone, at every moment.
TEST(TaskDateRules, PlacingAgreesWithTheOrderAndTheGroups) {
    std::vector<MailTask> tasks = {
        withState(openTask("done", "2025-03-01"), TaskState::done),
        withState(openTask("canceled", "2025-03-20"), TaskState::canceled, "2025-03-04T00:00:00Z"),
        openTask("nine", "2025-03-07", "09:00"),
        openTask("allDay", "2025-03-07"),
        openTask("unpadded", "2025-3-7", "23:0"),
        openTask("tomorrow", "2025-03-08"),
        openTask("someday"),
        openTask("unreadable", "sexta"),
        openTask("tokyoLate", "2025-03-07", "20:00", "Asia/Tokyo"),
        openTask("tokyoToday", "2025-03-07", "23:00", "Asia/Tokyo"),
        openTask("noZone", "2025-03-07", "12:00", ""),
        openTask("unknownZone", "2025-03-07", "12:00", "Mars/Olympus"),
        openTask("carried", "2025-02-35", "24:30"),
    };
    tasks.push_back(openTask("sameMoment", "2025-03-07", "09:00"));
    tasks.back().createdAt = "2025-03-02T00:00:00Z";
    std::vector<const MailTask*> pointers;
    for (const auto& t : tasks)
        pointers.push_back(&t);
    for (const QDateTime& now : {local(2025, 3, 7, 9, 0).addSecs(10), local(2025, 3, 7, 23, 59),
                                 local(2025, 3, 8, 0, 0), local(2025, 3, 1, 12, 0)}) {
        std::vector<const MailTask*> sorted = pointers;
        sortTasks(sorted);
        const auto placed = placeTasks(pointers, now);
        ASSERT_EQ(placed.size(), sorted.size());
        for (std::size_t i = 0; i < placed.size(); ++i) {
            EXPECT_EQ(placed[i].task, sorted[i]) << i << " at " << now.toString().toStdString();
            EXPECT_EQ(placed[i].group, taskGroup(*sorted[i], now)) << sorted[i]->id.toStdString();
        }
    }
    // The engine's own day and time texts read as the general reading does.
    EXPECT_EQ(taskDate("2025-03-07", "09:05", "America/Sao_Paulo"),
              taskDate("2025-3-7", "9:5", "America/Sao_Paulo"));
    EXPECT_EQ(taskDate("2025-03-07", "09:05", "UTC"), QDateTime(QDate(2025, 3, 7), QTime(9, 5), Qt::UTC));
    EXPECT_EQ(taskDate("2025-03-0x", "09:05", "UTC"), std::nullopt);
    EXPECT_EQ(taskDate("2025-03-07", "09-05", "UTC"), std::nullopt);
}

// Due moments and the day of a moment are worked out from one offset per zone and day away from a
// change of offset; on the days around one the zone database answers. Both must agree with it
// every day of a year, in zones with and without summer time and one whose change falls at midnight.
TEST(TaskDateRules, DueMomentsAgreeWithTheZoneDatabaseAllYear) {
    for (const char* zone : {"America/New_York", "Europe/Lisbon", "America/Sao_Paulo", "Australia/Lord_Howe",
                             "Asia/Kolkata", "America/Santiago"}) {
        const QTimeZone there(zone);
        ASSERT_TRUE(there.isValid()) << zone;
        // 2018 has São Paulo's last change at midnight; Santiago changes at midnight too.
        for (QDate day(2018, 1, 1); day <= QDate(2018, 12, 31); day = day.addDays(1)) {
            const QString dayText = day.toString(Qt::ISODate);
            for (const QTime time :
                 {QTime(0, 0), QTime(0, 30), QTime(1, 30), QTime(2, 30), QTime(12, 0), QTime(23, 59)}) {
                const QDateTime direct(day, time, there);
                const auto computed = taskDate(dayText, time.toString("HH:mm"), zone);
                if (!direct.isValid()) {
                    EXPECT_FALSE(computed.has_value()) << zone << " " << qPrintable(dayText);
                    continue;
                }
                ASSERT_TRUE(computed.has_value()) << zone << " " << qPrintable(dayText);
                EXPECT_EQ(computed->toMSecsSinceEpoch(), direct.toMSecsSinceEpoch())
                    << zone << " " << qPrintable(dayText) << " " << qPrintable(time.toString());
                const QDateTime back = computed->toTimeZone(there);
                const DayAndTime parts = taskDayAndTime(*computed, zone);
                EXPECT_EQ(parts.day, back.date().toString(Qt::ISODate)) << zone;
                EXPECT_EQ(parts.time, back.time().toString("HH:mm")) << zone;
            }
        }
    }
}

} // namespace
