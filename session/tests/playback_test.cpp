// The Play window's clock: true speed, x4 and x16, pause, seek and restart,
// each change taking effect from the moment it is made.
#include "session/playback.h"

#include <gtest/gtest.h>

namespace lv::session {
namespace {

TEST(PlayClock, EachChangeCountsFromItsMoment)
{
    PlayClock clock(1000);
    EXPECT_EQ(clock.position(1000), 0);
    EXPECT_EQ(clock.position(1500), 500);
    clock.setSpeed(4, 1500); // 500 ms played, then four times as fast
    EXPECT_EQ(clock.position(2000), 500 + 4 * 500);
    clock.setSpeed(16, 2000);
    EXPECT_EQ(clock.position(2100), 2500 + 16 * 100);
    clock.pause(2100);
    EXPECT_TRUE(clock.paused());
    EXPECT_EQ(clock.position(9000), 4100);
    clock.seek(60000, 9000); // paused: it stays where it was put
    EXPECT_EQ(clock.position(12000), 60000);
    clock.resume(12000);
    EXPECT_EQ(clock.position(12010), 60000 + 16 * 10);
    clock.setSpeed(3, 12010); // not a speed the window offers: true speed
    EXPECT_EQ(clock.speed(), 1);
    clock.seek(-5, 12010);
    EXPECT_EQ(clock.position(12010), 0);
    clock.restart(20000);
    EXPECT_FALSE(clock.paused());
    EXPECT_EQ(clock.speed(), 1);
    EXPECT_EQ(clock.position(20250), 250);
    // A clock read before its anchor (a clock that stepped back) does not run backwards.
    EXPECT_EQ(clock.position(19000), 0);
}

TEST(NextPage, NothingPlaysStaysPut)
{
    const player::Show empty;
    EXPECT_EQ(nextPageAt(empty, 1234), 1234);
}

} // namespace
} // namespace lv::session
