/*
 * Pins down what a conversation derives from its stored state and its messages: whose turn it is,
 * urgency, inbox membership, waiting time, sort order, alerts and location. Most cases build a
 * two-message conversation whose last message carries the case, set fields on it directly and pass
 * the current time in, so results do not hang on the clock. Turn and waiting are linked: a stored
 * turn or a due follow-up that takes the turn from the other side also ends the wait.
 */
#include "model/mail/Conversation.h"
#include "model/session/EngineDates.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace corvella::app;
using namespace corvella::app::test;

namespace {

const QDateTime now = utc(2025, 3, 5, 13);

ConversationMessage message(const char* id, bool own, QDateTime date) {
    ConversationMessage m;
    m.id = QString::fromUtf8(id);
    m.accountId = QStringLiteral("acc1");
    m.authorSelf = own;
    m.authorAddress = own ? QStringLiteral("eu@x.com") : QStringLiteral("ana@y.com");
    m.date = std::move(date);
    return m;
}

// The older message is incoming, so a rule that read it instead of the last one would give the
// wrong turn for own mail.
Conversation withLast(ConversationMessage last) {
    Conversation c;
    c.id = QStringLiteral("acc1:t1");
    c.accountId = QStringLiteral("acc1");
    c.threadId = QStringLiteral("t1");
    c.messages.push_back(message("older", false, utc(2025, 3, 1)));
    c.messages.push_back(std::move(last));
    return c;
}

enum class Due { none, past, exactlyNow, future };

// current and urgent are the expected results, the rest is input. notNewsletter has an effect only
// together with list. In ai the first score is the need for a reply and the second the urgency.
struct TurnCase {
    const char* name;
    std::optional<Turn> stored;
    Due due;
    bool own;
    bool list;
    bool notNewsletter;
    std::optional<AiScores> ai;
    std::optional<double> awaits;
    std::optional<Turn> current;
    bool urgent;
};

TEST(ConversationRules, TurnPrecedenceAndThresholds) {
    // Turn::none is a value of its own, a decision that it is nobody's turn; an empty optional
    // means nothing was stored and lets the later rules run.
    const std::optional<Turn> mine = Turn::mine, theirs = Turn::theirs, nothing = Turn::none;
    // Precedence is a stored turn, then a due follow-up, then inference from the last message.
    // Thresholds are inclusive: a reply score of 0.25 gives mine and 0.2499 none; an urgency of
    // 0.7 is urgent and 0.6999 is not. Own mail goes by the awaits score, where 0.25 or no score
    // gives theirs and 0.2 none. Urgency does not follow the turn: the last case is urgent
    // although the stored turn is theirs.
    const TurnCase cases[] = {
        {"stored none beats a due follow-up",
         nothing,
         Due::past,
         false,
         false,
         false,
         {},
         {},
         nothing,
         false},
        {"due follow-up beats inference", {}, Due::exactlyNow, true, false, false, {}, {}, mine, false},
        {"follow-up not yet due", {}, Due::future, true, false, false, {}, {}, theirs, false},
        {"incoming without scores", {}, Due::none, false, false, false, {}, {}, mine, false},
        {"needs reply exactly 0.25", {}, Due::none, false, false, false, AiScores{0.25, 0.7}, {}, mine, true},
        {"needs reply just below 0.25",
         {},
         Due::none,
         false,
         false,
         false,
         AiScores{0.2499, 0.9},
         {},
         nothing,
         false},
        {"urgent just below 0.7", {}, Due::none, false, false, false, AiScores{0.9, 0.6999}, {}, mine, false},
        {"list mail without subscription",
         {},
         Due::none,
         false,
         true,
         false,
         AiScores{0.9, 0.9},
         {},
         nothing,
         true},
        {"not-a-newsletter list ignores low score",
         {},
         Due::none,
         false,
         true,
         true,
         AiScores{0.1, 0.1},
         {},
         mine,
         false},
        {"own mail without awaits score", {}, Due::none, true, false, false, {}, {}, theirs, false},
        {"own mail awaits 0.2", {}, Due::none, true, false, false, {}, 0.2, nothing, false},
        {"own mail awaits exactly 0.25", {}, Due::none, true, false, false, {}, 0.25, theirs, false},
        {"own mail never urgent", {}, Due::none, true, false, false, AiScores{0.9, 0.9}, {}, theirs, false},
        {"stored turn beats everything",
         theirs,
         Due::none,
         false,
         false,
         false,
         AiScores{0.9, 0.9},
         {},
         theirs,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConversationMessage last = message("m2", c.own, utc(2025, 3, 4));
        if (c.list)
            last.listKey = QStringLiteral("news@loja");
        last.ai = c.ai;
        last.aiAwaits = c.awaits;
        Conversation conv = withLast(std::move(last));
        conv.turn = c.stored;
        // The subscription carries the same key as the message, and its last flag marks the list
        // as no newsletter, so the low score of 0.1 is passed over and the turn is mine.
        if (c.list && c.notNewsletter)
            conv.subscription = ConversationSubscription{QStringLiteral("news@loja"), false, true};
        switch (c.due) {
        case Due::none:
            break;
        case Due::past:
            conv.followupDue = now.addSecs(-60);
            break;
        case Due::exactlyNow:
            conv.followupDue = now;
            break;
        case Due::future:
            conv.followupDue = now.addSecs(60);
            break;
        }
        EXPECT_EQ(conv.currentTurn(now), c.current);
        EXPECT_EQ(conv.isUrgent(), c.urgent);
    }
    // With no messages there is nothing to infer from, so the result is empty, not Turn::none.
    Conversation empty;
    EXPECT_EQ(empty.inferredTurn(), std::nullopt);
    EXPECT_EQ(empty.currentTurn(now), std::nullopt);
    EXPECT_EQ(empty.waitingSince(now), std::nullopt);
}

TEST(ConversationRules, InboxMembership) {
    struct Case {
        const char* name;
        std::function<void(Conversation&)> change;
        bool inInbox;
    };
    // A due follow-up brings an organized newsletter back, but not a snoozed conversation or one
    // replaced by an alert. The boundary is inclusive: due at now counts, one second later does
    // not.
    const Case cases[] = {
        {"plain", [](Conversation&) {}, true},
        {"in a folder", [](Conversation& c) { c.folder = ConversationFolder{}; }, false},
        {"hidden", [](Conversation& c) { c.hidden = ConversationHidden::archive; }, false},
        {"snoozed", [](Conversation& c) { c.snoozedUntil = now.addDays(1); }, false},
        {"snoozed with a due follow-up",
         [](Conversation& c) {
             c.snoozedUntil = now.addDays(1);
             c.followupDue = now.addDays(-1);
         },
         false},
        {"woken", [](Conversation& c) { c.wokeAt = now.addDays(-1); }, true},
        {"organized newsletter",
         [](Conversation& c) {
             c.subscription = ConversationSubscription{"k", true, false};
         },
         false},
        {"organized newsletter with due follow-up",
         [](Conversation& c) {
             c.subscription = ConversationSubscription{"k", true, false};
             c.followupDue = now;
         },
         true},
        {"organized newsletter with follow-up not due",
         [](Conversation& c) {
             c.subscription = ConversationSubscription{"k", true, false};
             c.followupDue = now.addSecs(1);
         },
         false},
        {"replaced by alert", [](Conversation& c) { c.replacedByAlert = true; }, false},
        {"replaced by alert with due follow-up",
         [](Conversation& c) {
             c.replacedByAlert = true;
             c.followupDue = now;
         },
         false},
    };
    for (const auto& c : cases) {
        Conversation conv = withLast(message("m2", false, utc(2025, 3, 4)));
        c.change(conv);
        EXPECT_EQ(conv.isInInbox(now), c.inInbox) << c.name;
    }
}

TEST(ConversationRules, WaitingOnAReply) {
    // Sent two minutes before the first check but on the previous local day: the label counts
    // calendar days, so 23:59 to 00:01 is already one day. Both times are local so that midnight
    // falls between them in any time zone.
    const QDateTime sentAt = QDateTime(QDate(2025, 3, 4), QTime(23, 59), Qt::LocalTime);
    Conversation c = withLast(message("m2", true, sentAt));
    const QDateTime justAfterMidnight = QDateTime(QDate(2025, 3, 5), QTime(0, 1), Qt::LocalTime);
    EXPECT_TRUE(c.isWaiting(justAfterMidnight));
    EXPECT_EQ(c.waitingSince(justAfterMidnight), sentAt);
    EXPECT_EQ(c.waitingLabel(justAfterMidnight), QStringLiteral("Aguardando há 1 dia"));
    EXPECT_EQ(c.waitingLabel(sentAt.addSecs(-3600)), QStringLiteral("Aguardando desde hoje")); // clock skew
    EXPECT_EQ(c.waitingLabel(sentAt.addDays(12)), QStringLiteral("Aguardando há 12 dias"));

    // Own mail that is not confirmed as sent cannot be awaiting an answer, so each of these states
    // ends the wait.
    for (SendState state : {SendState::queued, SendState::pending, SendState::failed, SendState::uncertain}) {
        c.messages.back().sendState = state;
        EXPECT_FALSE(c.isWaiting(now));
        EXPECT_EQ(c.waitingSince(now), std::nullopt);
    }
    c.messages.back().sendState = SendState::sent;
    EXPECT_TRUE(c.isWaiting(now));
    c.followupDue = now; // a due follow-up makes it the user's turn again
    EXPECT_EQ(c.waitingSince(now), std::nullopt);
    // followupDue is still set, so both stored turns are checked against it: none gives no wait,
    // while theirs overrides the due follow-up and brings the wait since sentAt back.
    c.turn = Turn::none;
    EXPECT_EQ(c.waitingSince(now), std::nullopt);
    c.turn = Turn::theirs;
    EXPECT_EQ(c.waitingSince(now), sentAt);
}

TEST(ConversationRules, ListOrder) {
    auto conv = [](const char* id, std::optional<QDateTime> ownLast) {
        Conversation c =
            withLast(ownLast ? message("m", true, *ownLast) : message("m", false, utc(2025, 3, 3)));
        c.id = QString::fromUtf8(id);
        return c;
    };
    // b and d share a date, as do c and e, and d starts ahead of b. std::sort is not stable, so
    // the id has to settle ties.
    std::vector<Conversation> list{conv("d", {}), conv("c", utc(2025, 3, 2)), conv("b", {}),
                                   conv("a", utc(2025, 3, 4)), conv("e", utc(2025, 3, 2))};
    std::sort(list.begin(), list.end(),
              [](const Conversation& a, const Conversation& b) { return waitingOrder(a, b, now); });
    QStringList ids;
    for (const auto& c : list)
        ids << c.id;
    // Waiting ones come first, the longest wait on top: c and e since 2 March, a since 4 March,
    // then b and d, whose last message is incoming.
    EXPECT_EQ(ids.join(u','), QStringLiteral("c,e,a,b,d"));
    std::sort(list.begin(), list.end(),
              [](const Conversation& a, const Conversation& b) { return listOrder(a, b, false, now); });
    ids.clear();
    for (const auto& c : list)
        ids << c.id;
    // Here the newest comes first: a on 4 March, b and d on 3 March, c and e on 2 March.
    EXPECT_EQ(ids.join(u','), QStringLiteral("a,b,d,c,e"));
}

TEST(ConversationModel, DerivedProperties) {
    Conversation empty;
    EXPECT_EQ(empty.lastDate(), distantPast());
    EXPECT_EQ(empty.sortDate(now), distantPast());
    EXPECT_FALSE(empty.latestAlertMessage());
    EXPECT_FALSE(empty.senderCheckFailed());
    empty.participants = {{"Eu", "eu@x.com", ParticipantRole::from, true},
                          {"Ana", "ana@y.com", ParticipantRole::to, false}};
    EXPECT_EQ(empty.counterpartAddress(), QStringLiteral("ana@y.com"));

    Conversation c = withLast(message("m2", false, utc(2025, 3, 4)));
    c.followupDue = utc(2025, 3, 6);
    EXPECT_EQ(c.sortDate(now), utc(2025, 3, 4)); // follow-up not yet due
    EXPECT_EQ(c.sortDate(utc(2025, 3, 7)), utc(2025, 3, 6));
    c.wokeAt = utc(2025, 3, 5, 9);
    // At now the follow-up of 6 March is still ahead, so the wake time of 5 March, 9:00, wins over
    // the last message of 4 March.
    EXPECT_EQ(c.sortDate(now), utc(2025, 3, 5, 9));

    // Usage alerts never count; the older payment alert does.
    MailAlert payment{MailAlert::Level::urgent, MailAlert::Kind::paymentFailed, {}, {}, {}, {}, {}};
    MailAlert usage{MailAlert::Level::urgent, MailAlert::Kind::usage, {}, {}, {}, {}, {}};
    c.messages[0].alert = payment;
    c.messages[1].alert = usage;
    ASSERT_TRUE(c.latestAlertMessage());
    EXPECT_EQ(c.latestAlertMessage()->id, QStringLiteral("older"));

    // The newest incoming message decides the sender check, even without a verdict of its own.
    c.messages[0].senderAuth = QStringLiteral("failed");
    EXPECT_FALSE(c.senderCheckFailed());
    c.messages[1].senderAuth = QStringLiteral("failed");
    EXPECT_TRUE(c.senderCheckFailed());

    // Both sit on the older message, so the result shows that more than the last message is
    // searched; a.png is left out of it.
    c.messages[0].attachments = {{"1", "a.png", "image/png", 1, true, true},
                                 {"2", "b.pdf", "application/pdf", 2, false, true}};
    ASSERT_EQ(c.attachments().size(), 1u);
    EXPECT_EQ(c.attachments()[0].name, QStringLiteral("b.pdf"));

    using K = ConversationLocation::Kind;
    EXPECT_EQ(c.location().kind, K::inbox);
    c.hidden = ConversationHidden::spam;
    EXPECT_EQ(c.location().kind, K::moved);
    c.hidden = ConversationHidden::folder;
    EXPECT_EQ(c.location().kind, K::moved);
    // hidden is still set from above, so this shows that a folder on the conversation decides the
    // location before hidden does.
    c.folder = ConversationFolder{ConversationFolder::Kind::found, {}, {}, {}};
    EXPECT_EQ(c.location().kind, K::found);
    EXPECT_FALSE(c.isLocal());
    c.folder = ConversationFolder::custom("acc1", "folder:Clientes", "Clientes");
    EXPECT_EQ(c.location(), (ConversationLocation{K::folder, "folder:Clientes", "Clientes"}));
    EXPECT_TRUE(c.isLocal());

    // Raw numbers just past either end of the roles give an empty result instead of a cast to a
    // role that does not exist.
    EXPECT_EQ(participantRoleFromRaw(2), ParticipantRole::cc);
    EXPECT_EQ(participantRoleFromRaw(3), std::nullopt);
    EXPECT_EQ(participantRoleFromRaw(-1), std::nullopt);
}

} // namespace
