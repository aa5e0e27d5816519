/*
 * Checks the text shown for a calendar invite: when it takes place, the hour in the sender's time
 * zone, whether it wants an answer, and which answer was already given. Invites are built by a
 * small helper and then varied field by field. The expected hours rely on São Paulo as the local
 * zone, except in the block that switches to Berlin.
 */
#include "model/session/MailInvite.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvella::app;
using namespace corvella::app::test;

namespace {

// Builds a request with a fixed uid; a null end leaves the end unset, as for an invite that gives
// none.
MailInvite invite(bool allDay, const char* start, const char* end) {
    MailInvite i;
    i.method = QStringLiteral("REQUEST");
    i.uid = QStringLiteral("ev1");
    i.allDay = allDay;
    i.start = QString::fromUtf8(start);
    if (end)
        i.end = QString::fromUtf8(end);
    return i;
}

// The end date of an all-day event is exclusive: 10 to 11 March is one day, and 10 to 13 March is
// shown as ending on the 12th.
TEST(InviteTexts, WhenLine) {
    EXPECT_EQ(invite(true, "2025-03-10", "2025-03-11").whenLabel(),
              QStringLiteral("seg., 10 de mar. · dia inteiro"));
    EXPECT_EQ(invite(true, "2025-03-10", "2025-03-13").whenLabel(),
              QStringLiteral("seg., 10 de mar. a qua., 12 de mar. · dia inteiro"));
    EXPECT_EQ(invite(true, "2025-03-10", nullptr).whenLabel(),
              QStringLiteral("seg., 10 de mar. · dia inteiro"));
    // 14:00 to 15:30 in São Paulo.
    EXPECT_EQ(invite(false, "2025-03-10T17:00:00Z", "2025-03-10T18:30:00Z").whenLabel(),
              QStringLiteral("seg., 10 de mar. · 14:00–15:30"));
    EXPECT_EQ(invite(false, "2025-03-10T17:00:00Z", nullptr).whenLabel(),
              QStringLiteral("seg., 10 de mar. · 14:00"));
    // A start that cannot be read gives an empty label, not a partial one.
    EXPECT_EQ(invite(false, "amanhã", nullptr).whenLabel(), QString());
}

TEST(InviteTexts, TimeZoneNoteAnswerAndNames) {
    const QDateTime now = utc(2025, 3, 5, 12);
    MailInvite timed = invite(false, "2025-03-10T17:00:00Z", nullptr);
    timed.timeZone = QStringLiteral("America/New_York");
    // The offset is the one in force on the event's day. New York moves to summer time on 9 March
    // 2025, so 17:00 UTC on the 10th is 13:00 there, though on the 5th it would be 12:00.
    EXPECT_EQ(timed.timeZoneNote(now), QStringLiteral("13:00 em New York"));
    timed.timeZone = QStringLiteral("America/Sao_Paulo");
    EXPECT_EQ(timed.timeZoneNote(now), std::nullopt);
    timed.timeZone = QStringLiteral("America/Argentina/Buenos_Aires"); // another name, same clock
    EXPECT_EQ(timed.timeZoneNote(now), std::nullopt);
    {
        // Changes the local zone for this block only; São Paulo now differs from it and earns a
        // note.
        ZoneScope berlin("Europe/Berlin");
        timed.timeZone = QStringLiteral("America/Sao_Paulo");
        EXPECT_EQ(timed.timeZoneNote(now), QStringLiteral("14:00 em Sao Paulo"));
    }
    MailInvite allDay = invite(true, "2025-03-10", nullptr);
    allDay.timeZone = QStringLiteral("America/New_York");
    EXPECT_EQ(allDay.timeZoneNote(now), std::nullopt);

    MailInvite request = invite(false, "2025-03-10T17:00:00Z", nullptr);
    EXPECT_FALSE(request.expectsAnswer()); // no organizer
    request.organizer = MailInvite::Person{QString(), QStringLiteral("ana@cliente.com")};
    EXPECT_TRUE(request.expectsAnswer());
    EXPECT_EQ(request.organizer->displayName(), QStringLiteral("ana@cliente.com"));
    // A name that is itself written like an address gives way to the real address.
    EXPECT_EQ((MailInvite::Person{QStringLiteral("ana@x"), QStringLiteral("ana@x.com")}.displayName()),
              QStringLiteral("ana@x.com"));
    EXPECT_EQ((MailInvite::Person{QStringLiteral("Ana"), QStringLiteral("ana@x.com")}.displayName()),
              QStringLiteral("Ana"));
    request.method = QStringLiteral("CANCEL");
    EXPECT_FALSE(request.expectsAnswer());

    // Two marks for the same invite: the first in the list wins. Account and uid must both match.
    const std::vector<InviteAnswerMark> answers{{"acc1", "ev1", "maybe"}, {"acc1", "ev1", "accept"}};
    EXPECT_EQ(findInviteAnswer(answers, QStringLiteral("acc1"), QStringLiteral("ev1"))->answer,
              QStringLiteral("maybe"));
    EXPECT_EQ(findInviteAnswer(answers, QStringLiteral("acc2"), QStringLiteral("ev1")), nullptr);
}

} // namespace
