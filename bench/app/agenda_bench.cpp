// The agenda over about 2,000 occurrences in a month's grid: 24 daily tasks projected on each of
// the 42 days, and 24 daily events of a calendar folder (.ics files with an RRULE), as many again.
// Measured: the 42 grid days (the cells, then each day's events, tasks and merged entries); one
// day's reload and entries once the files are cached; the same at the first read (a new store, so
// every file is parsed again); and, without a target, the day of 2,000 daily tasks due decades ago.

#include "agenda/AgendaCalendar.h"
#include "agenda/AgendaEntries.h"
#include "inbox/AgendaSidebarModel.h"
#include "model/agenda/AgendaMonth.h"
#include "platform/CalendarStore.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace corvella::app;

namespace {

constexpr int dailySeries = 24; // of each kind: 24 × 42 days ≈ 1,000 occurrences

const QTimeZone& zone() {
    static const QTimeZone z("America/Sao_Paulo");
    return z;
}

QDateTime at(QDate day, int hour) {
    return QDateTime(day, QTime(hour, 0), zone());
}

// A calendar folder of daily events from 1 February 2025, without an end.
struct Calendars {
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;

    Calendars() {
        const QString folder = dir.path() + "/calendars/trabalho/";
        QDir().mkpath(folder);
        for (int i = 0; i < dailySeries; ++i) {
            QFile file(folder + QStringLiteral("daily-%1.ics").arg(i));
            if (!file.open(QIODevice::WriteOnly))
                qFatal("cannot write the calendar");
            file.write(QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:daily-%1\r\n"
                                      "SUMMARY:Reunião diária %1\r\n"
                                      "DTSTART;TZID=America/Sao_Paulo:20250201T%2\r\nDURATION:PT30M\r\n"
                                      "RRULE:FREQ=DAILY\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
                           .arg(i)
                           .arg(QString::asprintf("%02d%02d00", 7 + i / 2, i % 2 * 30))
                           .toUtf8());
        }
        defaults = std::make_unique<UserDefaults>(dir.path() + "/settings.ini");
        FolderCalendarStore grant(dir.path() + "/calendars", defaults.get());
        if (!grant.requestFull())
            qFatal("no access to the calendars");
    }
    std::unique_ptr<FolderCalendarStore> store() const {
        return std::make_unique<FolderCalendarStore>(dir.path() + "/calendars", defaults.get());
    }
};

Calendars& calendars() {
    static Calendars c;
    return c;
}

MailTask dailyTask(int i, const QString& due) {
    MailTask t;
    t.id = QStringLiteral("task-%1").arg(i);
    t.title = QStringLiteral("Conferir o caixa %1").arg(i);
    t.dueDate = due;
    t.dueTime = QString::asprintf("%02d:15", 6 + i % 16);
    t.timeZone = QStringLiteral("America/Sao_Paulo");
    t.createdAt = t.updatedAt = QStringLiteral("2025-01-02T10:00:00Z");
    t.recurrence = Repeat{Repeat::Frequency::daily, 1, {}, std::nullopt, std::nullopt, std::nullopt};
    return t;
}

std::vector<MailTask> dailyTasks(int count, const QString& due) {
    std::vector<MailTask> tasks;
    for (int i = 0; i < count; ++i)
        tasks.push_back(dailyTask(i, due));
    return tasks;
}

// One day as the day page shows it: the calendar reloaded on it, the tasks falling on it, the
// entries merged.
std::vector<AgendaEntry> dayEntries(AgendaCalendar& calendar, const std::vector<MailTask>& tasks,
                                    const QDateTime& date) {
    calendar.reload(date);
    const AgendaDay day = agendaDay(date, zone());
    return agendaEntries(dayTasks(tasks, day), {}, calendar.events());
}

void GridDays(benchmark::State& state) {
    const auto store = calendars().store();
    AgendaCalendar calendar;
    calendar.use(store.get(), calendars().defaults.get());
    const auto tasks = dailyTasks(dailySeries, QStringLiteral("2025-02-01"));
    const QDateTime date = at(QDate(2025, 3, 12), 12);
    AgendaMonth month;
    month.zone = zone();
    dayEntries(calendar, tasks, date); // the files read once
    std::size_t occurrences = 0;
    for (auto _ : state) {
        auto cells = agendaMonthCells(date, date, date, month);
        occurrences = 0;
        for (const AgendaMonthCell& cell : cells)
            occurrences += dayEntries(calendar, tasks, cell.day).size();
        benchmark::DoNotOptimize(cells);
    }
    state.counters["occurrences"] = double(occurrences);
}
BENCHMARK(GridDays)->Unit(benchmark::kMillisecond);

void DayReloadCached(benchmark::State& state) {
    const auto store = calendars().store();
    AgendaCalendar calendar;
    calendar.use(store.get(), calendars().defaults.get());
    const auto tasks = dailyTasks(dailySeries, QStringLiteral("2025-02-01"));
    QDateTime date = at(QDate(2025, 3, 12), 12);
    dayEntries(calendar, tasks, date);
    std::size_t entries = 0;
    for (auto _ : state) {
        date = date.addDays(1); // the next day, as the arrow moves it
        entries = dayEntries(calendar, tasks, date).size();
    }
    state.counters["entries"] = double(entries);
}
BENCHMARK(DayReloadCached)->Unit(benchmark::kMillisecond);

void DayFirstRead(benchmark::State& state) {
    const auto tasks = dailyTasks(dailySeries, QStringLiteral("2025-02-01"));
    const QDateTime date = at(QDate(2025, 3, 12), 12);
    std::size_t entries = 0;
    for (auto _ : state) {
        const auto store = calendars().store(); // nothing cached: every file parsed again
        AgendaCalendar calendar;
        calendar.use(store.get(), calendars().defaults.get());
        entries = dayEntries(calendar, tasks, date).size();
    }
    state.counters["entries"] = double(entries);
}
BENCHMARK(DayFirstRead)->Unit(benchmark::kMillisecond);

// No target: 2,000 daily tasks whose due day is thirty years back, projected onto one day.
void DecadesOverdueDailyTasks(benchmark::State& state) {
    const auto tasks = dailyTasks(2000, QStringLiteral("1995-01-02"));
    const AgendaDay day = agendaDay(at(QDate(2025, 3, 12), 12), zone());
    std::size_t falling = 0;
    for (auto _ : state)
        falling = dayTasks(tasks, day).size();
    state.counters["tasks"] = double(falling);
}
BENCHMARK(DecadesOverdueDailyTasks)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    qputenv("TZ", "America/Sao_Paulo");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
