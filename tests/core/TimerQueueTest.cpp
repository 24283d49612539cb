#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/TimerQueue.h"

namespace pucklane {
namespace {

// The queue's rules, which both run loops (the toolkit's and the engine's
// virtual one) take from it. Each case schedules timers named a, b, c... at
// time 0 and fires them on a clock that moves to each deadline plus `late`
// (a busy real clock), up to `limit`.
TEST(TimerQueueTest, Rules) {
    struct Timer {
        double interval;
        bool repeats;
    };
    const struct {
        const char* rule;
        std::vector<Timer> timers;
        double limit;
        double late;
        std::string order;
        std::vector<double> times;
    } cases[] = {
        {"earliest deadline first, ties in scheduling order",
         {{0.3, false}, {0.1, false}, {0.3, false}, {0.2, false}},
         1.0,
         0.0,
         "bdac",
         {0.1, 0.2, 0.3, 0.3}},
        {"a repeating timer is due at its deadline plus its interval",
         {{0.02, true}},
         0.07,
         0.0,
         "aaa",
         {0.02, 0.02 + 0.02, 0.02 + 0.02 + 0.02}},
        {"intervals under the minimum, or NaN, count as the minimum",
         {{0.0, true}, {std::nan(""), true}, {-5.0, true}},
         0.00025,
         0.0,
         "abcabc",
         {0.0001, 0.0001, 0.0001, 0.0002, 0.0002, 0.0002}},
        {"firings the clock has passed are skipped, not made up",
         {{0.1, true}},
         0.45,
         0.25,
         "aa",
         {0.1 + 0.25, 0.4 + 0.25}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        TimerQueue queue;
        std::string order;
        std::vector<double> times;
        double now = 0.0;
        for (std::size_t i = 0; i < c.timers.size(); ++i) {
            const char name = static_cast<char>('a' + i);
            queue.add(0.0, c.timers[i].interval, c.timers[i].repeats, [&, name] {
                order += name;
                times.push_back(now);
            });
        }
        while (queue.fireNext(c.limit, [&](double d) { return now = d + c.late; })) {
        }
        EXPECT_EQ(order, c.order);
        ASSERT_EQ(times.size(), c.times.size());
        for (std::size_t i = 0; i < times.size(); ++i) EXPECT_DOUBLE_EQ(times[i], c.times[i]) << i;
    }
}

TEST(TimerQueueTest, NoCallAfterRemoveEvenFromAnotherTimersCallback) {
    TimerQueue queue;
    int a = 0, b = 0, self = 0;
    TimerId second = 0;
    TimerId selfId = 0;
    // Both due at 0.1: the first fires first and stops the second.
    queue.add(0.0, 0.1, false, [&] {
        ++a;
        queue.remove(second);
    });
    second = queue.add(0.0, 0.1, true, [&] { ++b; });
    // A repeating timer that stops itself on its third call.
    selfId = queue.add(0.0, 0.1, true, [&] {
        if (++self == 3) queue.remove(selfId);
    });
    while (queue.fireNext(10.0, [](double d) { return d; })) {
    }
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(self, 3);
    EXPECT_TRUE(queue.empty());
    // Unknown, spent and zero ids are ignored.
    queue.remove(0);
    queue.remove(selfId);
    queue.remove(12345);
}

}  // namespace
}  // namespace pucklane
