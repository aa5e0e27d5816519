/*
 * Checks small text and date functions of the application model: reading and writing task days and
 * times, counting days between day texts, naming conversations, building a task target from a
 * conversation and wording send failures. The inputs are built in memory and the results compared
 * with literal values. Mail records pass from a small helper into the participant list, and that
 * list then feeds the conversation title. Day and time results depend on the machine's local zone
 * when the zone name is empty or unknown, so those expectations hold only where local time is
 * UTC-3.
 */
#include "model/tasks/TaskDates.h"

#include "model/mail/Conversation.h"
#include "model/text/SendTexts.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvella::app;
using namespace corvella::app::test;

namespace {

TEST(TaskDates, ReadingDaysAndTimes) {
    const QString utcZone = QStringLiteral("UTC");
    // Numbers past their range carry over instead of failing: month 13 of 2025 becomes January
    // 2026, 09:75 becomes 10:15 and 24:00 becomes the next midnight. Seconds are dropped, and a
    // part that is no number is skipped, so "2025-xx-03-07" still leaves three. Two or four day
    // numbers, or an hour alone, give nullopt.
    const struct {
        const char* day;
        const char* time;
        std::optional<QDateTime> expected;
    } cases[] = {
        {"2025-03-07", "09:30", utc(2025, 3, 7, 9, 30)},
        {"2025-03-07", "09:30:45", utc(2025, 3, 7, 9, 30)},
        {"2025-03-7", "09:30", utc(2025, 3, 7, 9, 30)},
        {"2025-xx-03-07", "09:30", utc(2025, 3, 7, 9, 30)},
        {"2025-13-01", "00:00", utc(2026, 1, 1)},
        {"2025-03-07", "09:75", utc(2025, 3, 7, 10, 15)},
        {"2025-03-07", "24:00", utc(2025, 3, 8)},
        {"2025-03", "09:30", std::nullopt},
        {"2025-03-07-01", "09:30", std::nullopt},
        {"2025-03-07", "9", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(taskDate(QString::fromUtf8(c.day), QString::fromUtf8(c.time), utcZone), c.expected)
            << c.day << ' ' << c.time;
    // A zone the platform does not know, the empty one included, is the local zone (São Paulo, UTC-3).
    EXPECT_EQ(taskDate(QStringLiteral("2025-03-07"), QStringLiteral("09:00"), QStringLiteral("Mars/Olympus")),
              utc(2025, 3, 7, 12));
    EXPECT_EQ(taskDate(QStringLiteral("2025-03-07"), QStringLiteral("09:00"), QString()),
              utc(2025, 3, 7, 12));

    // Three hours before 02:05 on the 8th is 23:05 on the 7th, so the day text must be taken after
    // the zone shift. Tokyo, nine hours ahead, stays on the 8th.
    const DayAndTime written = taskDayAndTime(utc(2025, 3, 8, 2, 5), QString());
    EXPECT_EQ(written.day, QStringLiteral("2025-03-07"));
    EXPECT_EQ(written.time, QStringLiteral("23:05"));
    EXPECT_EQ(taskDayAndTime(utc(2025, 3, 8, 2, 5), QStringLiteral("Asia/Tokyo")).day,
              QStringLiteral("2025-03-08"));
}

TEST(TaskDates, WholeDaysBetweenDayTexts) {
    EXPECT_EQ(daysBetween(QStringLiteral("2025-03-07"), QStringLiteral("2025-03-08")), 1);
    EXPECT_EQ(daysBetween(QStringLiteral("2025-03-08"), QStringLiteral("2025-03-07")), -1);
    EXPECT_EQ(daysBetween(QStringLiteral("2025-03-07"), QStringLiteral("2025-03-07")), 0);
    EXPECT_EQ(daysBetween(QStringLiteral("2024-12-31"), QStringLiteral("2025-01-01")), 1);
    // 2024 is a leap year, so 29 February lies between the two days.
    EXPECT_EQ(daysBetween(QStringLiteral("2024-02-28"), QStringLiteral("2024-03-01")), 2);
    // An unreadable day gives 0, the same result as two equal days.
    EXPECT_EQ(daysBetween(QStringLiteral("ontem"), QStringLiteral("2025-03-07")), 0);
    // Berlin loses an hour on 30 March 2025, so the two midnights are 47 hours apart; dividing
    // elapsed hours by 24 would give 1.
    ZoneScope berlin("Europe/Berlin"); // across a daylight-saving change nothing shifts
    EXPECT_EQ(daysBetween(QStringLiteral("2025-03-29"), QStringLiteral("2025-03-31")), 2);
}

MailMessage mail(const char* sender, const char* address, QList<MailAddress> to, QList<MailAddress> cc,
                 const char* subject = "") {
    MailMessage m;
    m.sender = QString::fromUtf8(sender);
    m.senderAddress = QString::fromUtf8(address);
    m.to = std::move(to);
    m.cc = std::move(cc);
    m.subject = QString::fromUtf8(subject);
    return m;
}

TEST(ConversationNames, ParticipantsTitleAndSubject) {
    const MailMessage first = mail("", "bia@y.com", {{"Eu", "EU@x.com"}}, {{"", "caio@z.com"}}, " \t");
    const MailMessage second = mail("Caio Lima", "Caio@Z.com", {{"Bia Reis", "bia@y.com"}}, {}, "Almoço");
    // People are merged by address regardless of case, and a name missing in one message is taken
    // from another: Bia is named by the second message's To. A sender role wins over a recipient
    // role, and senders come first.
    const auto people = participants({&first, &second}, QStringLiteral("eu@x.com"));
    ASSERT_EQ(people.size(), 3u);
    EXPECT_EQ(people[0], (Participant{"Bia Reis", "bia@y.com", ParticipantRole::from, false}));
    EXPECT_EQ(people[1], (Participant{"Caio Lima", "caio@z.com", ParticipantRole::from, false}));
    EXPECT_EQ(people[2], (Participant{"Eu", "EU@x.com", ParticipantRole::to, true}));
    EXPECT_EQ(conversationTitle(people), QStringLiteral("Bia, Caio"));
    // The first subject is only whitespace, so it is passed over; with no usable one left, the
    // fixed text stands in.
    EXPECT_EQ(conversationSubject({&first, &second}), QStringLiteral("Almoço"));
    EXPECT_EQ(conversationSubject({&first}), QStringLiteral("(Sem assunto)"));

    EXPECT_EQ(conversationTitle({{"Eu", "eu@x.com", ParticipantRole::from, true}}), QStringLiteral("Você"));
    EXPECT_EQ(conversationTitle({{"Ana Souza", "a@x", ParticipantRole::to, false}}),
              QStringLiteral("Ana Souza"));
    // Two first names are shown and the third sender becomes +1. Dora, a mere recipient, is not
    // counted when there are senders.
    EXPECT_EQ(conversationTitle({{"Ana Souza", "a@x", ParticipantRole::from, false},
                                 {"bruno@x.com", "bruno@x.com", ParticipantRole::from, false},
                                 {"Carla", "c@x", ParticipantRole::from, false},
                                 {"Dora", "d@x", ParticipantRole::to, false}}),
              QStringLiteral("Ana, bruno +1"));
    // With nothing left after dropping spaces and @, the text comes back unchanged.
    EXPECT_EQ(firstName(QStringLiteral(" @ ")), QStringLiteral(" @ "));
    EXPECT_EQ(firstName(QString()), QString());
    EXPECT_EQ(firstName(QStringLiteral("  @ana Souza")), QStringLiteral("ana"));
}

TEST(TaskTargets, FromAConversation) {
    Conversation c;
    c.accountId = QStringLiteral("acc1");
    c.threadId = QStringLiteral("t1");
    c.title = QStringLiteral("Ana");
    c.subject = QStringLiteral("Orçamento");
    ConversationMessage m;
    m.id = QStringLiteral("m1");
    m.date = utc(2025, 3, 4, 12, 30);
    // Collapsing whitespace leaves 20 characters before the 200 x's. The excerpt is cut to 160
    // including the ellipsis: 20, then 139 x's, then the mark.
    m.body = QStringLiteral("  linha um\n\n linha   dois ") + QString(200, u'x');
    c.messages.push_back(m);
    const TaskEditorTarget target = TaskEditorTarget::fromConversation(c);
    EXPECT_FALSE(target.id.isNull());
    EXPECT_FALSE(target.task);
    EXPECT_EQ(target.title, QStringLiteral("Orçamento"));
    ASSERT_TRUE(target.source);
    EXPECT_EQ(target.source->title, QStringLiteral("Ana · Orçamento"));
    EXPECT_EQ(target.source->messageId, QStringLiteral("m1"));
    EXPECT_EQ(target.source->at, QStringLiteral("2025-03-04T12:30:00Z"));
    EXPECT_EQ(target.source->excerpt.size(), 160);
    EXPECT_TRUE(target.source->excerpt.startsWith(QStringLiteral("linha um linha dois xx")));
    EXPECT_TRUE(target.source->excerpt.endsWith(QStringLiteral("x…")));
    EXPECT_EQ(target.reminder, ReminderChoice::none);
    // Two targets from one conversation still get different ids.
    EXPECT_NE(TaskEditorTarget::fromConversation(c).id, target.id);
    EXPECT_EQ(reminderChoiceFromRaw(u"dayBefore"), ReminderChoice::dayBefore);
    EXPECT_EQ(reminderChoiceFromRaw(u"DayBefore"), std::nullopt);
}

TEST(SendTexts, FailureReasons) {
    EXPECT_EQ(sendFailureReason(QStringLiteral("rejected")),
              QStringLiteral("o provedor recusou (confira os destinatários)"));
    EXPECT_EQ(sendFailureReason(QStringLiteral("timeout")),
              sendFailureReason(QStringLiteral("no_confirmation")));
    EXPECT_EQ(sendFailureReason(QStringLiteral("attachment_missing")),
              QStringLiteral("um anexo sumiu do disco antes do envio; nada saiu"));
    EXPECT_EQ(sendFailureReason(QStringLiteral("quota")), QStringLiteral("motivo desconhecido"));
}

} // namespace
