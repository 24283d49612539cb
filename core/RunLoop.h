#pragma once

#include <cstdint>
#include <functional>

namespace pucklane {

// Identifies a scheduled timer; 0 is "no timer".
using TimerId = std::uint64_t;

// What the engine needs of the run loop: one thread, one event at a time.
// The desktop and browser loops, the virtual loop of the headless runner and
// the tests all implement this.
class RunLoop {
  public:
    virtual ~RunLoop() = default;

    // Calls `callback` once after `interval` seconds, or every `interval`
    // seconds when `repeats`, until invalidated. Never calls it from inside
    // scheduleTimer itself.
    virtual TimerId scheduleTimer(double interval, bool repeats,
                                  std::function<void()> callback) = 0;

    // Stops the timer: no call comes after this. Unknown, fired one-shot or
    // zero ids are ignored.
    virtual void invalidateTimer(TimerId id) = 0;

    // The current time in seconds since a fixed epoch.
    virtual double now() const = 0;
};

}  // namespace pucklane
