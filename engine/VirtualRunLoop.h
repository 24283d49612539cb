#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "RunLoop.h"

namespace pucklane {

// A run loop on a virtual clock, for the headless runner and the tests.
// The clock starts at 0.0. A timer scheduled at `now` with interval i is due
// at now + i; a repeating timer due at d next fires at d + i. Each step takes
// the pending timer with the smallest deadline (ties: the one scheduled
// first), sets the clock to its deadline and fires it.
class VirtualRunLoop final : public RunLoop {
  public:
    TimerId scheduleTimer(double interval, bool repeats, std::function<void()> callback) override;
    void invalidateTimer(TimerId id) override;
    double now() const override { return now_; }

    // Fires the next due timer; false when none is pending.
    bool step();
    // Fires timers until none is pending, `stop` returns true after a timer,
    // or `maxSteps` timers have fired. Returns the number fired.
    std::uint64_t run(const std::function<bool()>& stop, std::uint64_t maxSteps);
    bool hasPendingTimers() const { return !timers_.empty(); }
    std::size_t pendingTimerCount() const { return timers_.size(); }

  private:
    struct Timer {
        TimerId id;
        double deadline;
        double interval;
        bool repeats;
        std::uint64_t order;  // scheduling order, breaks deadline ties
        std::function<void()> callback;
    };
    double now_ = 0.0;
    TimerId nextId_ = 1;
    std::uint64_t nextOrder_ = 0;
    std::vector<Timer> timers_;  // few at a time: a linear scan is enough
};

}  // namespace pucklane
