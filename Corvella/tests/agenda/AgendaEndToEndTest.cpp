// The agenda over the real engine (its test variant): tasks saved in the engine's task store show
// on their day (a due task, a daily one's projected repetition) and in the list of pending tasks;
// invitations synced from Dovecot show on their day, one is answered through aiosmtpd and added to
// the calendars' folder, and then shows as its event, whose sheet leads back to the mail.

#include "agenda/AgendaCalendar.h"
#include "agenda/AgendaDayModel.h"
#include "agenda/AgendaInboxModel.h"
#include "conversation/InviteCardModel.h"
#include "model/tasks/TaskDates.h"
#include "model/tasks/TaskTexts.h"
#include "platform/CalendarStore.h"
#include "tests/support/EngineSession.h"
#include "tests/support/TestClasses.h"

#include <QDir>
#include <QJsonArray>
#include <QtTest>
#include <cctype>

using namespace corvella::app;
using namespace corvella::app::test;

namespace agenda_end_to_end {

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

// An invitation from Bruno to Alice for `day`, from 14:00 to 15:00 UTC plus `hourShift`, in
// iCalendar with the method given; its plain text beside it.
QByteArray invitationMail(const QString& messageId, const QString& subject, const QString& method,
                          const QString& uid, int sequence, const QString& summary, const QDate& day,
                          int hourShift) {
    const QString date = day.toString(QStringLiteral("yyyyMMdd"));
    const QString calendar =
        QStringLiteral("BEGIN:VCALENDAR\r\nPRODID:-//Cliente//Agenda//PT\r\nVERSION:2.0\r\nMETHOD:%1\r\n"
                       "BEGIN:VEVENT\r\nUID:%2\r\nSEQUENCE:%3\r\nDTSTAMP:20250301T120000Z\r\n"
                       "DTSTART:%4T%5\r\nDTEND:%4T%6\r\nSUMMARY:%7\r\nLOCATION:Sala 3\r\n%8"
                       "ORGANIZER;CN=Bruno Lima:mailto:bruno@cliente.example\r\n"
                       "ATTENDEE;CN=Alice;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:alice@example.org\r\n"
                       "END:VEVENT\r\nEND:VCALENDAR\r\n")
            .arg(method, uid)
            .arg(sequence)
            .arg(date, QString::asprintf("%02d0000Z", 14 + hourShift),
                 QString::asprintf("%02d0000Z", 15 + hourShift), summary,
                 method == u"CANCEL" ? QStringLiteral("STATUS:CANCELLED\r\n") : QString());
    return (QStringLiteral("From: Bruno Lima <bruno@cliente.example>\r\nTo: Alice <alice@example.org>\r\n"
                           "Subject: %1\r\nDate: Wed, 05 Mar 2025 09:00:00 +0000\r\n"
                           "Message-ID: %2\r\nMIME-Version: 1.0\r\n"
                           "Content-Type: multipart/alternative; boundary=\"cal\"\r\n\r\n"
                           "--cal\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
                           "Detalhes no convite.\r\n"
                           "--cal\r\nContent-Type: text/calendar; charset=utf-8; method=%3\r\n\r\n")
                .arg(subject, messageId, method) +
            calendar + QStringLiteral("--cal--\r\n"))
        .toUtf8();
}

// A message's quoted-printable text decoded ("=3D", soft line breaks); other text passes as it is.
QByteArray fromQuotedPrintable(const QByteArray& text) {
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '=' && i + 2 < text.size() && text[i + 1] == '\r' && text[i + 2] == '\n') {
            i += 2;
        } else if (text[i] == '=' && i + 2 < text.size() && std::isxdigit(uchar(text[i + 1])) &&
                   std::isxdigit(uchar(text[i + 2]))) {
            out += char(text.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The session's model again, now with the user's calendars in its data folder.
std::unique_ptr<AppModel> modelWithCalendars(EngineSession& session, CalendarStore* calendars) {
    session.model.reset();
    auto& host = EngineHostLayers::get();
    Platform platform{&session.clock,  session.defaults.get(), &host.notifications, &session.badge,
                      &host.workspace, &host.textModel,        &session.windows};
    platform.calendars = calendars;
    return std::make_unique<AppModel>(platform);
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

    // A request and another meeting's cancellation arrive by mail and both show on their day.
    // Accepting sends the organiser a REPLY; adding the request to the calendar writes one .ics to
    // the calendars' folder (writing only, so the day still shows the invitation); once the user
    // lets the agenda read the calendars, the day shows the event in its place, the cancellation
    // stays, and the event's sheet offers the way back to the mail.
    void invitationsOnTheirDayAndInTheCalendar() {
        MailPeers peers;
        QVERIFY2(peers.start(), qPrintable(peers.error()));
        const QDate meetingDay = QDate::currentDate().addDays(7);
        QVERIFY2(peers.append(QStringLiteral("INBOX"),
                              invitationMail(QStringLiteral("<revisao-7@cliente.example>"),
                                             QStringLiteral("Convite: Revisão do contrato"),
                                             QStringLiteral("REQUEST"),
                                             QStringLiteral("revisao-7@cliente.example"), 0,
                                             QStringLiteral("Revisão do contrato"), meetingDay, 0),
                              {QStringLiteral("dated")}),
                 qPrintable(peers.error()));
        QVERIFY2(
            peers.append(QStringLiteral("INBOX"),
                         invitationMail(QStringLiteral("<almoco-3@cliente.example>"),
                                        QStringLiteral("Cancelado: Almoço com a equipe"),
                                        QStringLiteral("CANCEL"), QStringLiteral("almoco-3@cliente.example"),
                                        1, QStringLiteral("Almoço com a equipe"), meetingDay, 3),
                         {QStringLiteral("dated")}),
            qPrintable(peers.error()));

        EngineSession session;
        const QString root = session.dir.path() + QStringLiteral("/data/calendars");
        FolderCalendarStore store(root, session.defaults.get());
        session.model = modelWithCalendars(session, &store);
        const QString failure = session.connect(peers);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const auto request = session.waitForSubject(QStringLiteral("Convite: Revisão do contrato"));
        QVERIFY(request && request->messages.size() == 1);
        QVERIFY(session.waitForSubject(QStringLiteral("Cancelado: Almoço com a equipe")));

        AgendaCalendar calendar;
        calendar.setAppModelObject(session.model.get());
        AgendaDayModel day;
        day.setAppModelObject(session.model.get());
        day.setCalendarObject(&calendar);
        day.setDate(QDateTime(meetingDay, QTime(12, 0)));
        QVERIFY(!calendar.authorized());
        // 11:00 and 14:00 in São Paulo: by start, the cancelled one marked as such.
        QTRY_COMPARE_WITH_TIMEOUT(
            titles(day.timedRows()),
            (QStringList{"Revisão do contrato/invite", "Almoço com a equipe/cancelled"}), 30000);
        QCOMPARE(day.timedRows().at(1).toMap().value("detail").toString(), QString("Cancelado"));
        QVERIFY(day.allDayRows().isEmpty());
        // Nothing on the day before.
        day.moveDay(-1);
        QVERIFY(day.timedRows().isEmpty());
        day.moveDay(1);

        InviteCardModel cancelled;
        cancelled.setAppModelObject(session.model.get());
        const auto cancellation = session.bySubject(QStringLiteral("Cancelado: Almoço com a equipe"));
        cancelled.setConversationId(cancellation->id);
        cancelled.setMessageId(cancellation->messages.front().id);
        QVERIFY(cancelled.present());
        QVERIFY(cancelled.cancelled());
        QVERIFY(!cancelled.canAdd());

        InviteCardModel invite;
        invite.setAppModelObject(session.model.get());
        invite.setConversationId(request->id);
        invite.setMessageId(request->messages.front().id);
        QVERIFY(invite.present());
        QCOMPARE(invite.answerTitle(), QString("Vai participar?"));
        invite.answer(QStringLiteral("accept"));
        QVERIFY(MailPeers::serverShows([&] { return peers.captured().size() == 1; }));
        // The title's accent makes the calendar part quoted-printable.
        const QByteArray sent = fromQuotedPrintable(peers.captured().front());
        QVERIFY2(sent.contains("METHOD:REPLY"), sent.constData());
        QVERIFY(sent.contains("UID:revisao-7@cliente.example"));
        QVERIFY2(sent.contains("PARTSTAT=ACCEPTED"), sent.constData());
        QVERIFY(sent.contains("SUMMARY:Revisão do contrato"));
        QCOMPARE(peers.capturedEnvelopes().front()[QStringLiteral("to")].toArray().first().toString(),
                 QString("bruno@cliente.example"));
        QTRY_COMPARE_WITH_TIMEOUT(invite.answerTitle(), QString("Você vai."), 30000);

        // Adding it asks for writing only: one new file in Corvella's own calendar.
        QVERIFY(invite.canAdd());
        invite.addToCalendar();
        QVERIFY(session.model->notice().has_value());
        QCOMPARE(session.model->notice()->text, QString("“Revisão do contrato” adicionado ao Calendário."));
        QVERIFY(!session.model->notice()->isError);
        QCOMPARE(store.access(), CalendarStore::Access::writeOnly);
        const QStringList written =
            QDir(root + QStringLiteral("/corvella")).entryList({"*.ics"}, QDir::Files);
        QCOMPARE(written.size(), 1);
        QFile file(root + QStringLiteral("/corvella/") + written.front());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray ics = file.readAll();
        QCOMPARE(ics.count("BEGIN:VEVENT"), qsizetype(1));
        QVERIFY(ics.contains("SUMMARY:Revisão do contrato"));
        QVERIFY(ics.contains("LOCATION:Sala 3"));
        // The event has a UID of its own: it stands for the invitation through the link.
        QVERIFY(!ics.contains("UID:revisao-7@cliente.example"));
        // Without reading access the agenda sees no event yet.
        QVERIFY(!calendar.authorized());
        QCOMPARE(titles(day.timedRows()),
                 (QStringList{"Revisão do contrato/invite", "Almoço com a equipe/cancelled"}));

        // "Conectar calendário": the event instead of the invitation, the cancellation still there.
        calendar.requestAccess();
        QVERIFY(!calendar.requestFailed());
        calendar.reload(day.date());
        QVERIFY(calendar.authorized());
        QTRY_COMPARE_WITH_TIMEOUT(titles(day.timedRows()),
                                  (QStringList{"Revisão do contrato/event", "Almoço com a equipe/cancelled"}),
                                  10000);
        const QVariantMap eventRow = day.timedRows().front().toMap();
        QCOMPARE(eventRow.value("subtitle").toString(), QString("Corvella · Até 12:00 · Sala 3"));
        QCOMPARE(eventRow.value("time").toString(), QString("11:00"));

        const QVariantMap sheet = day.eventSheet(eventRow.value("id").toString());
        QCOMPARE(sheet.value("title").toString(), QString("Revisão do contrato"));
        QCOMPARE(sheet.value("calendar").toString(), QString("Corvella"));
        QCOMPARE(sheet.value("location").toString(), QString("Sala 3"));
        const QVariantList back = sheet.value("invites").toList();
        QCOMPARE(back.size(), 1);
        QCOMPARE(back.front().toMap().value("text").toString(), QString("Abrir convite no e-mail · Alice"));

        // The link opens the invitation's own message.
        QCOMPARE(back.front().toMap().value("conversationId").toString(), request->id);
        QCOMPARE(back.front().toMap().value("messageId").toString(), request->messages.front().id);
    }
};

} // namespace agenda_end_to_end

CORVELLA_QTEST_MAIN(runAgendaEndToEndTests, agenda_end_to_end::AgendaEndToEndTest)
#include "AgendaEndToEndTest.moc"
