// The invitation card's rules without a window: the saved answer's precedence, the answer row's
// titles, the notice per failure, and the calendar event an invitation becomes. Runs in São Paulo.

#include "conversation/InviteCardModel.h"

#include <QtTest>

using namespace corvella::app;

// Lets a MailInvite travel through a test-table column, which Qt stores and fetches by metatype.
// The macro specialises a Qt template, so it has to stay at global scope, outside the anonymous
// namespace.
Q_DECLARE_METATYPE(corvella::app::MailInvite)

namespace {

// The tests copy this invitation and change the fields they are about. Two gaps matter: it sets no
// end, so the timed rows start from the default length, and Ana's address is in mixed case, so a
// lookup by the lower-case address has to ignore case.
MailInvite meeting() {
    MailInvite i;
    i.method = "REQUEST";
    i.uid = "u1";
    i.summary = "Revisão";
    i.start = "2025-03-10T17:00:00Z";
    i.organizer = MailInvite::Person{"Bia", "bia@cliente.example"};
    i.attendees = {{"Ana", "Ana@Trabalho.example", "TENTATIVE"}, {"", "caio@trabalho.example", "ACCEPTED"}};
    return i;
}

} // namespace

class InviteCardTest : public QObject {
    Q_OBJECT
private slots:
    // The guest status is translated into the card's own answer words: TENTATIVE is expected back
    // as "maybe".
    void savedAnswer() {
        const MailInvite i = meeting();
        // The guest list, compared without case, when the snapshot holds no mark.
        QCOMPARE(inviteSavedAnswer(i, "acc1", "ana@trabalho.example", {}), std::optional<QString>("maybe"));
        // The mark for the same account and UID wins; another account's or UID's does not count.
        QCOMPARE(inviteSavedAnswer(i, "acc1", "ana@trabalho.example",
                                   {{"acc2", "u1", "decline"}, {"acc1", "u2", "accept"}}),
                 std::optional<QString>("maybe"));
        // Ana is still TENTATIVE in the guest list here, so "accept" can only come from the mark.
        QCOMPARE(inviteSavedAnswer(i, "acc1", "ana@trabalho.example", {{"acc1", "u1", "accept"}}),
                 std::optional<QString>("accept"));
        // The first matching guest decides, also when its status says nothing.
        MailInvite pending = i;
        // Two entries now match the address, NEEDS-ACTION and then TENTATIVE. A lookup that
        // skipped the first would answer "maybe" instead of nothing.
        pending.attendees.prepend({"", "ana@trabalho.example", "NEEDS-ACTION"});
        QCOMPARE(inviteSavedAnswer(pending, "acc1", "ana@trabalho.example", {}), std::nullopt);
        QCOMPARE(inviteSavedAnswer(i, "acc1", "eu@casa.example", {}), std::nullopt);
    }

    void texts() {
        QCOMPARE(inviteAnswerTitle(std::nullopt), QString("Vai participar?"));
        QCOMPARE(inviteAnswerTitle(QString("accept")), QString("Você vai."));
        QCOMPARE(inviteAnswerTitle(QString("maybe")), QString("Você respondeu talvez."));
        QCOMPARE(inviteAnswerTitle(QString("decline")), QString("Você recusou."));
        QCOMPARE(inviteGuestCount(1), QString("1 convidado"));
        QCOMPARE(inviteGuestCount(3), QString("3 convidados"));
        // A failure without a code reads the same as network_failed, so the notice has a sentence
        // even when no code arrived.
        const std::pair<std::optional<QString>, QString> failures[] = {
            {QString("invite_missing"), "Este convite não pode ser respondido por e-mail."},
            {QString("not_connected"), "Conecte uma conta de e-mail para continuar."},
            {QString("session_expired"),
             "O acesso a esta conta expirou ou foi revogado. Entre de novo na conta."},
            {QString("message_moved"),
             "A mensagem mudou de lugar no servidor. Aguarde a próxima sincronização e tente de novo."},
            {QString("network_failed"),
             "Não foi possível falar com o servidor de e-mail. Verifique a internet e tente de novo."},
            {std::nullopt,
             "Não foi possível falar com o servidor de e-mail. Verifique a internet e tente de novo."},
            {QString("invalid_answer"), "Não foi possível acessar o armazenamento local. Tente novamente."},
        };
        for (const auto& [code, text] : failures)
            QCOMPARE(inviteAnswerFailure(code), text);
    }

    // Qt Test runs this first and then calls calendarEvent once per row. The column names and
    // types must match the QFETCH lines there. Each row stores a copy of the invitation, so
    // changing day or timed afterwards leaves earlier rows as they were.
    void calendarEvent_data() {
        QTest::addColumn<MailInvite>("invite");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        MailInvite day = meeting();
        day.allDay = true;
        day.start = "2025-03-10";
        day.end = "2025-03-11";
        // The end date of an all-day invitation is exclusive: 10 to 11 March covers the 10th
        // alone. startOfDay() gives local midnight, so the expected times follow the zone the test
        // runs in.
        QTest::newRow("all-day 10 to 11 March is one day")
            << day << QDate(2025, 3, 10).startOfDay() << QDate(2025, 3, 11).startOfDay();
        // Taken literally, an end equal to the start would give an event of no length; it is
        // expected to be stretched to one day.
        day.end = "2025-03-10";
        QTest::newRow("all-day ending on its start")
            << day << QDate(2025, 3, 10).startOfDay() << QDate(2025, 3, 11).startOfDay();
        day.end.reset();
        QTest::newRow("all-day without end")
            << day << QDate(2025, 3, 10).startOfDay() << QDate(2025, 3, 11).startOfDay();
        MailInvite timed = meeting();
        const QDateTime at(QDate(2025, 3, 10), QTime(17, 0), Qt::UTC);
        QTest::newRow("one hour without an end") << timed << at << at.addSecs(3600);
        // 17:00 to 18:30 is 90 minutes, hence the 5400 seconds.
        timed.end = "2025-03-10T18:30:00Z";
        QTest::newRow("its own end") << timed << at << at.addSecs(5400);
        // An end that can't be parsed counts as absent and gives the default hour. An unreadable
        // start is an error instead, as calendarEventFields checks.
        timed.end = "amanhã";
        QTest::newRow("an unreadable end") << timed << at << at.addSecs(3600);
    }
    void calendarEvent() {
        QFETCH(MailInvite, invite);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        const auto e = inviteCalendarEvent(invite);
        // QVERIFY leaves the function on failure, so the result is not dereferenced when it holds
        // an error.
        QVERIFY(e);
        QCOMPARE(e->start, start);
        QCOMPARE(e->end, end);
    }

    void calendarEventFields() {
        MailInvite i = meeting();
        i.summary.clear();
        // Conference and location hold the same link, yet the notes are expected to show it once,
        // followed by a blank line and the description.
        i.conference = "https://meet.example/abc";
        i.location = "https://meet.example/abc";
        i.description = "Pauta";
        auto e = inviteCalendarEvent(i);
        QCOMPARE(e->title, QString("Convite"));
        QCOMPARE(e->url, std::optional<QString>("https://meet.example/abc"));
        QCOMPARE(e->notes, QString("https://meet.example/abc\n\nPauta"));
        // The location still holds a web address, but the event gets no URL: the call link is not
        // taken from the location. The conference text stays in the notes even though it is no
        // address.
        i.conference = "não é um endereço";
        QCOMPARE(inviteCallUrl(i), std::nullopt);
        QCOMPARE(inviteCalendarEvent(i)->url, std::nullopt);
        QCOMPARE(inviteCalendarEvent(i)->notes, QString("não é um endereço\n\nPauta"));
        i.start = "10/03";
        QCOMPARE(inviteCalendarEvent(i).error(), QString("Não foi possível ler a data do convite."));
    }
};

// The object is created without a parent, so deleting it is up to the caller.
QObject* makeInviteCardTest() {
    return new InviteCardTest;
}

#include "InviteCardTest.moc"
