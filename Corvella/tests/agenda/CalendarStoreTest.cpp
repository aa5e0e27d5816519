// The calendars as a folder of iCalendar files, on fixture folders made at test time: which
// occurrences a day holds (midnight boundaries, repeating, moved and skipped occurrences, all-day),
// titles, broken files, access, the invitation links, and the files written for a new event.
// Runs in São Paulo (TZ).

#include "platform/CalendarStore.h"

#include "agenda/AgendaCalendar.h"
#include "model/agenda/AgendaLinks.h"
#include "platform/UserDefaults.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace corvella::app;

namespace {

// Times are built and printed in this named zone. In March 2025 it is three hours behind UTC, so
// 15:00Z reads as 12:00.
const QTimeZone sp("America/Sao_Paulo");

// Wraps the properties of one event in a calendar. The body has to end with a line break, because
// END:VEVENT follows it directly.
QByteArray vevent(const QByteArray& body) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Test//PT\r\nBEGIN:VEVENT\r\n" + body +
           "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

// Creates missing parent folders and replaces an existing file. The text is on disk when the
// function returns, as the file closes with its scope; a failed open ends this helper but not its
// caller.
void write(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Loads the day through an instant at noon and returns the events in the calendar's own order. The
// printed date is that of the event's start, so one that began the evening before reads "@09" in
// the list for the 10th.
QStringList titlesOn(AgendaCalendar& calendar, const QDate& day) {
    calendar.reload(QDateTime(day, QTime(12, 0), sp));
    QStringList out;
    for (const auto& e : calendar.events())
        out << e.title + "@" + e.start.toTimeZone(sp).toString("dd HH:mm");
    return out;
}

} // namespace

// Each test gets a newly written calendar folder and empty settings, so access and links granted
// in one test do not reach the next.
class CalendarStoreTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // The order of the members matters at destruction: the calendar goes first, then the store it
    // uses, then the settings both were given.
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<FolderCalendarStore> store;
    AgendaCalendar calendar;

private slots:
    void init() {
        QDir(dir.path() + "/calendars").removeRecursively();
        QFile::remove(dir.path() + "/settings.ini");
        defaults = std::make_unique<UserDefaults>(dir.path() + "/settings.ini");
        store = std::make_unique<FolderCalendarStore>(dir.path() + "/calendars", defaults.get());
        calendar.use(store.get(), defaults.get());
        const QString work = dir.path() + "/calendars/trabalho/";
        // The file ends with a line feed, while the calendar's name is expected as plain
        // "Trabalho".
        write(work + "displayname", "Trabalho\n");
        // Runs from 22:00 on the 9th to 02:00 on the 10th, so it has to be found on a day it did
        // not start on.
        write(work + "night.ics", vevent("UID:night\r\nSUMMARY:Plantão\r\n"
                                         "DTSTART;TZID=America/Sao_Paulo:20250309T220000\r\n"
                                         "DTEND;TZID=America/Sao_Paulo:20250310T020000\r\n"));
        // In São Paulo this is 22:00 to 00:00 on the 9th. The end is exclusive, so the event
        // touches the 10th without belonging to it.
        write(work + "ends-at-midnight.ics",
              vevent("UID:late\r\nSUMMARY:Até meia-noite\r\n"
                     "DTSTART:20250310T010000Z\r\nDTEND:20250310T030000Z\r\n"));
        // Thirty daily occurrences from 3 March run to 1 April. EXDATE removes the 11th, and the
        // second VEVENT, with the same UID, moves the 12th from 09:30 to 11:00 under a new title.
        write(work + "standup.ics",
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:standup\r\nSUMMARY:Daily\r\n"
              "DTSTART;TZID=America/Sao_Paulo:20250303T093000\r\nDURATION:PT15M\r\n"
              "RRULE:FREQ=DAILY;COUNT=30\r\n"
              "EXDATE;TZID=America/Sao_Paulo:20250311T093000\r\nEND:VEVENT\r\n"
              "BEGIN:VEVENT\r\nUID:standup\r\nSUMMARY:Daily (mudou)\r\n"
              "RECURRENCE-ID;TZID=America/Sao_Paulo:20250312T093000\r\n"
              "DTSTART;TZID=America/Sao_Paulo:20250312T110000\r\nDTEND;TZID=America/"
              "Sao_Paulo:20250312T111500\r\n"
              "END:VEVENT\r\nEND:VCALENDAR\r\n");
        // For dates without a time the end is exclusive too: 10 to 11 March is the single day of
        // the 10th.
        write(work + "holiday.ics", vevent("UID:holiday\r\nSUMMARY:Feriado\r\nDTSTART;VALUE=DATE:20250310\r\n"
                                           "DTEND;VALUE=DATE:20250311\r\n"));
        // Has no SUMMARY, which is what brings out the title "Sem título"; 15:00Z is 12:00 in São
        // Paulo.
        write(work + "untitled.ics",
              vevent("UID:untitled\r\nDTSTART:20250310T150000Z\r\nDTEND:20250310T160000Z\r\n"));
        // Cut off in the middle and with an unreadable start. It must drop out alone, without
        // taking the folder's other events with it.
        write(work + "broken.ics", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:garbage");
        write(work + "notes.txt", "not a calendar");
        // A second calendar without a display name, titled by its folder.
        write(dir.path() + "/calendars/casa/x.ics",
              vevent("UID:x\r\nSUMMARY:Jantar\r\nDTSTART:20250310T220000Z\r\nDTEND:20250310T230000Z\r\n"));
    }

    // Goes through the three levels in order: no access, write-only, full. The calendar counts as
    // authorized only at the last, which is also stored in the settings.
    void accessDecidesWhatIsRead() {
        QVERIFY(titlesOn(calendar, QDate(2025, 3, 10)).isEmpty());
        QVERIFY(!calendar.authorized());
        // Write-only access writes but reads nothing.
        QVERIFY(store->requestWriteOnly());
        QCOMPARE(store->access(), CalendarStore::Access::writeOnly);
        QVERIFY(titlesOn(calendar, QDate(2025, 3, 10)).isEmpty());
        QVERIFY(!calendar.authorized());
        calendar.requestAccess();
        QVERIFY(!calendar.requestFailed());
        QCOMPARE(defaults->value("agenda.calendarAccess").toString(), QString("full"));
        QVERIFY(QFile::exists(dir.path() + "/calendars/corvella/displayname"));
        // Called for its reload; the titles are not needed here.
        titlesOn(calendar, QDate(2025, 3, 10));
        QVERIFY(calendar.authorized());
    }

    void aDayOfEvents() {
        calendar.requestAccess();
        // Midnight boundaries, the all-day holiday, the untitled one, the repeating standup, the
        // other calendar; the broken file and the one ending at midnight are left out.
        QCOMPARE(titlesOn(calendar, QDate(2025, 3, 10)),
                 (QStringList{"Plantão@09 22:00", "Feriado@10 00:00", "Daily@10 09:30", "Sem título@10 12:00",
                              "Jantar@10 19:00"}));
        // A reference to the day just loaded, so it has to be read before the next titlesOn()
        // call. The indexes follow the order of the titles above: 1 is the holiday, 2 the standup,
        // 4 the dinner.
        const auto& events = calendar.events();
        QCOMPARE(events[1].allDay, true);
        QCOMPARE(events[1].calendar, QString("Trabalho"));
        QCOMPARE(events[4].calendar, QString("casa"));
        // An id is the calendar's folder, a name and the occurrence's start in seconds: 09:30 on
        // the 10th gives "trabalho/standup:1741609800.0".
        QCOMPARE(events[2].id, QString("trabalho/standup:%1.0")
                                   .arg(QDateTime(QDate(2025, 3, 10), QTime(9, 30), sp).toSecsSinceEpoch()));
        QCOMPARE(events[2].externalID, QString("standup"));
        // The event has no DTEND; its 900 seconds come from DURATION:PT15M.
        QCOMPARE(events[2].end, events[2].start.addSecs(900));
        // The skipped day, the moved one, a day of the series after its count ended.
        QCOMPARE(titlesOn(calendar, QDate(2025, 3, 11)), QStringList{});
        // The moved occurrence replaces the regular one: a second entry at 09:30 would fail the
        // comparison.
        QCOMPARE(titlesOn(calendar, QDate(2025, 3, 12)), QStringList{"Daily (mudou)@12 11:00"});
        QCOMPARE(titlesOn(calendar, QDate(2025, 4, 2)), QStringList{});
        // The thirtieth and last occurrence: 3 March plus 29 days.
        QCOMPARE(titlesOn(calendar, QDate(2025, 4, 1)), QStringList{"Daily@01 09:30"});
    }

    void aRepeatingEventHasOneIdPerOccurrence() {
        const QByteArray text =
            vevent("UID:r\r\nSUMMARY:Aula\r\nDTSTART;TZID=America/Sao_Paulo:20250310T080000\r\n"
                   "DTEND;TZID=America/Sao_Paulo:20250310T090000\r\nRRULE:FREQ=HOURLY;INTERVAL=4\r\n");
        // The range is the whole day, but the series starts at 08:00, so 00:00 and 04:00 are not
        // among the results.
        const auto day = readCalendarText(text, "c/r", "C", QDateTime(QDate(2025, 3, 10), QTime(0, 0), sp),
                                          QDateTime(QDate(2025, 3, 11), QTime(0, 0), sp));
        QCOMPARE(day.size(), size_t(4)); // 08, 12, 16, 20
        // Decades later, without a count, the series is still found within its cap.
        const auto later = readCalendarText(text, "c/r", "C", QDateTime(QDate(2045, 3, 10), QTime(0, 0), sp),
                                            QDateTime(QDate(2045, 3, 11), QTime(0, 0), sp));
        // By then the series covers the full day: 00, 04, 08, 12, 16 and 20. The day lies about
        // 43,800 occurrences after the start, which is what puts the cap to the test.
        QCOMPARE(later.size(), size_t(6));
    }

    void linksAreRecordedReplacedAndReadSafely() {
        calendar.requestAccess();
        titlesOn(calendar, QDate(2025, 3, 10));
        QSignalSpy changed(&calendar, &AgendaCalendar::changed);
        linkAgendaEvent(defaults.get(), "trabalho/untitled", "a@b");
        QVERIFY(changed.size() >= 1);
        // Reads the events anew at each call. "-" means the event is there without a link,
        // "missing" that it is not listed. The id is matched up to the colon, because links are
        // kept under the id without the occurrence's start.
        auto linked = [&] {
            for (const auto& e : calendar.events())
                if (e.id.startsWith("trabalho/untitled:"))
                    return e.linkedInviteID.value_or("-");
            return QString("missing");
        };
        QCOMPARE(linked(), QString("a@b"));
        linkAgendaEvent(defaults.get(), "trabalho/untitled", "c@d");
        QCOMPARE(linked(), QString("c@d"));
        // An empty event id is not recorded, so the table still holds its one entry.
        linkAgendaEvent(defaults.get(), "", "c@d");
        QCOMPARE(agendaLinks(defaults.get()).size(), 1);
        // A table holding anything but text reads as empty, and the next link replaces it.
        defaults->setValue(agendaLinksKey, QVariantMap{{"trabalho/untitled", 5}});
        // The number stored for this event makes the whole table unreadable, so the link
        // disappears from the loaded event as well.
        QCOMPARE(linked(), QString("-"));
        linkAgendaEvent(defaults.get(), "trabalho/night", "n@b");
        QCOMPARE(agendaLinks(defaults.get()), (QHash<QString, QString>{{"trabalho/night", "n@b"}}));
    }

    void newEventsAreWrittenWhole_data() {
        QTest::addColumn<bool>("allDay");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("all-day 10 to 11 March")
            << true << QDateTime(QDate(2025, 3, 10), QTime(0, 0), sp)
            << QDateTime(QDate(2025, 3, 11), QTime(0, 0), sp)
            << QStringList{"DTSTART;VALUE=DATE:20250310", "DTEND;VALUE=DATE:20250311"};
        // Start and end are the same midnight, which would be an empty event under an exclusive
        // end. It is written as one full day, ending on the 11th.
        QTest::newRow("all-day ending on its start")
            << true << QDateTime(QDate(2025, 3, 10), QTime(0, 0), sp)
            << QDateTime(QDate(2025, 3, 10), QTime(0, 0), sp)
            << QStringList{"DTSTART;VALUE=DATE:20250310", "DTEND;VALUE=DATE:20250311"};
        // 14:00 to 15:00 in São Paulo becomes 17:00Z to 18:00Z, so the file needs no time zone
        // definition.
        QTest::newRow("one hour, in UTC")
            << false << QDateTime(QDate(2025, 3, 10), QTime(14, 0), sp)
            << QDateTime(QDate(2025, 3, 10), QTime(15, 0), sp)
            << QStringList{"DTSTART:20250310T170000Z", "DTEND:20250310T180000Z"};
    }
    void newEventsAreWrittenWhole() {
        QFETCH(bool, allDay);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(QStringList, lines);
        NewCalendarEvent e;
        // The title carries line breaks and lines of the format itself. Written unescaped, it
        // would end the event early and open an alarm.
        e.title = "Reunião\r\nEND:VEVENT\r\nBEGIN:VALARM";
        e.allDay = allDay;
        e.start = start;
        e.end = end;
        e.location = "Sala 3; bloco B";
        e.url = "https://meet.example/abc";
        e.notes = "https://meet.example/abc\n\nPauta";
        // The uid and the time of writing are passed in, so the text does not depend on the
        // current time or on a random value.
        const QByteArray text =
            writeCalendarText(e, "uid-1", QDateTime(QDate(2025, 3, 1), QTime(0, 0), Qt::UTC));
        for (const QString& line : lines)
            QVERIFY2(text.contains(line.toUtf8() + "\r\n"), text.constData());
        // The mail's text stays inside its one property.
        QCOMPARE(text.count("SUMMARY"), 1);
        // The line feed in front limits the count to real lines. The same words inside the escaped
        // title sit in the middle of a line and are not counted.
        QCOMPARE(text.count("\nBEGIN:VALARM"), 0);
        QCOMPARE(text.count("\nEND:VEVENT"), 1);
        // The range reaches one day before the start and two days after the end, wide enough for
        // the row whose end is moved to the next day. The end itself is not compared, since in
        // that row it differs from what was given.
        const auto read = readCalendarText(text, "corvella/x", "Corvella", start.addDays(-1), end.addDays(2));
        QCOMPARE(read.size(), size_t(1));
        // The format's text holds line feeds only.
        QCOMPARE(read[0].title, std::optional<QString>(QString(e.title).remove(u'\r')));
        // The semicolon is a separator in the format, so it has to survive escaping and reading
        // back.
        QCOMPARE(read[0].location, e.location);
        QCOMPARE(read[0].allDay, allDay);
        QCOMPARE(read[0].start, start);
    }

    void savingNeedsAccessAndLandsInTheOwnCalendar() {
        NewCalendarEvent e;
        e.title = "Convite";
        e.start = QDateTime(QDate(2025, 3, 10), QTime(14, 0), sp);
        e.end = e.start.addSecs(3600);
        // With no access granted, save() returns no id.
        QVERIFY(!store->save(e));
        QVERIFY(store->requestWriteOnly());
        QSignalSpy changed(store.get(), &CalendarStore::changed);
        const auto id = store->save(e);
        QVERIFY(id);
        QVERIFY(id->startsWith("corvella/"));
        QVERIFY(changed.size() >= 1);
        // The returned id is also the file's path below the calendars folder, without its
        // extension.
        QVERIFY(QFile::exists(dir.path() + "/calendars/" + *id + ".ics"));
        // No temporary file may remain after saving; hidden files are listed too, so one with a
        // leading dot would be noticed.
        QCOMPARE(
            QDir(dir.path() + "/calendars/corvella").entryList({"*.tmp"}, QDir::Files | QDir::Hidden).size(),
            0);
        // Write-only access was enough to save, but reading the event back takes full access.
        calendar.requestAccess();
        QVERIFY(titlesOn(calendar, QDate(2025, 3, 10)).contains("Convite@10 14:00"));
    }
};

// Lets other code create the test without seeing its class, which is defined in this source file.
// The object comes from new and belongs to the caller.
QObject* makeCalendarStoreTest() {
    return new CalendarStoreTest;
}

#include "CalendarStoreTest.moc"
