// The agenda's day without a window: which tasks, invitations and events a day holds and in what
// order, the day page's texts, the pending list's test and filter, and the sidebar's month. Runs in
// São Paulo (TZ) with the Brazilian locale.

#include "agenda/AgendaEntries.h"

#include "agenda/AgendaCalendar.h"
#include "agenda/AgendaDayModel.h"
#include "agenda/AgendaInboxModel.h"
#include "agenda/AgendaTexts.h"
#include "inbox/AgendaSidebarModel.h"

#include <QtTest>

using namespace corvella::app;

// The data tables carry these types as columns, and QFETCH takes them back by exact type. The
// declarations make them known to Qt's meta-type system; a column of another type of the app's
// needs its own line here.
Q_DECLARE_METATYPE(std::vector<Conversation>)
Q_DECLARE_METATYPE(std::vector<AgendaTask>)
Q_DECLARE_METATYPE(std::vector<AgendaInvite>)
Q_DECLARE_METATYPE(std::vector<AgendaEvent>)
Q_DECLARE_METATYPE(MailInvite)
Q_DECLARE_METATYPE(MailTask)
Q_DECLARE_METATYPE(AgendaEvent)
Q_DECLARE_METATYPE(AgendaEntry)

namespace {

// In March 2025 this zone is at -03:00, so 13:00Z in the tables reads 10:00 on the page and a
// local day runs from 03:00Z to 03:00Z.
const QTimeZone sp("America/Sao_Paulo");

// Text ending in "Z" gives a UTC time and one with an offset keeps it; text without either would
// be read in the process's local zone. Unreadable text gives an invalid QDateTime, not a failure.
QDateTime at(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// The moment passed is 15:00, not the day's start, so agendaDay has to find the bounds itself.
// "2025-03-10" must cover 2025-03-10T03:00Z up to, but not including, 2025-03-11T03:00Z.
AgendaDay dayOf(const char* day) {
    return agendaDay(QDateTime(QDate::fromString(QString::fromLatin1(day), "yyyy-MM-dd"), QTime(15, 0), sp),
                     sp);
}

// Without `due` the task is undated; with `due` but no `time` it is due on the day without an
// hour. The state stays at its default, which the tests below count as open.
MailTask task(const QString& id, std::optional<QString> due = {}, std::optional<QString> time = {},
              const QString& zone = "America/Sao_Paulo") {
    MailTask t;
    t.id = id;
    t.title = "Tarefa " + id;
    t.dueDate = std::move(due);
    t.dueTime = std::move(time);
    t.timeZone = zone;
    // Equal for each task made here, so a test of the order by creation has to overwrite it on
    // some of them.
    t.createdAt = "2025-01-01T00:00:00Z";
    return t;
}

// `start` stays text, as in the mail, so a row can also give one that cannot be read. `end` is
// left unset, and a test that needs a span sets it itself.
MailInvite invite(const QString& uid, const QString& start, const QString& method = "REQUEST",
                  qint64 sequence = 0) {
    MailInvite i;
    i.method = method;
    i.uid = uid;
    i.sequence = sequence;
    i.summary = "Reunião " + uid;
    i.start = start;
    // A bare date has ten characters: "2025-03-10" is all-day, "2025-03-10T13:00:00Z" is timed.
    i.allDay = start.size() == 10;
    return i;
}

// `date` is when the mail was sent, not when the meeting is; it decides between two versions of an
// invitation with equal sequences.
ConversationMessage message(const QString& id, const char* date, std::optional<MailInvite> invite = {}) {
    ConversationMessage m;
    m.id = id;
    m.date = at(date);
    if (invite)
        m.invite = std::move(*invite);
    return m;
}

// The conversation's id joins account and thread ("a:t1"), while an invitation's id joins account
// and message ("a:m1"). The expected lists below hold the latter.
Conversation conversation(const QString& account, const QString& thread,
                          std::vector<ConversationMessage> messages) {
    Conversation c;
    c.accountId = account;
    c.threadId = thread;
    c.id = account + ":" + thread;
    c.messages = std::move(messages);
    return c;
}

// `uid` goes to externalID, the field matched with an invitation's uid; linkedInviteID stays unset
// and is filled by the test that needs it. The calendar's name turns up again in the expected
// subtitles and the sheet.
AgendaEvent calEvent(const QString& id, const char* start, const char* end, const QString& uid = {},
                     bool allDay = false) {
    AgendaEvent e;
    e.id = id;
    e.externalID = uid;
    e.title = "Evento " + id;
    e.start = at(start);
    e.end = at(end);
    e.allDay = allDay;
    e.calendar = "Trabalho";
    return e;
}

// An entry's id begins with its kind, as in "task:t", "invite:a:i" or "event:e".
QStringList ids(const std::vector<AgendaEntry>& entries) {
    QStringList out;
    for (const auto& e : entries)
        out << e.id();
    return out;
}

// An invitation's own id has no kind before it: "a:m1" is message m1 of account a.
QStringList ids(const std::vector<AgendaInvite>& invites) {
    QStringList out;
    for (const auto& i : invites)
        out << i.id();
    return out;
}

} // namespace

// A test with a `_data` twin runs once for each row of that twin's table, and QFETCH finds a
// column by its name as text, so a renamed column must be renamed in both. The dates sit around
// Monday 10 March 2025.
class AgendaEntriesTest : public QObject {
    Q_OBJECT
private slots:
    // Each row gives conversations and a day, and the ids that must remain in order. The first
    // rows settle which version of an invitation is kept, the next ones which conversations and
    // methods count, the last ones where a day begins and ends.
    void invitationsOfADay_data() {
        QTest::addColumn<std::vector<Conversation>>("conversations");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QStringList>("expected");  // invitation ids, in order
        QTest::addColumn<QStringList>("sequences"); // the kept version of each: its message id

        // The key is account and uid, not the conversation: sequence 1 in t2 beats sequence 0 in
        // t1, so a single row is left, with the new time.
        QTest::newRow("an update in another conversation of the same account replaces the first")
            << std::vector<Conversation>{conversation("a", "t1",
                                                      {message("m1", "2025-03-01T10:00:00Z",
                                                               invite("u", "2025-03-10T13:00:00Z"))}),
                                         conversation(
                                             "a", "t2",
                                             {message("m2", "2025-03-02T10:00:00Z",
                                                      invite("u", "2025-03-10T14:00:00Z", "REQUEST", 1))})}
            << "2025-03-10" << QStringList{"a:m2"} << QStringList{};
        // The account is part of the key, so neither copy replaces the other. b comes first
        // because 13:00Z is before 14:00Z, though it was given second.
        QTest::newRow("the same uid in two accounts gives two")
            << std::vector<Conversation>{conversation("a", "t1",
                                                      {message("m1", "2025-03-01T10:00:00Z",
                                                               invite("u", "2025-03-10T14:00:00Z"))}),
                                         conversation("b", "t1",
                                                      {message("m1", "2025-03-01T10:00:00Z",
                                                               invite("u", "2025-03-10T13:00:00Z"))})}
            << "2025-03-10" << QStringList{"b:m1", "a:m1"} << QStringList{};
        // The sequence is compared before the mail's date: m1 with sequence 2 from 1 March stays
        // against m2 with sequence 1 from 5 March.
        QTest::newRow("a lower sequence never replaces a higher one, however late")
            << std::vector<Conversation>{conversation(
                   "a", "t",
                   {message("m1", "2025-03-01T10:00:00Z", invite("u", "2025-03-10T13:00:00Z", "REQUEST", 2)),
                    message("m2", "2025-03-05T10:00:00Z",
                            invite("u", "2025-03-10T13:00:00Z", "REQUEST", 1))})}
            << "2025-03-10" << QStringList{"a:m1"} << QStringList{};
        // The newer message is given first here, so keeping simply the last one met would wrongly
        // end with m1.
        QTest::newRow("equal sequences: the newer message wins")
            << std::vector<Conversation>{conversation(
                   "a", "t",
                   {message("m2", "2025-03-05T10:00:00Z", invite("u", "2025-03-10T13:00:00Z")),
                    message("m1", "2025-03-01T10:00:00Z", invite("u", "2025-03-10T13:00:00Z"))})}
            << "2025-03-10" << QStringList{"a:m2"} << QStringList{};
        // With nothing else to tell them apart, a later message replaces the one held, so a tie
        // must count as a replacement.
        QTest::newRow("equal sequences and dates: the later in order wins")
            << std::vector<Conversation>{conversation(
                   "a", "t",
                   {message("m1", "2025-03-01T10:00:00Z", invite("u", "2025-03-10T13:00:00Z")),
                    message("m2", "2025-03-01T10:00:00Z", invite("u", "2025-03-10T13:00:00Z"))})}
            << "2025-03-10" << QStringList{"a:m2"} << QStringList{};
        MailInvite s1 = invite("s", "2025-03-10T13:00:00Z"), s2 = invite("s", "2025-03-17T13:00:00Z");
        // For a recurring invitation the start joins the key. Without the mark, m2 would replace
        // m1 as the newer message with an equal sequence, and the 10th would be empty.
        s1.recurring = s2.recurring = true;
        QTest::newRow("a series keeps one per start: the 10th")
            << std::vector<Conversation>{conversation(
                   "a", "t",
                   {message("m1", "2025-03-01T10:00:00Z", s1), message("m2", "2025-03-02T10:00:00Z", s2)})}
            << "2025-03-10" << QStringList{"a:m1"} << QStringList{};
        QTest::newRow("a series keeps one per start: the 17th")
            << std::vector<Conversation>{conversation(
                   "a", "t",
                   {message("m1", "2025-03-01T10:00:00Z", s1), message("m2", "2025-03-02T10:00:00Z", s2)})}
            << "2025-03-17" << QStringList{"a:m2"} << QStringList{};
        // Keyed by the empty uid, the two would be taken for versions of one meeting and one would
        // vanish. Both stay, m2 first since it starts at 12:00Z.
        QTest::newRow("an empty uid is keyed by its message")
            << std::vector<Conversation>{conversation(
                   "a", "t",
                   {message("m1", "2025-03-01T10:00:00Z", invite("", "2025-03-10T13:00:00Z")),
                    message("m2", "2025-03-01T10:00:00Z", invite("", "2025-03-10T12:00:00Z"))})}
            << "2025-03-10" << QStringList{"a:m2", "a:m1"} << QStringList{};
        // This invitation would show on the 10th if it were elsewhere, so its absence in the next
        // rows can come only from the trash.
        Conversation trashed = conversation(
            "a", "t", {message("m1", "2025-03-01T10:00:00Z", invite("u", "2025-03-10T13:00:00Z"))});
        trashed.folder = ConversationFolder{ConversationFolder::Kind::trash, {}, {}, {}};
        Conversation hiddenTrash = trashed;
        // The folder is cleared so that the `hidden` mark alone has to keep the conversation out.
        hiddenTrash.folder.reset();
        hiddenTrash.hidden = ConversationHidden::trash;
        // Copied from the trashed one with just the folder changed: leaving the inbox for the
        // archive does not take a meeting off its day.
        Conversation archived = trashed;
        archived.folder = ConversationFolder{ConversationFolder::Kind::archive, {}, {}, {}};
        QTest::newRow("trash by folder")
            << std::vector<Conversation>{trashed} << "2025-03-10" << QStringList{} << QStringList{};
        QTest::newRow("trash by mark")
            << std::vector<Conversation>{hiddenTrash} << "2025-03-10" << QStringList{} << QStringList{};
        QTest::newRow("archived stays")
            << std::vector<Conversation>{archived} << "2025-03-10" << QStringList{"a:m1"} << QStringList{};
        // The three uids differ, so none replaces another. m1 is an answer, not a meeting; m2's
        // start has neither seconds nor zone and cannot be placed; m3, a cancellation, still
        // shows.
        QTest::newRow("replies and unreadable starts are left out")
            << std::vector<Conversation>{conversation(
                   "a", "t",
                   {message("m1", "2025-03-01T10:00:00Z", invite("u", "2025-03-10T13:00:00Z", "REPLY")),
                    message("m2", "2025-03-01T10:00:00Z", invite("v", "2025-03-10T13:00")),
                    message("m3", "2025-03-01T10:00:00Z", invite("w", "2025-03-10T13:00:00Z", "CANCEL"))})}
            << "2025-03-10" << QStringList{"a:m3"} << QStringList{};
        // Spans: an all-day one covers its day only; a timed one without end is one second long;
        // one running over midnight meets both days.
        MailInvite over = invite("o", "2025-03-09T23:00:00-03:00");
        // From 23:00 on the 9th to 01:00 on the 10th in São Paulo: it starts before the day asked
        // for, yet overlaps its first hour.
        over.end = "2025-03-10T01:00:00-03:00";
        // The day's end is exclusive: 02:59:59Z on the 11th is 23:59:59 on the 10th and counts,
        // while 03:00:00Z is the next midnight and does not. The order is by start: 23:00 the
        // evening before, midnight, then 23:59:59.
        QTest::newRow("spans on the 10th")
            << std::vector<Conversation>{conversation(
                   "a", "t",
                   {message("m1", "2025-03-01T10:00:00Z", invite("d", "2025-03-10")),
                    message("m2", "2025-03-01T10:00:00Z", invite("e", "2025-03-11T02:59:59Z")),
                    message("m3", "2025-03-01T10:00:00Z", invite("f", "2025-03-11T03:00:00Z")),
                    message("m4", "2025-03-01T10:00:00Z", over)})}
            << "2025-03-10" << QStringList{"a:m4", "a:m1", "a:m2"} << QStringList{};
        // The all-day invitation of the 10th ends where the 11th begins, and touching is not
        // overlapping. The one at 03:00Z starts exactly with the day and belongs to it.
        QTest::newRow("spans on the 11th")
            << std::vector<Conversation>{conversation(
                   "a", "t",
                   {message("m1", "2025-03-01T10:00:00Z", invite("d", "2025-03-10")),
                    message("m3", "2025-03-01T10:00:00Z", invite("f", "2025-03-11T03:00:00Z"))})}
            << "2025-03-11" << QStringList{"a:m3"} << QStringList{};
    }
    void invitationsOfADay() {
        QFETCH(std::vector<Conversation>, conversations);
        QFETCH(QString, day);
        QFETCH(QStringList, expected);
        // Comparing the lists of ids checks the choice and the order at once.
        QCOMPARE(ids(dayInvites(conversations, dayOf(day.toLatin1().constData()))), expected);
    }

    // `hidden` tells whether the event takes the invitation's place on the day. The rows vary one
    // thing at a time against an invitation u at 13:00Z.
    void eventsStandForInvitations_data() {
        QTest::addColumn<MailInvite>("invite");
        QTest::addColumn<AgendaEvent>("event");
        QTest::addColumn<bool>("hidden");
        const MailInvite base = invite("u", "2025-03-10T13:00:00Z");
        QTest::newRow("same uid, same start")
            << base << calEvent("e", "2025-03-10T13:00:00Z", "2025-03-10T14:00:00Z", "u") << true;
        // Starts less than a minute apart count as the same.
        QTest::newRow("59 s apart") << base
                                    << calEvent("e", "2025-03-10T13:00:59Z", "2025-03-10T14:00:00Z", "u")
                                    << true;
        // The limit itself is outside: at exactly 60 seconds both are shown.
        QTest::newRow("60 s apart") << base
                                    << calEvent("e", "2025-03-10T13:01:00Z", "2025-03-10T14:00:00Z", "u")
                                    << false;
        // The distance is taken without sign, so an event that starts earlier has the same limit.
        QTest::newRow("60 s before") << base
                                     << calEvent("e", "2025-03-10T12:59:00Z", "2025-03-10T14:00:00Z", "u")
                                     << false;
        // Its own uid is "other", so a match can come only from the link. That is the case of an
        // event Corvella wrote, which has a uid of its own.
        AgendaEvent linked = calEvent("e", "2025-03-10T13:00:00Z", "2025-03-10T14:00:00Z", "other");
        linked.linkedInviteID = "u";
        QTest::newRow("linked") << base << linked << true;
        QTest::newRow("other uid") << base
                                   << calEvent("e", "2025-03-10T13:00:00Z", "2025-03-10T14:00:00Z", "x")
                                   << false;
        // Uid and start both match, so the method alone keeps it in sight: the user must see that
        // the meeting is off even while the event remains in the calendar.
        QTest::newRow("a cancellation always shows")
            << invite("u", "2025-03-10T13:00:00Z", "CANCEL")
            << calEvent("e", "2025-03-10T13:00:00Z", "2025-03-10T14:00:00Z", "u") << false;
        // Both uids are empty and the starts equal. A plain comparison would take them for the
        // same meeting and hide an unrelated invitation.
        QTest::newRow("an empty uid is never hidden")
            << invite("", "2025-03-10T13:00:00Z")
            << calEvent("e", "2025-03-10T13:00:00Z", "2025-03-10T14:00:00Z", "") << false;
    }
    void eventsStandForInvitations() {
        QFETCH(MailInvite, invite);
        QFETCH(AgendaEvent, event);
        QFETCH(bool, hidden);
        // In order: conversation id, account, message id, the mail's date and the invitation
        // itself.
        const AgendaInvite i{"a:t", "a", "m", at("2025-03-01T00:00:00Z"), invite};
        // One invitation goes in, so an empty result means that the event has hidden it.
        QCOMPARE(visibleInvites({i}, {event}).empty(), hidden);
        // The event's sheet leads back to any invitation it stands for, cancellations too.
        const bool stands = !invite.uid.isEmpty() && !eventInvites({i}, event).empty();
        // The two functions differ on cancellations alone: one at the event's start stays visible
        // on the day and is still offered as a way back from the sheet.
        QCOMPARE(stands, hidden || (invite.method == "CANCEL" && event.start == at("2025-03-10T13:00:00Z")));
    }

    void entriesOrder_data() {
        QTest::addColumn<std::vector<AgendaTask>>("tasks");
        QTest::addColumn<std::vector<AgendaInvite>>("invites");
        QTest::addColumn<std::vector<AgendaEvent>>("events");
        QTest::addColumn<QStringList>("expected");
        // The task passes through dayTasks, so it carries a real occurrence for the 10th. front()
        // relies on the task falling on that day, which the fixed due date ensures.
        auto dayTask = [](const QString& id, std::optional<QString> time) {
            MailTask t = task(id, "2025-03-10", time);
            return dayTasks({t}, dayOf("2025-03-10")).front();
        };
        // The uid serves as message id too, so inv("i", ...) is found in the expected lists as
        // "invite:a:i".
        auto inv = [](const QString& uid, const QString& start) {
            return AgendaInvite{"a:t", "a", uid, at("2025-03-01T00:00:00Z"), invite(uid, start)};
        };
        // A task without an hour stands at noon, so ordering by time alone would put it after
        // 08:00. Being all-day is compared before the time.
        QTest::newRow("an undated-time task leads a timed invitation at 08:00")
            << std::vector<AgendaTask>{dayTask("t", {})}
            << std::vector<AgendaInvite>{inv("i", "2025-03-10T08:00:00-03:00")} << std::vector<AgendaEvent>{}
            << QStringList{"task:t", "invite:a:i"};
        // 03:00Z is 00:00 in São Paulo, the earliest a timed entry can start on this day, and the
        // all-day one still precedes it.
        QTest::newRow("an all-day invitation before an event at midnight")
            << std::vector<AgendaTask>{} << std::vector<AgendaInvite>{inv("i", "2025-03-10")}
            << std::vector<AgendaEvent>{calEvent("e", "2025-03-10T03:00:00Z", "2025-03-10T04:00:00Z")}
            << QStringList{"invite:a:i", "event:e"};
        // Among all-day entries the time does count: the event's midnight beats the task's noon,
        // although a task would win a tie.
        QTest::newRow("all-day event (midnight) before an all-day task (noon)")
            << std::vector<AgendaTask>{dayTask("t", {})} << std::vector<AgendaInvite>{}
            << std::vector<AgendaEvent>{calEvent("e", "2025-03-10T03:00:00Z", "2025-03-11T03:00:00Z", {},
                                                 true)}
            << QStringList{"event:e", "task:t"};
        // The three fall on one instant, since 09:00 in São Paulo is 12:00Z, so the kind is all
        // that is left to order them.
        QTest::newRow("ties: task, invitation, event")
            << std::vector<AgendaTask>{dayTask("t", "09:00")}
            << std::vector<AgendaInvite>{inv("i", "2025-03-10T12:00:00Z")}
            << std::vector<AgendaEvent>{calEvent("e", "2025-03-10T12:00:00Z", "2025-03-10T13:00:00Z")}
            << QStringList{"task:t", "invite:a:i", "event:e"};
        // 10:00+02:00 is 08:00Z and 09:00-03:00 is 12:00Z, so i leads though its clock shows the
        // later hour.
        QTest::newRow("an offset sorts by its instant, not its clock")
            << std::vector<AgendaTask>{}
            << std::vector<AgendaInvite>{inv("i", "2025-03-10T10:00:00+02:00"),
                                         inv("j", "2025-03-10T09:00:00-03:00")}
            << std::vector<AgendaEvent>{} << QStringList{"invite:a:i", "invite:a:j"};
        // The kind before each id keeps the page's rows apart when a task and an event are both
        // called x. The task's 10:00 is 13:00Z, an hour before the event.
        QTest::newRow("same ids of three kinds stay distinct")
            << std::vector<AgendaTask>{dayTask("x", "10:00")} << std::vector<AgendaInvite>{}
            << std::vector<AgendaEvent>{calEvent("x", "2025-03-10T14:00:00Z", "2025-03-10T15:00:00Z")}
            << QStringList{"task:x", "event:x"};
    }
    void entriesOrder() {
        QFETCH(std::vector<AgendaTask>, tasks);
        QFETCH(std::vector<AgendaInvite>, invites);
        QFETCH(std::vector<AgendaEvent>, events);
        QFETCH(QStringList, expected);
        QCOMPARE(ids(agendaEntries(tasks, invites, events)), expected);
        // Both orders give the same as the assembly, whatever the order the pieces came in.
        std::vector<AgendaEntry> mixed;
        // The pieces go in by kind in the reverse of the tie order, so equal entries have to be
        // moved by entryBefore and not left where they were.
        for (auto& e : events)
            mixed.push_back({e});
        for (auto& i : invites)
            mixed.push_back({i});
        for (auto& t : tasks)
            mixed.push_back({t});
        std::stable_sort(mixed.begin(), mixed.end(), entryBefore);
        const auto sorted = ids(mixed);
        for (int i = 1; i < sorted.size(); ++i) {
            const auto& a = mixed[size_t(i - 1)];
            const auto& b = mixed[size_t(i)];
            // No entry may belong before its left neighbour. Asking it this way round lets equal
            // entries pass, as a strict ordering returns false for them in both directions.
            QVERIFY(!entryBefore(b, a));
        }
    }

    // Only the first due day is stored; the later ones are worked out when a day is asked for and
    // marked as projected.
    void projectedTasksFallOnLaterDays() {
        MailTask daily = task("d", "2025-03-07");
        daily.recurrence = Repeat{};
        daily.recurrence->frequency = Repeat::Frequency::daily;
        // The daily task is due on the 7th, and the 10th is its third repetition. The second task
        // merely has "done" as its id; it is open and due on the day, so both are returned.
        const auto on10 = dayTasks({daily, task("done", "2025-03-10")}, dayOf("2025-03-10"));
        QCOMPARE(on10.size(), size_t(2));
        QCOMPARE(on10[0].occurrence.date, QString("2025-03-10"));
        QVERIFY(on10[0].occurrence.projected);
        MailTask done = task("x", "2025-03-10");
        // A finished task leaves even its own due day.
        done.state = TaskState::done;
        QVERIFY(dayTasks({done}, dayOf("2025-03-10")).empty());
        // On the stored due day the occurrence is the task itself, not a projection.
        const auto on7 = dayTasks({daily}, dayOf("2025-03-07"));
        QVERIFY(!on7[0].occurrence.projected);
    }

    // An empty `detail` in the table stands for a row without a detail line.
    void rowTexts_data() {
        QTest::addColumn<AgendaEntry>("entry");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("detail"); // empty: none
        // The title of the task's source follows the kind in the subtitle.
        MailTask sourced = task("s", "2025-03-10", "09:00");
        sourced.source = TaskSource{};
        sourced.source->title = "Contrato";
        QTest::newRow("task with source")
            << AgendaEntry{dayTasks({sourced}, dayOf("2025-03-10")).front()} << "task"
            << "Tarefa s"
            << "Tarefa · Contrato"
            << "";
        // With an action but no hour, the text must name when the sending happens: 09:00 in the
        // task's zone, which may not be the reader's.
        MailTask repeating = task("r", "2025-03-10");
        repeating.recurrence = Repeat{};
        repeating.action = TaskAction{};
        QTest::newRow("repeating with automatic send, no time")
            << AgendaEntry{dayTasks({repeating}, dayOf("2025-03-10")).front()} << "task"
            << "Tarefa r"
            << "Tarefa"
            << "Repete · Envio automático às 09:00 no fuso da tarefa";
        // The row above holds its own copy, so setting the hour now changes just the next row.
        // Asked for the 11th, the same task is a projection: the text says that it depends on the
        // one before and leaves out the hour.
        repeating.dueTime = "08:00";
        QTest::newRow("projected with automatic send at a time")
            << AgendaEntry{dayTasks({repeating}, dayOf("2025-03-11")).front()} << "projected"
            << "Tarefa r"
            << "Tarefa"
            << "Prevista · depende da anterior · Envio automático";
        // Without a summary the title falls back to "Convite". The expected subtitle takes its
        // date from whenLabel(), so this row checks how the parts are joined, not how the date is
        // written.
        MailInvite cancelled = invite("c", "2025-03-10", "CANCEL");
        cancelled.summary.clear();
        cancelled.recurring = true;
        QTest::newRow("cancelled series without summary")
            << AgendaEntry{AgendaInvite{"a:t", "a", "m", {}, cancelled}} << "cancelled"
            << "Convite"
            << "Convite por e-mail · " + cancelled.whenLabel()
            << "Cancelado · Série · próximas datas no Calendário";
        // It ends at 13:00Z on the 11th, 10:00 in São Paulo. As that is not the day it starts, the
        // end is written with its date; an hour alone would be read as the same day.
        AgendaEvent later = calEvent("e", "2025-03-10T22:00:00Z", "2025-03-11T13:00:00Z");
        later.location = "Sala 2";
        QTest::newRow("event ending another day") << AgendaEntry{later} << "event"
                                                  << "Evento e"
                                                  << "Trabalho · Até 11 de mar. de 2025 10:00 · Sala 2"
                                                  << "";
        // With calendar and place both empty and no end hour to tell, the subtitle must come out
        // empty, with no stray separators.
        AgendaEvent allDay = calEvent("f", "2025-03-10T03:00:00Z", "2025-03-11T03:00:00Z", {}, true);
        allDay.calendar.clear();
        allDay.location = "";
        QTest::newRow("all-day event without calendar or place") << AgendaEntry{allDay} << "event"
                                                                 << "Evento f"
                                                                 << ""
                                                                 << "";
    }
    void rowTexts() {
        QFETCH(AgendaEntry, entry);
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, detail);
        QCOMPARE(agendaEntryKind(entry), kind);
        QCOMPARE(agendaEntryTitle(entry), title);
        QCOMPARE(agendaEntrySubtitle(entry), subtitle);
        // The absent detail is turned into an empty string to match the table.
        QCOMPARE(agendaEntryDetail(entry).value_or(QString()), detail);
    }

    void dayTitlesAndCounts() {
        // Half an hour before midnight, so a count of elapsed hours and one of calendar days give
        // different answers below.
        const QDateTime now = QDateTime(QDate(2025, 3, 10), QTime(23, 30), sp);
        // 2400 seconds are 40 minutes, which lead to 00:10 on the 11th: already tomorrow.
        QCOMPARE(agendaDayTitle(now.addSecs(2400), now), QString("Amanhã"));
        QCOMPARE(agendaDayTitle(now.addDays(-1), now), QString("Ontem"));
        // Nearly a whole day earlier, yet the same date.
        QCOMPARE(agendaDayTitle(QDateTime(QDate(2025, 3, 10), QTime(0, 0), sp), now), QString("Hoje"));
        // Beyond yesterday and tomorrow the weekday is used: the 13th is a Thursday.
        QCOMPARE(agendaDayTitle(now.addDays(3), now), QString("Quinta-feira"));
        // The rest of each word is lowered as well, and a hyphen does not start a new word.
        QCOMPARE(capitaliseWords("segunda-FEIRA de manhã"), QString("Segunda-feira De Manhã"));
        QCOMPARE(agendaDateText(now), QString("10 de março de 2025"));
        // The hour is kept, so moving from day to day does not reset it to midnight.
        QCOMPARE(agendaMoveDay(now, 1), QDateTime(QDate(2025, 3, 11), QTime(23, 30), sp));

        // One task, one cancellation, one invitation and one event. The cancellation is left out
        // of the count of events, which makes two and not three.
        const std::vector<AgendaEntry> entries{
            {dayTasks({task("t", "2025-03-10")}, dayOf("2025-03-10")).front()},
            {AgendaInvite{"a:t", "a", "m", {}, invite("c", "2025-03-10", "CANCEL")}},
            {AgendaInvite{"a:t", "a", "n", {}, invite("d", "2025-03-10")}},
            {calEvent("e", "2025-03-10T13:00:00Z", "2025-03-10T14:00:00Z")}};
        QCOMPARE(agendaTaskBadge(agendaTaskCount(entries)), QString("1 tarefa"));
        QCOMPARE(agendaEventBadge(agendaEventCount(entries)), QString("2 eventos"));
        // Zero takes the plural; one alone takes the singular.
        QCOMPARE(agendaTaskBadge(0), QString("0 tarefas"));
        QCOMPARE(agendaEventBadge(1), QString("1 evento"));
        // The event's 13:00Z is shown in São Paulo time.
        QCOMPARE(agendaEntryTime(entries[3]), QString("10:00"));
        // A task without an hour has no time to show, not "00:00" or its place at noon.
        QCOMPARE(agendaEntryTime(entries[0]), QString());
    }

    // The week shown is that of Wednesday 12 March, so the first cell goes back to the 9th, the
    // 10th or the 8th depending on the day the week starts.
    void weekStrip_data() {
        QTest::addColumn<int>("firstWeekday");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("weekday");
        QTest::newRow("sunday") << int(Qt::Sunday) << "2025-03-09"
                                << "dom";
        QTest::newRow("monday") << int(Qt::Monday) << "2025-03-10"
                                << "seg";
        QTest::newRow("saturday") << int(Qt::Saturday) << "2025-03-08"
                                  << "sáb";
    }
    void weekStrip() {
        QFETCH(int, firstWeekday);
        QFETCH(QString, first);
        QFETCH(QString, weekday);
        const AgendaMonth calendar{sp, Qt::DayOfWeek(firstWeekday)};
        const QDateTime date(QDate(2025, 3, 12), QTime(18, 0), sp);
        // The second argument is the current moment, here Monday the 10th. It lies in each of the
        // three weeks, even the one starting that day, so exactly one cell is marked as today.
        const auto week = agendaWeek(date, date.addDays(-2), calendar);
        QCOMPARE(week.size(), size_t(7));
        QCOMPARE(week[0].day.toTimeZone(sp).date().toString("yyyy-MM-dd"), first);
        QCOMPARE(week[0].weekday, weekday);
        QCOMPARE(std::count_if(week.begin(), week.end(), [](auto& c) { return c.selected; }), 1);
        QCOMPARE(std::count_if(week.begin(), week.end(), [](auto& c) { return c.today; }), 1);
        // Cells stand at local midnight although the chosen date has 18:00, so a selected cell has
        // to be found by date and not by equal times.
        for (const auto& c : week)
            QCOMPARE(c.day.toTimeZone(sp).time(), QTime(0, 0));
    }

    // A task is pending when it is open and either undated or past its deadline. A day without an
    // hour ends at 23:59 in the task's own zone.
    void pendingTest_data() {
        QTest::addColumn<MailTask>("task");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("pending");
        const QDateTime at2358 = QDateTime(QDate(2025, 3, 10), QTime(23, 58), sp);
        // One second past the deadline of a task without an hour.
        const QDateTime at2359 = QDateTime(QDate(2025, 3, 10), QTime(23, 59, 1), sp);
        QTest::newRow("due today, no time, 23:58") << task("a", "2025-03-10") << at2358 << false;
        QTest::newRow("due today, no time, past 23:59") << task("a", "2025-03-10") << at2359 << true;
        // The same instants seen from Lisbon: the task's own zone decides.
        QTest::newRow("seen from Lisbon, 23:58 in São Paulo")
            << task("a", "2025-03-10") << at2358.toTimeZone(QTimeZone("Europe/Lisbon")) << false;
        // Its deadline, 23:59 in Lisbon, is 20:59 in São Paulo, so by 23:58 there it has been
        // overdue for almost three hours.
        QTest::newRow("a Lisbon task at the same instant")
            << task("a", "2025-03-10", {}, "Europe/Lisbon") << at2358 << true;
        QTest::newRow("at nine, just after")
            << task("a", "2025-03-10", "09:00") << QDateTime(QDate(2025, 3, 10), QTime(9, 0, 1), sp) << true;
        // The comparison is strict: at the very moment it is due, a task is not yet late.
        QTest::newRow("at nine, at nine")
            << task("a", "2025-03-10", "09:00") << QDateTime(QDate(2025, 3, 10), QTime(9, 0), sp) << false;
        QTest::newRow("undated") << task("a") << at2358 << true;
        // A due day that cannot be read makes the task neither overdue nor undated, so it stays
        // out of the list.
        QTest::newRow("a day of two numbers") << task("a", "2025-03") << at2358 << false;
        // Years late and still not pending, as the state is decided first.
        MailTask done = task("a", "2020-01-01");
        done.state = TaskState::done;
        QTest::newRow("done") << done << at2358 << false;
        // Undated tasks would otherwise be pending at any time; being canceled outweighs that.
        MailTask canceled = task("a");
        canceled.state = TaskState::canceled;
        QTest::newRow("canceled undated") << canceled << at2358 << false;
    }
    void pendingTest() {
        QFETCH(MailTask, task);
        QFETCH(QDateTime, now);
        QFETCH(bool, pending);
        QCOMPARE(agendaIsPending(task, now), pending);
    }

    void pendingOrderAndBlocks() {
        const QDateTime now(QDate(2025, 3, 10), QTime(12, 0), sp);
        MailTask a = task("a", "2025-03-01"), b = task("b", "2025-03-01"), c = task("c", "2025-02-01");
        MailTask u1 = task("u1"), u2 = task("u2");
        // a and b share a due day, so the creation date has to separate them. b is a month newer
        // than the default and goes first; the next line does the same for u2 against u1.
        b.createdAt = "2025-02-01T00:00:00Z";
        u2.createdAt = "2025-02-01T00:00:00Z";
        QStringList order;
        for (const auto& t : agendaPendingTasks({a, u1, b, c, u2, task("later", "2025-04-01")}, now))
            order << t.id;
        // Overdue ones come first, oldest due day leading, then the undated. The task due in April
        // is not late at this moment and is missing.
        QCOMPARE(order, (QStringList{"c", "b", "a", "u2", "u1"}));

        // The filter and the two counts go in; which blocks show and what the empty page says are
        // the expected answers.
        struct Row {
            AgendaFilter filter;
            int overdue, undated;
            bool showOverdue, showUndated, empty;
            const char* title;
        };
        // "Tudo em dia" is kept for when nothing at all is pending. With 0 overdue and 3 undated,
        // the overdue filter is empty but tasks remain elsewhere, so the page speaks of the filter
        // instead.
        const Row rows[] = {
            {AgendaFilter::all, 2, 1, true, true, false, ""},
            {AgendaFilter::all, 0, 0, false, false, true, "Tudo em dia"},
            {AgendaFilter::overdue, 0, 0, false, false, true, "Tudo em dia"},
            {AgendaFilter::overdue, 0, 3, false, false, true, "Nenhuma tarefa neste filtro"},
            {AgendaFilter::undated, 2, 1, false, true, false, ""},
            {AgendaFilter::undated, 2, 0, false, false, true, "Nenhuma tarefa neste filtro"},
        };
        for (const Row& r : rows) {
            const auto b = agendaInboxBlocks(r.filter, r.overdue, r.undated);
            QCOMPARE(b.overdue, r.showOverdue);
            QCOMPARE(b.undated, r.showUndated);
            QCOMPARE(b.empty, r.empty);
            QCOMPARE(b.emptyTitle, QString::fromUtf8(r.title));
        }
        // The filter is found by its exact label; another case gives no filter, not a default one.
        QCOMPARE(agendaFilterFromText(u"Sem prazo"), std::optional(AgendaFilter::undated));
        QCOMPARE(agendaFilterFromText(u"sem prazo"), std::nullopt);

        // No app model is set: the filter and its texts work without tasks.
        AgendaInboxModel inbox;
        QCOMPARE(inbox.filter(), QString("Todas"));
        QCOMPARE(inbox.showing(), QString());
        inbox.setFilter("Sem prazo");
        QCOMPARE(inbox.filterHelp(), QString("Filtrar pendências: Sem prazo"));
        QCOMPARE(inbox.showing(), QString("Exibindo: sem prazo"));
        // An unknown label leaves the earlier choice in place.
        inbox.setFilter("nada");
        QCOMPARE(inbox.filter(), QString("Sem prazo"));
    }

    void sidebarFollowsTheDay() {
        AgendaSidebarModel sidebar;
        // Zone and first weekday are set before the dates, since the grid and its marks are worked
        // out from them.
        sidebar.setCalendar(AgendaMonth{sp, Qt::Sunday});
        const QDateTime now(QDate(2025, 3, 10), QTime(23, 30), sp);
        sidebar.setNow(now);
        sidebar.setDate(now);
        // Row 0 is today and row 1 tomorrow. The rows are read anew at each call, so the lambda
        // sees the state after each step.
        auto rowSelected = [&](int i) {
            return sidebar.quickRows().at(i).toMap().value("selected").toBool();
        };
        QVERIFY(rowSelected(0));
        QVERIFY(!rowSelected(1));
        QCOMPARE(sidebar.quickRows().at(1).toMap().value("dateText").toString(), QString("11 de mar"));
        // Browsing leaves the day; "Hoje" brings the month back even when the day was today.
        sidebar.shiftMonth(-3);
        // Three months before March crosses the year, and the year's text has to follow.
        QCOMPARE(sidebar.monthTitle(), QString("Dezembro"));
        QCOMPARE(sidebar.yearText(), QString("2024"));
        QCOMPARE(sidebar.date(), now);
        // Counting over the whole grid shows both a missing mark and a doubled one.
        auto selectedCells = [&] {
            int n = 0;
            for (const auto& c : sidebar.cells())
                n += c.toMap().value("selected").toBool();
            return n;
        };
        // The December grid does not reach 10 March, so nothing is marked while the date itself
        // stays chosen.
        QCOMPARE(selectedCells(), 0);
        // Created before the choice, as a spy records only what is sent after it exists.
        QSignalSpy chosen(&sidebar, &AgendaSidebarModel::dateChosen);
        sidebar.select(now);
        QCOMPARE(sidebar.monthTitle(), QString("Março"));
        // Choosing reduces 23:30 to the day's midnight, while setDate above kept the hour.
        QCOMPARE(sidebar.date(), QDateTime(QDate(2025, 3, 10), QTime(0, 0), sp));
        QCOMPARE(chosen.size(), 1);
        // A leading day of the next month selects it and moves the grid there.
        const auto cells = sidebar.cells();
        // Six full weeks whatever the month. March 2025 begins on a Saturday, so from Sunday the
        // grid runs from 23 February to 5 April and the last cell is in the next month.
        QCOMPARE(cells.size(), 42);
        const QVariantMap last = cells.last().toMap();
        QVERIFY(!last.value("inMonth").toBool());
        sidebar.select(last.value("day").toDateTime());
        QCOMPARE(sidebar.monthTitle(), QString("Abril"));
        // 5 April appears in the new grid once and is marked there.
        QCOMPARE(selectedCells(), 1);
        QVERIFY(!rowSelected(0) && !rowSelected(1));
        // A date set from elsewhere, with a time of day, marks its cell and moves the month.
        sidebar.setDate(QDateTime(QDate(2025, 1, 20), QTime(15, 45), sp));
        // The mark is found by date: 15:45 on the 20th equals no cell's midnight.
        QCOMPARE(sidebar.monthTitle(), QString("Janeiro"));
        QCOMPARE(selectedCells(), 1);
        // Today's spoken label ends in ", hoje"; the weekday labels start on the first weekday.
        sidebar.setDate(now);
        // The date was set back to March just before, since January's grid has no cell for today.
        // `found` also fails the test if no cell is marked as today.
        bool found = false;
        for (const auto& c : sidebar.cells())
            if (c.toMap().value("today").toBool())
                found = c.toMap().value("spoken").toString().endsWith(", hoje");
        QVERIFY(found);
        QCOMPARE(sidebar.weekdays().first(), QString("dom"));
        // A new calendar takes effect at once on a sidebar already in use.
        sidebar.setCalendar(AgendaMonth{sp, Qt::Monday});
        QCOMPARE(sidebar.weekdays().first(), QString("seg"));
    }

    // With no app model there are no tasks or invitations, so what the day shows comes from the
    // calendar alone.
    void dayModelRequests() {
        AgendaCalendar calendar;
        AgendaDayModel day;
        day.setCalendarObject(&calendar);
        day.setDate(QDateTime(QDate(2025, 3, 10), QTime(15, 0), sp));
        QVERIFY(day.empty());
        // The calendar was attached while empty; the rows read next must already follow the
        // change, without an event loop running.
        calendar.setState(true, {calEvent("e", "2025-03-10T13:00:00Z", "2025-03-10T14:00:00Z", "u")});
        QCOMPARE(day.timedRows().size(), 1);
        QCOMPARE(day.eventBadge(), QString("1 evento"));
        QSignalSpy events(&day, &AgendaDayModel::eventRequested);
        // Rows are opened by the entry's id with its kind, not by the event's own id "e".
        day.open("event:e");
        QCOMPARE(events.size(), 1);
        const QVariantMap sheet = day.eventSheet("event:e");
        QCOMPARE(sheet.value("calendar").toString(), QString("Trabalho"));
        // The event has a uid, but there is no mail to look for its invitation in, so the sheet
        // offers no way back.
        QVERIFY(sheet.value("invites").toList().isEmpty());
        // Without access the events go.
        calendar.setState(false, {calEvent("e", "2025-03-10T13:00:00Z", "2025-03-10T14:00:00Z", "u")});
        // The events are still passed along; the access flag alone empties the day.
        QVERIFY(day.empty());
        QSignalSpy moved(&day, &AgendaDayModel::dateChosen);
        day.moveDay(-1);
        // The hour of the date set earlier survives the move.
        QCOMPARE(day.date(), QDateTime(QDate(2025, 3, 9), QTime(15, 0), sp));
        QCOMPARE(moved.size(), 1);
    }
};

#include "AgendaEntriesTest.moc"

// The entries' classes, one after the other in one application object.
QObject* makeCalendarStoreTest();
// Both functions are defined with their test classes; the object returned passes to the caller,
// which has to delete it.
QObject* makeInviteCardTest();

// Returns the sum of the failed tests of the three classes, so 0 means that all passed and one
// class's failure does not stop the next.
int runAgendaEntriesTests(int argc, char** argv) {
    // Made before any test object and destroyed after them; no window is needed, so the core
    // application is enough.
    QCoreApplication app(argc, argv);
    int failed = 0;
    {
        // The block ends this object's life before the next class begins.
        AgendaEntriesTest entries;
        failed += QTest::qExec(&entries, argc, argv);
    }
    // The unique_ptr takes ownership, and both objects are gone before `app` is, as locals are
    // destroyed in reverse order.
    std::unique_ptr<QObject> store(makeCalendarStoreTest());
    failed += QTest::qExec(store.get(), argc, argv);
    std::unique_ptr<QObject> card(makeInviteCardTest());
    failed += QTest::qExec(card.get(), argc, argv);
    return failed;
}
