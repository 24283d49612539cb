#pragma once

#include <functional>
#include <vector>

#include "core/RunLoop.h"

namespace pucklane {

// A run loop for a replay: the application's, with time running `speed`
// times as fast. Timers fire that much sooner and now() runs that much
// faster, so a board on it plays its animation and pauses sped up while
// each tick still sees the time its animation expects.
class ReplayClock final : public RunLoop {
  public:
    explicit ReplayClock(RunLoop& real);
    ~ReplayClock() override;

    TimerId scheduleTimer(double interval, bool repeats, std::function<void()> callback) override;
    void invalidateTimer(TimerId id) override;
    double now() const override;

    double speed() const { return speed_; }
    // Timers pending start over at the new speed.
    void setSpeed(double speed);

  private:
    struct Timer {
        TimerId id;
        double interval;  // in replay seconds
        bool repeats;
        std::function<void()> callback;
        TimerId real = 0;
    };
    void arm(Timer& timer);
    // The pending timer with `id`, or null. A replay has a timer or two.
    Timer* find(TimerId id);

    RunLoop& real_;
    double speed_ = 1.0;
    double realBase_;
    double base_ = 0.0;  // replay time at realBase_
    TimerId last_ = 0;
    std::vector<Timer> timers_;
};

}  // namespace pucklane
