#pragma once

#include <cstdint>
#include <functional>

#include "core/RunLoop.h"
#include "core/TimerQueue.h"

namespace pucklane {

// A run loop on a virtual clock, for the headless runner and the tests.
// The clock starts at 0.0 and moves only when a timer fires: each step takes
// the next due timer (TimerQueue's rules), sets the clock to its deadline and
// fires it.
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
    double now_ = 0.0;
    TimerQueue timers_;
};

}  // namespace pucklane
