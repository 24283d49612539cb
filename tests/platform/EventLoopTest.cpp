#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/EventLoop.h"

namespace pucklane {
namespace {

TEST(EventLoopTest, TimersFireInDeadlineOrderTiesInSchedulingOrder) {
    EventLoop loop(EventLoop::Clock::Virtual);
    std::string order;
    std::vector<double> times;
    auto note = [&](char c) {
        return [&, c] {
            order += c;
            times.push_back(loop.now());
        };
    };
    loop.scheduleTimer(0.3, false, note('c'));
    loop.scheduleTimer(0.1, false, note('a'));
    loop.scheduleTimer(0.3, false, note('d'));
    loop.scheduleTimer(0.2, false, note('b'));
    loop.advance(0.25);
    EXPECT_EQ(order, "ab");
    EXPECT_EQ(loop.now(), 0.25);
    loop.advance(1.0);
    EXPECT_EQ(order, "abcd");
    EXPECT_EQ(times, (std::vector<double>{0.1, 0.2, 0.3, 0.3}));
    EXPECT_EQ(loop.pendingTimerCount(), 0u);
}

TEST(EventLoopTest, RepeatingTimerIsDueAtDeadlinePlusInterval) {
    EventLoop loop(EventLoop::Clock::Virtual);
    loop.advance(1.0);
    std::vector<double> times;
    loop.scheduleTimer(0.02, true, [&] { times.push_back(loop.now()); });
    loop.advance(0.07);
    const double d1 = 1.0 + 0.02;
    const double d2 = d1 + 0.02;
    const double d3 = d2 + 0.02;
    EXPECT_EQ(times, (std::vector<double>{d1, d2, d3}));
    // A one-shot scheduled from a callback is due from the time of the call.
    std::vector<double> later;
    loop.scheduleTimer(
        0.5, false, [&] { loop.scheduleTimer(0.5, false, [&] { later.push_back(loop.now()); }); });
    loop.advance(1.5);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_DOUBLE_EQ(later[0], 1.07 + 1.0);
}

TEST(EventLoopTest, NoCallAfterInvalidateEvenFromAnotherTimersCallback) {
    EventLoop loop(EventLoop::Clock::Virtual);
    int a = 0;
    int b = 0;
    TimerId second = 0;
    // Both due at 0.1: the first fires first and stops the second.
    loop.scheduleTimer(0.1, false, [&] {
        ++a;
        loop.invalidateTimer(second);
    });
    second = loop.scheduleTimer(0.1, true, [&] { ++b; });
    loop.advance(1.0);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);

    // A repeating timer that stops itself, and one stopped from outside.
    int self = 0;
    TimerId selfId = 0;
    selfId = loop.scheduleTimer(0.1, true, [&] {
        if (++self == 3) {
            loop.invalidateTimer(selfId);
        }
    });
    int outside = 0;
    const TimerId outsideId = loop.scheduleTimer(0.1, true, [&] { ++outside; });
    loop.advance(0.25);
    loop.invalidateTimer(outsideId);
    loop.advance(1.0);
    EXPECT_EQ(self, 3);
    EXPECT_EQ(outside, 2);
    EXPECT_EQ(loop.pendingTimerCount(), 0u);
    // Unknown, spent and zero ids are ignored.
    loop.invalidateTimer(0);
    loop.invalidateTimer(outsideId);
    loop.invalidateTimer(12345);
}

TEST(EventLoopTest, DegenerateIntervalsCannotHoldTheLoop) {
    EventLoop loop(EventLoop::Clock::Virtual);
    int zero = 0;
    int nan = 0;
    loop.scheduleTimer(0.0, true, [&] { ++zero; });
    loop.scheduleTimer(std::nan(""), true, [&] { ++nan; });
    loop.scheduleTimer(-5.0, true, [] {});
    loop.advance(0.01);
    // One call every 0.1 ms at most.
    EXPECT_GE(zero, 99);
    EXPECT_LE(zero, 100);
    EXPECT_EQ(nan, zero);
    // Time never runs backwards or stalls on odd input.
    loop.advance(-1.0);
    loop.advance(std::nan(""));
    EXPECT_DOUBLE_EQ(loop.now(), 0.01);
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
