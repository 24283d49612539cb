#include "platform/EventLoop.h"

#include <cmath>
#include <limits>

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
    if (!(interval >= kMinimumInterval)) {
        interval = kMinimumInterval;
    }
    const TimerId id = nextId_++;
    timers_.push_back(Timer{id, now() + interval, interval, repeats, nextOrder_++,
                            std::make_shared<std::function<void()>>(std::move(callback))});
    return id;
}

void EventLoop::invalidateTimer(TimerId id) {
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->id == id) {
            timers_.erase(it);
            return;
        }
    }
}

std::optional<double> EventLoop::nextDeadline() const {
    std::optional<double> best;
    for (const Timer& t : timers_) {
        if (!best || t.deadline < *best) {
            best = t.deadline;
        }
    }
    return best;
}

bool EventLoop::fireNext(double limit) {
    std::size_t next = timers_.size();
    for (std::size_t i = 0; i < timers_.size(); ++i) {
        const Timer& t = timers_[i];
        if (t.deadline > limit) {
            continue;
        }
        if (next == timers_.size() || t.deadline < timers_[next].deadline ||
            (t.deadline == timers_[next].deadline && t.order < timers_[next].order)) {
            next = i;
        }
    }
    if (next == timers_.size()) {
        return false;
    }
    Timer& timer = timers_[next];
    if (clock_ == Clock::Virtual && timer.deadline > virtualNow_) {
        virtualNow_ = timer.deadline;
    }
    // The entry is settled before the call: the callback may schedule or
    // invalidate timers, itself included, and runs from its own reference.
    const std::shared_ptr<std::function<void()>> callback = timer.callback;
    if (timer.repeats) {
        const double current = now();
        double due = timer.deadline + timer.interval;
        if (!(due > current)) {
            const double missed = std::floor((current - timer.deadline) / timer.interval);
            due = timer.deadline + (missed + 1.0) * timer.interval;
            if (!(due > current)) {
                due = std::nextafter(current, std::numeric_limits<double>::infinity());
            }
        }
        timer.deadline = due;
    } else {
        timers_.erase(timers_.begin() + std::ptrdiff_t(next));
    }
    if (*callback) {
        (*callback)();
    }
    return true;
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

void EventLoop::advance(double seconds) {
    if (clock_ != Clock::Virtual || !(seconds > 0.0)) {
        return;
    }
    const double target = virtualNow_ + seconds;
    while (fireNext(target)) {
    }
    if (virtualNow_ < target) {
        virtualNow_ = target;
    }
}

}  // namespace pucklane
