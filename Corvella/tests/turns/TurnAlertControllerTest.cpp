/*
 * Drives a TurnAlertController with hand-ended waits, a recording panel and hooks that read plain
 * fields, so timing, pointer and screens are under the test's control. Cards enter through show(),
 * and each test then checks the list, the copy marks, the composer, the panel and the pending
 * waits. Fixture wires the hooks and holds the state they read; changing a field takes effect when
 * the controller next asks for it. The last tests check the pure functions that compute the
 * panel's frame and choose the display platform.
 */
#include "model/turns/TurnAlertController.h"

#include <deque>
#include <gtest/gtest.h>

using namespace corvella::app;

namespace {

// With no id given, the id comes from the conversation: turn("acc1:t1") makes "mail.acc1:t1".
// Passing an id gives two cards the same conversation under different ids, which the replacement
// test needs.
TurnAlert turn(const QString& conversation, const QString& id = {}) {
    return {
        id.isEmpty() ? "mail." + conversation : id, conversation, "m-" + conversation, "Bia", "Proposta", {}};
}

// The conversation is built from the id, so sign-in cards with different ids also differ in
// conversation.
TurnAlert code(const QString& id, const QString& account = QStringLiteral("Pessoal")) {
    return {id, "acc1:t-" + id, "m-" + id, "Banco", "Código de acesso", SignInAlert{"{}", "482913", account}};
}

// Stands in for the real window and records what the controller asks of it. hide() leaves the last
// frame in place, so only isVisible() tells whether the panel is showing.
struct FakePanel : TurnPanel {
    void present(const QRect& f) override {
        ++presented;
        visible = true;
        current = f;
    }
    void hide() override { visible = false; }
    bool isVisible() const override { return visible; }
    QRect frame() const override { return current; }
    void activate() override { ++activated; }
    bool visible = false;
    QRect current;
    int presented = 0;
    int activated = 0;
};

// Waits the test ends by hand; cancelling one answers false at once.
struct HeldSleeps {
    struct Wait {
        double seconds;
        CancelHandle token;
        std::function<void(bool)> done;
    };
    std::deque<Wait> pending;
    Sleep sleep() {
        return [this](double s, CancelHandle token, std::function<void(bool)> done) {
            pending.push_back({s, token, std::move(done)});
            // Cancelling takes the wait out of pending, so count() sees live waits only. The match
            // is by token, because several waits can have the same length.
            token->onCancel(
                [this, token] { std::erase_if(pending, [&](const Wait& w) { return w.token == token; }); });
        };
    }
    // Ends the newest wait of that length.
    bool release(double seconds) {
        // Goes from the back so that a wait started later wins over an older one of equal length.
        for (auto it = pending.rbegin(); it != pending.rend(); ++it)
            if (it->seconds == seconds) {
                // The callback is moved out and its entry erased before it runs, since it may
                // start or cancel other waits and so change the deque under the iterator.
                auto done = std::move(it->done);
                // A reverse iterator's base() points one element past the one it names, hence the
                // step forward first: for the last of three waits this gives index 2, not the end.
                pending.erase(std::next(it).base());
                done(true);
                return true;
            }
        // False means no wait of exactly this length was pending, so a test can check the length
        // the controller asked for by checking this result.
        return false;
    }
    int count(double seconds) const {
        return int(std::count_if(pending.begin(), pending.end(),
                                 [&](const Wait& w) { return w.seconds == seconds; }));
    }
};

// The hooks capture this, so a Fixture has to stay where it was built and must not be copied or
// moved.
struct Fixture {
    HeldSleeps sleeps; // outlives the controller, which cancels its waits when destroyed
    TurnAlertController c;
    // Owned by the controller; this is only a view of it, and it stays null until makePanel has
    // run.
    FakePanel* panel = nullptr;
    QPoint pointer{700, 500};
    TurnAlertDuration duration = TurnAlertDuration::seconds30;
    bool reader = false;
    // Both rectangles are equal here, so no bar or dock shifts the panel unless a test replaces
    // the list.
    std::vector<PanelScreen> screens{{"one", QRect(0, 0, 1440, 900), QRect(0, 0, 1440, 900), true}};
    std::vector<QString> opened, reminded;
    std::vector<std::function<void(bool)>> copies;

    Fixture() {
        c.sleep = sleeps.sleep();
        c.duration = [this] {
            return duration;
        };
        c.mouseLocation = [this] {
            return pointer;
        };
        c.screenReaderOn = [this] {
            return reader;
        };
        c.screens = [this] {
            return screens;
        };
        // The raw pointer is taken before ownership passes to the controller. A second call would
        // overwrite it, which is how a test can tell that the same window was used again.
        c.makePanel = [this](TurnAlertController&) {
            auto p = std::make_unique<FakePanel>();
            panel = p.get();
            return p;
        };
        c.open = [this](const TurnAlert& a) {
            opened.push_back(a.id);
        };
        c.remind = [this](const TurnAlert& a) {
            reminded.push_back(a.id);
        };
        // Keeps the answer instead of giving it, so a test decides when and how each copy ends.
        // Entries are never removed: index 0 is the first attempt, index 1 the next, and so on.
        c.copy = [this](const TurnAlert&, std::function<void(bool)> done) {
            copies.push_back(std::move(done));
        };
        c.compose = [](const TurnAlert&, TurnAlertComposeAction) {
            return new QObject;
        };
    }

    QStringList ids() const {
        QStringList list;
        for (const auto& a : c.items())
            list.append(a.id);
        return list;
    }

    // What must hold after every step.
    void checkInvariants() const {
        // Sign-in cards are unique by id, turn cards by conversation, because a newer alert of a
        // conversation takes the older one's place.
        QSet<QString> signIns, conversations, ids;
        int turns = 0;
        bool seenTurn = false;
        for (const auto& a : c.items()) {
            ids.insert(a.id);
            if (a.isSignIn()) {
                EXPECT_FALSE(seenTurn) << "sign-in cards come first";
                EXPECT_FALSE(signIns.contains(a.id));
                signIns.insert(a.id);
            } else {
                seenTurn = true;
                EXPECT_FALSE(conversations.contains(a.conversation));
                conversations.insert(a.conversation);
                ++turns;
            }
        }
        EXPECT_LE(turns, TurnAlertController::maxTurnCards);
        // A copy mark must belong to a card still in the list; one left behind would show on a
        // later card that came in with the same id.
        for (const auto* set : {&c.copiedIds(), &c.copyingIds(), &c.copyFailedIds()})
            for (const auto& id : *set)
                EXPECT_TRUE(ids.contains(id)) << id.toStdString();
        // An open composer forces the expanded layout and holds off expiry, otherwise the cards
        // could time out while the user is writing.
        if (c.hasComposer()) {
            EXPECT_TRUE(c.expanded());
            EXPECT_FALSE(c.expiryPending());
        }
    }
};

} // namespace

TEST(TurnAlertController, AddingReplacesAndCaps) {
    Fixture f;
    f.c.show(turn("acc1:t1", "mail.a"));
    f.c.show(code("signin.1"));
    f.c.show(turn("acc1:t2"));
    f.c.show(turn("acc1:t1", "mail.b")); // newer alert of the same conversation
    f.checkInvariants();
    // Sign-in cards lead and turn cards follow, newest first. The second alert of acc1:t1 removed
    // mail.a and went ahead of acc1:t2, although its conversation was seen first.
    EXPECT_EQ(f.ids(), (QStringList{"signin.1", "mail.b", "mail.acc1:t2"}));
    TurnAlert replaced = code("signin.1");
    replaced.sender = "Outro";
    f.c.show(replaced);
    EXPECT_EQ(f.c.items().front().sender, QStringLiteral("Outro"));
    EXPECT_EQ(f.c.count(), 3);

    // Two turn cards are already there, so 27 compete for 20 places. The seven oldest fall out:
    // mail.b, the card of acc1:t2, and n0 to n4. The sign-in card takes no place in this limit.
    for (int i = 0; i < 25; ++i) {
        f.c.show(turn(QStringLiteral("acc1:n%1").arg(i)));
        f.checkInvariants();
    }
    EXPECT_EQ(f.c.count(), 21); // the sign-in card and the 20 newest turn cards
    EXPECT_EQ(f.c.items().front().id, QStringLiteral("signin.1"));
    EXPECT_EQ(f.c.items()[1].conversation, QStringLiteral("acc1:n24"));
    EXPECT_EQ(f.c.items().back().conversation, QStringLiteral("acc1:n5"));
}

TEST(TurnAlertController, SuspendedDropsCards) {
    Fixture f;
    f.c.suspend();
    // A card shown during suspension is dropped, not queued, so the one counted after resume()
    // comes from the second show().
    f.c.show(turn("acc1:t1"));
    EXPECT_EQ(f.c.count(), 0);
    f.c.resume();
    f.c.show(turn("acc1:t1"));
    EXPECT_EQ(f.c.count(), 1);
}

TEST(TurnAlertController, ExpiryStartsOnlyWhenNothingHoldsTheCards) {
    struct Case {
        const char* name;
        std::function<void(Fixture&)> arrange;
        bool expires;
    };
    // The first row is the base case that expires; the others change one thing each. The arrange
    // step runs with the sign-in card at index 0 and the turn card at index 1.
    const std::vector<Case> table{
        {"timed, collapsed, alone", [](Fixture&) {}, true},
        {"a minute", [](Fixture& f) { f.duration = TurnAlertDuration::minute1; }, true},
        {"manual", [](Fixture& f) { f.duration = TurnAlertDuration::manual; }, false},
        {"only sign-in cards", [](Fixture& f) { f.c.dismiss("mail.acc1:t1"); }, false},
        {"hovered", [](Fixture& f) { f.c.setHovering(true); }, false},
        {"focused", [](Fixture& f) { f.c.setFocused(true); }, false},
        {"expanded", [](Fixture& f) { f.c.setExpanded(true); }, false},
        {"screen reader", [](Fixture& f) { f.reader = true; }, false},
        {"composing", [](Fixture& f) { f.c.startCompose(f.c.items()[1], TurnAlertComposeAction::reply); },
         false},
    };
    for (const auto& c : table) {
        Fixture f;
        f.c.show(code("signin.1"));
        f.c.show(turn("acc1:t1"));
        c.arrange(f);
        // The duration and screen reader rows only change a fixture field, which the controller
        // does not notice by itself. Asking again makes it read the hooks and drop a wait that
        // show() started.
        f.c.scheduleExpiry();
        f.checkInvariants();
        EXPECT_EQ(f.c.expiryPending(), c.expires) << c.name;
        const double seconds = f.duration == TurnAlertDuration::minute1 ? 60 : 30;
        if (c.expires) {
            // Succeeds only if a wait of exactly this length is pending, so it also proves that
            // the minute row asked for 60 s and not 30.
            EXPECT_TRUE(f.sleeps.release(seconds)) << c.name;
            EXPECT_EQ(f.ids(), QStringList{"signin.1"}) << c.name; // sign-in cards never expire
        }
    }
}

TEST(TurnAlertController, EveryChangeRestartsTheWait) {
    Fixture f;
    f.c.show(turn("acc1:t1"));
    EXPECT_EQ(f.sleeps.count(30), 1);
    f.c.show(turn("acc1:t2"));
    EXPECT_EQ(f.sleeps.count(30), 1); // the first was cancelled
    // With a screen reader on nothing expires, until the next change after it stopped.
    f.reader = true;
    f.c.scheduleExpiry();
    EXPECT_FALSE(f.c.expiryPending());
    f.reader = false;
    f.c.scheduleExpiry();
    // One wait serves the whole list: its end removes both turn cards together.
    EXPECT_TRUE(f.sleeps.release(30));
    EXPECT_EQ(f.c.count(), 0);
    EXPECT_FALSE(f.panel->isVisible()); // nothing left: hidden
}

TEST(TurnAlertController, HoverAndFocus) {
    Fixture f;
    f.c.show(turn("acc1:t1"));
    f.c.setHovering(true);
    EXPECT_TRUE(f.c.expanded());
    // Leaving and coming back within 0.25 s keeps it expanded.
    f.c.setHovering(false);
    f.c.setHovering(true);
    // Coming back cancelled the pending collapse, so no 0.25 s wait is left.
    EXPECT_EQ(f.sleeps.count(0.25), 0);
    EXPECT_TRUE(f.c.expanded());
    // Leaving while the pointer is still inside the frame changes nothing.
    f.c.setHovering(false);
    f.c.setHovering(false); // a second exit while one is pending adds none
    EXPECT_EQ(f.sleeps.count(0.25), 1);
    // When the wait ends, the controller compares the mouse position with its target frame. With
    // the pointer at the centre, the exit is disregarded and hovering is true again.
    f.pointer = f.c.targetFrame()->center();
    f.sleeps.release(0.25);
    EXPECT_TRUE(f.c.expanded());
    EXPECT_TRUE(f.c.hovered());
    // Leaving while a control has focus keeps it expanded.
    f.c.setFocused(true);
    f.c.setHovering(false);
    // Near the bottom left corner, far from the panel, which hangs centred at the top. The exit
    // now counts, and focus alone keeps the cards expanded.
    f.pointer = QPoint(5, 880);
    f.sleeps.release(0.25);
    EXPECT_FALSE(f.c.hovered());
    EXPECT_TRUE(f.c.expanded());
    EXPECT_FALSE(f.c.expiryPending());
    // Losing focus collapses it and starts the expiry.
    f.c.resignedKey();
    EXPECT_FALSE(f.c.expanded());
    EXPECT_TRUE(f.c.expiryPending());
    f.checkInvariants();
}

TEST(TurnAlertController, Copying) {
    Fixture f;
    f.c.show(code("signin.1"));
    f.c.show(turn("acc1:t1"));
    f.c.copyCode(f.c.items()[1]); // a turn card: nothing
    EXPECT_TRUE(f.copies.empty());
    f.c.copyCode(QStringLiteral("signin.1"));
    f.c.copyCode(QStringLiteral("signin.1")); // a second press while copying: ignored
    // Two presses led to one call of the copy hook, since an id already being copied is refused.
    ASSERT_EQ(f.copies.size(), 1u);
    EXPECT_TRUE(f.c.copyingIds().contains("signin.1"));
    f.copies[0](false);
    EXPECT_EQ(f.c.copyFailedIds(), QSet<QString>{"signin.1"});
    // The failure mark goes when the retry starts, not when it succeeds, so a card is not shown as
    // failed and copying at once.
    f.c.copyCode(QStringLiteral("signin.1")); // retry
    EXPECT_TRUE(f.c.copyFailedIds().isEmpty());
    f.copies[1](true);
    EXPECT_EQ(f.c.copiedIds(), QSet<QString>{"signin.1"});
    EXPECT_EQ(f.c.count(), 2); // a copied card stays
    // Dismissed before the copy answers: nothing recorded.
    f.c.show(code("signin.2"));
    f.c.copyCode(QStringLiteral("signin.2"));
    f.c.dismiss("signin.2");
    f.checkInvariants();
    // The answer arrives for a card that has gone. It must find the id missing and leave the
    // copied set alone, or the invariant check below would fail.
    f.copies[2](true);
    EXPECT_FALSE(f.c.copiedIds().contains("signin.2"));
    EXPECT_TRUE(f.c.copyingIds().isEmpty());
    f.checkInvariants();
}

TEST(TurnAlertController, OpenAndRemindTakeTheCardOffFirst) {
    Fixture f;
    f.c.show(turn("acc1:t1"));
    f.c.show(turn("acc1:t2"));
    f.c.openCard("mail.acc1:t1");
    f.c.remindCard("mail.acc1:t2");
    // An id that is not in the list reaches neither hook, so each list below holds a single entry.
    f.c.openCard("gone");
    EXPECT_EQ(f.opened, std::vector<QString>{"mail.acc1:t1"});
    EXPECT_EQ(f.reminded, std::vector<QString>{"mail.acc1:t2"});
    EXPECT_EQ(f.c.count(), 0);
}

TEST(TurnAlertController, Composing) {
    Fixture f;
    f.c.show(code("signin.1"));
    f.c.show(turn("acc1:t1"));
    f.c.startCompose(f.c.items()[0], TurnAlertComposeAction::reply); // a sign-in card: nothing
    EXPECT_FALSE(f.c.hasComposer());
    f.c.startCompose(turn("acc1:other"), TurnAlertComposeAction::reply); // not in the panel
    EXPECT_FALSE(f.c.hasComposer());
    // This overload takes the card's id and the action's raw name in place of the alert and the
    // enum value.
    f.c.startCompose(QStringLiteral("mail.acc1:t1"), QStringLiteral("forward"));
    ASSERT_TRUE(f.c.hasComposer());
    QObject* first = f.c.composer();
    EXPECT_TRUE(f.c.expanded());
    EXPECT_EQ(f.panel->activated, 1);
    // Works out to 680 by 640: the 888 px available on a 900 px screen do not limit the height.
    EXPECT_EQ(f.panel->current.size(), QSize(680, 640 - 0 - 0).boundedTo(QSize(680, 900 - 12)));
    f.c.startCompose(QStringLiteral("mail.acc1:t1"), QStringLiteral("reply")); // one at a time
    EXPECT_EQ(f.c.composer(), first);
    f.c.setExpanded(false); // no collapsing while composing
    EXPECT_TRUE(f.c.expanded());
    // Cards keep arriving behind the composer.
    f.c.show(turn("acc1:t2"));
    f.checkInvariants();
    // Sleep keeps the composer, hidden; waking shows it again.
    f.c.suspend();
    EXPECT_TRUE(f.c.hasComposer());
    EXPECT_FALSE(f.panel->isVisible());
    f.c.resume();
    EXPECT_TRUE(f.panel->isVisible());
    f.c.closeComposer();
    EXPECT_FALSE(f.c.hasComposer());
    EXPECT_TRUE(f.c.expanded()); // until hover or focus collapse it
    // The layout of three expanded cards with a sign-in card among them: signin.1, acc1:t1 and
    // acc1:t2, the last having arrived during composing.
    EXPECT_EQ(f.panel->current.size(), QSize(600, 356));
    // Sleep without a composer empties the panel.
    f.c.suspend();
    EXPECT_EQ(f.c.count(), 0);
    EXPECT_FALSE(f.panel->isVisible());
}

TEST(TurnAlertController, ClearHidesAndTheSameWindowReturns) {
    Fixture f;
    f.c.show(turn("acc1:t1"));
    FakePanel* first = f.panel;
    f.c.setHovering(true);
    // Resets hover, expansion, frame and screen along with the cards; a leftover hover would keep
    // the next card from expiring.
    f.c.clear();
    EXPECT_FALSE(first->isVisible());
    EXPECT_FALSE(f.c.expanded());
    EXPECT_FALSE(f.c.hovered());
    EXPECT_FALSE(f.c.targetFrame());
    EXPECT_FALSE(f.c.screen());
    f.c.show(turn("acc1:t2"));
    EXPECT_EQ(f.panel, first);
    EXPECT_TRUE(first->isVisible());
}

TEST(TurnAlertController, RemovingStaleCards) {
    Fixture f;
    f.c.show(turn("acc1:t1"));
    f.c.show(code("signin.1"));
    f.c.show(turn("acc1:t2"));
    f.c.copyCode(QStringLiteral("signin.1"));
    // The predicate names the cards to keep. It is true for acc1:t1 only, so acc1:t2 and the
    // sign-in card go, and the copying mark of signin.1 has to go with it.
    f.c.removeStale([](const TurnAlert& a) { return a.conversation != "acc1:t2" && !a.isSignIn(); });
    EXPECT_EQ(f.ids(), QStringList{"mail.acc1:t1"});
    f.checkInvariants();
}

TEST(TurnPanelFrame, Sizes) {
    using L = TurnAlertController::Layout;
    const QRect wide(0, 0, 1440, 900);
    const QRect usable(0, 27, 1440, 873); // a top bar
    struct Case {
        const char* name;
        L layout;
        QRect frame;
    };
    // The layout reads composer, sign-in card present, expanded, card count. Frames are centred on
    // the full width and start at the usable top: 380 px wide gives x = (1440 - 380) / 2 = 530, y
    // = 27. Expanded height grows with the cards, 256 for two and 356 for three, and stops at 456,
    // so nine cards need scrolling room no taller than that.
    const std::vector<Case> table{
        {"one collapsed turn card", {false, false, false, 1}, QRect(530, 27, 380, 80)},
        {"expanded, two cards", {false, false, true, 2}, QRect(480, 27, 480, 256)},
        {"expanded, nine cards", {false, false, true, 9}, QRect(480, 27, 480, 456)},
        {"a sign-in card, collapsed", {false, true, false, 1}, QRect(420, 27, 600, 80)},
        {"a sign-in card, expanded", {false, true, true, 3}, QRect(420, 27, 600, 356)},
        {"composer", {true, false, true, 1}, QRect(380, 27, 680, 640)},
    };
    for (const auto& c : table)
        EXPECT_EQ(TurnAlertController::frame(c.layout, wide, usable), c.frame) << c.name;

    // A small usable area clips the composer: 24 px narrower than it, 12 px above its bottom.
    EXPECT_EQ(
        TurnAlertController::frame({true, false, true, 1}, QRect(0, 0, 600, 500), QRect(0, 30, 600, 470)),
        QRect(12, 30, 576, 458));
    // A dock on the left: centred on the whole width unless that comes within 12 px of the usable edge.
    EXPECT_EQ(
        TurnAlertController::frame({false, false, false, 1}, QRect(0, 0, 1440, 900), QRect(600, 0, 840, 900)),
        QRect(612, 0, 380, 80));
    // Here the limit is 100 + 12 = 112, well left of 530, so the centred position stands.
    EXPECT_EQ(TurnAlertController::frame({false, false, false, 1}, QRect(0, 0, 1440, 900),
                                         QRect(100, 0, 1340, 900)),
              QRect(530, 0, 380, 80));
    // A dock on the right pushes it left.
    EXPECT_EQ(
        TurnAlertController::frame({true, false, true, 1}, QRect(0, 0, 1440, 900), QRect(0, 0, 1000, 900)),
        QRect(308, 0, 680, 640));
    // A second screen to the right: its own coordinates.
    EXPECT_EQ(TurnAlertController::frame({false, false, false, 1}, QRect(1440, 0, 1920, 1080),
                                         QRect(1440, 0, 1920, 1080)),
              QRect(1440 + 770, 0, 380, 80));
}

TEST(TurnPanelFrame, TheScreenIsKeptUntilCleared) {
    Fixture f;
    f.screens = {{"left", QRect(0, 0, 1440, 900), QRect(0, 0, 1440, 900), true},
                 {"right", QRect(1440, 0, 1920, 1080), QRect(1440, 0, 1920, 1080), false}};
    f.pointer = QPoint(2000, 500);
    f.c.show(turn("acc1:t1"));
    EXPECT_EQ(f.c.screen(), QStringLiteral("right"));
    EXPECT_EQ(f.panel->current, QRect(2210, 0, 380, 80));
    // Moving the pointer to the other screen must not make a visible panel jump there when the
    // next card arrives.
    f.pointer = QPoint(100, 100);
    f.c.show(turn("acc1:t2"));
    EXPECT_EQ(f.c.screen(), QStringLiteral("right"));
    // The kept screen goes away: the one under the pointer.
    f.screens.pop_back();
    // The screen list is read again here; nothing tells the controller that a screen has gone.
    f.c.updatePanel();
    EXPECT_EQ(f.c.screen(), QStringLiteral("left"));
    // Cleared: chosen again from the pointer; outside every screen, the primary.
    f.c.clear();
    f.screens.push_back({"right", QRect(1440, 0, 1920, 1080), QRect(1440, 0, 1920, 1080), false});
    f.pointer = QPoint(-50, -50);
    f.c.show(turn("acc1:t3"));
    EXPECT_EQ(f.c.screen(), QStringLiteral("left"));
    // No screen at all: nothing is shown.
    f.c.clear();
    f.screens.clear();
    f.c.show(turn("acc1:t4"));
    // The panel object exists from the earlier shows, so the pointer is valid; it was hidden by
    // clear() and not presented again.
    EXPECT_FALSE(f.panel->isVisible());
}

TEST(PlatformChoice, X11OnlyWhenUnsetWithADisplay) {
    // Columns are the current platform setting, the display, and the expected choice. Both inputs
    // are passed as arguments, so the test leaves the process environment alone.
    const std::vector<std::tuple<QByteArray, QByteArray, QByteArray>> table{
        {"", ":0", "xcb"},              // unset, a display: X11 (XWayland in a Wayland session)
        {"wayland", ":0", "wayland"},   // the user's choice wins
        {"offscreen", "", "offscreen"}, // likewise without a display
        {"", "", ""},                   // no display: nothing chosen
    };
    for (const auto& [current, display, chosen] : table)
        EXPECT_EQ(x11PlatformChoice(current, display), chosen) << current.data() << " " << display.data();
}
