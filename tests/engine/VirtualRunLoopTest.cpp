#include <gtest/gtest.h>

#include "engine/VirtualRunLoop.h"

namespace pucklane {
namespace {

// The timer rules are TimerQueue's (tests/core); this is the virtual loop's
// own part: its clock is each fired timer's deadline, and run() stops.
TEST(VirtualRunLoopTest, ClockIsTheDeadlineAndRunStops) {
    VirtualRunLoop loop;
    int ticks = 0;
    const TimerId tick = loop.scheduleTimer(0.25, true, [&] { ++ticks; });
    EXPECT_EQ(loop.run([&] { return ticks == 3; }, 100), 3u);
    EXPECT_EQ(loop.now(), 0.75);
    EXPECT_EQ(loop.run(nullptr, 2), 2u);
    EXPECT_EQ(loop.now(), 1.25);
    loop.invalidateTimer(tick);
    EXPECT_FALSE(loop.hasPendingTimers());
    EXPECT_FALSE(loop.step());
}

}  // namespace
}  // namespace pucklane
