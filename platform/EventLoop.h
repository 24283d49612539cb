#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/RunLoop.h"
#include "core/TimerQueue.h"

namespace pucklane {

// The timers and the clock of the application's one thread.
//
// On the real clock, now() is seconds since 2001-01-01 as read at start-up,
// advancing steadily from there (it never jumps with the wall clock), and
// fireDueTimers() fires what is due. On the virtual clock, time stands still
// until advance() moves it, firing the timers due on the way, each with the
// clock at its deadline. The timers follow TimerQueue's rules on both.
class EventLoop final : public RunLoop {
  public:
    enum class Clock { Real, Virtual };
    static constexpr double kMinimumInterval = TimerQueue::kMinimumInterval;

    explicit EventLoop(Clock clock);

    TimerId scheduleTimer(double interval, bool repeats, std::function<void()> callback) override;
    void invalidateTimer(TimerId id) override;
    double now() const override;

    bool isVirtual() const { return clock_ == Clock::Virtual; }
    // Fires every timer due by now(); returns how many fired.
    std::size_t fireDueTimers();
    // Virtual clock only: moves time forward by `seconds` (negative or NaN:
    // not at all), firing the timers due on the way; returns how many fired.
    std::size_t advance(double seconds);
    // The earliest deadline pending, if any.
    std::optional<double> nextDeadline() const { return timers_.nextDeadline(); }
    std::size_t pendingTimerCount() const { return timers_.size(); }

  private:
    bool fireNext(double limit);

    Clock clock_;
    double virtualNow_ = 0.0;
    double epoch_ = 0.0;
    std::chrono::steady_clock::time_point start_;
    TimerQueue timers_;
};

}  // namespace pucklane
