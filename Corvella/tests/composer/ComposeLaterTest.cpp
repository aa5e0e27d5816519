// Send-later and reminder choices with the clock and zone pinned (America/Sao_Paulo, pt_BR).

#include "model/compose/ComposeLater.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvella::app;
using namespace corvella::app::test;

namespace {

// Keeps the order of the choices, so the comparisons below also fix the order in the menu.
QStringList titles(const std::vector<LaterChoices::Choice>& choices) {
    QStringList out;
    for (const auto& c : choices)
        out.append(c.title);
    return out;
}

TEST(ComposeLater, UntouchedHasNothingToSend) {
    const ComposeLater later;
    const QDateTime now = local(2026, 3, 4, 10, 0);
    EXPECT_TRUE(later.isEmpty());
    EXPECT_FALSE(later.sendAtText());
    EXPECT_FALSE(later.remindAtText(now));
    EXPECT_EQ(later.sendSymbol(), "clock");
    EXPECT_EQ(later.remindSymbol(now), "bell");
    EXPECT_FALSE(later.sendChipText(now));
    EXPECT_FALSE(later.remindChipText(now));
}

TEST(ComposeLater, IsoTextIsUtcInWholeSeconds) {
    // The 999 milliseconds are cut off, not rounded up to the next second.
    EXPECT_EQ(isoText(utc(2026, 3, 5, 14, 30, 0, 999)), "2026-03-05T14:30:00Z");
    // São Paulo is three hours behind UTC, so 11:30 there is 14:30Z.
    EXPECT_EQ(isoText(local(2026, 3, 5, 11, 30)), "2026-03-05T14:30:00Z");
}

TEST(ComposeLater, RemindDateOrder) {
    const QDateTime now = local(2026, 3, 4, 10, 0);
    ComposeLater later;
    // The offset is in seconds, 86400 for one day. Without a send time it counts from now; once
    // one is set below, it counts from that: 10 March 8:00 becomes 11 March 8:00.
    later.remindAfter = 86400;
    EXPECT_EQ(later.remindDate(now), now.addDays(1));
    later.sendAt = local(2026, 3, 10, 8, 0);
    EXPECT_EQ(later.remindDate(now), local(2026, 3, 11, 8, 0));
    later.remindAt = local(2026, 4, 1, 9, 0); // both set anyway: the absolute time wins
    EXPECT_EQ(later.remindDate(now), local(2026, 4, 1, 9, 0));
    EXPECT_EQ(later.remindAtText(now), "2026-04-01T12:00:00Z");
}

TEST(ComposeLater, SendPresetsOnSundayAndOtherDays) {
    // 1 March 2026 is a Sunday, so tomorrow is already Monday and a separate Monday choice would
    // repeat the first one. 4 March is a Wednesday and gets all three.
    EXPECT_EQ(titles(LaterChoices::sendLater(local(2026, 3, 1, 10, 0))),
              (QStringList{"Amanhã às 8:00", "Amanhã às 13:00"}));
    EXPECT_EQ(titles(LaterChoices::sendLater(local(2026, 3, 4, 10, 0))),
              (QStringList{"Amanhã às 8:00", "Amanhã às 13:00", "Segunda às 8:00"}));
}

TEST(ComposeLater, PresetReminderFollowsANewSendTimeAndASheetDateDoesNot) {
    const QDateTime now = local(2026, 3, 4, 10, 0);
    ComposeLater later;
    later.chooseSendAt(local(2026, 3, 5, 8, 0));
    const auto presets = reminderPresets(later, now);
    EXPECT_EQ(titles(presets), (QStringList{"Em 1 dia", "Em 3 dias", "Em 1 semana"}));
    // The preset's date is 8 March 8:00, three days after the send time. What is kept is that
    // distance, 3 × 86400 = 259200, and the 30 seconds that passed before choosing do not change
    // it.
    later.chooseReminderPreset(presets[1].date, now.addSecs(30));
    EXPECT_EQ(later.remindAfter, 259200.0);
    // The kept offset moves along: 9 March and three days give 12 March.
    later.chooseSendAt(local(2026, 3, 9, 8, 0));
    EXPECT_EQ(later.remindDate(now), local(2026, 3, 12, 8, 0));

    // A date from the sheet is absolute. It clears the offset, so the new send time below leaves
    // the reminder where it is.
    later.chooseRemindAt(local(2026, 3, 20, 9, 0));
    EXPECT_FALSE(later.remindAfter);
    later.chooseSendAt(local(2026, 3, 10, 8, 0));
    EXPECT_EQ(later.remindDate(now), local(2026, 3, 20, 9, 0));

    // A preset after the sheet clears the sheet's date.
    later.chooseReminderPreset(reminderPresets(later, now)[0].date, now);
    EXPECT_FALSE(later.remindAt);
    EXPECT_EQ(later.remindAfter, 86400.0);
}

TEST(ComposeLater, PresetWithoutSendTimeCountsFromTheMomentOfChoosing) {
    const QDateTime built = local(2026, 3, 4, 10, 0);
    ComposeLater later;
    // The preset's date is one day after the menu was built. Chosen five seconds later, it is only
    // 86400 - 5 = 86395 seconds away.
    later.chooseReminderPreset(reminderPresets(later, built)[0].date, built.addSecs(5));
    EXPECT_EQ(later.remindAfter, 86395.0);
    // The request, built later, counts from its own moment.
    const QDateTime sending = built.addSecs(600);
    EXPECT_EQ(later.remindAtText(sending), isoText(sending.addSecs(86395)));
}

TEST(ComposeLater, ClearingRules) {
    const QDateTime now = local(2026, 3, 4, 10, 0);
    ComposeLater later;
    later.chooseSendAt(local(2026, 3, 5, 8, 0));
    // The send time is 5 March 8:00, so this date is stored as an offset of one day. That is why
    // the reminder survives sendNow() and then falls one day after now.
    later.chooseReminderPreset(local(2026, 3, 6, 8, 0), now);
    later.sendNow(); // "Enviar na hora": the offset now counts from the moment of sending
    EXPECT_FALSE(later.sendAt);
    EXPECT_EQ(later.remindDate(now), now.addDays(1));
    EXPECT_TRUE(later.remindChipText(now));
    EXPECT_FALSE(later.sendChipText(now));
    later.chooseSendAt(local(2026, 3, 5, 8, 0));
    // Each half is cleared alone: the send time stays here, and only the sendNow() below leaves
    // the object empty.
    later.clearReminder();
    EXPECT_FALSE(later.remindChipText(now));
    EXPECT_TRUE(later.sendChipText(now));
    later.sendNow();
    EXPECT_TRUE(later.isEmpty());
}

TEST(ComposeLater, ChipLabelsFollowTheClock) {
    ComposeLater later;
    later.chooseSendAt(local(2026, 3, 5, 8, 0));
    later.chooseRemindAt(local(2026, 3, 5, 18, 0));
    // The label is worked out from the clock at each call, by local calendar day: at 22:00 the
    // sending is tomorrow, and at 0:10, with nothing chosen anew, it is today.
    EXPECT_EQ(later.sendChipText(local(2026, 3, 4, 22, 0)), "Envio amanhã, 08:00");
    EXPECT_EQ(later.sendChipText(local(2026, 3, 5, 0, 10)), "Envio hoje, 08:00");
    EXPECT_EQ(later.remindChipText(local(2026, 3, 5, 0, 10)), "Lembrar hoje, 18:00 se não responderem");
    EXPECT_EQ(later.sendSymbol(), "clock.fill");
    EXPECT_EQ(later.remindSymbol(local(2026, 3, 5, 0, 10)), "bell.fill");
}

TEST(ComposeLater, DateSheetStartsAnHourAhead) {
    const QDateTime now = local(2026, 3, 4, 10, 0);
    EXPECT_EQ(dateSheetStart(now), local(2026, 3, 4, 11, 0));
}

} // namespace
