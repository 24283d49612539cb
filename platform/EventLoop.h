#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/RunLoop.h"

namespace pucklane {

// The timers and the clock of the application's one thread.
//
// On the real clock, now() is seconds since 2001-01-01 as read at start-up,
// advancing steadily from there (it never jumps with the wall clock), and
// fireDueTimers() fires what is due. On the virtual clock, time stands still
// until advance() moves it, firing the timers due on the way in deadline
// order (ties: the one scheduled first), each with the clock at its deadline.
//
// A repeating timer due at d is next due at d + interval; on the real clock
// firings missed while the thread was busy are skipped, not made up in a
// burst. Intervals under 0.1 ms (or NaN) count as 0.1 ms, so no timer can
// hold the loop at one instant.
class EventLoop final : public RunLoop {
  public:
    enum class Clock { Real, Virtual };
    static constexpr double kMinimumInterval = 0.0001;

    explicit EventLoop(Clock clock);

    TimerId scheduleTimer(double interval, bool repeats, std::function<void()> callback) override;
    void invalidateTimer(TimerId id) override;
    double now() const override;

    bool isVirtual() const { return clock_ == Clock::Virtual; }
    // Fires every timer due by now(); returns how many fired.
    std::size_t fireDueTimers();
    // Virtual clock only: moves time forward by `seconds` (negative or NaN:
    // not at all), firing the timers due on the way.
    void advance(double seconds);
    // The earliest deadline pending, if any.
    std::optional<double> nextDeadline() const;
    std::size_t pendingTimerCount() const { return timers_.size(); }

  private:
    struct Timer {
        TimerId id;
        double deadline;
        double interval;
        bool repeats;
        std::uint64_t order;
        std::shared_ptr<std::function<void()>> callback;
    };
    // Fires the earliest timer due at or before `limit`; false when none is.
    bool fireNext(double limit);

    Clock clock_;
    double virtualNow_ = 0.0;
    double epoch_ = 0.0;
    std::chrono::steady_clock::time_point start_;
    TimerId nextId_ = 1;
    std::uint64_t nextOrder_ = 0;
    std::vector<Timer> timers_;  // a handful at a time: a linear scan will do
};

}  // namespace pucklane
