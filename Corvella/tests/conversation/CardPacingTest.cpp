#include "conversation/CardPacing.h"

#include <gtest/gtest.h>

using namespace corvella::app;

namespace {

// A column of cards of the given heights under a window `window` pixels high: fill as the view does
// while laying it out, one card at a time until the window is covered.
int fillColumn(CardPacing& pacing, const std::vector<double>& heights, double window) {
    pacing.setCount(int(heights.size()));
    const auto bottom = [&] {
        double sum = 0;
        for (int i = 0; i < pacing.made(); ++i)
            sum += heights[size_t(i)];
        return sum;
    };
    while (pacing.fill(bottom(), window)) {
    }
    return pacing.made();
}

} // namespace

TEST(CardPacing, FirstFrameMakesTheCardsThatFillTheWindow) {
    struct Case {
        const char* what;
        std::vector<double> heights;
        double window;
        int made;
    };
    const std::vector<Case> cases = {
        {"four cards of 200 cover 700", std::vector<double>(50, 200), 700, 4},
        {"exactly covered needs no more", std::vector<double>(50, 100), 700, 7},
        {"a tall first card covers it alone", {900, 100, 100}, 700, 1},
        {"a short conversation is made whole", {100, 100}, 700, 2},
        {"a window not laid out yet waits", std::vector<double>(50, 100), 0, 0},
        {"no cards", {}, 700, 0},
    };
    for (const Case& c : cases) {
        CardPacing pacing;
        EXPECT_EQ(fillColumn(pacing, c.heights, c.window), c.made) << c.what;
        EXPECT_EQ(pacing.complete(), c.made == int(c.heights.size())) << c.what;
    }
}

TEST(CardPacing, EachFrameMakesABatchUntilAllAreMade) {
    CardPacing pacing;
    EXPECT_EQ(fillColumn(pacing, std::vector<double>(50, 200), 700), 4);
    std::vector<int> made;
    while (!pacing.complete()) {
        pacing.frameDrawn();
        made.push_back(pacing.made());
    }
    EXPECT_EQ(made, (std::vector<int>{12, 20, 28, 36, 44, 50}));
    pacing.frameDrawn(); // nothing past the last card
    EXPECT_EQ(pacing.made(), 50);
}

TEST(CardPacing, APositionFurtherDownMakesEveryCardToIt) {
    CardPacing pacing;
    fillColumn(pacing, std::vector<double>(50, 200), 700);
    pacing.reach(29);
    EXPECT_EQ(pacing.made(), 30);
    pacing.reach(10); // already made: nothing is taken back
    EXPECT_EQ(pacing.made(), 30);
    pacing.reach(80); // past the end: the last card
    EXPECT_EQ(pacing.made(), 50);
    EXPECT_TRUE(pacing.complete());
}

TEST(CardPacing, CardsAddedToAWholeConversationAreMadeWithIt) {
    CardPacing pacing;
    fillColumn(pacing, std::vector<double>(3, 100), 700);
    ASSERT_TRUE(pacing.complete());
    pacing.setCount(4); // a new message in the open conversation
    EXPECT_EQ(pacing.made(), 4);
    // While the opening is under way a new card waits for its batch like the others.
    pacing.restart();
    pacing.setCount(40);
    EXPECT_EQ(pacing.made(), 0);
    EXPECT_TRUE(pacing.fill(0, 700));
    pacing.setCount(41);
    EXPECT_EQ(pacing.made(), 1);
    pacing.setCount(0); // the conversation left the view
    EXPECT_TRUE(pacing.complete());
}

TEST(CardPacing, AnotherConversationStartsFromNone) {
    CardPacing pacing;
    fillColumn(pacing, std::vector<double>(50, 200), 700);
    pacing.reach(49);
    ASSERT_TRUE(pacing.complete());
    pacing.restart();
    EXPECT_EQ(pacing.made(), 0);
    EXPECT_FALSE(pacing.complete());
    EXPECT_EQ(fillColumn(pacing, std::vector<double>(50, 300), 700), 3);
}
