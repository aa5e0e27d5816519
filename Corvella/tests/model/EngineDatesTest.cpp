/*
 * Checks how date text from the engine becomes a moment in time, and how such moments become the
 * labels of lists, headers and deadlines. parseEngineDate reads ISO text as well as epoch seconds
 * and falls back to distantPast(), while parseIsoDateTime is stricter and gives nullopt. Labels
 * and day groups count calendar days in the current zone, so expected values use local() for
 * wall-clock times and utc() for instants. The zone and the default QLocale are surrounding state
 * and not arguments, so a test that changes one has to put it back.
 */
#include "model/session/EngineDates.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvella::app;
using namespace corvella::app::test;

namespace {

TEST(ParseEngineDate, FormsThatRead) {
    // An offset is taken off to reach UTC: 09:30 at -03:00 is 12:30. A fraction is a part of a
    // second, so .5 is 500 ms and not 5. Plain numbers are seconds from 1970, may use an exponent
    // and may be negative: -1.5 lands one and a half seconds before the epoch, at 23:59:58.500.
    const struct {
        const char* text;
        QDateTime expected;
    } cases[] = {
        {"2025-03-04T12:30:00Z", utc(2025, 3, 4, 12, 30)},
        {"2025-03-04T12:30:00.250Z", utc(2025, 3, 4, 12, 30, 0, 250)},
        {"2025-03-04T12:30:00.5Z", utc(2025, 3, 4, 12, 30, 0, 500)},
        {"2025-03-04T09:30:00-03:00", utc(2025, 3, 4, 12, 30)},
        {"2024-02-29T23:59:59+00:00", utc(2024, 2, 29, 23, 59, 59)},
        {"1741091400", utc(2025, 3, 4, 12, 30)},
        {"1741091400.25", utc(2025, 3, 4, 12, 30, 0, 250)},
        {"1.7410914e9", utc(2025, 3, 4, 12, 30)},
        {"-1.5", utc(1969, 12, 31, 23, 59, 58, 500)},
        {"0", utc(1970, 1, 1)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseEngineDate(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(ParseEngineDate, EverythingElseIsTheDistantPast) {
    // Blanks are not trimmed, and words for infinity or NaN are no numbers; 1e400 is beyond the
    // range of a double. ISO text needs the T, a time and a zone, a day and hour that exist,
    // digits after a decimal point and nothing behind it. Digits of another script do not count
    // either.
    for (const char* text : {"",
                             " 1741091400",
                             "\t1741091400",
                             "\n1741091400",
                             "1741091400 ",
                             "nan",
                             "NaN",
                             "-nan",
                             "inf",
                             "-inf",
                             "infinity",
                             "1e400",
                             "2025-03-04",
                             "2025-03-04T12:30:00",
                             "2025-03-04 12:30:00Z",
                             "2025-02-30T00:00:00Z",
                             "2025-03-04T24:00:00Z",
                             "2025-03-04T12:30:00.Z",
                             "2025-03-04T12:30:00Zjunk",
                             "1741091400abc",
                             "١٧٤١"}) {
        const QDateTime parsed = parseEngineDate(QString::fromUtf8(text));
        EXPECT_EQ(parsed, distantPast())
            << '"' << text << "\" gave " << parsed.toString(Qt::ISODate).toStdString();
    }
    EXPECT_EQ(distantPast().date(), QDate(1, 1, 1));
    // Second -62135596800 is midnight UTC on 1 January of year 1. This number is one second later,
    // so it must still read as an ordinary date and sort after the fallback.
    EXPECT_LT(distantPast(), parseEngineDate(u"-62135596799"));
}

TEST(ParseIsoDateTime, StrictFormHasNoFallbacks) {
    EXPECT_EQ(parseIsoDateTime(u"2025-03-06T09:00:00Z"), utc(2025, 3, 6, 9));
    EXPECT_EQ(parseIsoDateTime(u"2025-03-06T09:00:00+01:00"), utc(2025, 3, 6, 8));
    // parseEngineDate would read both this fraction and the epoch number below. Here they give
    // nullopt, so a caller can tell a missing date from a real one.
    EXPECT_EQ(parseIsoDateTime(u"2025-03-06T09:00:00.250Z"), std::nullopt);
    EXPECT_EQ(parseIsoDateTime(u"1741091400"), std::nullopt);
    EXPECT_EQ(parseIsoDateTime(u"amanhã"), std::nullopt);
    EXPECT_EQ(isoInstantText(utc(2025, 3, 7, 9)), QStringLiteral("2025-03-07T09:00:00Z"));
}

TEST(DateLabels, FixedMonthTable) {
    EXPECT_EQ(dayMonthLabel(local(2025, 5, 9, 12)), QStringLiteral("9 mai"));
    EXPECT_EQ(dayMonthLabel(local(2025, 3, 5, 12)), QStringLiteral("5 mar"));
    EXPECT_EQ(dayMonthLabel(local(2025, 12, 31, 23, 59)), QStringLiteral("31 dez"));
    // The second argument is the moment of viewing. The year is written only when it differs from
    // that moment's year: absent in June 2024, added once it is 2025.
    EXPECT_EQ(longDayLabel(local(2024, 1, 5), local(2024, 6, 1)), QStringLiteral("5 de janeiro"));
    EXPECT_EQ(longDayLabel(local(2024, 1, 5), local(2025, 1, 1)), QStringLiteral("5 de janeiro de 2024"));
    // 01:00 UTC on New Year's Day is still the last evening of 2024 in São Paulo.
    EXPECT_EQ(longDayLabel(utc(2025, 1, 1, 1), local(2025, 1, 2)), QStringLiteral("31 de dezembro de 2024"));
    EXPECT_EQ(dayMonthLabel(utc(2025, 1, 1, 1)), QStringLiteral("31 dez"));
}

TEST(DateLabels, ListRowAcrossDays) {
    const QDateTime now = local(2025, 3, 5, 10); // a Wednesday
    // What counts is the distance in calendar days, not hours. Six days back still gives a
    // weekday, but seven days back gives a date, since that weekday would be today's own name. A
    // date from the year before carries no year here, unlike in longDayLabel.
    const struct {
        QDateTime date;
        const char* label;
    } cases[] = {
        {local(2025, 3, 5, 8, 15), "08:15"},    {local(2025, 3, 5, 0, 0), "00:00"},
        {local(2025, 3, 4, 23, 59), "Ontem"},   {local(2025, 2, 27, 9), "quinta-feira"}, // six days back
        {local(2025, 2, 26, 9), "26 de fev."},                                           // seven days back
        {local(2025, 3, 6, 9), "quinta-feira"},                                          // tomorrow
        {local(2024, 12, 25, 9), "25 de dez."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shortDateLabel(c.date, now), QString::fromUtf8(c.label)) << c.label;
}

TEST(DateLabels, DayEdgesFollowTheZone) {
    const QDateTime moment = utc(2025, 3, 5, 2); // 23:00 on the 4th in São Paulo, 11:00 on the 5th in Tokyo
    const QDateTime now = utc(2025, 3, 5, 13);
    EXPECT_EQ(shortDateLabel(moment, now), QStringLiteral("Ontem"));
    EXPECT_EQ(dayGroupOf(moment, now), DayGroup::yesterday);
    {
        // Tokyo applies until the closing brace. There both moments fall on the 5th, at 11:00 and
        // 22:00, while in São Paulo now is 10:00 on the 5th and the other is still on the 4th.
        ZoneScope tokyo("Asia/Tokyo");
        EXPECT_EQ(shortDateLabel(moment, now), QStringLiteral("11:00"));
        EXPECT_EQ(dayGroupOf(moment, now), DayGroup::today);
        EXPECT_EQ(dayHeaderLabel(moment, now), QStringLiteral("Hoje"));
    }
    // The first answer comes back once the scope has ended, so no label was kept from the other
    // zone.
    EXPECT_EQ(dayHeaderLabel(moment, now), QStringLiteral("Ontem"));
}

TEST(DateLabels, YearEdge) {
    // Half past midnight on New Year's Day: 23:50 is only forty minutes ago but lies in another
    // day and year, and being yesterday takes precedence over the change of year.
    const QDateTime now = local(2025, 1, 1, 0, 30);
    EXPECT_EQ(shortDateLabel(local(2024, 12, 31, 23, 50), now), QStringLiteral("Ontem"));
    EXPECT_EQ(dayHeaderLabel(local(2024, 12, 31, 23, 50), now), QStringLiteral("Ontem"));
    // Twelve days back and in another year, the header shows the year and no weekday; the next
    // one, within the same year, shows the weekday and no year.
    EXPECT_EQ(dayHeaderLabel(local(2024, 12, 20, 9), now), QStringLiteral("20 de dezembro de 2024"));
    EXPECT_EQ(dayHeaderLabel(local(2025, 3, 1, 9), local(2025, 3, 5, 10)),
              QStringLiteral("sábado, 1 de março"));
    EXPECT_EQ(dayHeaderLabel(local(2025, 3, 5, 1), local(2025, 3, 5, 23)), QStringLiteral("Hoje"));
    EXPECT_EQ(dayGroupOf(local(2024, 12, 31, 23, 59), now), DayGroup::yesterday);
}

TEST(DayGroups, Sections) {
    // One minute past midnight, so 23:59 on the 4th is two minutes old and already belongs to
    // yesterday.
    const QDateTime now = local(2025, 3, 5, 0, 1);
    EXPECT_EQ(dayGroupOf(local(2025, 3, 9), now), DayGroup::today); // later than now
    EXPECT_EQ(dayGroupOf(local(2025, 3, 4, 23, 59), now), DayGroup::yesterday);
    EXPECT_EQ(dayGroupOf(local(2025, 3, 3, 12), now), DayGroup::thisWeek);
    // The week is counted back from today and not from a Monday: the 27th, six days back, is
    // inside, and the 26th is outside.
    EXPECT_EQ(dayGroupOf(local(2025, 2, 27, 12), now), DayGroup::thisWeek);
    EXPECT_EQ(dayGroupOf(local(2025, 2, 26, 12), now), DayGroup::earlier);
    EXPECT_EQ(dayGroupOf(distantPast(), now), DayGroup::earlier);
    // A raw number is checked before it becomes a group: 2 is thisWeek, while 4 and -1 match none
    // and give nullopt.
    EXPECT_EQ(dayGroupFromRaw(2), DayGroup::thisWeek);
    EXPECT_EQ(dayGroupFromRaw(4), std::nullopt);
    EXPECT_EQ(dayGroupFromRaw(-1), std::nullopt);
}

TEST(DeadlineTexts, ByDayCount) {
    const QDateTime now = local(2025, 3, 5, 10);
    const auto none = std::optional<QString>();
    const auto at14 = std::optional<QString>(QStringLiteral("14:00"));
    // The sentence depends on whether the day has passed, and a passed day goes in brackets.
    // Yesterday, today and tomorrow are named as such, other days by weekday and date, and a time
    // is added only when one is given.
    EXPECT_EQ(deadlineLabel(now, QStringLiteral("2025-03-04"), none),
              QStringLiteral("Prazo pedido passou (ontem)"));
    EXPECT_EQ(deadlineLabel(now, QStringLiteral("2025-03-06"), at14),
              QStringLiteral("Pedido para amanhã às 14:00"));
    EXPECT_EQ(deadlineLabel(now, QStringLiteral("2025-03-05"), none), QStringLiteral("Pedido para hoje"));
    EXPECT_EQ(deadlineLabel(now, QStringLiteral("2025-03-10"), none),
              QStringLiteral("Pedido para segunda-feira, 10 de mar."));
    EXPECT_EQ(deadlineLabel(now, QStringLiteral("2025-03-01"), at14),
              QStringLiteral("Prazo pedido passou (sábado, 1 de mar. às 14:00)"));
    // A day that does not read counts as today.
    EXPECT_EQ(deadlineWhen(now, QStringLiteral("sexta"), none), QStringLiteral("hoje"));
    // Late in the evening the local day, not the UTC one, is today.
    EXPECT_EQ(deadlineWhen(local(2025, 3, 5, 23, 30), QStringLiteral("2025-03-06"), none),
              QStringLiteral("amanhã"));
}

} // namespace

namespace {

TEST(DateLabels, NamesFollowTheUsersLocaleButTheMonthTableDoesNot) {
    // A default-constructed QLocale takes on the default in force at this point, so it has to be
    // made before the change below.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDateTime now = local(2025, 3, 5, 10);
    EXPECT_EQ(shortDateLabel(local(2025, 3, 6, 9), now), QStringLiteral("Thursday"));
    EXPECT_EQ(dayHeaderLabel(local(2025, 3, 1, 9), now), QStringLiteral("Saturday, March 1"));
    EXPECT_EQ(dayMonthLabel(local(2025, 3, 1, 9)), QStringLiteral("1 mar"));
    EXPECT_EQ(longDayLabel(local(2025, 3, 1, 9), now), QStringLiteral("1 de março"));
    // The C locale has English day names too, so the label stays the same.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(shortDateLabel(local(2025, 3, 6, 9), now), QStringLiteral("Thursday"));
    // The default is shared by the whole process, so later tests would get English names without
    // this. Failed expectations do not end the test, so the line is reached after them as well.
    QLocale::setDefault(saved);
    EXPECT_EQ(shortDateLabel(local(2025, 3, 6, 9), now), QStringLiteral("quinta-feira"));
}

} // namespace
