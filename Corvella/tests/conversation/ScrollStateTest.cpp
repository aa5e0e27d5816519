/*
 * Checks which message ScrollState asks the view to scroll to, and when, with a clock moved by
 * hand. Each test builds a Scroll, which hands the state its clock and first ids and records every
 * scrollTo signal as text such as "m9 jump" or "m3 glide"; no real view is involved. The test then
 * calls shown(), advances the clock and compares the recorded moves and the anchor. Openings and
 * focus requests are served after 150 ms, while a new outgoing id glides at once unless a focus
 * request is waiting.
 */
#include "conversation/ScrollState.h"

#include "platform/Clock.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace corvella::app;

namespace {

// The timers of the state need an application object; the clock decides when waits end.
QCoreApplication& application() {
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does.
    // The static makes one object on the first call, and later tests reuse it.
    static int argc = 1;
    static char name[] = "scroll";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

struct Scroll {
    // Declared before the state, which holds a pointer to it, so that the clock is destroyed after
    // the state.
    ManualClock clock{QDateTime(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC)};
    ScrollState state;
    QStringList moves;
    Scroll(const QString& latest, const QString& outgoing = {}, const QString& focus = {}) {
        application();
        state.setClock(&clock);
        state.setLatestMessageId(latest);
        state.setOutgoingMessageId(outgoing);
        state.setFocusMessage(focus);
        // Connected after the first ids are set, so the list holds only moves asked for from then
        // on.
        QObject::connect(&state, &ScrollState::scrollTo, [this](const QString& id, bool animated) {
            moves << id + (animated ? " glide" : " jump");
        });
    }
};

TEST(ScrollState, OpeningJumpsToTheNewest150msLaterAndKeepsItAnchored) {
    Scroll s(QStringLiteral("m9"));
    s.state.shown();
    s.clock.advanceMs(149);
    EXPECT_TRUE(s.moves.isEmpty());
    s.clock.advanceMs(1);
    EXPECT_EQ(s.moves, QStringList{"m9 jump"});
    EXPECT_EQ(s.state.anchoredMessage(), QStringLiteral("m9"));
    // While an anchor holds, each change of size repeats the jump at once, without a wait and
    // without animation.
    s.state.contentSizeChanged(); // a card above grew
    EXPECT_EQ(s.moves, (QStringList{"m9 jump", "m9 jump"}));
    // A new incoming message moves nothing while the anchor holds.
    s.state.setLatestMessageId(QStringLiteral("m10"));
    s.clock.advanceMs(500);
    EXPECT_EQ(s.moves.size(), 2);
    // Scrolling by hand drops the anchor, so the growth that follows leaves the reader where they
    // are.
    s.state.userScrollStarted();
    EXPECT_TRUE(s.state.anchoredMessage().isEmpty());
    s.state.contentSizeChanged();
    EXPECT_EQ(s.moves.size(), 2);
}

TEST(ScrollState, NoMessagesMovesNothing) {
    Scroll s{QString()};
    s.state.shown();
    // The wait ends with no message to go to. That uses up the opening and sets no anchor, so the
    // later size change has nothing to follow.
    s.clock.advanceMs(200);
    s.state.setLatestMessageId(QStringLiteral("late")); // does not restart the opening placement
    s.clock.advanceMs(200);
    s.state.contentSizeChanged();
    EXPECT_TRUE(s.moves.isEmpty());
    EXPECT_TRUE(s.state.anchoredMessage().isEmpty());
}

TEST(ScrollState, AUserScrollWithinTheWaitSkipsTheOpening) {
    Scroll s(QStringLiteral("m9"));
    s.state.shown();
    s.clock.advanceMs(100);
    s.state.userScrollStarted();
    // The clock is now 200 ms past shown(), well beyond the 150 ms at which the opening would have
    // jumped.
    s.clock.advanceMs(100);
    EXPECT_TRUE(s.moves.isEmpty());
    EXPECT_TRUE(s.state.userScrolled());
}

TEST(ScrollState, AFocusRequestAtOpeningGlidesAndIsCleared) {
    Scroll s(QStringLiteral("m9"), {}, QStringLiteral("m3"));
    s.state.shown();
    s.clock.advanceMs(150);
    // The request takes the place of the opening: only m3 is moved to, and m9 is not visited
    // before or after.
    EXPECT_EQ(s.moves, QStringList{"m3 glide"});
    EXPECT_EQ(s.state.anchoredMessage(), QStringLiteral("m3"));
    // Cleared once served, so the same request does not run a second time.
    EXPECT_TRUE(s.state.focusMessage().isEmpty());
    s.clock.advanceMs(500);
    EXPECT_EQ(s.moves.size(), 1);
}

TEST(ScrollState, OnlyTheLastOfTwoQuickRequestsIsServed) {
    Scroll s(QStringLiteral("m9"));
    s.state.shown();
    s.clock.advanceMs(200);
    s.moves.clear();
    s.state.setFocusMessage(QStringLiteral("m1"));
    s.clock.advanceMs(100);
    s.state.setFocusMessage(QStringLiteral("m2"));
    s.clock.advanceMs(100); // 150 ms after the first, 100 after the second
    EXPECT_TRUE(s.moves.isEmpty());
    // Each request restarts the wait. With m1 set at 0 ms and m2 at 100 ms, the move comes at 250
    // ms and goes to m2 alone.
    s.clock.advanceMs(50);
    EXPECT_EQ(s.moves, QStringList{"m2 glide"});
}

TEST(ScrollState, ARequestClearedDuringTheWaitMovesNothing) {
    Scroll s(QStringLiteral("m9"));
    s.state.shown();
    s.clock.advanceMs(200);
    s.moves.clear();
    s.state.setFocusMessage(QStringLiteral("m1"));
    s.clock.advanceMs(100);
    // An empty id cancels the waiting request; by the end 300 ms have passed since m1 was asked
    // for, and nothing moved.
    s.state.setFocusMessage(QString());
    s.clock.advanceMs(200);
    EXPECT_TRUE(s.moves.isEmpty());
}

TEST(ScrollState, AnUnknownRequestStillAnchorsAndClears) {
    Scroll s(QStringLiteral("m9"));
    s.state.shown();
    s.clock.advanceMs(200);
    // The state is given no list of messages to check the id against, so it anchors to the id and
    // clears the request as for any other.
    s.state.setFocusMessage(QStringLiteral("nowhere"));
    s.clock.advanceMs(150);
    EXPECT_EQ(s.state.anchoredMessage(), QStringLiteral("nowhere"));
    EXPECT_TRUE(s.state.focusMessage().isEmpty());
}

TEST(ScrollState, TheOwnReplyGlidesEvenAfterTheUserScrolled) {
    Scroll s(QStringLiteral("m9"), QStringLiteral("op0"));
    s.state.shown();
    s.state.userScrollStarted();
    s.clock.advanceMs(200);
    EXPECT_TRUE(s.moves.isEmpty()); // neither the opening nor the outgoing id present at first
    // The change from op0 to op1 is what triggers the glide. It needs no wait, and it sets an
    // anchor again although the user had scrolled.
    s.state.setOutgoingMessageId(QStringLiteral("op1"));
    EXPECT_EQ(s.moves, QStringList{"op1 glide"});
    EXPECT_EQ(s.state.anchoredMessage(), QStringLiteral("op1"));
    s.state.contentSizeChanged();
    EXPECT_EQ(s.moves, (QStringList{"op1 glide", "op1 jump"}));
    // Turning to none moves nothing and keeps the anchor.
    s.state.setOutgoingMessageId(QString());
    EXPECT_EQ(s.moves.size(), 2);
    EXPECT_EQ(s.state.anchoredMessage(), QStringLiteral("op1"));
}

TEST(ScrollState, AReplyDuringAFocusRequestWaits) {
    Scroll s(QStringLiteral("m9"));
    s.state.shown();
    s.clock.advanceMs(200);
    s.moves.clear();
    s.state.setFocusMessage(QStringLiteral("m1"));
    // A reply that arrives while a request waits neither glides nor replaces it. It is not made up
    // for later either: after the wait only m1 is recorded.
    s.state.setOutgoingMessageId(QStringLiteral("op1"));
    EXPECT_TRUE(s.moves.isEmpty());
    s.clock.advanceMs(150);
    EXPECT_EQ(s.moves, QStringList{"m1 glide"});
}

// The window keeps one view while the selection moves: each conversation opens as in a new view.
TEST(ScrollState, AnotherConversationOpensAtItsNewest) {
    const struct {
        const char* name;
        void (*before)(Scroll&); // what happened in the conversation shown until now
        QString focus;           // a request pending as the next one opens
        QStringList moves;       // after the switch
    } cases[] = {
        {"anchored", [](Scroll& s) { s.clock.advanceMs(150); }, {}, {"n7 jump"}},
        {"scrolled by the user",
         [](Scroll& s) {
             s.clock.advanceMs(150);
             s.state.userScrollStarted();
         },
         {},
         {"n7 jump"}},
        {"its opening still waiting", [](Scroll& s) { s.clock.advanceMs(100); }, {}, {"n7 jump"}},
        {"a focus request pending", [](Scroll& s) { s.clock.advanceMs(150); }, QStringLiteral("n2"), {"n2 glide"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scroll s(QStringLiteral("m9"), QStringLiteral("op1"));
        s.state.shown();
        c.before(s);
        // Set before the switch, because a pending request has to survive conversationChanged()
        // and win over the newest message. In the other cases the id is empty.
        s.state.setFocusMessage(c.focus);
        s.moves.clear();
        // The next conversation has its own newest message and own reply; neither glides at once.
        s.state.conversationChanged(QStringLiteral("n7"), QStringLiteral("op2"));
        EXPECT_TRUE(s.moves.isEmpty());
        EXPECT_FALSE(s.state.userScrolled());
        EXPECT_TRUE(s.state.anchoredMessage().isEmpty());
        EXPECT_EQ(s.state.latestMessageId(), QStringLiteral("n7"));
        EXPECT_EQ(s.state.outgoingMessageId(), QStringLiteral("op2"));
        // The wait starts anew at the switch. In the case left at 100 ms, the old opening would
        // have fired 50 ms into this step, so an empty list also proves it was cancelled.
        s.clock.advanceMs(149);
        EXPECT_TRUE(s.moves.isEmpty());
        s.clock.advanceMs(1);
        EXPECT_EQ(s.moves, c.moves);
        // The part before the space is the message id, so "n2 glide" expects the anchor n2.
        EXPECT_EQ(s.state.anchoredMessage(), c.moves.first().section(QLatin1Char(' '), 0, 0));
        // A reply that shows up later still glides.
        s.moves.clear();
        s.state.setOutgoingMessageId(QStringLiteral("op3"));
        EXPECT_EQ(s.moves, QStringList{"op3 glide"});
    }
}

TEST(ScrollState, AConversationSetBeforeTheViewShowsWaitsForIt) {
    Scroll s(QStringLiteral("m9"));
    s.state.conversationChanged(QStringLiteral("n7"), {});
    // The wait counts from shown(), not from the switch, so even 500 ms move nothing while the
    // view is not on screen.
    s.clock.advanceMs(500);
    EXPECT_TRUE(s.moves.isEmpty());
    s.state.shown();
    s.clock.advanceMs(150);
    EXPECT_EQ(s.moves, QStringList{"n7 jump"});
}

} // namespace
