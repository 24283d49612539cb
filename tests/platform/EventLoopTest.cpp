#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/EventLoop.h"

namespace pucklane {
namespace {

// The timer rules themselves are TimerQueue's (tests/core); these are the
// loop's own: its virtual clock and its real one.
TEST(EventLoopTest, VirtualClockMovesToEachDeadlineAndNeverBack) {
    EventLoop loop(EventLoop::Clock::Virtual);
    std::vector<double> times;
    loop.scheduleTimer(0.2, false, [&] { times.push_back(loop.now()); });
    loop.scheduleTimer(0.1, false, [&] { times.push_back(loop.now()); });
    loop.advance(0.15);
    EXPECT_EQ(loop.now(), 0.15);
    // A one-shot scheduled from a callback is due from the time of the call.
    loop.scheduleTimer(
        0.5, false, [&] { loop.scheduleTimer(0.5, false, [&] { times.push_back(loop.now()); }); });
    loop.advance(1.5);
    EXPECT_EQ(times, (std::vector<double>{0.1, 0.2, 0.15 + 0.5 + 0.5}));
    EXPECT_EQ(loop.pendingTimerCount(), 0u);
    // Time never runs backwards or stalls on odd input.
    loop.advance(-1.0);
    loop.advance(std::nan(""));
    EXPECT_DOUBLE_EQ(loop.now(), 1.65);
}

TEST(EventLoopTest, RealClockAdvancesAndFiresWhatIsDue) {
    EventLoop loop(EventLoop::Clock::Real);
    const double start = loop.now();
    // Seconds since 2001: well past 7e8 in this century.
    EXPECT_GT(start, 7.0e8);
    int fired = 0;
    loop.scheduleTimer(0.0, false, [&] { ++fired; });
    loop.scheduleTimer(3600.0, false, [&] { ++fired; });
    // The guard: a due timer must fire within the second, or this fails.
    while (fired == 0 && loop.now() - start < 1.0) {
        loop.fireDueTimers();
    }
    EXPECT_EQ(fired, 1);
    EXPECT_GE(loop.now(), start);
    EXPECT_EQ(loop.pendingTimerCount(), 1u);
}

}  // namespace
}  // namespace pucklane
