#include "platform/EventLoop.h"

#include <utility>

namespace pucklane {

namespace {
// 2001-01-01T00:00:00Z in Unix time, the clock's reference date.
constexpr double kReferenceDate = 978307200.0;
}  // namespace

EventLoop::EventLoop(Clock clock) : clock_(clock), start_(std::chrono::steady_clock::now()) {
    if (clock_ == Clock::Real) {
        const auto wall = std::chrono::system_clock::now().time_since_epoch();
        epoch_ = std::chrono::duration<double>(wall).count() - kReferenceDate;
    }
}

double EventLoop::now() const {
    if (clock_ == Clock::Virtual) {
        return virtualNow_;
    }
    return epoch_ +
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

TimerId EventLoop::scheduleTimer(double interval, bool repeats, std::function<void()> callback) {
    return timers_.add(now(), interval, repeats, std::move(callback));
}

void EventLoop::invalidateTimer(TimerId id) {
    timers_.remove(id);
}

bool EventLoop::fireNext(double limit) {
    return timers_.fireNext(limit, [this](double deadline) {
        // Virtual time only moves forward: a deadline already behind it leaves the clock where it
        // is.
        if (clock_ == Clock::Virtual && deadline > virtualNow_) {
            virtualNow_ = deadline;
        }
        return now();
    });
}

std::size_t EventLoop::fireDueTimers() {
    // Only what is due now: a timer scheduled from a callback is due later,
    // so this ends.
    const double limit = now();
    std::size_t fired = 0;
    while (fireNext(limit)) {
        ++fired;
    }
    return fired;
}

std::size_t EventLoop::advance(double seconds) {
    if (clock_ != Clock::Virtual || !(seconds > 0.0)) {
        return 0;
    }
    const double target = virtualNow_ + seconds;
    std::size_t fired = 0;
    while (fireNext(target)) {
        ++fired;
    }
    if (virtualNow_ < target) {
        virtualNow_ = target;
    }
    return fired;
}

}  // namespace pucklane
