#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/VirtualRunLoop.h"

namespace pucklane {
namespace {

// The virtual loop shares the toolkit's timer queue; these pin the rules the
// engine relies on from this side.
TEST(VirtualRunLoopTest, DeadlineOrderTiesAndRepeats) {
    VirtualRunLoop loop;
    std::string order;
    loop.scheduleTimer(0.3, false, [&] { order += 'c'; });
    loop.scheduleTimer(0.1, false, [&] { order += 'a'; });
    loop.scheduleTimer(0.3, false, [&] { order += 'd'; });
    const TimerId tick = loop.scheduleTimer(0.2, true, [&] { order += 't'; });
    EXPECT_EQ(loop.run([] { return false; }, 5), 5u);
    // 0.1 a, 0.2 t, 0.3 c and d (scheduled first wins the tie), 0.4 t.
    EXPECT_EQ(order, "atcdt");
    EXPECT_DOUBLE_EQ(loop.now(), 0.4);
    loop.invalidateTimer(tick);
    EXPECT_FALSE(loop.step());
}

TEST(VirtualRunLoopTest, DegenerateIntervalsStillMoveTheClock) {
    VirtualRunLoop loop;
    int fired = 0;
    loop.scheduleTimer(0.0, true, [&] { ++fired; });
    loop.scheduleTimer(std::nan(""), true, [] {});
    loop.scheduleTimer(-1.0, true, [] {});
    loop.run([] { return false; }, 300);
    EXPECT_EQ(fired, 100);
    EXPECT_NEAR(loop.now(), 0.01, 1e-12);
}

}  // namespace
}  // namespace pucklane
