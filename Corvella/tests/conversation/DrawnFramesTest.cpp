#include "conversation/DrawnFrames.h"

#include <gtest/gtest.h>
#include <string>

using namespace corvella::app;

namespace {

// Plays the render thread's steps and the view's restarts, one letter each: 's' a frame
// synchronized, 'w' the frame synchronized last swapped onto the screen, 'r' the view restarted
// (made, or another conversation shown). Says, for each swap, whether the view counted the frame.
std::string play(const char* steps) {
    DrawnFrames frames;
    std::string counted;
    QObject::connect(&frames, &DrawnFrames::frameDrawn, [&] { counted.back() = '+'; });
    for (const char* step = steps; *step; ++step) {
        switch (*step) {
        case 's':
            frames.synchronized();
            break;
        case 'w':
            counted += '-';
            frames.swapped();
            break;
        case 'r':
            frames.restart();
            break;
        }
    }
    return counted;
}

} // namespace

TEST(DrawnFrames, OnlyAFrameSynchronizedSinceTheRestartCounts) {
    struct Case {
        const char* what;
        const char* steps;
        const char* counted;
    };
    const Case cases[] = {
        {"each frame of the view counts", "swswsw", "+++"},
        {"a swap of a frame never synchronized here", "w", "-"},
        {"a frame in flight when the row was clicked", "srwsw", "-+"},
        {"a frame synchronized, then another conversation", "swsrwsw", "+-+"},
        {"two restarts before the next frame", "swrrsw", "++"},
        {"a restart between two swaps of one frame", "swrw", "+-"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(play(c.steps), c.counted) << c.what;
}

TEST(DrawnFrames, DrawnFollowsTheFirstFrameSinceTheRestart) {
    DrawnFrames frames;
    int changes = 0;
    QObject::connect(&frames, &DrawnFrames::drawnChanged, [&] { ++changes; });
    EXPECT_FALSE(frames.drawn());
    frames.synchronized();
    frames.swapped();
    EXPECT_TRUE(frames.drawn());
    frames.synchronized();
    frames.swapped();
    EXPECT_EQ(changes, 1); // notified on a change only
    // Another conversation: not drawn until a frame that shows it is on screen.
    frames.synchronized();
    frames.restart();
    EXPECT_FALSE(frames.drawn());
    frames.swapped();
    EXPECT_FALSE(frames.drawn());
    frames.synchronized();
    frames.swapped();
    EXPECT_TRUE(frames.drawn());
    EXPECT_EQ(changes, 3);
}
